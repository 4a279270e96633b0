/*
 * Grows, shrinks and outlines masks by taking the largest or smallest value in a disc around each
 * pixel. Dilate and Erode limit the radius and the area and hand both to DiscExtremes, which works
 * in parallel over row ranges and passes each value to a callback that decides whether to write
 * it. Source and target must be separate planes there, because rows are still read after
 * neighbouring results have been stored; both callers copy the source first when the two share
 * data. EdgeBand takes the difference of a grown and a shrunk mask.
 */
#include "algorithms/ChannelOP.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "algorithms/GaussBlur.h"
#include "platform/Parallel.h"

namespace {

// Half width of the disc's row at vertical offset dy: the largest dx with
// sqrt(dx^2 + dy^2) <= r, or -1 when the row misses the disc.
std::vector<int32_t> DiscHalfWidths(int32_t r)
{
    // Only offsets from 0 to r are stored, as the disc is symmetric and the reader looks up the
    // absolute offset. A radius of 2 gives the half widths 2, 1 and 0.
    std::vector<int32_t> half(static_cast<size_t>(r) + 1, -1);
    for (int32_t dy = 0; dy <= r; ++dy) {
        int32_t dx = r;
        while (dx >= 0 && std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) > r) --dx;
        half[dy] = dx;
    }
    return half;
}

int32_t FloorLog2(int32_t v)
{
    int32_t k = 0;
    while ((2 << k) <= v) ++k;
    return k;
}

// A disc never needs to reach further than the plane's diagonal.
int32_t UsefulRadius(int64_t r, const Gray8& plane)
{
    const double diagonal = std::sqrt(static_cast<double>(plane.width) * plane.width +
                                      static_cast<double>(plane.height) * plane.height);
    // A 30 x 40 plane has a diagonal of 50, so a radius beyond 51 is cut to 51. Such a disc covers
    // the plane from every pixel, so the cut does not change the result.
    return std::min<int32_t>(r, static_cast<int32_t>(std::ceil(diagonal)) + 1);
}

