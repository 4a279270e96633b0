// Offset between the two photos of a stereo pair: a small window of the left
// picture is looked for in the right picture by the least sum of absolute
// differences; among equal sums the first candidate in scan order (rows
// outside, columns inside, both ascending) wins.
#pragma once

#include <cstdint>

#include "algorithms/Algorithm.h"
#include "core/PixelBuffers.h"

struct StereoRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// Half size of the matching window: max(width, height) / 200, at least 4.
int32_t StereoHalfSize(int32_t width, int32_t height);

// The window (x - d, y - d, x + d, y + d) moved and, when the picture is
// smaller than it, shrunk so that it lies inside a picture of width x height.
StereoRect StereoSearchWindow(int32_t x, int32_t y, int32_t d, int32_t width, int32_t height);

// Searches within max(W, H) / 16 of the window, sampling every max(1, d / 16)
// pixel. On a match dx, dy are set to the right picture's content position
// relative to the left picture; without candidates (or with differently
// sized pictures) they keep their values and 0 is returned. The candidate
// rows are shared by the help threads; the answer does not depend on it.
int StereoAutoAlign(const ImageBGRA8& left, const ImageBGRA8& right, const StereoRect& window, int32_t d,
                    int32_t& dx, int32_t& dy);

// The overlapping part in the left picture for an offset; in the right
// picture it is the same rectangle moved by (dx, dy).
StereoRect StereoOverlap(int32_t width, int32_t height, int32_t dx, int32_t dy);

// In memory only: what the 3D photo maker hands to its alignment run.
struct StereoAlignParams {
    const ImageBGRA8* left;
    const ImageBGRA8* right;
    StereoRect window;
    int32_t half;
};

// StereoAutoAlign as a run of the algorithm thread, so that the window keeps
// drawing while the candidate rows are shared by the help threads. m_found
// and the offset hold the answer; a search without candidates is no failure
// (the offset stays), a cancelled one is.
class CStereoAlign : public CAlgorithm {
public:
    int Run() override;

    StereoAlignParams m_block{};
    int32_t m_dx = 0, m_dy = 0;
    int m_found = 0;
};
