// Separable Gaussian blur with integer weights, for the 16-bit working image
// (all four channels) and for 8-bit planes. Sigmas above 2.5 blur a copy
// reduced by an integer factor and enlarge it again, so the kernel never
// reaches more than 9 pixels to a side. Many algorithms build on it.
#pragma once

#include <cstdint>

#include "algorithms/Algorithm.h"
#include "core/PixelBuffers.h"

// The kernel for one effective sigma: taps -(reach-1)..(reach-1), weights in
// 2048ths (weights[i] serves offsets +i and -i).
struct GaussKernel {
    int32_t reach = 1;
    int32_t weights[16] = {};
};

// Progress of BlurImage goes to the object itself (make it a child of the
// caller first to fold it into the caller's range); BlurGray8 reports none.
// The two fields are rewritten by every call: one blur at a time per object.
class CGaussBlur : public CAlgorithm {
public:
    // Largest sigma a caller or a stored block may ask for; beyond it (and for
    // NaN or infinity) planning fails instead of looping or overflowing.
    static constexpr double kMaxSigma = 100000.0;
    static constexpr double kMaxDirectSigma = 2.5;

    // StepType 27: the parameter block is one f64 sigma (no size field). A
    // stored sigma that is NaN, negative or above kMaxSigma fails with 0.
    int Run() override;
    // Blurs the strip's source into its output with the effective sigma.
    int ProcessStrip(StripJob& strip) override;

    // 1 done, 0 when an image cannot be allocated or the sigma is not usable
    // (NaN, infinite, above kMaxSigma). A sigma below 0.1 copies.
    int BlurImage(const ImageBGRA16& source, ImageBGRA16& destination, double sigma);
    // Same for a plane; no minimum sigma, a sigma of 0 or less copies.
    int BlurGray8(const Gray8& source, Gray8& destination, double sigma);

    // Reduction planning: factor n (1 when sigma <= 2.5, else the smallest
    // n >= 2 with sigma / n <= 2.5) and sigma / n. 0 for unusable sigmas.
    static int PlanReduction(double sigma, int32_t& factor, double& effectiveSigma);
    static GaussKernel BuildKernel(double effectiveSigma);

    double m_effectiveSigma = 0.0;
    int32_t m_factor = 1;

private:
    // Plans the reduction for a picture of the given size (capped by its
    // short side), records factor and effective sigma, builds the kernel.
    int PlanKernel(double sigma, int32_t width, int32_t height, GaussKernel& kernel);
};
