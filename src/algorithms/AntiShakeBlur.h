// Camera-shake deblur: removes the smear of a shaking camera without being
// told the motion. The blur kernel is estimated from the photo itself (small
// isolated bright or dark points, whose blurred shape is the kernel, found on
// a 1/6 reduction and confirmed at 1/2), and the luminance is then sharpened
// in overlapping 128 x 128 blocks by dividing each block's spectrum by the
// magnitude of the kernel's spectrum wherever that is large enough. Takes no
// parameter block.
#pragma once

#include "algorithms/Algorithm.h"
#include "algorithms/FrequencyTransform.h"

#include <cstdint>
#include <vector>

struct ShakeCandidate {
    int32_t x;  // full-size column
    int32_t y;  // full-size row
    bool bright;  // lighter than its surroundings
};

class CAntiShakeBlur : public CAlgorithm {
public:
    static constexpr int32_t kKernelSide = 48;
    static constexpr int32_t kBlockLog2 = 7;
    static constexpr int32_t kBlockSide = 1 << kBlockLog2;

    // 1 done; 0 when no usable point is found or a buffer cannot be allocated.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;

    // The steps of the kernel estimate, open for tests. Each works on an
    // sRGB-encoded luma plane; fullWidth/fullHeight are the source's size.
    static void FindShakeCandidates(const Gray8& sixth, std::vector<ShakeCandidate>& list);
    static void RefineShakeCandidates(const Gray8& half, int32_t fullWidth, int32_t fullHeight,
                                      std::vector<ShakeCandidate>& list);
    // The normalised 48 x 48 kernel (row-major); 0 when it has no weight.
    static int EstimateShakeKernel(const Gray8& full, const std::vector<ShakeCandidate>& list,
                                   std::vector<double>& kernel);
    // Takes the kernel's 128 x 128 spectrum (kernel at rows and columns 40..87).
    int SetKernel(const std::vector<double>& kernel);
    // Divides the block's spectrum by |K| where |K| > 0.3.
    void DeconvolveBlock(FrequencyBuffer& block) const;

private:
    std::vector<ComplexValue> m_kernelSpectrum;  // 128 x 128, set once per run
};
