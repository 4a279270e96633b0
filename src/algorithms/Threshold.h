// Threshold (step type 24, "hisThreshold"): black and white by a fixed
// threshold with an optional soft transition, an adaptive threshold that
// follows the local brightness range, randomised error diffusion, or a
// clustered 4 x 4 halftone. Whole image on the algorithm thread.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>

constexpr int32_t kThresholdFixed = 0;     // "TM_fix"
constexpr int32_t kThresholdAdaptive = 1;  // "TM_adaptive"
constexpr int32_t kThresholdDiffuse = 2;   // "TM_Diffuse"
constexpr int32_t kThresholdHalftone = 3;  // "TM_Halftone"

// Stored unchanged in history entries and schemes (20 bytes, little-endian).
struct ThresholdParams {
    uint16_t size;        // 20
    uint16_t alignment;   // not read
    int32_t method;       // any other value leaves a copy of the source
    int32_t threshold;    // percent, 0..100 (methods 0 and 1)
    int32_t transition;   // 0..100 (methods 0 and 1)
    int32_t adaptiveArea; // 0..100 (method 1)
};
static_assert(sizeof(ThresholdParams) == 20);

class CThreshold : public CAlgorithm {
public:
    // 1 done; 0 for a missing or out-of-range block, when the destination
    // copy or a working image cannot be made, or when the run was cancelled
    // (the destination is then partly done).
    int Run() override;

    ThresholdParams m_block{};

private:
    int RunFixed(ImageBGRA16& out);
    int RunAdaptive(ImageBGRA16& out);
    int RunDiffuse(ImageBGRA16& out);
    int RunHalftone(ImageBGRA16& out);
};
