#include "algorithms/Enlarge2x.h"

#include "algorithms/Deconvolution.h"
#include "algorithms/ImageSize.h"
#include "core/ColorConvert.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// fn(i) for every i below count, each once, over the processors (on one
// thread when the caller is itself one of several workers). False when a
// call failed; the calls not yet begun are then skipped.
bool ForEachTile(int32_t count, const std::function<bool(int32_t)>& fn)
{
    std::atomic<int32_t> next{0};
    std::atomic<bool> ok{true};
    platform::ParallelForRows(std::min(count, platform::ProcessorCount()), 1, [&](int32_t, int32_t) {
        for (int32_t i = next++; i < count && ok.load(); i = next++) {
            if (!fn(i)) ok.store(false);
        }
    });
    return ok.load();
}

void ForRowRanges(int32_t rows, const std::function<void(int32_t, int32_t)>& fn)
{
    platform::ParallelForRows(rows, 16, fn);
}

// The first rows of a record kept at its largest size.
template <class Image>
Image FirstRows(const Image& image, int32_t rows)
{
    Image view = image;
    view.raw = nullptr;
    view.height = rows;
    view.pixelCount = int64_t{view.width} * rows;
    view.byteSize = image.byteSize / std::max<int64_t>(1, image.pixelCount) * view.pixelCount;
    return view;
}

void CopyColumns(const Gray16& from, int32_t fromColumn, Gray16& to, int32_t toColumn, int32_t columns)
{
    for (int32_t y = 0; y < to.height; ++y) {
        std::memcpy(to.Row(y) + toColumn, from.Row(y) + fromColumn, static_cast<size_t>(columns) * sizeof(uint16_t));
    }
}

}  // namespace

C2XEnlarge::~C2XEnlarge()
{
    FreeImageBuffer(m_big);
    FreeImageBuffer(m_nextBig);
    FreeImageBuffer(m_observed);
    FreeImageBuffer(m_blueObserved);
    FreeImageBuffer(m_estimate);
    FreeImageBuffer(m_weights);
}

int C2XEnlarge::Run()
{
    if (!m_source || !m_source->HasPixels() || !m_destination) return 0;
    const int64_t w = int64_t{2} * m_source->width;
    const int64_t h = int64_t{2} * m_source->height;
    if (!IsSaneImageSize(w, h)) return 0;
    if (!CreateImageBGRA16(*m_destination, static_cast<int32_t>(w), static_cast<int32_t>(h))) return 0;
    if (!PlanStrips(kStripRows, kStripMargin)) return 0;
    std::vector<StripJob> plan = PlanSnapshot();
    ClearStrips();
    int32_t rows = 0;
    for (const StripJob& strip : plan) rows = std::max(rows, strip.endSourceRow - strip.firstSourceRow);
    const int32_t bigWidth = 3 * m_source->width;
    if (!IsSaneImageSize(bigWidth, int64_t{3} * rows)) return 0;
    if (!CreateImageBGRA16(m_big, bigWidth, 3 * rows)) return 0;
    if (m_enlargeBlock.antiBlur != 0) {
        if (!CreateGray16(m_observed, bigWidth, 3 * rows) || !CreateGray16(m_blueObserved, bigWidth, 3 * rows) ||
            !CreateGray16(m_estimate, bigWidth, 3 * rows) || !CreateGray16(m_weights, bigWidth, 3 * rows)) {
            return 0;
        }
    }
    // Two 3x pictures: the next strip is enlarged in the same tile pass as
    // the last one is shrunk, so no processor waits between the two.
    if (plan.size() > 1 && !CreateImageBGRA16(m_nextBig, bigWidth, 3 * rows)) return 0;
    int ok = 1;
    if (!plan.empty()) {
        ImageBGRA16 first = FirstRows(m_big, 3 * (plan[0].endSourceRow - plan[0].firstSourceRow));
        ok = EnlargeTiles(plan[0], first) ? 1 : 0;
    }
    for (size_t i = 0; i < plan.size() && ok; ++i) {
        if (IsCancelled()) {
            ok = 0;
            break;
        }
        ImageBGRA16 big = FirstRows(m_big, 3 * (plan[i].endSourceRow - plan[i].firstSourceRow));
        if (m_enlargeBlock.antiBlur != 0 && !DeblurStrip(big)) {
            ok = 0;
            break;
        }
        const std::vector<Tile> shrinkTiles = PlanTiles(m_source->width, TileColumns(), kShrinkReach);
        const auto shrinkCount = static_cast<int32_t>(shrinkTiles.size());
        if (i + 1 == plan.size()) {
            ok = ForEachTile(shrinkCount, [&](int32_t index) {
                return ShrinkTile(plan[i], big, shrinkTiles[static_cast<size_t>(index)]);
            });
        } else {
            // The enlargement's tiles cost more: they go first.
            const StripJob& next = plan[i + 1];
            ImageBGRA16 nextBig = FirstRows(m_nextBig, 3 * (next.endSourceRow - next.firstSourceRow));
            const std::vector<Tile> enlargeTiles = PlanTiles(m_source->width, TileColumns(), kEnlargeReach);
            const auto enlargeCount = static_cast<int32_t>(enlargeTiles.size());
            ok = ForEachTile(enlargeCount + shrinkCount, [&](int32_t index) {
                if (index < enlargeCount) return EnlargeTile(next, nextBig, enlargeTiles[static_cast<size_t>(index)]);
                return ShrinkTile(plan[i], big, shrinkTiles[static_cast<size_t>(index - enlargeCount)]);
            });
            std::swap(m_big, m_nextBig);
        }
        if (plan.size() > 1) SetProgress(static_cast<int32_t>((i + 1) * 100 / plan.size()));
    }
    FreeImageBuffer(m_big);
    FreeImageBuffer(m_nextBig);
    FreeImageBuffer(m_observed);
    FreeImageBuffer(m_blueObserved);
    FreeImageBuffer(m_estimate);
    FreeImageBuffer(m_weights);
    return ok;
}

