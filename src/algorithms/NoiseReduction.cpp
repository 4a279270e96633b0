/*
 * Removes noise by converting a copy of the picture to luminance and chroma, filtering the two
 * separately and converting back. Run derives the settings, then DirectionalPreSmooth must come
 * before the patch pass, because it supplies the smoothed luminance and the edge strengths that
 * PatchDenoise compares. The luminance pass works in phases of strips that write into the shared
 * m_ycc, while m_luma and m_edge stay unchanged as the search planes. ChromaPass follows and
 * reuses m_luma to hold the finished luminance while the chroma is resized. EstimateNoiseLevel is
 * independent of all this and needs no object.
 */
#include "algorithms/NoiseReduction.h"

#include "algorithms/ImageSize.h"
#include "algorithms/ParallelRows.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Channel positions in a converted pixel: Cr sits in b, Cb in g and the luminance in r. The a slot
// of m_ycc is borrowed for the edge strength.
constexpr int kSlotCr = 0;
constexpr int kSlotCb = 1;
constexpr int kSlotY = 2;

}  // namespace

CNoiseReduction::CNoiseReduction() = default;
CNoiseReduction::~CNoiseReduction() = default;

// Strength 50 gives 6 matches, chroma radius 6, chroma threshold 10000 and edge blend 70. The edge
// blend reaches 100 at strength 100, so a strength above that would push edge pixels past the mean
// in PatchDenoise.
void CNoiseReduction::DeriveSettings()
{
    const int32_t s = m_block.strength;
    m_matches = s / 10 + 1;
    m_chromaRadius = s / 15 + 3;
    m_chromaThreshold = s * 140 + 3000;
    m_edgeBlend = s * 60 / 100 + 40;
    const uint8_t mode = m_block.patchMode;
    m_searchRadius = mode == 0 ? 3 : mode == 2 ? 2 : 4;
    // The margin is the part of a 5 x 5 patch that is compared but not written: 2 leaves one
    // centre pixel, 1 leaves a 3 x 3 square. ProcessStrip takes its step from it.
    m_innerMargin = (mode == 0 || mode == 2) ? 2 : 1;
    m_excluded = mode == 2 ? 0 : 1;
}

int CNoiseReduction::Run()
{
    NoiseReductionParams block{};
    if (!CopyParamBlock(block, m_params)) return 0;
    // A stored block is outside input: the match list has room for strengths
    // up to 199 only, so anything beyond the dialog's range is refused.
    if (!InRange(block.strength, 0, kMaxStrength)) return 0;
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;
    SetProgress(1);
    DeriveSettings();

    // All filtering happens in m_ycc, so a cancel during the preparation leaves the destination as
    // this plain copy.
    if (m_destination != m_source && !CopyImageBGRA16(*m_destination, m_source)) return 0;
    const int32_t width = m_source->width;
    const int32_t height = m_source->height;
    // Both sides must be short to skip the work: 200 x 1000 is still filtered.
    if (width < kMinSide && height < kMinSide) return 1;

    if (!CopyImageBGRA16(*m_ycc, m_destination)) return 0;
    ImageToYCbCr16(*m_ycc);
    if (IsCancelled()) return 1;

    if (!ExtractChannelGray16(*m_luma, *m_ycc, kSlotY)) return 0;
    if (!DirectionalPreSmooth()) return 0;
    // Mode 2 searches in half-size planes, while m_ycc keeps the full size and is still the
    // picture being denoised. The planes are halved after the smoothing, which needs all of them
    // at the same size.
    if (m_block.patchMode == 2) {
        ScopedImage<Gray16> half;
        if (!HalveGray16(*half, *m_edge)) return 0;
        std::swap(*m_edge, *half);
        if (!HalveGray16(*half, *m_luma)) return 0;
        std::swap(*m_luma, *half);
    }
    if (IsCancelled()) return 1;
    SetProgress(5);

    if (m_block.luminanceOff == 0) {
        // The pass reports 0..100 of its own; the range maps this to 5..60 when the chroma pass
        // follows, otherwise to 5..90.
        PushProgressRange(5, m_block.chroma ? 60 : 90);
        RunLuminancePass();
        PopProgressRange();
    }
    if (m_block.chroma) {
        SetProgress(60);
        if (!ChromaPass()) return 0;
    }

    ImageBGRA16& dst = *m_destination;
    const ImageBGRA16& ycc = *m_ycc;
    const ImageBGRA16& src = *m_source;
    // The alpha must come from the source because the a slot of m_ycc carries edge strengths. A
    // cancel in one of the filter passes still gets here, so the destination then receives what
    // was filtered so far.
    RunRowsInParallel(height, 64, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            Pixel16* d = dst.Row(y);
            const Pixel16* c = ycc.Row(y);
            const Pixel16* s = src.Row(y);
            for (int32_t x = 0; x < width; ++x) d[x] = Pixel16{c[x].b, c[x].g, c[x].r, s[x].a};
        }
    });
    YCbCr16ToImage(dst);
    // The conversion keeps alpha, which already is the source's.
    return 1;
}

