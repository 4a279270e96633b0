// Colour adjustment (step type 20, "hisAdjColor"): an RGB colour balance
// (through the white balance's gain tables) or a hue, saturation and
// lightness change, optionally limited to a range of hues weighted by a
// trapezoid. Row strips without a margin.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>
#include <memory>

// Stored unchanged in history entries and schemes (56 bytes, little-endian).
struct ColorAdjustParams {
    uint16_t size;       // 56
    uint16_t alignment;  // not read
    int32_t mode;        // not 0: RGB balance ("#RdlgRGB"); 0: HSL ("#RdlgHSL")
    int32_t red;         // balance, -100..100
    int32_t green;
    int32_t blue;
    int32_t hue;         // -100..100 ("dlgHue"); +-100 turn half the circle
    int32_t saturation;  // -100..100 ("dlgSat")
    int32_t lightness;   // -100..100 ("dlgLumin")
    int32_t hueRangeOn;  // "#CdlgHueRange"
    int32_t p0;          // p0 <= p1 <= p2 <= p3 on the shifted hue scale
    int32_t p1;
    int32_t p2;
    int32_t p3;
    int32_t shift;       // added to the hue before the trapezoid is read
};
static_assert(sizeof(ColorAdjustParams) == 56);

// Weight of every hue (0..255): the trapezoid p0..p1..p2..p3 read at
// h = (i + shift) % 65536, the remainder keeping the sign of the sum, so a
// negative sum falls below p0. Empty ramps are never divided by.
void BuildHueRangeWeights(uint8_t* table, int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t shift);

class CColorAdjust : public CAlgorithm {
public:
    // 1 when nothing is to change (after the copy) or the strips succeeded;
    // 0 for a missing or out-of-range block or when the copy or the tables
    // cannot be allocated.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;
    int PrepareStrip(StripJob& strip, ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer) override;

    static bool IsValidBlock(const ColorAdjustParams& block);

    ColorAdjustParams m_block{};

private:
    // RGB mode: the balance tables B, G, R; HSL mode: hue, saturation and
    // lightness. Read-only while strips run.
    std::unique_ptr<uint16_t[]> m_tables;
    std::unique_ptr<uint8_t[]> m_hueWeights;  // with the hue range only
};