std::vector<C2XEnlarge::Tile> C2XEnlarge::PlanTiles(int32_t width, int32_t columns, int32_t reach)
{
    std::vector<Tile> tiles;
    const int32_t step = std::max(columns, 1);
    for (int32_t first = 0; first < width; first += step) {
        const int32_t end = std::min(width, first + step);
        tiles.push_back(Tile{first, end, std::max(0, first - reach), std::min(width, end + reach)});
    }
    return tiles;
}

int32_t C2XEnlarge::TileColumns() const
{
    if (m_tileColumns > 0) return m_tileColumns;
    const int32_t tiles = 2 * platform::ProcessorCount();
    return std::max(kMinTileColumns, (m_source->width + tiles - 1) / tiles);
}

int C2XEnlarge::ProcessStrip(StripJob& strip)
{
    if (!m_source || !m_destination || !m_big.HasPixels()) return 0;
    const int32_t rows = strip.endSourceRow - strip.firstSourceRow;
    if (rows <= 0 || 3 * rows > m_big.height) return 0;
    ImageBGRA16 big = FirstRows(m_big, 3 * rows);
    if (!EnlargeTiles(strip, big)) return 0;
    if (m_enlargeBlock.antiBlur != 0 && !DeblurStrip(big)) return 0;
    return ShrinkTiles(strip, big) ? 1 : 0;
}

// The 3x passes up to the deblur, tile by tile, into the strip's 3x picture
// (converted to Y, Cb, Cr when the deblur follows).
bool C2XEnlarge::EnlargeTiles(const StripJob& strip, ImageBGRA16& big)
{
    const std::vector<Tile> tiles = PlanTiles(m_source->width, TileColumns(), kEnlargeReach);
    return ForEachTile(static_cast<int32_t>(tiles.size()),
                       [&](int32_t index) { return EnlargeTile(strip, big, tiles[static_cast<size_t>(index)]); });
}

