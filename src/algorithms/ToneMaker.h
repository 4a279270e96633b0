// Toning (step type 21, "hisToneMaker"): pulls every pixel toward a weighted
// monochrome mix of its channels, then tints shadows, midtones and highlights
// by three colours through one tone table per channel. Row strips without a
// margin. The graduated filter renders its colour ends with it.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>
#include <memory>

struct ToneColor {
    uint16_t blue;
    uint16_t green;
    uint16_t red;
    uint16_t unused;  // not read
};

// Stored unchanged in history entries and schemes (48 bytes, little-endian).
struct ToneMakerParams {
    uint16_t size;         // 48
    uint16_t alignment;    // not read
    int32_t weightRed;     // monochrome mix, percent
    int32_t weightGreen;
    int32_t weightBlue;
    int32_t monochrome;    // strength 0..100
    int32_t toning;        // strength 0..100
    ToneColor shadow;      // "dlgShadow"
    ToneColor midtone;     // "dlgMid"
    ToneColor highlight;   // "dlgHigh"
};
static_assert(sizeof(ToneMakerParams) == 48);

// v scaled by g; for gains of 1 or more the result blends back to v toward
// white, from trunc(65536 / 2g) on.
int32_t ScaleWithKnee(int32_t v, double g);

class CToneMaker : public CAlgorithm {
public:
    // Both strengths 0: the copy's result. Otherwise the strips' success flag;
    // 0 for a missing or out-of-range block or when the tables cannot be
    // allocated.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;
    int PrepareStrip(StripJob& strip, ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer) override;

    // The red, green and blue tables (65536 entries each, in that order) of
    // the block's three colours; the caller frees them. Null when they cannot
    // be allocated. A black zone colour has no gain and leaves its zone alone.
    static std::unique_ptr<uint16_t[]> BuildLuts(const ToneMakerParams& block);
    static bool IsValidBlock(const ToneMakerParams& block);

    ToneMakerParams m_block{};

private:
    std::unique_ptr<uint16_t[]> m_tables;
};
