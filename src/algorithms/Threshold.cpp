/*
 * Reduces pixels to their luma and writes one grey into the three colour channels. Run checks the
 * parameter block, copies the source unless both images are the same, and the chosen method then
 * works in place on the destination. The fixed and adaptive methods share the ramp in Transition;
 * its limits are the same for the whole picture in the first and come from a small map of local
 * dark and bright levels in the second. Diffusion and halftone pass rounding errors on to pixels
 * or cells not yet visited, so those loops depend on running in order.
 */
#include "algorithms/Threshold.h"

#include "algorithms/GaussBlur.h"
#include "algorithms/ImageSize.h"
#include "algorithms/ParallelRows.h"
#include "algorithms/Rand15.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <vector>

namespace {

// The weights add up to 10, so the result stays within 0..65535 and white keeps 65535.
int32_t Luma(const Pixel16& p) { return (3 * p.r + 6 * p.g + p.b) / 10; }

void SetGrey(Pixel16& p, int32_t v)
{
    const uint16_t g = static_cast<uint16_t>(v);
    p.b = p.g = p.r = g;
}

// 0 below lo, 65535 from hi on, a ramp in between.
int32_t Transition(int32_t luma, int32_t lo, int32_t hi)
{
    // With lo equal to hi, one of these two tests catches every value: the result is a hard step
    // and the division is never reached with a zero divisor.
    if (luma < lo) return 0;
    if (luma >= hi) return 65535;
    // The product can come near 65535 squared, too large for 32 bits. Luma 32667 between 32567 and
    // 32967 gives 100 * 65535 / 400 = 16383.
    return static_cast<int32_t>(int64_t{luma - lo} * 65535 / (hi - lo));
}

// Holds each rank from 1 to 16 once. A pixel turns white when the cell's level reaches its rank,
// so level n whitens n of the 16 pixels; the lowest four ranks lie in the middle, which makes the
// white dot grow from the centre of the cell.
constexpr int32_t kHalftoneMatrix[4][4] = {{13, 9, 5, 14}, {8, 4, 1, 10}, {12, 3, 2, 6}, {16, 7, 11, 15}};

}  // namespace

int CThreshold::Run()
{
    ThresholdParams block{};
    if (!CopyParamBlock(block, m_params)) return 0;
    // Checked for every method, including those that do not read these fields. The bounds also
    // keep the 32-bit products below small.
    if (!InRange(block.threshold, 0, 100) || !InRange(block.transition, 0, 100) ||
        !InRange(block.adaptiveArea, 0, 100)) {
        return 0;
    }
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;
    if (m_source != m_destination && !CopyImageBGRA16(*m_destination, m_source)) return 0;
    switch (m_block.method) {
    case kThresholdFixed: return RunFixed(*m_destination);
    case kThresholdAdaptive: return RunAdaptive(*m_destination);
    case kThresholdDiffuse: return RunDiffuse(*m_destination);
    case kThresholdHalftone: return RunHalftone(*m_destination);
    default: return 1;
    }
}

int CThreshold::RunFixed(ImageBGRA16& out)
{
    // 50 percent gives 32767, and a transition of 10 then ramps from 32567 to 32967. At 0 percent
    // without a transition even black turns white, because luma equal to hi counts as white.
    const int32_t t = m_block.threshold * 65535 / 100;
    const int32_t lo = std::max(t - 20 * m_block.transition, 0);
    const int32_t hi = std::min(t + 20 * m_block.transition, 65535);
    for (int32_t y = 0; y < out.height; ++y) {
        if (y % 100 == 0) SetProgress(static_cast<int32_t>(int64_t{y} * 100 / out.height));
        Pixel16* row = out.Row(y);
        for (int32_t x = 0; x < out.width; ++x) SetGrey(row[x], Transition(Luma(row[x]), lo, hi));
    }
    return 1;
}

