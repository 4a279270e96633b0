// Graduated filter (step type 31, "hisGradient"): renders the picture twice,
// with two exposures two steps apart (film adjustment) or two tints (toning),
// blends the renders along a straight gradient of any angle and mixes the
// blend with the source by a strength. The blend runs in row strips without
// a margin.
#pragma once

#include "algorithms/Algorithm.h"
#include "algorithms/ToneMaker.h"

#include <cstdint>

// Stored unchanged in history entries and schemes (48 bytes, little-endian).
struct GradientParams {
    uint16_t size;         // 48
    uint16_t alignment;    // not read
    int32_t mode;          // not 0: exposure ends; 0: colour ends
    double exposure;       // offset in steps, -1..1
    ToneColor from;        // "GradientFrom"
    ToneColor to;          // "GradientTo"
    int32_t strength;      // percent, 1..100
    int32_t angle;         // degrees, 0..360; 0 runs from top to bottom
    int32_t start;         // transition start, percent of the gradient line
    int32_t end;           // transition end, percent
};
static_assert(sizeof(GradientParams) == 48);

class CGradientFilter : public CAlgorithm {
public:
    CGradientFilter() { InitImageBuffer(m_firstRender); }
    ~CGradientFilter() override { FreeImageBuffer(m_firstRender); }

    // The blend strips' success flag; 0 for a missing or out-of-range block
    // or when a render fails.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;
    int PrepareStrip(StripJob& strip, ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer) override;

    static bool IsValidBlock(const GradientParams& block);

    GradientParams m_block{};
    ImageBGRA16 m_firstRender{};
    double m_halfDiagonal = 0.0;
};
