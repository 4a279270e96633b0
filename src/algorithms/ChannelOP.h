// Operations on one-byte mask planes (0 outside, 255 fully inside) that the
// selection commands, matting and several retouching algorithms share: blur,
// growing and shrinking by a disc, the band around the edge, and the bounding
// rectangle of the non-zero pixels.
#pragma once

#include <cstdint>

#include "algorithms/Algorithm.h"
#include "core/PixelBuffers.h"

// Rectangle of the non-zero pixels, right and bottom exclusive; a mask without
// one gives (width, height, 0, 0), which contains no point.
struct MaskRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The disc of a radius r is every offset with sqrt(dx^2 + dy^2) <= r, clipped
// to the plane. Targets are (re)created at the source's size; a source may not
// be its own target (it is copied first when it is).
class CChannelOP : public CAlgorithm {
public:
    // Largest disc radius grown or shrunk (the editor asks for at most 32); a
    // larger one fails with 0 unless the plane's diagonal is shorter.
    static constexpr int32_t kMaxDiscRadius = 256;

    // Gaussian blur of the plane with the radius as sigma. 1 done, 0 failed.
    int BlurMask(Gray8& target, double radius, const Gray8& source);
    // Grows the mask: every pixel within the grown mask rectangle that is not
    // 255 takes the largest value of the disc around it; the others keep
    // theirs. 0 for a negative or too large radius or when a plane cannot be
    // made.
    int Dilate(const Gray8& source, Gray8& target, int32_t r);
    // Shrinks the mask: every non-zero pixel inside the mask rectangle takes
    // the smallest value of the disc around it, every other pixel is 0. A
    // mask rectangle narrower or lower than 2r leaves the target untouched.
    // An all-zero result is released when releaseIfEmpty is set. 1 also then.
    int Erode(const Gray8& source, Gray8& target, int32_t r, bool releaseIfEmpty);
    // |dilate by r/2 - erode by r - r/2|; an all-zero band is released.
    int EdgeBand(int32_t r, const Gray8& source, Gray8& target);
    static void BoundingRect(MaskRect& rect, const Gray8& source);
};
