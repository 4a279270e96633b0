// Spot metering: sets the exposure so that the luma of a picked spot becomes
// mid grey, or, without a spot, stretches the picture by auto levels. Whole
// image, no strips, no progress.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>

// No size field: the spot's mean colour and its mean alpha (0 = no spot).
struct SpotMeteringParams {
    uint16_t blue;
    uint16_t green;
    uint16_t red;
    uint16_t alpha;
};
static_assert(sizeof(SpotMeteringParams) == 8);

class CSpotMetering : public CAlgorithm {
public:
    // 1 done; 0 without a block, source or destination, or when the
    // destination copy cannot be made.
    int Run() override;

    // The gain that brings the spot to mid grey (its luma held to 10000..50000).
    static double SpotGain(const SpotMeteringParams& spot);

    SpotMeteringParams m_block{};
};
