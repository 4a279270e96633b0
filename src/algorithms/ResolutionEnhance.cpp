/*
 * Steepens edges in the luma. Run turns the radius into a window class before the strips start,
 * because each strip reads m_class. ProcessStrip builds an edge map, keeps an unchanged YCbCr copy
 * to read from, writes the pushed luma into the output and finally converts that back to RGB.
 */
#include "algorithms/ResolutionEnhance.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <cmath>
#include <cstring>
#include <vector>

#include "algorithms/ParallelRows.h"
#include "core/ColorConvert.h"

namespace {

// 8-bit edge strength: the larger of the horizontal and vertical 3 x 3 column
// and row differences of the luma, with a dead zone of 16.
bool BuildEdgeMap(const Gray8& luma, std::vector<uint8_t>& edge)
{
    const int32_t w = luma.width;
    const int32_t h = luma.height;
    try {
        // The loops below skip the border, which therefore keeps edge strength 0.
        edge.assign(static_cast<size_t>(w) * h, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    RunRowsInParallel(h, 128, [&](int32_t y0, int32_t y1) {
        for (int32_t y = std::max(1, y0); y < std::min(h - 1, y1); ++y) {
            const uint8_t* a = luma.Row(y - 1);
            const uint8_t* m = luma.Row(y);
            const uint8_t* b = luma.Row(y + 1);
            uint8_t* e = edge.data() + static_cast<int64_t>(y) * w;
            for (int32_t x = 1; x < w - 1; ++x) {
                const int32_t gx = (a[x - 1] + m[x - 1] + b[x - 1]) - (a[x + 1] + m[x + 1] + b[x + 1]);
                const int32_t gy = (a[x - 1] + a[x] + a[x + 1]) - (b[x - 1] + b[x] + b[x + 1]);
                const int32_t d = std::min(255, std::max(std::abs(gx), std::abs(gy)));
                // Strength starts just above the dead zone: 17 gives 1, 136 gives 127 and the cap
                // of 255 gives 253.
                e[x] = static_cast<uint8_t>(d <= 16 ? 0 : (d - 16) * 255 / 240);
            }
        }
    });
    return true;
}

}  // namespace

int32_t CResEnhance::WindowClass(double radius)
{
    // Clamping does not remove a NaN, and casting one to an integer is undefined.
    if (!std::isfinite(radius)) radius = 0.0;
    const double k = std::clamp(2.0 * radius * radius, 3.0, 8.0);
    return static_cast<int32_t>(k);
}

ResEnhanceWindow CResEnhance::WindowFor(int32_t k)
{
    // Entry a = 2, 3, ... has a threshold growing by (a - 1) / 2 + 1 from 0;
    // the first entry whose threshold reaches k gives the reaches.
    int32_t threshold = 0;
    // Class 3 ends at a = 4, a window of 2 x 2 pixels; classes 4 and 5 end at 5, with 2 columns by
    // 3 rows; classes 6 to 8 end at 6, with 3 x 3.
    int32_t a = 2;
    while (threshold < k) {
        threshold += (a - 1) / 2 + 1;
        ++a;
    }
    return ResEnhanceWindow{a / 4, (a + 2) / 4, (a + 1) / 4, (a + 3) / 4};
}

int CResEnhance::Run()
{
    if (!m_params) return 0;
    std::memcpy(&m_radius, m_params, sizeof m_radius);
    if (!std::isfinite(m_radius)) return 0;
    if (!PlanStrips(0, 16)) return 0;
    m_class = WindowClass(m_radius);
    // A split run reports what its strips did, like a single one.
    return RunStrips();
}

int CResEnhance::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip) return 0;
    const ImageBGRA16& src = *strip.sourceStrip;
    ImageBGRA16& out = *strip.outputStrip;
    const int32_t w = src.width;
    const int32_t h = src.height;

    std::vector<uint8_t> edge;
    {
        ScopedImage<Gray8> luma;
        if (!ImageToLumaGray8(*luma, src) || !BuildEdgeMap(*luma, edge)) return 0;
    }
    ScopedImage<ImageBGRA16> ycc;
    if (!CopyImageBGRA16(*ycc, &src)) return 0;
    ImageToYCbCr16(*ycc);
    // The output starts as a full copy, so chroma and the border pixels that have no complete
    // window keep their values. The window reads ycc, never rows already changed.
    if (!CopyImageBGRA16(out, ycc.get())) return 0;

    const ResEnhanceWindow win = WindowFor(m_class);
    const int32_t yFirst = win.up;
    const int32_t yLast = h - win.down - 1;  // inclusive
    const int32_t xFirst = win.left;
    const int32_t xLast = w - win.right - 1;  // inclusive
    // Several tasks may clear this flag at the same time, so it is atomic.
    std::atomic<bool> ok{true};
    if (yLast >= yFirst && xLast >= xFirst) {
        const ImageBGRA16& s = *ycc;
        RunRowsInParallel(yLast - yFirst + 1, 64, [&](int32_t r0, int32_t r1) {
            std::vector<int32_t> colMax;
            std::vector<int32_t> colMin;
            try {
                colMax.resize(static_cast<size_t>(w));
                colMin.resize(static_cast<size_t>(w));
            } catch (const std::bad_alloc&) {
                ok = false;
                return;
            }
            for (int32_t y = yFirst + r0; y < yFirst + r1; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    int32_t hi = 0;
                    int32_t lo = 65535;
                    // The vertical extremes are found once per column; taking the extremes of
                    // those across the window gives the same result as scanning the whole
                    // rectangle for each pixel.
                    for (int32_t yy = y - win.up; yy < y + win.down; ++yy) {
                        const int32_t v = s.Row(yy)[x].r;
                        hi = std::max(hi, v);
                        lo = std::min(lo, v);
                    }
                    colMax[x] = hi;
                    colMin[x] = lo;
                }
                const Pixel16* row = s.Row(y);
                const uint8_t* e = edge.data() + static_cast<int64_t>(y) * w;
                Pixel16* o = out.Row(y);
                for (int32_t x = xFirst; x <= xLast; ++x) {
                    int32_t hi = 0;
                    int32_t lo = 65535;
                    for (int32_t xx = x - win.left; xx < x + win.right; ++xx) {
                        hi = std::max(hi, colMax[xx]);
                        lo = std::min(lo, colMin[xx]);
                    }
                    const int32_t c = row[x].r;
                    // The push is blended in with a weight of 64 where there is no edge, up to 206
                    // at the strongest edge value of 253.
                    const int32_t d = e[x] * 144 / 256 + 64;
                    const int32_t mid = (hi + lo) / 2;
                    const int32_t pushed = c + (((c - mid) * 500) >> 8);
                    const int32_t value = (d * pushed + (255 - d) * c) >> 8;
                    // With range 10000..40000 and c = 30000, pushed is 39765; weight 64 gives
                    // 32323 and weight 206 gives 37740. The weights add up to 255 but the shift
                    // divides by 256, so a flat area of 30000 would drop to 29882; the clamp to lo
                    // restores it.
                    o[x].r = static_cast<uint16_t>(std::clamp(value, lo, hi));
                }
            }
        });
    }
    YCbCr16ToImage(out);
    return ok ? 1 : 0;
}