// Works in two sweeps: the first finds each inner pixel's edge direction and strength, the second
// averages the pixel with its two neighbours along that edge. The first must be complete before
// the second starts, since the second also looks at the neighbours' directions.
int CNoiseReduction::DirectionalPreSmooth()
{
    Gray16& yp = *m_luma;
    const int32_t w = yp.width;
    const int32_t h = yp.height;
    ScopedImage<Gray16> copy;
    ScopedImage<Gray8> dir;
    if (!CreateGray16(*copy, w, h) || !CreateGray8(*dir, w, h) || !CreateGray16(*m_edge, w, h)) {
        return 0;
    }
    // The second sweep overwrites yp, so it reads from this copy; otherwise already smoothed
    // neighbours would enter the mean and the result would depend on the order of rows.
    std::copy(yp.data, yp.data + yp.pixelCount, copy->data);
    // The outer one-pixel frame is not visited by the sweeps and keeps direction 0 and strength 0
    // in these planes.
    std::fill(dir->data, dir->data + dir->byteSize, uint8_t{0});
    std::fill(m_edge->data, m_edge->data + m_edge->pixelCount, uint16_t{0});
    const Gray16& c = *copy;
    Gray8& d = *dir;
    Gray16& e = *m_edge;
    ImageBGRA16& ycc = *m_ycc;
    if (w < 3 || h < 3) return 1;

    // Ranges count from 0 over the h - 2 inner rows, hence the + 1 to reach picture rows 1 to h -
    // 2.
    RunRowsInParallel(h - 2, 32, [&](int32_t first, int32_t end) {
        for (int32_t y = first + 1; y < end + 1; ++y) {
            const uint16_t* up = c.Row(y - 1);
            const uint16_t* mid = c.Row(y);
            const uint16_t* dn = c.Row(y + 1);
            uint8_t* dRow = d.Row(y);
            uint16_t* eRow = e.Row(y);
            Pixel16* yRow = ycc.Row(y);
            for (int32_t x = 1; x < w - 1; ++x) {
                const int32_t tl = up[x - 1], tc = up[x], tr = up[x + 1];
                const int32_t ml = mid[x - 1], mr = mid[x + 1];
                const int32_t bl = dn[x - 1], bc = dn[x], br = dn[x + 1];
                // Brightness differences between opposite sides of the 3 x 3 window: top to
                // bottom, left to right, and the two diagonals. The largest marks the direction
                // across the edge.
                const int32_t g[4] = {std::abs((tl + tc + tr) - (bl + bc + br)),
                                      std::abs((tl + ml + bl) - (tr + mr + br)),
                                      std::abs((tl + tc + ml) - (mr + bc + br)),
                                      std::abs((tc + tr + mr) - (ml + bl + bc))};
                int32_t best = 0;
                for (int32_t k = 1; k < 4; ++k) {
                    // A tie keeps the lower index, so a flat pixel gets direction 1 with strength
                    // 0.
                    if (g[k] > g[best]) best = k;
                }
                // The difference of two sums of three can reach 196605, more than the plane can
                // hold.
                const uint16_t strength = static_cast<uint16_t>(std::min(g[best], 65535));
                dRow[x] = static_cast<uint8_t>(best + 1);
                eRow[x] = strength;
                yRow[x].a = strength;
            }
        }
    });

    // Direction k pairs these neighbours; a neighbour joins only when its own
    // direction is not the one across.
    static constexpr int32_t kOffsets[5][4] = {
        {0, 0, 0, 0}, {-1, 0, 1, 0}, {0, -1, 0, 1}, {1, -1, -1, 1}, {-1, -1, 1, 1}};
    // Directions 1 and 2 are perpendicular, as are 3 and 4. A frame pixel has direction 0, which
    // matches none of these, so it always joins.
    static constexpr uint8_t kAcross[5] = {0, 2, 1, 4, 3};
    RunRowsInParallel(h - 2, 32, [&](int32_t first, int32_t end) {
        for (int32_t y = first + 1; y < end + 1; ++y) {
            const uint8_t* dRow = d.Row(y);
            uint16_t* out = yp.Row(y);
            Pixel16* yRow = ycc.Row(y);
            for (int32_t x = 1; x < w - 1; ++x) {
                const uint8_t k = dRow[x];
                uint32_t sum = c.Row(y)[x];
                uint32_t count = 1;
                for (int32_t n = 0; n < 2; ++n) {
                    const int32_t nx = x + kOffsets[k][2 * n];
                    const int32_t ny = y + kOffsets[k][2 * n + 1];
                    if (d.Row(ny)[nx] != kAcross[k]) {
                        sum += c.Row(ny)[nx];
                        ++count;
                    }
                }
                // The count is 1 to 3. A pixel of 1000 with neighbours 1100 and 1300, the second
                // one running across, becomes 2100 / 2 = 1050.
                const uint16_t v = static_cast<uint16_t>(sum / count);
                out[x] = v;
                // The smoothed value goes into m_ycc as well, so the patch pass starts from the
                // same luminance that it searches.
                yRow[x].r = v;
            }
        }
    });
    return 1;
}