int CThreshold::RunAdaptive(ImageBGRA16& out)
{
    const int32_t w = out.width, h = out.height;
    // A side of at least 1 also for pictures more than 100 times longer
    // than wide.
    const int32_t sw = w >= h ? 100 : std::max(w * 100 / h, 1);
    const int32_t sh = w >= h ? std::max(h * 100 / w, 1) : 100;
    ScopedImage<ImageBGRA16> small, blurred, enlarged;
    CImageSize sizer;
    sizer.SetParent(this, 0, 0);
    if (IsCancelled()) return 0;
    if (!CImageSize::ResizeBicubic(sizer, out, *small, sw, sh, 0.33f, 0.73f)) return 0;
    SetProgress(10);

    if (IsCancelled()) return 0;
    CGaussBlur blur;
    blur.SetParent(this, 0, 0);
    if (!blur.BlurImage(*small, *blurred, 1.0)) return 0;
    // The alpha of this working copy becomes its luma plane, so the window search reads one ready
    // value per cell.
    for (int64_t i = 0; i < blurred->pixelCount; ++i) {
        Pixel16& p = blurred->Pixels()[i];
        p.a = static_cast<uint16_t>(Luma(p));
    }
    SetProgress(20);

    if (IsCancelled()) return 0;
    // Gives 1 to 21 cells. The window reaches from r cells before the current one to r - 1 after
    // it and is cut at the map's edges.
    const int32_t r = m_block.adaptiveArea / 5 + 1;
    for (int32_t y = 0; y < sh; ++y) {
        for (int32_t x = 0; x < sw; ++x) {
            int32_t a = 65535, b = 0;
            for (int32_t yy = std::max(y - r, 0); yy < std::min(y + r, sh); ++yy) {
                const Pixel16* row = blurred->Row(yy);
                for (int32_t xx = std::max(x - r, 0); xx < std::min(x + r, sw); ++xx) {
                    a = std::min<int32_t>(a, row[xx].a);
                    b = std::max<int32_t>(b, row[xx].a);
                }
            }
            // A nearly flat window would turn noise into black and white, so its range is widened:
            // downward where it is bright, mostly upward where it is dark. A flat 50000 gives e =
            // 30000 and limits 5000 and 50000; at 50 percent the level is 27500 and the area turns
            // white. A flat 10000 gives 0 and 40000, level 20000, and turns black.
            if (b - a < 30000) {
                const int32_t e = 30000 - (b - a);
                if ((a + b) / 2 > 32768) {
                    a -= e;
                } else {
                    b = std::min(b + e, 65535);
                }
                a = std::max(a - e / 2, 0);
            }
            // Storing the limits as green and red lets one enlargement interpolate both. The
            // search reads blurred, so overwriting small does not disturb later cells.
            Pixel16& p = small->Row(y)[x];
            p.g = static_cast<uint16_t>(a);
            p.r = static_cast<uint16_t>(b);
        }
    }
    SetProgress(50);

    if (IsCancelled()) return 0;
    sizer.SetParent(this, 0, 100);
    sizer.m_rangeStart = 50;
    sizer.m_rangeEnd = 80;
    if (!CImageSize::ResizeBilinear(sizer, *small, *enlarged, w, h)) return 0;
    SetProgress(80);

    if (IsCancelled()) return 0;
    const int32_t threshold = m_block.threshold;
    const int32_t spread = 15 * m_block.transition;
    RunRowsInParallel(h, 16, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            Pixel16* row = out.Row(y);
            const Pixel16* map = enlarged->Row(y);
            for (int32_t x = 0; x < w; ++x) {
                const int32_t a = map[x].g, b = map[x].r;
                const int32_t level = a + (b - a) * threshold / 100;
                const int32_t lo = std::max(level - spread, 0);
                const int32_t hi = std::min(level + spread, 65535);
                SetGrey(row[x], Transition(Luma(row[x]), lo, hi));
            }
        }
    });
    SetProgress(100);
    return 1;
}

