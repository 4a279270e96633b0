#include "output/StereoAlign.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <vector>

#include "algorithms/Algorithm.h"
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

namespace {

int32_t RowSad(const uint8_t* a, const uint8_t* b, int32_t bytes)
{
    int32_t sum = 0;
    for (int32_t i = 0; i < bytes; ++i) sum += std::abs(static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]));
    return sum;
}

// A copy of the rectangle with alpha 0, so that the sums can run over whole
// rows of bytes.
std::vector<Pixel8> CopyWithoutAlpha(const ImageBGRA8& image, int32_t left, int32_t top, int32_t width, int32_t height)
{
    std::vector<Pixel8> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const Pixel8* in = image.Row(top + y) + left;
        Pixel8* to = out.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) to[x] = Pixel8{in[x].b, in[x].g, in[x].r, 0};
    }
    return out;
}

void LowerBound(std::atomic<int64_t>& bound, int64_t value)
{
    int64_t seen = bound.load(std::memory_order_relaxed);
    while (value < seen && !bound.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

}  // namespace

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

    // Every pixel sampled (step 1): the window and the searched part of the
    // right picture as rows of bytes without alpha.
    std::vector<Pixel8> tmpl, area;
    const int32_t areaWidth = cx1 - cx0 + ww;
    if (step == 1) {
        tmpl = CopyWithoutAlpha(left, window.left, window.top, ww, wh);
        area = CopyWithoutAlpha(right, cx0, cy0, areaWidth, cy1 - cy0 + wh);
    }

    // The smallest complete sum found by any row so far. A candidate stops
    // adding once its sum exceeds it (it can no longer win), but not on
    // equality: an equal sum in an earlier row must still win.
    std::atomic<int64_t> bound{std::numeric_limits<int64_t>::max()};
    struct RowBest {
        int64_t sum = std::numeric_limits<int64_t>::max();
        int32_t cx = 0;
    };
    std::vector<RowBest> rows(static_cast<size_t>(cy1 - cy0));
    std::atomic<bool> cancelled{false};
    RunRowsInParallel(cy1 - cy0, 1, [&](int32_t firstRow, int32_t endRow) {
        for (int32_t i = firstRow; i < endRow; ++i) {
            if (CAlgorithm::IsCancelled()) {
                cancelled = true;
                return;
            }
            const int32_t cy = cy0 + i;
            RowBest best;
            for (int32_t cx = cx0; cx < cx1; ++cx) {
                const int64_t limit = std::min(best.sum - 1, bound.load(std::memory_order_relaxed));
                int64_t sum = 0;
                int32_t k = 0;
                if (step == 1) {
                    for (; k < wh && sum <= limit; ++k) {
                        const auto* a = reinterpret_cast<const uint8_t*>(tmpl.data() + static_cast<size_t>(k) * ww);
                        const auto* b = reinterpret_cast<const uint8_t*>(
                            area.data() + static_cast<size_t>(i + k) * areaWidth + (cx - cx0));
                        sum += RowSad(a, b, 4 * ww);
                    }
                } else {
                    for (; k < wh && sum <= limit; k += step) {
                        const Pixel8* a = left.Row(window.top + k) + window.left;
                        const Pixel8* b = right.Row(cy + k) + cx;
                        int32_t rowSum = 0;
                        for (int32_t j = 0; j < ww; j += step) {
                            rowSum += std::abs(a[j].b - b[j].b) + std::abs(a[j].g - b[j].g) + std::abs(a[j].r - b[j].r);
                        }
                        sum += rowSum;
                    }
                }
                if (k < wh || sum > limit) continue;  // stopped early, or not better
                best = {sum, cx};
                LowerBound(bound, sum);
            }
            rows[static_cast<size_t>(i)] = best;
        }
    });
    if (cancelled) return 0;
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

int CStereoAlign::Run()
{
    m_found = 0;
    if (m_params == nullptr) return 0;
    m_block = *static_cast<const StereoAlignParams*>(m_params);
    if (m_block.left == nullptr || m_block.right == nullptr) return 0;
    m_found = StereoAutoAlign(*m_block.left, *m_block.right, m_block.window, m_block.half, m_dx, m_dy);
    return IsCancelled() ? 0 : 1;
}
