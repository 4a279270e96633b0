/*
 * Computes an alpha and a cleaned foreground colour for every pixel between the two marks. Prepare
 * checks the input and sorts pixels into a trimap, PropagateColors completes a foreground and a
 * background colour map, and EstimateAlpha turns these into destination pixels.
 * BuildSimilarityMasks then records which neighbours look alike, and RefineAlphaPass averages over
 * them. The steps share member buffers that Run frees once their last reader is done, so their
 * order is fixed. The parallel loops write only to rows of their own range.
 */
#include "matting/InOutMatting.h"

#include "algorithms/ParallelRows.h"
#include "core/ColorConvert.h"
#include "matting/MattingColor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// OpponentColorDistance on colours that are already 8-bit sRGB. The terms are
// those of the 16-bit form, so D16(a, b) equals Distance8(E(a), E(b)) bit for
// bit; that lets the loops encode every source pixel once.
double Distance8(const Pixel8& a, const Pixel8& b)
{
    // The luma difference is halved, while the two colour axes count in full. For greys the axes
    // cancel, so greys 100 and 120 are about 10 apart, and black and white about 127.5. The 128
    // offsets cancel in theory but take part in the rounding, so they must stay for bit-equal
    // results.
    const double ar = a.r, ag = a.g, ab = a.b;
    const double br = b.r, bg = b.g, bb = b.b;
    const double d1 = ((0.2126 * ar + 0.7152 * ag + 0.0722 * ab) - (0.2126 * br + 0.7152 * bg + 0.0722 * bb)) * 0.5;
    const double d2 = (0.33 * ar - 0.5 * ag + 0.17 * ab + 128) - (0.33 * br - 0.5 * bg + 0.17 * bb + 128);
    const double d3 = (0.12 * ar + 0.38 * ag - 0.5 * ab + 128) - (0.12 * br + 0.38 * bg - 0.5 * bb + 128);
    return std::sqrt(d1 * d1 + d2 * d2 + d3 * d3);
}

// The three terms of Distance8 for one colour, computed as Distance8 computes
// them, so distances from them are bit-identical to Distance8's.
struct Opponent {
    double luma, axis1, axis2;
};

// Luma is stored unhalved; SquaredDistance halves the difference after subtracting, in the same
// order as Distance8. Halving here instead could change the last bits.
Opponent OpponentOf(const Pixel8& a)
{
    const double r = a.r, g = a.g, b = a.b;
    return Opponent{0.2126 * r + 0.7152 * g + 0.0722 * b, 0.33 * r - 0.5 * g + 0.17 * b + 128,
                    0.12 * r + 0.38 * g - 0.5 * b + 128};
}

// The square of the distance; the sqrt is taken only where a comparison
// could go either way, since sqrt(x) < t may differ from x < t * t by a
// rounding.
double SquaredDistance(const Opponent& a, const Opponent& b)
{
    const double d1 = (a.luma - b.luma) * 0.5;
    const double d2 = a.axis1 - b.axis1;
    const double d3 = a.axis2 - b.axis2;
    return d1 * d1 + d2 * d2 + d3 * d3;
}

bool CloserThan(double squared, double limit)
{
    // With a limit of 3, squares clearly below or above 9 are settled without a root. Only a
    // sliver around 9, wide enough to cover rounding, needs the exact test.
    const double lo = limit * limit * (1 - 1e-12), hi = limit * limit * (1 + 1e-12);
    if (squared < lo) return true;
    if (squared > hi) return false;
    return std::sqrt(squared) < limit;
}

Pixel16 Decode16(const Pixel8& p)
{
    return Pixel16{SrgbDecodeTable[p.b], SrgbDecodeTable[p.g], SrgbDecodeTable[p.r], 65535};
}