int CNoiseReduction::HalveGray16(Gray16& target, const Gray16& source)
{
    // An odd last column or row is dropped: 5 x 5 becomes 2 x 2. A side of 1 would leave nothing
    // and fails.
    const int32_t w = source.width / 2;
    const int32_t h = source.height / 2;
    if (!source.HasPixels() || w < 1 || h < 1 || !CreateGray16(target, w, h)) return 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint16_t* a = source.Row(2 * y);
        const uint16_t* b = source.Row(2 * y + 1);
        uint16_t* out = target.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t sum = uint32_t{a[2 * x]} + a[2 * x + 1] + b[2 * x] + b[2 * x + 1];
            out[x] = static_cast<uint16_t>(sum / 4);
        }
    }
    return 1;
}

int CNoiseReduction::PrepareStrip(StripJob& strip, ImageBGRA16&, ImageBGRA16&)
{
    strip.sourceStrip = m_source;
    strip.outputStrip = nullptr;
    return 1;
}

// Splits the picture into strips and, if there are several, runs them in phases with a fresh plan
// for each phase. A failed phase makes the result 0 but does not stop the later ones; a cancel
// does.
int CNoiseReduction::RunLuminancePass()
{
    if (!PlanStrips(0, 6)) return 0;
    std::vector<StripJob> plan = PlanSnapshot();
    if (plan.size() <= 1) return RunStrips();

    // Patches near a strip's end read and write the first rows of the next
    // strip. Strips that could touch the same rows never run at the same
    // time: with p phases, strip i runs in phase i mod p, and p is chosen so
    // that the strips between two of one phase are at least a patch high.
    // The order, and so the result, is the same for any number of threads.
    int32_t shortest = 0x7FFFFFFF;
    // The last strip is left out because it can never lie between two strips of the same phase.
    for (size_t i = 0; i + 1 < plan.size(); ++i) {
        shortest = std::min(shortest, plan[i].endOutputRow - plan[i].firstOutputRow);
    }
    // Rounds 8 / shortest up and adds one. Strips of 3 rows need 4 phases, which puts 3 strips or
    // 9 rows between two that run together; from 8 rows on, 2 phases are enough.
    const int32_t phases = std::max<int32_t>(2, 1 + (8 + shortest - 1) / std::max(shortest, 1));
    ClearStrips();
    {
        // The total must be set before the first strip ends, as OnStripDone divides by it.
        std::lock_guard<std::mutex> guard(m_stripCountLock);
        m_stripsDone = 0;
        m_stripsTotal = static_cast<int32_t>(plan.size());
    }
    int ok = 1;
    for (int32_t phase = 0; phase < phases; ++phase) {
        std::vector<StripJob> jobs;
        for (size_t i = phase; i < plan.size(); i += phases) {
            StripJob job = plan[i];
            job.state = kStripPending;
            job.sourceStrip = nullptr;
            job.outputStrip = nullptr;
            jobs.push_back(job);
        }
        if (jobs.empty()) continue;
        SetPlan(std::move(jobs));
        if (!RunStrips()) ok = 0;
        if (IsCancelled()) break;
    }
    return ok;
}

