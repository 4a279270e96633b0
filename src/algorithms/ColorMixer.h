// Channel mixer (step type 19, "hisColorMix"): every output channel is a
// weighted sum of the input channels plus a constant, or, in the luma mode,
// only the luma is replaced by such a sum. Whole image, no strips.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>

// One output: weights of red, green and blue and a constant, in percent.
struct ColorMixerRow {
    int32_t red;
    int32_t green;
    int32_t blue;
    int32_t constant;
};

// Stored unchanged in history entries and schemes (72 bytes, little-endian).
struct ColorMixerParams {
    uint16_t size;       // 72
    uint16_t alignment;  // not read
    int32_t mode;        // 0 RGB mixing ("dlgCMRGB"), else luma mixing ("dlgCMYUV")
    ColorMixerRow redOut;
    ColorMixerRow greenOut;
    ColorMixerRow blueOut;
    ColorMixerRow lumaOut;
};
static_assert(sizeof(ColorMixerParams) == 72);

class CColorMixer : public CAlgorithm {
public:
    // Weights and constants beyond this many percent are refused as damaged.
    static constexpr int32_t kMaxPercent = 10000;

    // 1 done; 0 for a missing or out-of-range block or when the destination
    // cannot be made.
    int Run() override;

    // c x 65535 / 100 + (wR R + wG G + wB B) / 100, clamped to 0..65535.
    static uint16_t Mix(const ColorMixerRow& row, int64_t r, int64_t g, int64_t b);

    ColorMixerParams m_block{};
};