// A map colour decoded to 16 bits and encoded again, as D16 sees it.
Pixel8 RoundTrip(const Pixel8& p)
{
    // The alpha of 0 has no effect, as OpponentOf reads just the three colour channels.
    return Pixel8{SrgbEncodeTable[SrgbDecodeTable[p.b]], SrgbEncodeTable[SrgbDecodeTable[p.g]],
                  SrgbEncodeTable[SrgbDecodeTable[p.r]], 0};
}

Pixel8 ToBGRA8Opaque(const Pixel16& p)
{
    Pixel8 c = ConvertPixelToBGRA8(p);
    // An alpha of 255 equals kMapKnown, so a pixel stored in a colour map through this function
    // counts as known there.
    c.a = 255;
    return c;
}

const std::array<uint16_t, 65536>& UnmixWeights()
{
    // Built once on first use; initialisation of a static local is thread-safe, and the table is
    // only read afterwards.
    static const std::array<uint16_t, 65536> table = [] {
        std::array<uint16_t, 65536> t{};
        for (int32_t i = 0; i < 65536; ++i) {
            const double x = i / 65535.0;
            if (x >= 0.3) {
                // The weight rises as a square from 0 at alpha 0.3 to full at 1. Alpha 0.65 gives
                // q = 0.5 and so about a quarter of the full weight.
                const double q = (x - 0.3) / 0.7;
                t[i] = static_cast<uint16_t>(q * q * 65535);
            }
        }
        return t;
    }();
    return table;
}

uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }

}  // namespace

CInOutMatting::CInOutMatting() = default;

CInOutMatting::~CInOutMatting() { FreeWork(); }

// Runs at the start of Prepare, after a failed allocation and on destruction, so it has to cope
// with buffers that were never made.
void CInOutMatting::FreeWork()
{
    FreeGray8(m_trimap);
    FreeImageBuffer(m_foreground);
    FreeImageBuffer(m_background);
    FreeImageBuffer(m_encoded);
    m_masks.reset();
    m_passAlpha.clear();
    // Clearing a vector keeps its capacity; the shrink asks for the memory back.
    m_passAlpha.shrink_to_fit();
}

int32_t CInOutMatting::SearchStep(int32_t width, int32_t height)
{
    // The step grows with the longer side: 1200 pixels give 1200 / 600 + 1 = 3, while 500 give 1,
    // which is raised to 2. It can therefore never be 0, and SpreadColorsBySearch may divide by
    // it.
    return std::max(2, std::max(width, height) / 600 + 1);
}

uint16_t CInOutMatting::UnmixWeight(uint16_t alpha) { return UnmixWeights()[alpha]; }

int CInOutMatting::Run()
{
    if (!Prepare()) return 0;
    SetProgress(4);
    PropagateColors();
    // Needs both colour maps complete, and is the last step to read them.
    EstimateAlpha();
    // The colour maps are done with; give their memory to the passes.
    FreeImageBuffer(m_foreground);
    FreeImageBuffer(m_background);
    SetProgress(80);
    const int masks = BuildSimilarityMasks();
    FreeImageBuffer(m_encoded);
    SetProgress(85);
    // Without masks there is no smoothing, but the destination already holds a full estimate, so
    // the run still counts as done.
    if (!masks) return 1;

    // Filled and freed within pass 0; later passes leave it empty and use m_passAlpha.
    ScopedImage<ImageBGRA16> copy;
    for (int32_t pass = 0; pass < 15; ++pass) {
        RefineAlphaPass(pass, *copy);
        // The last pass has index 14, so progress ends at 99 here.
        SetProgress(85 + pass);
    }
    m_masks.reset();
    // Assigning a fresh vector drops the storage as well as the contents. The trimap is left for
    // Trimap().
    m_passAlpha = std::vector<uint16_t>();
    return 1;
}