bool C2XEnlarge::EnlargeTile(const StripJob& strip, ImageBGRA16& big, const Tile& t)
{
    const ImageBGRA16& source = *m_source;
    const int32_t rows = strip.endSourceRow - strip.firstSourceRow;
    X3EnlargeParams block = m_enlargeBlock;
    block.grain = 0;
    block.antiBlur = 0;
    const int32_t width = t.readEnd - t.readFirst;
    ScopedImage<ImageBGRA16> piece;
    if (!CreateImageBGRA16(*piece, width, rows)) return false;
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t from = EdgeSourceRow(strip.firstSourceRow + i, source.height, m_edgeMode);
        if (from < 0) {
            std::memset(piece->Row(i), 0, static_cast<size_t>(width) * sizeof(Pixel16));
        } else {
            std::memcpy(piece->Row(i), source.Row(from) + t.readFirst, static_cast<size_t>(width) * sizeof(Pixel16));
        }
    }
    ScopedImage<ImageBGRA16> enlarged;
    CX3Enlarge enlarger;
    enlarger.m_block = block;
    enlarger.SetParent(this, 0, 0);
    if (!enlarger.Enlarge(*piece, *enlarged)) return false;
    if (m_enlargeBlock.antiBlur != 0) ImageToYCbCr16(*enlarged);
    const int32_t offset = 3 * (t.first - t.readFirst);
    const size_t bytes = static_cast<size_t>(3 * (t.end - t.first)) * sizeof(Pixel16);
    for (int32_t y = 0; y < big.height; ++y) {
        std::memcpy(big.Row(y) + 3 * t.first, enlarged->Row(y) + offset, bytes);
    }
    return true;
}

