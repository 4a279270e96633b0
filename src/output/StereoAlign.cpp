#include "output/StereoAlign.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "algorithms/ParallelRows.h"

int32_t StereoHalfSize(int32_t width, int32_t height)
{
    return std::max(4, std::max(width, height) / 200);
}

namespace {

// [start, start + size) placed inside [0, limit), shrunk when it is larger.
void ClampSpan(int32_t start, int32_t size, int32_t limit, int32_t& first, int32_t& end)
{
    size = std::clamp(size, 0, std::max(limit, 0));
    first = std::clamp(start, 0, std::max(limit - size, 0));
    end = first + size;
}

}  // namespace

StereoRect StereoSearchWindow(int32_t x, int32_t y, int32_t d, int32_t width, int32_t height)
{
    StereoRect r;
    ClampSpan(x - d, 2 * d, width, r.left, r.right);
    ClampSpan(y - d, 2 * d, height, r.top, r.bottom);
    return r;
}

int StereoAutoAlign(const ImageBGRA8& left, const ImageBGRA8& right, const StereoRect& window, int32_t d,
                    int32_t& dx, int32_t& dy)
{
    const int32_t w = left.width, h = left.height;
    if (!left.HasPixels() || !right.HasPixels() || right.width != w || right.height != h) return 0;
    // A window that does not lie inside the picture would read outside it.
    if (window.left < 0 || window.top < 0 || window.right > w || window.bottom > h || window.Width() <= 0 ||
        window.Height() <= 0) {
        return 0;
    }
    const int32_t r = std::max(w, h) / 16;
    const int32_t step = std::max(1, d / 16);
    const int32_t ww = window.Width(), wh = window.Height();
    const int32_t cx0 = std::max(0, window.left - r), cx1 = std::min(window.left + r, w - ww);
    const int32_t cy0 = std::max(0, window.top - r), cy1 = std::min(window.top + r, h - wh);
    if (cx1 <= cx0 || cy1 <= cy0) return 0;

    struct RowBest {
        int64_t sum = std::numeric_limits<int64_t>::max();
        int32_t cx = 0;
    };
    std::vector<RowBest> rows(static_cast<size_t>(cy1 - cy0));
    RunRowsInParallel(cy1 - cy0, 1, [&](int32_t firstRow, int32_t endRow) {
        for (int32_t i = firstRow; i < endRow; ++i) {
            const int32_t cy = cy0 + i;
            RowBest best;
            for (int32_t cx = cx0; cx < cx1; ++cx) {
                int64_t sum = 0;
                for (int32_t k = 0; k < wh && sum < best.sum; k += step) {
                    const Pixel8* a = left.Row(window.top + k) + window.left;
                    const Pixel8* b = right.Row(cy + k) + cx;
                    int32_t rowSum = 0;
                    for (int32_t j = 0; j < ww; j += step) {
                        rowSum += std::abs(a[j].b - b[j].b) + std::abs(a[j].g - b[j].g) + std::abs(a[j].r - b[j].r);
                    }
                    sum += rowSum;
                }
                if (sum < best.sum) best = {sum, cx};
            }
            rows[static_cast<size_t>(i)] = best;
        }
    });
    // Rows in ascending order, strictly smaller wins: the first in scan order.
    RowBest best;
    int32_t bestRow = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].sum < best.sum) {
            best = rows[i];
            bestRow = cy0 + static_cast<int32_t>(i);
        }
    }
    if (bestRow < 0) return 0;
    dx = best.cx - window.left;
    dy = bestRow - window.top;
    return 1;
}

StereoRect StereoOverlap(int32_t width, int32_t height, int32_t dx, int32_t dy)
{
    StereoRect r;
    r.left = std::max(0, -dx);
    r.right = std::min(width, width - dx);
    r.top = std::max(0, -dy);
    r.bottom = std::min(height, height - dy);
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}