int CInOutMatting::Prepare()
{
    // Comes before the checks, so a refused run leaves no trimap of an earlier picture behind.
    FreeWork();
    // The block is copied but not the planes it points to; those stay the caller's and are read
    // until the trimap is built.
    if (!CopyParamBlock(m_own, m_params)) return 0;
    if (!m_source || !m_source->HasPixels() || !m_destination) return 0;
    const Gray8* in = m_own.inside;
    const Gray8* out = m_own.outside;
    if (!in || !out || !in->HasPixels() || !out->HasPixels()) return 0;
    // Planes of another size would be read past their end.
    const int32_t w = m_source->width, h = m_source->height;
    if (in->width != w || in->height != h || out->width != w || out->height != h) return 0;
    // A destination of the right size is not refreshed. EstimateAlpha writes only alpha where the
    // trimap is certain, so there the colours are those the destination already holds.
    if (!m_destination->HasPixels() || m_destination->width != w || m_destination->height != h) {
        if (!CopyImageBGRA16(*m_destination, m_source)) return 0;
    }

    return BuildTrimap();
}

int CInOutMatting::BuildTrimap()
{
    const int32_t w = m_source->width, h = m_source->height;
    // The chain stops at the first failed allocation, and FreeWork then releases whatever was made
    // before it.
    if (!CreateGray8(m_trimap, w, h) || !CreateImageBGRA8(m_foreground, w, h) ||
        !CreateImageBGRA8(m_background, w, h) || !CreateImageBGRA8(m_encoded, w, h)) {
        FreeWork();
        return 0;
    }
    const Gray8& in = *m_own.inside;
    const Gray8& out = *m_own.outside;
    RunRowsInParallel(h, 16, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            const Pixel16* src = m_source->Row(y);
            const uint8_t* inRow = in.Row(y);
            const uint8_t* outRow = out.Row(y);
            uint8_t* tri = m_trimap.Row(y);
            Pixel8* fg = m_foreground.Row(y);
            Pixel8* bg = m_background.Row(y);
            Pixel8* enc = m_encoded.Row(y);
            for (int32_t x = 0; x < w; ++x) {
                enc[x] = Pixel8{SrgbEncodeTable[src[x].b], SrgbEncodeTable[src[x].g],
                                SrgbEncodeTable[src[x].r], 0};
                // Alpha 0 is kMapEmpty. Both maps start empty at each pixel, and a certain pixel
                // then fills the map of its own side only.
                fg[x] = Pixel8{0, 0, 0, 0};
                bg[x] = Pixel8{0, 0, 0, 0};
                // The inside mark is tested first, so it wins where the marks conflict: inside 200
                // with outside 0 is foreground. A value of exactly 128 in either plane decides
                // nothing, so 128 in both leaves the pixel unknown.
                if (inRow[x] > 128) {
                    tri[x] = kTrimapForeground;
                    fg[x] = ToBGRA8Opaque(src[x]);
                } else if (outRow[x] < 128) {
                    tri[x] = kTrimapBackground;
                    bg[x] = ToBGRA8Opaque(src[x]);
                } else {
                    tri[x] = kTrimapUnknown;
                }
            }
        }
    });
    return 1;
}

void CInOutMatting::PropagateColors()
{
    // The search fills only grid points that find a good match. The neighbour fill afterwards
    // covers the pixels between grid points and the points that failed.
    const int32_t step = SearchStep(m_source->width, m_source->height);
    SpreadColorsBySearch(m_foreground, step);
    SetProgress(20);
    SpreadColorsBySearch(m_background, step);
    SetProgress(40);

    // Where the two estimates nearly agree neither can be trusted: both are
    // dropped and filled from the neighbours instead.
    const int32_t w = m_source->width;
    RunRowsInParallel(m_source->height, 16, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            const uint8_t* tri = m_trimap.Row(y);
            Pixel8* fg = m_foreground.Row(y);
            Pixel8* bg = m_background.Row(y);
            for (int32_t x = 0; x < w; ++x) {
                // Marked pixels keep their colour, and a pixel lacking either estimate has nothing
                // to compare.
                if (tri[x] != kTrimapUnknown || fg[x].a == 0 || bg[x].a == 0) continue;
                // Greys 100 and 110 are about 5 apart and are both dropped; 100 and 120 are about
                // 10 apart and stay.
                if (Distance8(fg[x], bg[x]) < 8) {
                    fg[x] = Pixel8{0, 0, 0, 0};
                    bg[x] = Pixel8{0, 0, 0, 0};
                }
            }
        }
    });

    // Must follow the drop above, since the cleared pixels are empty again and get filled here.
    FillColorsByNeighbourMean(m_foreground);
    SetProgress(50);
    FillColorsByNeighbourMean(m_background);
    SetProgress(60);
}