// The deblur of the strip's 3x picture, plane by plane, each plane tile by
// tile from a copy of it, with the edge threshold and the ringing weights'
// range taken over the whole plane. The planes do not depend on each other:
// one pass over the rows takes all three out (counting their edge classes on
// the way), one tile pass deconvolves them all, and a last pass over the
// rows blends Cr's ringing and puts it back.
bool C2XEnlarge::DeblurStrip(ImageBGRA16& big)
{
    const DeblurParams params = X3DeblurParams(m_enlargeBlock.antiBlur);
    Gray16 observed = FirstRows(m_observed, big.height);
    Gray16 blueObserved = FirstRows(m_blueObserved, big.height);
    Gray16 estimate = FirstRows(m_estimate, big.height);
    Gray16 weights = FirstRows(m_weights, big.height);
    const std::vector<Tile> tiles = PlanTiles(big.width / 3, TileColumns(), kDeblurReach);
    const int32_t count = static_cast<int32_t>(tiles.size());

    // The edge classes of a row need the rows above and below it: a range
    // counts the rows whose neighbours it took out itself, and its first and
    // last rows are counted once every range is done.
    struct Edges {
        int64_t histogram[256]{};
        std::vector<std::pair<int32_t, int32_t>> ranges;
    };
    Edges edges[3];  // by slot
    std::mutex edgesLock;
    const auto takeOut = [&](int slot, Gray16& plane, int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            const uint16_t* in = big.data + int64_t{y} * big.width * 4 + slot;
            uint16_t* out = plane.Row(y);
            for (int32_t x = 0; x < big.width; ++x) out[x] = in[4 * x];
        }
        int64_t part[256]{};
        if (end - begin > 2) CIterAntiBlur::AddEdgeHistogram(plane, begin + 1, end - 1, part);
        std::lock_guard<std::mutex> guard(edgesLock);
        Edges& e = edges[slot];
        for (int i = 0; i < 256; ++i) e.histogram[i] += part[i];
        e.ranges.emplace_back(begin, end);
    };
    const auto edgeThreshold = [&](int slot, const Gray16& plane) {
        Edges& e = edges[slot];
        for (const auto& [begin, end] : e.ranges) {
            CIterAntiBlur::AddEdgeHistogram(plane, begin, begin + 1, e.histogram);
            if (end - 1 > begin) CIterAntiBlur::AddEdgeHistogram(plane, end - 1, end, e.histogram);
        }
        return CIterAntiBlur::EdgeThreshold(e.histogram, plane.pixelCount);
    };
    const auto putBack = [&](int slot, const Gray16& plane, int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            uint16_t* out = big.data + int64_t{y} * big.width * 4 + slot;
            const uint16_t* in = plane.Row(y);
            for (int32_t x = 0; x < big.width; ++x) out[4 * x] = in[x];
        }
    };
    // One tile's deconvolution of a plane; the result's own columns go to
    // the callback with the tile's deconvolver.
    const auto deconvolve = [&](const Gray16* plane, int32_t threshold, int32_t iterations, const Tile& t,
                                const auto& keep) {
        const int32_t width = 3 * (t.readEnd - t.readFirst);
        ScopedImage<Gray16> piece;
        ScopedImage<Gray16> result;
        if (!CreateGray16(*piece, width, big.height)) return false;
        if (plane) {
            CopyColumns(*plane, 3 * t.readFirst, *piece, 0, width);
        } else {
            // Cr, read from the picture itself: nothing writes its slot
            // before the last pass.
            for (int32_t y = 0; y < big.height; ++y) {
                const uint16_t* in = big.data + (int64_t{y} * big.width + 3 * t.readFirst) * 4;
                uint16_t* out = piece->Row(y);
                for (int32_t x = 0; x < width; ++x) out[x] = in[4 * x];
            }
        }
        CIterAntiBlur deconvolution;
        deconvolution.m_block = params;
        deconvolution.m_edgeThreshold = threshold;
        deconvolution.FlipKernel();
        if (!deconvolution.DeconvolvePlane(*piece, *result, iterations)) return false;
        return keep(deconvolution, *result, 3 * (t.first - t.readFirst), 3 * (t.end - t.first));
    };

    // Cr is taken out only for its edge classes, into the plane its tiles
    // then fill with their results.
    ForRowRanges(big.height, [&](int32_t begin, int32_t end) {
        takeOut(2, observed, begin, end);
        takeOut(1, blueObserved, begin, end);
        takeOut(0, estimate, begin, end);
    });
    const int32_t lumaThreshold = edgeThreshold(2, observed);
    const int32_t blueThreshold = edgeThreshold(1, blueObserved);
    const int32_t redThreshold = edgeThreshold(0, estimate);
    const int32_t chromaIterations = params.iterations / 3;
    std::vector<int32_t> lows(static_cast<size_t>(count), 65535);
    std::vector<int32_t> highs(static_cast<size_t>(count), 0);
    // Y's tiles (the dearest, so first) and Cb's put their columns straight
    // back into the picture (their tiles read the planes taken out); Cr's
    // keep theirs and their ringing weights for the blend.
    const auto putColumns = [&](int slot, const Tile& t, const Gray16& result, int32_t offset, int32_t columns) {
        for (int32_t y = 0; y < big.height; ++y) {
            uint16_t* out = big.data + (int64_t{y} * big.width + 3 * t.first) * 4 + slot;
            const uint16_t* in = result.Row(y) + offset;
            for (int32_t x = 0; x < columns; ++x) out[4 * x] = in[x];
        }
        return true;
    };
    const bool ok = ForEachTile(3 * count, [&](int32_t index) {
        const int32_t plane = index / count;
        const int32_t tile = index % count;
        const Tile& t = tiles[static_cast<size_t>(tile)];
        if (plane == 0) {
            return deconvolve(&observed, lumaThreshold, params.iterations, t,
                              [&](CIterAntiBlur&, const Gray16& result, int32_t offset, int32_t columns) {
                                  return putColumns(2, t, result, offset, columns);
                              });
        }
        if (plane == 1) {
            return deconvolve(&blueObserved, blueThreshold, chromaIterations, t,
                              [&](CIterAntiBlur&, const Gray16& result, int32_t offset, int32_t columns) {
                                  return putColumns(1, t, result, offset, columns);
                              });
        }
        return deconvolve(nullptr, redThreshold, chromaIterations, t,
                          [&](CIterAntiBlur& deconvolution, const Gray16& result, int32_t offset, int32_t columns) {
                              for (int32_t y = 0; y < estimate.height; ++y) {
                                  std::memcpy(estimate.Row(y) + 3 * t.first, result.Row(y) + offset,
                                              static_cast<size_t>(columns) * sizeof(uint16_t));
                              }
                              ScopedImage<Gray16> q;
                              if (!deconvolution.RingingWeights(result, *q)) return false;
                              int32_t lo = 65535, hi = 0;
                              for (int32_t y = 0; y < weights.height; ++y) {
                                  const uint16_t* in = q->Row(y) + offset;
                                  uint16_t* out = weights.Row(y) + 3 * t.first;
                                  for (int32_t x = 0; x < columns; ++x) {
                                      out[x] = in[x];
                                      lo = std::min<int32_t>(lo, in[x]);
                                      hi = std::max<int32_t>(hi, in[x]);
                                  }
                              }
                              lows[static_cast<size_t>(tile)] = lo;
                              highs[static_cast<size_t>(tile)] = hi;
                              return true;
                          });
    });
    if (!ok) return false;
    // The blend reads the estimate's rows around each row and the weights of
    // that row alone, so a range stretches, blends and puts back its own
    // rows.
    const int32_t qmin = *std::min_element(lows.begin(), lows.end());
    const int32_t qmax = *std::max_element(highs.begin(), highs.end());
    ForRowRanges(big.height, [&](int32_t begin, int32_t end) {
        CIterAntiBlur::StretchRingingWeights(weights, qmin, qmax, begin, end);
        std::memcpy(observed.Row(begin), estimate.Row(begin),
                    static_cast<size_t>(end - begin) * static_cast<size_t>(big.width) * sizeof(uint16_t));
        CIterAntiBlur::BlendRinging(estimate, weights, observed, begin, end);
        putBack(0, observed, begin, end);
    });
    return true;
}