void CNoiseReduction::OnStripDone(StripJob& strip)
{
    strip.sourceStrip = nullptr;
    strip.outputStrip = nullptr;
    // Strips can finish on several threads. Reporting inside the lock keeps the percentages in
    // rising order.
    std::lock_guard<std::mutex> guard(m_stripCountLock);
    ++m_stripsDone;
    SetProgress(m_stripsDone * 100 / m_stripsTotal);
}

int CNoiseReduction::ProcessStrip(StripJob& strip)
{
    const int32_t width = m_ycc->width;
    const int32_t height = m_ycc->height;
    // The step equals the side of the written inner square, 3 or 1, so these squares join without
    // gaps although the patches overlap.
    const int32_t step = 5 - 2 * m_innerMargin;
    // No patch may reach past the last row, whichever strip it belongs to.
    const int32_t endRow = std::min(strip.endOutputRow, height - 5);
    for (int32_t y = strip.firstOutputRow; y < endRow; y += step) {
        for (int32_t x = 0; x < width - 5; x += step) PatchDenoise(x, y);
        if (IsCancelled()) break;
    }
    return 1;
}

// Moves the inner pixels of one patch toward a weighted mean of its best matches. The target is
// read from m_ycc, which earlier patches may already have changed, so the order of patches affects
// the result. The candidates come from m_luma and m_edge, which this pass does not write.
void CNoiseReduction::PatchDenoise(int32_t x, int32_t y)
{
    ImageBGRA16& ycc = *m_ycc;
    const Gray16& yp = *m_luma;
    const Gray16& e = *m_edge;
    const bool half = m_block.patchMode == 2;
    // In mode 2 only the search position is halved; the 5 x 5 target still consists of full-size
    // pixels.
    const int32_t px = half ? x / 2 : x;
    const int32_t py = half ? y / 2 : y;
    const int32_t r = m_searchRadius;

    int32_t tY[25];
    int32_t tE[25];
    for (int32_t j = 0; j < 5; ++j) {
        const Pixel16* row = ycc.Row(y + j) + x;
        for (int32_t i = 0; i < 5; ++i) {
            tY[j * 5 + i] = row[i].r;
            tE[j * 5 + i] = row[i].a;
        }
    }

    struct Match {
        uint32_t d;
        int32_t cx, cy;
    };
    Match list[kMaxMatches] = {};
    int32_t count = 0;
    const int32_t keep = m_matches;
    uint32_t limit = 0x7FFFFFFF;
    // The end bounds are exclusive: with r = 4 and px = 100 the candidates start at columns 96 to
    // 103, which is one group of eight lanes.
    const int32_t cyEnd = std::min(py + r, yp.height - 5);
    const int32_t cxFirst = std::max(0, px - r);
    const int32_t cxEnd = std::min(px + r, yp.width - 5);
    // Whole distances of up to 8 neighbouring candidates of a row at once (a
    // loop the compiler vectorises); a candidate the running sum would have
    // dropped part way is at least as far as the limit when complete, so the
    // list takes exactly the same entries.
    constexpr int32_t kLanes = 8;
    // Eight candidates of five pixels read 12 neighbouring columns, c0 to c0 + 11, and all of them
    // must lie inside the plane. Lanes beyond cxEnd are computed too but not looked at below.
    const bool wide = cxFirst + kLanes + 4 <= yp.width;
    for (int32_t cy = std::max(0, py - r); cy < cyEnd; ++cy) {
        for (int32_t c0 = cxFirst; c0 < cxEnd; c0 += kLanes) {
            const int32_t lanes = std::min(kLanes, cxEnd - c0);
            int32_t dist[kLanes] = {};
            if (wide && c0 + kLanes + 4 <= yp.width) {
                for (int32_t j = 0; j < 5; ++j) {
                    const uint16_t* lr = yp.Row(cy + j) + c0;
                    const uint16_t* er = e.Row(cy + j) + c0;
                    for (int32_t i = 0; i < 5; ++i) {
                        const int32_t ty = tY[j * 5 + i];
                        const int32_t te = tE[j * 5 + i];
                        for (int32_t k = 0; k < kLanes; ++k) {
                            const int32_t dy = ty - lr[i + k];
                            const int32_t de = te - er[i + k];
                            dist[k] += (dy < 0 ? -dy : dy) + (de < 0 ? -de : de);
                        }
                    }
                }
            } else {
                for (int32_t k = 0; k < lanes; ++k) {
                    for (int32_t j = 0; j < 5; ++j) {
                        const uint16_t* lr = yp.Row(cy + j) + c0 + k;
                        const uint16_t* er = e.Row(cy + j) + c0 + k;
                        for (int32_t i = 0; i < 5; ++i) {
                            dist[k] += std::abs(tY[j * 5 + i] - lr[i]) + std::abs(tE[j * 5 + i] - er[i]);
                        }
                    }
                }
            }
            for (int32_t k = 0; k < lanes; ++k) {
                const int32_t cx = c0 + k;
                // Skips the patch's own position, and with m_excluded = 1 also its four direct
                // neighbours, which overlap it so much that they would share its noise.
                if (std::abs(cx - px) + std::abs(cy - py) <= m_excluded) continue;
                const uint32_t d = static_cast<uint32_t>(dist[k]);
                if (d >= limit) continue;
                // Sorted insertion by distance, where equal distances keep the scan order. With
                // keep = 3 and distances 10, 20, 30, a new 15 gives 10, 15, 20 and lowers the
                // limit to 20.
                int32_t pos = 0;
                while (pos < count && list[pos].d <= d) ++pos;
                if (pos >= keep) continue;
                const int32_t last = std::min(count, keep - 1);
                for (int32_t q = last; q > pos; --q) list[q] = list[q - 1];
                list[pos] = Match{d, cx, cy};
                count = std::min(count + 1, keep);
                if (count == keep) limit = list[count - 1].d;
            }
        }
    }
    if (count == 0) return;

    // Weights fall as the distance grows: for distances 1000 and 3000 the base is 4001 and the
    // weights are 31 and 11. No distance exceeds the last one, so the subtraction cannot wrap, and
    // the + 1 keeps each weight above zero.
    const uint32_t base = list[count - 1].d + 1 + list[0].d;
    uint32_t weight[kMaxMatches] = {};
    for (int32_t k = 0; k < count; ++k) weight[k] = (base - list[k].d) / 100 + 1;
    const uint32_t w0 = weight[0];
    // The pixel's own value counts as much as the best match; in the example the total is 31 + 31
    // + 11 = 73.
    uint64_t total = w0;
    for (int32_t k = 0; k < count; ++k) total += weight[k];

    const int32_t m = m_innerMargin;
    for (int32_t j = m; j < 5 - m; ++j) {
        Pixel16* row = ycc.Row(y + j) + x;
        for (int32_t i = m; i < 5 - m; ++i) {
            const int32_t current = row[i].r;
            uint64_t sum = uint64_t{static_cast<uint32_t>(current)} * w0;
            for (int32_t k = 0; k < count; ++k) {
                sum += uint64_t{yp.Row(list[k].cy + j)[list[k].cx + i]} * weight[k];
            }
            const int32_t mean = static_cast<uint16_t>(sum / total);
            // f falls from 256 on flat ground to 0 at edge strength 10240, and p goes from 100
            // percent to m_edgeBlend with it. At strength 5120 and an edge blend of 70, f is 128
            // and p is 85.
            const int32_t f = std::clamp(256 - row[i].a / 40, 0, 256);
            const int32_t p = ((256 - f) * m_edgeBlend + f * 100) >> 8;
            row[i].r = static_cast<uint16_t>(current + p * (mean - current) / 100);
        }
    }
}