void CInOutMatting::SpreadColorsBySearch(ImageBGRA8& map, int32_t step)
{
    const int32_t w = map.width;
    // Counts the points at 0, step, 2 * step and so on that lie inside the picture. A width of 10
    // with step 3 gives 9 / 3 + 1 = 4 columns: 0, 3, 6 and 9. So gx * step never passes the last
    // column.
    const int32_t gridW = (w - 1) / step + 1, gridH = (map.height - 1) / step + 1;
    const size_t gridCount = static_cast<size_t>(gridW) * static_cast<size_t>(gridH);
    // The grid's source colours and known map colours (decoded and encoded
    // again, as the 16-bit distance sees them) as distance terms.
    std::vector<Opponent> source(gridCount), colour(gridCount);
    std::vector<uint8_t> known(gridCount);
    RunRowsInParallel(gridH, 8, [&](int32_t first, int32_t end) {
        for (int32_t gy = first; gy < end; ++gy) {
            for (int32_t gx = 0; gx < gridW; ++gx) {
                const size_t g = static_cast<size_t>(gy) * gridW + gx;
                const Pixel8& m = map.Row(gy * step)[gx * step];
                source[g] = OpponentOf(m_encoded.Row(gy * step)[gx * step]);
                known[g] = m.a == kMapKnown;
                // Entries that are not known keep zero terms, which is harmless because the search
                // tests known first.
                if (known[g]) colour[g] = OpponentOf(RoundTrip(m));
            }
        }
    });

    // A colour found for one grid point, held back until the whole pass is over.
    struct Fill {
        size_t grid;
        Pixel8 colour;
    };
    // One list and one failure count per grid row, so parallel rows never write to the same
    // element.
    std::vector<std::vector<Fill>> rowFills(static_cast<size_t>(gridH));
    std::vector<int64_t> rowFailures(static_cast<size_t>(gridH));
    // Negative means no pass has finished yet, which switches off the comparison with the pass
    // before.
    int64_t previousFailures = -1;

    for (int32_t pass = 0; pass < 15; ++pass) {
        // The step cancels out in reach: the first pass looks 20 grid points to each side and
        // later ones 10, whatever the picture size.
        const int32_t radius = pass == 0 ? 20 * step : 10 * step;
        const int32_t reach = radius / step;  // grid points each side
        // Every point reads the map as it stood at the start of the pass, so
        // the rows may be worked in any order.
        RunRowsInParallel(gridH, 1, [&](int32_t first, int32_t end) {
            for (int32_t gy = first; gy < end; ++gy) {
                std::vector<Fill>& fills = rowFills[static_cast<size_t>(gy)];
                fills.clear();
                int64_t failures = 0;
                const int32_t y = gy * step;
                const uint8_t* tri = m_trimap.Row(y);
                const Pixel8* mapRow = map.Row(y);
                const int32_t gy0 = std::max(0, gy - reach), gy1 = std::min(gridH - 1, gy + reach);
                for (int32_t gx = 0; gx < gridW; ++gx) {
                    const int32_t x = gx * step;
                    // Marked points and points filled in an earlier pass are skipped; they are
                    // neither filled again nor counted as failures.
                    if (tri[x] != kTrimapUnknown || mapRow[x].a != kMapEmpty) continue;
                    const Opponent& here = source[static_cast<size_t>(gy) * gridW + gx];
                    const int32_t gx0 = std::max(0, gx - reach), gx1 = std::min(gridW - 1, gx + reach);
                    int32_t count = 0;
                    double best = 0;
                    int64_t bestAt = -1;
                    for (int32_t cy = gy0; cy <= gy1; ++cy) {
                        const size_t rowAt = static_cast<size_t>(cy) * gridW;
                        for (int32_t cx = gx0; cx <= gx1; ++cx) {
                            const size_t g = rowAt + cx;
                            if (!known[g]) continue;
                            // Counts known points before the colour tests, so the minimum of six
                            // below asks for enough known surroundings, not for six matches.
                            ++count;
                            // A candidate must pass two tests: its source pixel must look like
                            // this one (below 3), and the map colour it would hand on must also be
                            // near this pixel (below 6). The second matters for points filled
                            // earlier, whose map colour can differ from their own source.
                            if (!CloserThan(SquaredDistance(here, source[g]), 3)) continue;
                            const double squared = SquaredDistance(here, colour[g]);
                            if (!CloserThan(squared, 6)) continue;
                            const double d = std::sqrt(squared);
                            // The strict comparison keeps the first of equally good candidates in
                            // row order, so the result does not depend on how rows are shared
                            // among threads.
                            if (bestAt < 0 || d < best) {
                                best = d;
                                bestAt = static_cast<int64_t>(g);
                            }
                        }
                    }
                    if (count >= 6 && bestAt >= 0) {
                        const size_t g = static_cast<size_t>(bestAt);
                        const int32_t bx = static_cast<int32_t>(g % gridW) * step;
                        const int32_t by = static_cast<int32_t>(g / gridW) * step;
                        // Reading the map here is sound because nothing writes to it until the
                        // parallel loop has ended.
                        fills.push_back(Fill{static_cast<size_t>(gy) * gridW + gx, map.Row(by)[bx]});
                    } else {
                        ++failures;
                    }
                }
                rowFailures[static_cast<size_t>(gy)] = failures;
            }
        });

        int64_t filled = 0, failures = 0;
        for (int32_t gy = 0; gy < gridH; ++gy) {
            // Applied on one thread after all rows are done. The map, known and colour must change
            // together, as the next pass searches the two arrays and copies from the map.
            for (const Fill& f : rowFills[static_cast<size_t>(gy)]) {
                const int32_t fx = static_cast<int32_t>(f.grid % gridW) * step;
                const int32_t fy = static_cast<int32_t>(f.grid / gridW) * step;
                Pixel8& p = map.Row(fy)[fx];
                p = f.colour;
                p.a = kMapKnown;
                known[f.grid] = 1;
                colour[f.grid] = OpponentOf(RoundTrip(p));
            }
            filled += static_cast<int64_t>(rowFills[static_cast<size_t>(gy)].size());
            failures += rowFailures[static_cast<size_t>(gy)];
        }
        // Stops when a pass filled fewer than 100 points, left none open, or left no fewer open
        // than the pass before. Going from 500 failures to 420 continues; 500 to 500 ends. A
        // picture with few unknown grid points therefore gets a single pass.
        if (filled < 100 || failures == 0 || (previousFailures >= 0 && failures >= previousFailures)) break;
        previousFailures = failures;
    }
}