int CThreshold::RunDiffuse(ImageBGRA16& out)
{
    const int32_t w = out.width, h = out.height;
    // Alpha serves as the running luma plane: it collects the error shares a pixel receives before
    // its turn, while the colour channels take the final black or white.
    for (int64_t i = 0; i < out.pixelCount; ++i) {
        Pixel16& p = out.Pixels()[i];
        p.a = static_cast<uint16_t>(Luma(p));
    }
    CRand15& rng = CRand15::ForThread();
    auto spread = [&](int32_t x, int32_t y, int32_t error, int32_t base) {
        uint16_t& v = out.Row(y)[x].a;
        // The random 0 to 15 percent breaks up regular patterns. Luma 40000 turns white with error
        // -25535, so a neighbour with base 20 is darkened by 5107 to 8937. All five shares
        // together pass on 58 to 133 percent, and the clamp keeps each sum within 16 bits.
        const int32_t share = error * (base + rng.Next() % 16) / 100;
        v = static_cast<uint16_t>(std::clamp(v + share, 0, 65535));
    };
    for (int32_t y = 0; y < h; ++y) {
        if (y % 100 == 0) {
            if (IsCancelled()) return 0;
            SetProgress(static_cast<int32_t>(int64_t{y} * 95 / h));
        }
        Pixel16* row = out.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t v = row[x].a;
            const bool white = v > 32768;
            SetGrey(row[x], white ? 65535 : 0);
            const int32_t error = white ? v - 65535 : v;
            // The offsets reach two pixels ahead, so the last two columns and rows drop the shares
            // that point that way.
            const bool right = x < w - 2;
            const bool down = y < h - 2;
            if (right) {
                spread(x + 1, y, error, 20);
                spread(x + 2, y, error, 6);
            }
            if (down) {
                spread(x, y + 1, error, 20);
                spread(x, y + 2, error, 6);
            }
            if (right && down) spread(x + 2, y + 2, error, 6);
        }
    }
    for (int32_t y = 0; y < h; ++y) {
        const Pixel16* in = m_source->Row(y);
        Pixel16* row = out.Row(y);
        for (int32_t x = 0; x < w; ++x) row[x].a = in[x].a;
    }
    SetProgress(100);
    return 1;
}

int CThreshold::RunHalftone(ImageBGRA16& out)
{
    const int32_t w = out.width, h = out.height;
    const int32_t cw = (w + 3) / 4, ch = (h + 3) / 4;
    std::vector<int32_t> cells(static_cast<size_t>(cw) * ch);
    for (int32_t cy = 0; cy < ch; ++cy) {
        for (int32_t cx = 0; cx < cw; ++cx) {
            int64_t sum = 0, count = 0;
            // Cells at the right and bottom edges may be partial; they average just the pixels
            // they have, and rounding up cw and ch leaves at least one.
            for (int32_t y = 4 * cy; y < std::min(4 * cy + 4, h); ++y) {
                const Pixel16* row = out.Row(y);
                for (int32_t x = 4 * cx; x < std::min(4 * cx + 4, w); ++x, ++count) sum += Luma(row[x]);
            }
            cells[static_cast<size_t>(cy) * cw + cx] = SrgbEncodeTable[static_cast<size_t>(sum / count)];
        }
    }
    SetProgress(10);
    if (IsCancelled()) return 0;

    auto add = [&](int32_t cx, int32_t cy, int32_t v) {
        if (cx >= cw || cy >= ch) return;
        int32_t& c = cells[static_cast<size_t>(cy) * cw + cx];
        c = std::clamp(c + v, 0, 255);
    };
    for (int32_t cy = 0; cy < ch; ++cy) {
        for (int32_t cx = 0; cx < cw; ++cx) {
            int32_t& c = cells[static_cast<size_t>(cy) * cw + cx];
            // A value of 100 becomes level 6 with a rest of 10, which sends 4 right, 4 down and 2
            // diagonally. Those cells come later in the scan, so they still hold 0..255 values and
            // not levels. Values from 240 on give level 16 or 17, a fully white cell.
            const int32_t level = c / 15;
            const int32_t rest = c - 15 * level;
            c = level;
            add(cx + 1, cy, rest * 40 / 100);
            add(cx, cy + 1, rest * 40 / 100);
            add(cx + 1, cy + 1, rest * 20 / 100);
        }
    }
    SetProgress(50);

    for (int32_t cy = 0; cy < ch; ++cy) {
        const int32_t top = 4 * cy;
        if (top % 100 == 0) {
            if (IsCancelled()) return 0;
            SetProgress(static_cast<int32_t>(50 + int64_t{50} * top / h));
        }
        for (int32_t y = top; y < std::min(top + 4, h); ++y) {
            Pixel16* row = out.Row(y);
            for (int32_t x = 0; x < w; ++x) {
                const int32_t level = cells[static_cast<size_t>(cy) * cw + x / 4];
                SetGrey(row[x], level < kHalftoneMatrix[y - top][x % 4] ? 0 : 65535);
            }
        }
    }
    return 1;
}