// Back to colour, the grain, and the area shrink to twice the strip's size,
// tile by tile into the destination's rows.
bool C2XEnlarge::ShrinkTiles(const StripJob& strip, const ImageBGRA16& big)
{
    const std::vector<Tile> tiles = PlanTiles(big.width / 3, TileColumns(), kShrinkReach);
    return ForEachTile(static_cast<int32_t>(tiles.size()),
                       [&](int32_t index) { return ShrinkTile(strip, big, tiles[static_cast<size_t>(index)]); });
}

bool C2XEnlarge::ShrinkTile(const StripJob& strip, const ImageBGRA16& big, const Tile& t)
{
    ImageBGRA16& destination = *m_destination;
    const int32_t rows = big.height / 3;
    const int32_t width = 3 * (t.readEnd - t.readFirst);
    ScopedImage<ImageBGRA16> piece;
    ScopedImage<ImageBGRA16> twice;
    if (!CreateImageBGRA16(*piece, width, big.height)) return false;
    for (int32_t y = 0; y < big.height; ++y) {
        std::memcpy(piece->Row(y), big.Row(y) + 3 * t.readFirst, static_cast<size_t>(width) * sizeof(Pixel16));
    }
    if (m_enlargeBlock.antiBlur != 0) YCbCr16ToImage(*piece);
    if (m_enlargeBlock.grain != 0) AddLuminanceGrain(*piece, m_enlargeBlock.grain);
    CImageSize shrink;
    shrink.m_block.detail = 100;
    shrink.m_block.sharpen = 50;
    if (!CImageSize::ShrinkArea(shrink, *piece, *twice, 2 * (t.readEnd - t.readFirst), 2 * rows)) return false;
    const int32_t offset = 2 * (t.first - t.readFirst);
    const size_t bytes = static_cast<size_t>(2 * (t.end - t.first)) * sizeof(Pixel16);
    bool ok = true;
    for (int64_t d = int64_t{2} * strip.firstOutputRow; d < int64_t{2} * strip.endOutputRow; ++d) {
        if (d < 0 || d >= destination.height) continue;
        const int64_t from = d - int64_t{2} * strip.firstSourceRow;
        if (from < 0 || from >= twice->height) {
            ok = false;
            continue;
        }
        std::memcpy(destination.Row(static_cast<int32_t>(d)) + 2 * t.first,
                    twice->Row(static_cast<int32_t>(from)) + offset, bytes);
    }
    return ok;
}