// Grows the known area outwards in a breadth-first wave: each queued pixel takes the mean of its
// known neighbours and then queues its own empty ones. The work is serial because each mean
// depends on pixels filled before it. Unknown pixels that no known pixel reaches stay empty, and a
// map with no known pixel at all is left as it was.
void CInOutMatting::FillColorsByNeighbourMean(ImageBGRA8& map)
{
    const int32_t w = map.width, h = map.height;
    Pixel8* px = map.Pixels();
    const uint8_t* tri = m_trimap.data;
    std::vector<uint32_t> queue;  // pixel indices: images stay below 2^28 pixels
    size_t head = 0;
    const auto enqueueAround = [&](int32_t x, int32_t y) {
        for (int32_t ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny) {
            for (int32_t nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
                // One linear index serves both the map and the trimap, which relies on rows of
                // exactly w pixels with no padding.
                const int64_t i = static_cast<int64_t>(ny) * w + nx;
                if (tri[i] == kTrimapUnknown && px[i].a == kMapEmpty) {
                    // Marked on entry, so a pixel bordering several known ones is queued just
                    // once.
                    px[i].a = kMapQueued;
                    queue.push_back(static_cast<uint32_t>(i));
                }
            }
        }
    };
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (px[static_cast<int64_t>(y) * w + x].a == kMapKnown) enqueueAround(x, y);
        }
    }
    while (head < queue.size()) {
        // The queue may grow and move its storage while it is being read, so it is walked by index
        // and not by iterator.
        const int64_t i = queue[head++];  // widened for the arithmetic below
        const int32_t x = static_cast<int32_t>(i % w), y = static_cast<int32_t>(i / w);
        uint32_t sb = 0, sg = 0, sr = 0, n = 0;
        for (int32_t ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny) {
            for (int32_t nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
                const Pixel8& q = px[static_cast<int64_t>(ny) * w + nx];
                // Queued neighbours have no colour yet and are left out; those already processed
                // count as known.
                if (q.a != kMapKnown) continue;
                sb += q.b, sg += q.g, sr += q.r, ++n;
            }
        }
        // A queued pixel always has the known pixel that queued it nearby.
        if (n == 0) n = 1;
        // The division drops the fraction: neighbours of 10 and 13 give 11. Storing kMapKnown lets
        // the pixels queued next use this colour.
        px[i] = Pixel8{static_cast<uint8_t>(sb / n), static_cast<uint8_t>(sg / n), static_cast<uint8_t>(sr / n),
                       kMapKnown};
        enqueueAround(x, y);
    }
}