// Max (or min) of the disc around every pixel of rows top..bottom-1, columns
// left..right-1, written through `store` (x, y, value). Each disc row is a span
// of one source row; a span's extreme is that of two overlapping power-of-two
// windows from a per-row table, so a pixel costs O(r) whatever the span
// lengths. Rows are padded with the operation's identity, which stands for the
// clipped part of the disc.
template <bool kMax, class Store>
int DiscExtremes(const Gray8& src, int32_t r, const MaskRect& area, const Store& store)
{
    const int32_t width = src.width;
    const int32_t height = src.height;
    const uint8_t identity = kMax ? 0 : 255;
    const std::vector<int32_t> half = DiscHalfWidths(r);
    const int32_t levels = FloorLog2(2 * r + 1) + 1;
    const int32_t pad = r;
    const int64_t padded = static_cast<int64_t>(width) + 2 * pad;
    // The tables of the 2r + 1 rows a disc covers are kept while the disc
    // slides down; when they would take too much memory (radii far beyond the
    // editor's), each row's table is rebuilt where it is needed instead.
    constexpr int64_t kMaxRingBytes = int64_t{256} << 20;
    const bool keepRing = int64_t{2 * r + 1} * levels * padded <= kMaxRingBytes;
    const int32_t ringRows = keepRing ? 2 * r + 1 : 1;
    const int32_t x0 = area.left;
    const int32_t x1 = area.right;
    auto pick = [](uint8_t a, uint8_t b) { return kMax ? std::max(a, b) : std::min(a, b); };

    std::atomic<bool> ok{true};
    const int32_t rows = area.bottom - area.top;
    const int32_t minRows = std::max<int32_t>(16, static_cast<int32_t>((int64_t{1} << 18) / std::max(1, x1 - x0)));
    platform::ParallelForRows(rows, minRows, [&](int32_t begin, int32_t end) {
        std::vector<uint8_t> ring;
        std::vector<uint8_t> acc;
        try {
            ring.resize(static_cast<size_t>(ringRows * levels * padded));
            acc.resize(static_cast<size_t>(std::max(0, x1 - x0)));
        } catch (...) {
            ok = false;
            return;
        }
        auto table = [&](int32_t sy, int32_t k) {
            // With 2r + 1 slots the rows y - r to y + r never share one, and a new row takes the
            // slot of a row the disc has already left.
            return ring.data() + (static_cast<int64_t>(sy % ringRows) * levels + k) * padded;
        };
        auto build = [&](int32_t sy) {
            uint8_t* t0 = table(sy, 0);
            std::memset(t0, identity, static_cast<size_t>(pad));
            std::memcpy(t0 + pad, src.Row(sy), static_cast<size_t>(width));
            std::memset(t0 + pad + width, identity, static_cast<size_t>(pad));
            for (int32_t k = 1; k < levels; ++k) {
                const uint8_t* a = table(sy, k - 1);
                const uint8_t* b = a + (int64_t{1} << (k - 1));
                uint8_t* t = table(sy, k);
                // Entry i of level k holds the extreme of the 2^k values from i on, joined from
                // two halves of the level below. Only starts whose window ends inside the padded
                // row are filled.
                const int64_t n = padded - (int64_t{1} << k) + 1;
                for (int64_t i = 0; i < n; ++i) t[i] = pick(a[i], b[i]);
            }
        };
        const int32_t yBegin = area.top + begin;
        const int32_t yEnd = area.top + end;
        // Each range fills a ring of its own, starting up to r rows above its first row, so rows
        // near a border are built by both neighbours and no table is shared between ranges.
        int32_t next = std::max(0, yBegin - r);
        for (int32_t y = yBegin; y < yEnd; ++y) {
            const int32_t last = std::min(height - 1, y + r);
            if (keepRing) {
                for (; next <= last; ++next) build(next);
            }
            std::fill(acc.begin(), acc.end(), identity);
            for (int32_t sy = std::max(0, y - r); sy <= last; ++sy) {
                const int32_t h = half[std::abs(sy - y)];
                if (h < 0) continue;
                if (!keepRing) build(sy);
                const int32_t k = FloorLog2(2 * h + 1);
                const uint8_t* t = table(sy, k);
                const uint8_t* a = t + pad + x0 - h;
                // The second window ends exactly at x + h. For h = 3 the span is 7 pixels and k is
                // 2, so windows of 4 start at x - 3 and at x; they overlap in one pixel, which
                // cannot change a maximum or minimum.
                const uint8_t* b = t + pad + x0 + h - (1 << k) + 1;
                uint8_t* o = acc.data();
                const int32_t n = x1 - x0;
                for (int32_t i = 0; i < n; ++i) o[i] = pick(o[i], pick(a[i], b[i]));
            }
            for (int32_t x = x0; x < x1; ++x) store(x, y, acc[x - x0]);
        }
    });
    return ok ? 1 : 0;
}

MaskRect Intersect(const MaskRect& a, int32_t width, int32_t height)
{
    return MaskRect{std::max(a.left, 0), std::max(a.top, 0), std::min(a.right, width), std::min(a.bottom, height)};
}

bool AnyNonZero(const Gray8& plane)
{
    const uint8_t* p = plane.data;
    return std::any_of(p, p + plane.byteSize, [](uint8_t v) { return v != 0; });
}

}  // namespace

void CChannelOP::BoundingRect(MaskRect& rect, const Gray8& source)
{
    // Starting from reversed bounds lets the first non-zero pixel set all of them, and an all-zero
    // plane keeps them as the empty rectangle.
    rect = MaskRect{source.width, source.height, 0, 0};
    if (!source.HasPixels()) return;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* row = source.Row(y);
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t x = 0; x < source.width; ++x) {
            if (row[x]) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first < 0) continue;
        rect.left = std::min(rect.left, first);
        rect.right = std::max(rect.right, last + 1);
        rect.top = std::min(rect.top, y);
        rect.bottom = y + 1;
    }
}

int CChannelOP::BlurMask(Gray8& target, double radius, const Gray8& source)
{
    CGaussBlur blur;
    return blur.BlurGray8(source, target, radius);
}

