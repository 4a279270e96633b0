// A Gaussian blur of 8-bit images for user-interface effects (glows, fades).
// Integer weights out of 2048; the horizontal window has radius sigma and is
// narrower than the kernel for small sigma, so the result is darker inside
// and callers that make a glow scale it up afterwards.
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>

// Copies the source into the target, then blurs the target with the whole-
// pixel sigma (below 1: the copy only). 0 when the copy fails.
int GaussBlurImageBGRA8(const ImageBGRA8& source, ImageBGRA8& target, int32_t sigma);