void CInOutMatting::EstimateAlpha()
{
    const int32_t w = m_source->width;
    const auto& weights = UnmixWeights();
    RunRowsInParallel(m_source->height, 16, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            const uint8_t* tri = m_trimap.Row(y);
            const Pixel16* src = m_source->Row(y);
            const Pixel8* fg = m_foreground.Row(y);
            const Pixel8* bg = m_background.Row(y);
            Pixel16* dst = m_destination->Row(y);
            for (int32_t x = 0; x < w; ++x) {
                if (tri[x] == kTrimapForeground) {
                    // Only alpha is written for certain pixels; the colour in the destination
                    // stays.
                    dst[x].a = 65535;
                    continue;
                }
                if (tri[x] == kTrimapBackground) {
                    dst[x].a = 0;
                    continue;
                }
                const Pixel16 f16 = ConvertPixelFromSrgb(Pixel8{fg[x].b, fg[x].g, fg[x].r, 255});
                const Pixel8 p8 = ToBGRA8Opaque(src[x]);
                // The length of the line from background to foreground estimate. It divides below,
                // so zero is handled first.
                const double e = Distance8(bg[x], fg[x]);
                if (e == 0) {
                    // Both estimates agree: nothing tells foreground from
                    // background, so the pixel counts as background.
                    dst[x] = Pixel16{f16.b, f16.g, f16.r, 0};
                    continue;
                }
                const double dF = Distance8(p8, fg[x]);
                const double dB = Distance8(p8, bg[x]);
                // By the law of cosines, k is how far along the line from background to foreground
                // the pixel's projection falls. At the background colour dB = 0 and dF = e give 0;
                // at the foreground colour dB = e and dF = 0 give 1.
                const double k = (e * e + dB * dB - dF * dF) / (2 * e * e);
                // Averages the plain distance ratio with the projection, then stretches by 1.3
                // around the middle. An average of 0.5 stays, 0.9 becomes 1.02 and 0.1 becomes
                // -0.02, so near-certain pixels reach the ends and a can leave the range 0 to 1.
                const double a = 0.5 + 1.3 * ((dB / e + k) / 2 - 0.5);

                MattingColorPair pair{0.0, f16, Decode16(bg[x])};
                Pixel16 mixed;
                // Written as a negated comparison, so a value that is not a number would take this
                // branch as well.
                if (!(a >= 0.05) || a > 0.95) {
                    mixed = RecoverForegroundColor(pair, src[x], a);
                } else {
                    // Un-mixing by a small alpha blows the colour up; it is
                    // done with at least 0.3 while the alpha stays a.
                    mixed = RecoverForegroundColor(pair, src[x], std::max(a, 0.3));
                    // Replaces the alpha that belongs to the raised value: with a = 0.1 the colour
                    // is un-mixed at 0.3, but 6553 is stored.
                    mixed.a = static_cast<uint16_t>(std::clamp(a, 0.0, 1.0) * 65535);
                }
                // A faint pixel takes the estimated foreground colour, an opaque one its own
                // un-mixed colour. Up to alpha 0.3 the weight is 0 and the estimate is used alone.
                const uint32_t wgt = weights[mixed.a];
                const auto blend = [&](uint16_t fc, uint16_t rc) {
                    // The two weights add up to 65535, so the quotient always fits in 16 bits.
                    return static_cast<uint16_t>((static_cast<uint64_t>(fc) * (65535 - wgt) +
                                                  static_cast<uint64_t>(rc) * wgt) / 65535);
                };
                dst[x] = Pixel16{blend(f16.b, mixed.b), blend(f16.g, mixed.g), blend(f16.r, mixed.r), mixed.a};
            }
        }
    });
}

