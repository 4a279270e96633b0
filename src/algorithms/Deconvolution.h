// Iterative deconvolution of an image blurred by a known small kernel: a
// projected Landweber iteration on the Y, Cb and Cr planes (estimate, blur it,
// compare with the observed plane, correct through the mirrored kernel), kept
// inside bounds taken from each pixel's neighbourhood, with ringing near
// strong edges damped on the Cr plane. No dialog and no history step of its
// own: the deblur driver and the 3x enlargement run it.
#pragma once

#include <cstdint>

#include "algorithms/Algorithm.h"
#include "algorithms/Convolution.h"

// In memory only; the caller keeps the block and the kernel it points at.
struct DeblurParams {
    uint16_t size;
    const int32_t* kernel;  // width x height weights, row by row
    int32_t kernelWidth;    // at most 32
    int32_t kernelHeight;   // at most 32
    int32_t centreX;
    int32_t centreY;
    int32_t divisor;        // callers pass the sum of the weights
    int32_t iterations;     // N
    int32_t split;          // nonzero: strips of 128 rows; never set on a help thread
    int32_t limitMode;      // 0, 1, 2: bounds relaxed to 60, 90, 100 percent
    int32_t reserved;
};

constexpr int32_t kMaxDeblurKernelSide = 32;

// ConvolveGray16's result, in single precision lanes where that is exact
// (non-negative weights summing to at most 256); ConvolveGray16 itself
// otherwise. The source may be the destination.
int ConvolvePlaneExact(const ConvKernel& kernel, const Gray16& source, Gray16& destination);

class CIterAntiBlur : public CAlgorithm {
public:
    // 0 for a missing block or kernel, a kernel wider or taller than 32, or a
    // divisor of 0; else the strips' success flag.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;

    // The steps, public so that they can be checked one by one.
    int DeconvolvePlane(const Gray16& observed, Gray16& estimate, int32_t count);
    int BuildLocalRangePlane(const Gray16& plane, Gray16& range);
    int SuppressRinging(Gray16& estimate);
    void FlipKernel();

    // The edge classes (steepest four-neighbour step / 256) of the inner
    // pixels of rows firstRow..endRow-1 counted into the histogram; the
    // plane's first and last rows and columns are never counted.
    static void AddEdgeHistogram(const Gray16& plane, int32_t firstRow, int32_t endRow,
                                 int64_t (&histogram)[256]);
    // The class above which a pixel is an edge: the lowest one from 8 up
    // whose upper tail holds 8 % of the pixels, else 7.
    static int32_t EdgeThreshold(const int64_t (&histogram)[256], int64_t pixelCount);
    // The ringing step in parts, for callers that deconvolve a larger plane
    // piece by piece: the raw weights of an estimate, their stretch between
    // the whole plane's extremes, and the blend of rows firstRow..endRow-1 of
    // x toward their 3 x 3 mean, reading before (x as it was).
    int RingingWeights(const Gray16& x, Gray16& q);
    static void StretchRingingWeights(Gray16& q, int32_t qmin, int32_t qmax, int32_t firstRow, int32_t endRow);
    static void BlendRinging(const Gray16& before, const Gray16& q, Gray16& x, int32_t firstRow, int32_t endRow);

    DeblurParams m_block{};
    int32_t m_flipped[kMaxDeblurKernelSide * kMaxDeblurKernelSide]{};
    int32_t m_flippedCentreX = 0;
    int32_t m_flippedCentreY = 0;
    // The edge threshold BuildLocalRangePlane uses; -1: the plane's own.
    int32_t m_edgeThreshold = -1;

private:
    ConvKernel Kernel() const;
    ConvKernel FlippedKernel() const;
};
