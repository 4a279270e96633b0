// Skin smoothing (step type 37): a soft mask of the pixels close to a
// reference skin colour; the masked area is brightened and tinted, smoothed
// (by a nested noise reduction or a mask-aware Gaussian), blended back by the
// mask and a strength, and optionally given a fine grain so it does not look
// plastic. Works on the whole image on the algorithm thread.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>
#include <vector>

// Stored unchanged in history entries and schemes (40 bytes, little-endian).
struct SkinCleanParams {
    uint16_t size;       // 40
    uint16_t alignment;  // not read
    int32_t radius;      // the Gaussian's sigma in pixels
    int32_t strength;    // percent; 0 no smoothing
    int32_t exposure;    // tenths, for the film adjustment
    int32_t tint;        // w: more pink
    int32_t method;      // non-zero: nested noise reduction; zero: masked Gaussian
    int32_t grain;       // non-zero adds grain
    int32_t unused;      // not read
    uint16_t skinB, skinG, skinR, skinA;  // reference skin colour
};
static_assert(sizeof(SkinCleanParams) == 40);

class CSkinClean : public CAlgorithm {
public:
    static constexpr int32_t kMaxHalfWidth = 128;

    // 1 done (also when cancelled), 0 for a missing or out-of-range block, an
    // allocation failure or a failing child.
    int Run() override;

    // Exposed for tests: the steps of a run, in order; each 0 on failure.
    int BuildSkinMask();
    int BrightenAndTint();
    // Weight table of the Gaussian; sets m_halfWidth.
    void BuildWeights(int32_t radius);
    int MaskedGaussian();
    void BlendByMask();
    int AddGrain(uint32_t seed);

    // The three 65536-entry tables of a reference colour (H, S, L 0..65535).
    static void BuildHueTable(uint8_t* table, int32_t hue);
    // Saturation and lightness share a shape: below the reference a ramp
    // (scale 2, offset 0.3 for saturation; 2.5, 0.2 for lightness), full up
    // to halfway to white, then down to 0.
    static void BuildRampTable(uint8_t* table, int32_t reference, double scale, double offset);

    SkinCleanParams m_block{};
    ScopedImage<Gray8> m_mask;
    ScopedImage<ImageBGRA16> m_work;
    int32_t m_weights[kMaxHalfWidth] = {};
    int32_t m_halfWidth = 1;
};