int CInOutMatting::BuildSimilarityMasks()
{
    const int32_t w = m_source->width, h = m_source->height;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    // The non-throwing form turns a failed allocation into the return value 0.
    m_masks.reset(new (std::nothrow) uint32_t[count]);
    if (!m_masks) return 0;
    std::memset(m_masks.get(), 0, count * sizeof(uint32_t));
    // No pixel has a full 5 by 5 window in such a picture. The masks stay zero, and
    // RefineAlphaPass leaves under the same condition.
    if (w < 5 || h < 5) return 1;
    // Index 0 stands for image row 2: the two outer rows on each side have no full window, so
    // their masks stay 0.
    RunRowsInParallel(h - 4, 16, [&](int32_t first, int32_t end) {
        // The distance terms of the five rows around the current one, each
        // row computed once as the window moves down.
        std::vector<Opponent> ring(static_cast<size_t>(w) * 5);
        const auto fillRow = [&](int32_t y) {
            Opponent* terms = ring.data() + static_cast<size_t>(y % 5) * w;
            const Pixel8* enc = m_encoded.Row(y);
            for (int32_t x = 0; x < w; ++x) terms[x] = OpponentOf(enc[x]);
        };
        // Loads the first four rows of the window; the loop below adds the fifth before its first
        // use.
        for (int32_t y = first; y < first + 4; ++y) fillRow(y);
        for (int32_t y = first + 2; y < end + 2; ++y) {
            fillRow(y + 2);
            const uint8_t* tri = m_trimap.Row(y);
            uint32_t* masks = m_masks.get() + static_cast<size_t>(y) * w;
            for (int32_t x = 2; x < w - 2; ++x) {
                if (tri[x] != kTrimapUnknown) continue;
                const Opponent centre = ring[static_cast<size_t>(y % 5) * w + x];
                uint32_t bits = 0;
                int bit = 0;
                for (int32_t dy = -2; dy <= 2; ++dy) {
                    const Opponent* row = ring.data() + static_cast<size_t>((y + dy) % 5) * w;
                    for (int32_t dx = -2; dx <= 2; ++dx, ++bit) {
                        // Bits run row by row from the upper left, so the right-hand neighbour is
                        // bit 13. Bit 12 is the pixel itself and is set without a test.
                        if (bit == 12 || CloserThan(SquaredDistance(row[x + dx], centre), 2.5)) bits |= 1u << bit;
                    }
                }
                masks[x] = bits;
            }
        }
    });
    return 1;
}