// Shrinks the picture to half size, filters the chroma there and enlarges it again. The enlarged
// picture replaces every channel of m_ycc, so the luminance is set aside first and put back at the
// end.
int CNoiseReduction::ChromaPass()
{
    ImageBGRA16& ycc = *m_ycc;
    const int32_t width = ycc.width;
    const int32_t height = ycc.height;
    CImageSize sizer;
    ScopedImage<ImageBGRA16> half;
    if (!CImageSize::ResizeBicubic(sizer, ycc, *half, width >> 1, height / 2, 0.33f, 0.73f)) {
        return 0;
    }
    if (IsCancelled()) return 1;
    SetProgress(70);

    // Replaces the search plane, which is no longer needed, with the denoised luminance at full
    // size, also in mode 2.
    if (!ExtractChannelGray16(*m_luma, ycc, kSlotY)) return 0;
    // Unfiltered copies of the chroma, so that ChromaFilter can write its results straight into
    // the half-size picture.
    ScopedImage<Gray16> cb;
    ScopedImage<Gray16> cr;
    if (!ExtractChannelGray16(*cb, *half, kSlotCb) || !ExtractChannelGray16(*cr, *half, kSlotCr)) {
        return 0;
    }
    ChromaFilter(*half, *cb, *cr);
    SetProgress(90);

    if (!CImageSize::ResizeBilinear(sizer, *half, ycc, width, height)) return 0;
    const Gray16& yp = *m_luma;
    RunRowsInParallel(height, 64, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            Pixel16* row = ycc.Row(y);
            const uint16_t* l = yp.Row(y);
            for (int32_t x = 0; x < width; ++x) row[x].r = l[x];
        }
    });
    return 1;
}

