// Convolution of an image with a small integer kernel, for the three buffer
// kinds that the resamplers, the deconvolution, the film sharpening and the
// JPEG optimiser use. Border taps repeat the edge pixels outward.
#pragma once

#include <cstdint>

#include "core/PixelBuffers.h"

struct ConvKernel {
    const int32_t* weights;  // width x height, row by row; zero weights are skipped
    int32_t divisor;
    int32_t width;
    int32_t height;
    int32_t centreX;
    int32_t centreY;
};

// Each returns 1, or 0 for an unusable kernel (no weights, a divisor of 0, a
// non-positive size) or when the destination cannot be made or has the wrong
// size. Results are the weighted sum divided by the divisor, truncated toward
// zero and clamped to the sample range. The source may be the destination.

// The destination becomes a copy of the source with B, G and R replaced.
int ConvolveImageBGRA16(const ConvKernel& kernel, const ImageBGRA16& source, ImageBGRA16& destination);
// The destination must have the source's size; only B, G and R are written.
int ConvolveImageBGRA8(const ConvKernel& kernel, const ImageBGRA8& source, ImageBGRA8& destination);
// The destination must have the source's size.
int ConvolveGray16(const ConvKernel& kernel, const Gray16& source, Gray16& destination);