void CInOutMatting::RefineAlphaPass(int32_t pass, ImageBGRA16& copy)
{
    ImageBGRA16& dst = *m_destination;
    const int32_t w = dst.width, h = dst.height;
    if (w < 5 || h < 5 || !m_masks) return;
    // Only the first pass changes colours; the later ones read and write
    // alpha alone, so they work on a copy of the alpha words.
    if (pass == 0) {
        // If the copy fails, this pass alone is skipped, and the later ones still smooth the
        // alphas.
        if (!CopyImageBGRA16(copy, &dst)) return;
    } else {
        // Takes a snapshot, so every pixel averages alphas from before the pass, whichever order
        // the rows run in.
        m_passAlpha.resize(static_cast<size_t>(dst.pixelCount));
        RunRowsInParallel(h, 64, [&](int32_t first, int32_t end) {
            for (int32_t y = first; y < end; ++y) {
                const Pixel16* row = dst.Row(y);
                uint16_t* alpha = m_passAlpha.data() + static_cast<size_t>(y) * w;
                for (int32_t x = 0; x < w; ++x) alpha[x] = row[x].a;
            }
        });
    }
    std::array<int64_t, 25> offset{};
    // Must use the same bit order as BuildSimilarityMasks: bit 0 is two rows up and two pixels
    // left, bit 12 is 0 and bit 13 is +1.
    for (int bit = 0; bit < 25; ++bit) offset[bit] = static_cast<int64_t>(bit / 5 - 2) * w + (bit % 5 - 2);

    RunRowsInParallel(h - 4, 16, [&](int32_t first, int32_t end) {
        for (int32_t y = first + 2; y < end + 2; ++y) {
            const uint8_t* tri = m_trimap.Row(y);
            const uint32_t* masks = m_masks.get() + static_cast<size_t>(y) * w;
            const Pixel16* src = m_source->Row(y);
            Pixel16* out = dst.Row(y);
            const int64_t rowAt = static_cast<int64_t>(y) * w;
            for (int32_t x = 2; x < w - 2; ++x) {
                if (tri[x] != kTrimapUnknown) continue;
                const Pixel16 own = out[x];
                const int64_t at = rowAt + x;
                // The pixel starts its own sum and bit 12 adds it again, so it weighs double. An
                // alpha of 100 with one similar neighbour at 400 gives (100 + 100 + 400) / 3 =
                // 200.
                int64_t n = 1;
                if (pass > 0) {
                    int64_t sa = own.a;
                    // Visits set bits only: countr_zero finds the lowest, and bits & (bits - 1)
                    // clears it. The window needs no bounds check, as rows and columns stay two
                    // pixels from the edge.
                    for (uint32_t bits = masks[x]; bits; bits &= bits - 1) {
                        sa += m_passAlpha[static_cast<size_t>(at + offset[std::countr_zero(bits)])];
                        ++n;
                    }
                    out[x].a = Clamp16(sa / n);
                    continue;
                }
                int64_t sb = own.b, sg = own.g, sr = own.r, sa = own.a;
                const Pixel16* base = copy.Pixels();
                for (uint32_t bits = masks[x]; bits; bits &= bits - 1) {
                    const Pixel16& q = base[at + offset[std::countr_zero(bits)]];
                    sb += q.b, sg += q.g, sr += q.r, sa += q.a, ++n;
                }
                const uint16_t alpha = Clamp16(sa / n);
                out[x].a = alpha;
                // Fairly transparent pixels take the mean colour of their similar neighbours, more
                // opaque ones the untouched source colour. Later passes leave colours alone, so
                // this choice holds even if the alpha crosses 40000 afterwards.
                if (alpha <= 40000) {
                    out[x].b = Clamp16(sb / n), out[x].g = Clamp16(sg / n), out[x].r = Clamp16(sr / n);
                } else {
                    out[x].b = src[x].b, out[x].g = src[x].g, out[x].r = src[x].r;
                }
            }
        }
    });
    if (pass == 0) FreeImageBuffer(copy);
}