void CNoiseReduction::ChromaFilter(ImageBGRA16& half, const Gray16& cb, const Gray16& cr)
{
    const int32_t width = half.width;
    const int32_t height = half.height;
    const int32_t r = m_chromaRadius;
    const int32_t threshold = m_chromaThreshold;
    constexpr int32_t kBand = 300;
    // Each pixel reads only the unfiltered planes and H's luminance, so the
    // rows are independent; a cancel is seen every 300 rows.
    for (int32_t band = 0; band < height; band += kBand) {
        if (IsCancelled()) return;
        SetProgress(70 + 20 * band / height);
        const int32_t bandEnd = std::min(height, band + kBand);
        RunRowsInParallel(bandEnd - band, 16, [&](int32_t first, int32_t end) {
            for (int32_t i = band + first; i < band + end; ++i) {
                Pixel16* out = half.Row(i);
                for (int32_t j = 0; j < width; ++j) {
                    const int32_t y0 = out[j].r;
                    int32_t cb0 = cb.Row(i)[j];
                    int32_t cr0 = cr.Row(i)[j];
                    // The sums start with the pixel's real chroma, before the snapping below; the
                    // snapped values only decide which neighbours are similar.
                    uint32_t sumCb = static_cast<uint32_t>(cb0);
                    uint32_t sumCr = static_cast<uint32_t>(cr0);
                    uint32_t n = 1;
                    // Nearly neutral chroma is compared as exactly neutral, so noise around grey
                    // does not shift the choice: 33500 is treated as 32768.
                    if (std::abs(cb0 - 32768) < 2000) cb0 = 32768;
                    if (std::abs(cr0 - 32768) < 2000) cr0 = 32768;
                    // Neighbours must be within a twentieth of the luminance: under 1000 for y0 =
                    // 20000. Below 20 the tolerance is 0, no neighbour passes and the pixel keeps
                    // its chroma.
                    const int32_t yTol = y0 / 20;
                    const int32_t rowEnd = std::min(height, i + r + 1);
                    const int32_t colEnd = std::min(width, j + r + 1);
                    // Every second row and column is enough for the mean; radius 6 takes up to 7 x
                    // 7 samples instead of 13 x 13.
                    for (int32_t yy = std::max(0, i - r); yy < rowEnd; yy += 2) {
                        const Pixel16* hRow = half.Row(yy);
                        const uint16_t* cbRow = cb.Row(yy);
                        const uint16_t* crRow = cr.Row(yy);
                        for (int32_t xx = std::max(0, j - r); xx < colEnd; xx += 2) {
                            if (std::abs(static_cast<int32_t>(hRow[xx].r) - y0) >= yTol) continue;
                            const int32_t vcb = cbRow[xx];
                            const int32_t vcr = crRow[xx];
                            if (std::abs(vcr - cr0) + std::abs(vcb - cb0) >= threshold) continue;
                            sumCb += static_cast<uint32_t>(vcb);
                            sumCr += static_cast<uint32_t>(vcr);
                            ++n;
                        }
                    }
                    out[j].g = static_cast<uint16_t>(sumCb / n);
                    out[j].b = static_cast<uint16_t>(sumCr / n);
                }
            }
        });
    }
}

