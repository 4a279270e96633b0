// White balance (step type 15, "menuColorAuto"): makes a reference colour
// neutral grey through one gain table per colour channel. The reference is a
// picked colour or, in the automatic modes, an estimate of the picture's
// neutral colour. Whole image, no strips, no progress.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>

// No size field; the automatic colour command and its replay pass 8 zero bytes.
struct WhiteBalanceParams {
    uint16_t blue;
    uint16_t green;
    uint16_t red;
    uint16_t mode;  // 0 estimate, 1 estimate softened, 2 nothing, else the given colour
};
static_assert(sizeof(WhiteBalanceParams) == 8);

constexpr uint16_t kWhiteBalanceAuto = 0;
constexpr uint16_t kWhiteBalanceAutoSoft = 1;
constexpr uint16_t kWhiteBalanceNone = 2;
constexpr uint16_t kWhiteBalanceGiven = 65535;

class CWhiteBalance : public CAlgorithm {
public:
    // 1 done (mode 2 touches nothing); 0 without a block, source or
    // destination, or when the destination cannot be made.
    int Run() override;

    // The neutral-colour estimate: destination = the source stretched per
    // channel, reference = its estimated neutral colour. Leaves reference alone
    // (and returns 0) when the stretched copy or the deviation plane cannot be
    // allocated.
    static int EstimateNeutral(const ImageBGRA16& source, ImageBGRA16& destination,
                               WhiteBalanceParams& reference, bool softened);
    // The three gain tables that make the reference grey; exponent 1.4 for the
    // softened mode.
    static void BuildBalanceTables(const WhiteBalanceParams& reference, bool softened,
                                   uint16_t* blueTable, uint16_t* greenTable, uint16_t* redTable);

    WhiteBalanceParams m_block{};
};