int CChannelOP::Dilate(const Gray8& source, Gray8& target, int32_t r)
{
    if (!source.HasPixels() || r < 0) return 0;
    ScopedImage<Gray8> aliasCopy;
    const Gray8* src = &source;
    if (source.data == target.data) {
        if (!CopyGray8(*aliasCopy, source)) return 0;
        src = aliasCopy.get();
    }
    r = UsefulRadius(r, *src);
    // Checked after the cut: on a 100 x 100 plane a radius of 1000 has become 143 and passes.
    if (r > kMaxDiscRadius) return 0;
    // Pixels outside the grown rectangle, and those already 255, are not written below and keep
    // the value copied here.
    if (!CopyGray8(target, *src)) return 0;

    MaskRect rect;
    BoundingRect(rect, *src);
    const MaskRect grown{rect.left - r, rect.top - r, rect.right + r, rect.bottom + r};
    const MaskRect area = Intersect(grown, src->width, src->height);
    if (area.left >= area.right || area.top >= area.bottom) return 1;
    Gray8& out = target;
    return DiscExtremes<true>(*src, r, area, [&](int32_t x, int32_t y, uint8_t v) {
        if (src->Row(y)[x] != 255) out.Row(y)[x] = v;
    });
}

int CChannelOP::Erode(const Gray8& source, Gray8& target, int32_t r, bool releaseIfEmpty)
{
    if (!source.HasPixels() || r < 0) return 0;
    MaskRect rect;
    BoundingRect(rect, source);
    // Compared in 64 bits because the radius is not yet limited and doubling it could overflow. An
    // all-zero mask has a negative width here, so it also returns with the target as it was.
    if (rect.right - rect.left < 2 * int64_t{r} || rect.bottom - rect.top < 2 * int64_t{r}) return 1;

    ScopedImage<Gray8> aliasCopy;
    const Gray8* src = &source;
    if (source.data == target.data) {
        if (!CopyGray8(*aliasCopy, source)) return 0;
        src = aliasCopy.get();
    }
    r = UsefulRadius(r, *src);
    if (r > kMaxDiscRadius) return 0;
    if (!CreateGray8(target, src->width, src->height)) return 0;
    std::memset(target.data, 0, static_cast<size_t>(target.byteSize));
    Gray8& out = target;
    // Parts of the disc beyond the plane count as 255, so a mask touching the plane's border is
    // not worn away from that side.
    if (!DiscExtremes<false>(*src, r, rect, [&](int32_t x, int32_t y, uint8_t v) {
            if (src->Row(y)[x] != 0) out.Row(y)[x] = v;
        }))
        return 0;
    if (releaseIfEmpty && !AnyNonZero(target)) FreeGray8(target);
    return 1;
}

int CChannelOP::EdgeBand(int32_t r, const Gray8& source, Gray8& target)
{
    if (r < 0) return 0;
    if (!source.HasPixels()) {
        FreeGray8(target);
        return 1;
    }
    // An odd radius gives the extra step to the shrinking side: 5 grows by 2 and shrinks by 3.
    const int32_t h = r / 2;
    ScopedImage<Gray8> grown;
    ScopedImage<Gray8> shrunk;
    if (!(h == 0 ? CopyGray8(*grown, source) : Dilate(source, *grown, h))) return 0;
    if (!(r - h == 0 ? CopyGray8(*shrunk, source) : Erode(source, *shrunk, r - h, true))) return 0;

    if (!CreateGray8(target, source.width, source.height)) return 0;
    // There are no shrunk pixels when the mask is narrower or lower than twice the radius, or when
    // nothing survives; the band is then the whole grown mask.
    const bool haveShrunk = shrunk->HasPixels();
    bool any = false;
    for (int64_t i = 0; i < target.byteSize; ++i) {
        const int p = grown->data[i];
        const int q = haveShrunk ? shrunk->data[i] : 0;
        target.data[i] = static_cast<uint8_t>(std::abs(p - q));
        any = any || target.data[i] != 0;
    }
    if (!any) FreeGray8(target);
    return 1;
}