// Looks for the flattest places in a copy reduced to 1/32, then measures the spread of brightness
// at the same places in the full picture, where the reduction has not averaged the noise away.
int32_t CNoiseReduction::EstimateNoiseLevel(const ImageBGRA16& image)
{
    constexpr int32_t kUnknown = 50;
    if (!image.HasPixels()) return kUnknown;
    const int32_t sw = image.width / 32;
    const int32_t sh = image.height / 32;
    // Only inner cells have four neighbours, so each side needs at least 3 cells, or 96 pixels.
    if (sw < 3 || sh < 3) return kUnknown;
    CImageSize sizer;
    ScopedImage<ImageBGRA16> small;
    if (!CImageSize::ResizeBilinear(sizer, image, *small, sw, sh)) return kUnknown;
    ImageToYCbCr16(*small);
    ImageBGRA16& s = *small;

    int32_t smallest = 65535;
    for (int32_t i = 1; i < sh - 1; ++i) {
        for (int32_t j = 1; j < sw - 1; ++j) {
            Pixel16& p = s.Row(i)[j];
            const int32_t y = p.r;
            // Very dark and very bright cells take no part in the search for the flattest one.
            if (y <= 10000 || y >= 50000) {
                p.g = 65535;
                continue;
            }
            const int32_t v = std::abs(y - s.Row(i - 1)[j].r) + std::abs(y - s.Row(i + 1)[j].r) +
                              std::abs(y - s.Row(i)[j - 1].r) + std::abs(y - s.Row(i)[j + 1].r);
            // Flatness replaces the Cb value, which is not needed here. The luminance in r must
            // stay, as the following cells still compare against it.
            p.g = static_cast<uint16_t>(std::min(v, 65535));
            smallest = std::min(smallest, static_cast<int32_t>(p.g));
        }
    }
    // The minimum of 128 matters for perfectly even areas: with smallest = 0 the strict comparison
    // below would accept no cell.
    const int32_t threshold = std::max(2 * smallest, 128);

    // The squared deviations of a large photo overflow 32 bits.
    uint64_t total = 0;
    uint64_t count = 0;
    for (int32_t i = 1; i < sh - 1; ++i) {
        for (int32_t j = 1; j < sw - 1; ++j) {
            if (s.Row(i)[j].g >= threshold) continue;
            int32_t luma[81];
            int64_t sum = 0;
            for (int32_t by = 0; by < 9; ++by) {
                // The 9 x 9 window covers rows 32i - 4 to 32i + 4 and columns 32j - 3 to 32j + 5.
                // Leaving out the border cells keeps it inside the picture.
                const Pixel16* row = image.Row(32 * i - 4 + by) + (32 * j - 3);
                for (int32_t bx = 0; bx < 9; ++bx) {
                    const Pixel16& q = row[bx];
                    luma[by * 9 + bx] = (3 * q.r + 6 * q.g + q.b) / 10;
                    sum += luma[by * 9 + bx];
                }
            }
            const int64_t mean = sum / 81;
            for (int32_t k = 0; k < 81; ++k) {
                const int64_t dev = luma[k] - mean;
                total += static_cast<uint64_t>(dev * dev);
            }
            count += 81;
        }
    }
    if (count == 0) return kUnknown;
    const double sigma = std::sqrt(static_cast<double>(total) / static_cast<double>(count));
    // One step of strength per 32 of deviation above 1000: sigma 2600 gives 58, and sigma 200
    // gives -17, which is raised to 8.
    const int64_t result = 8 - static_cast<int64_t>(std::trunc((sigma - 1000.0) * -0.03125));
    return static_cast<int32_t>(std::clamp<int64_t>(result, 8, 100));
}
