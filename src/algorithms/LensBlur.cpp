/*
 * Blurs a picture by averaging each neighbourhood under a bank of byte kernels cut from one
 * rotated shape. Run copies the parameters, builds the bank, boosts a private copy of the picture
 * and starts the strips; ProcessStrip hands rows to ProcessRows, which uses BlurRowUniform for one
 * diameter or BlurPixel with a depth map. Kernel taps read only the shared work image, so output
 * may overwrite the source. The bank, work image and strip flags must be ready before RunStrips.
 * Above diameter 32 one result serves a 2 x 2 block; above 64 every second kernel row and column
 * is skipped as well.
 */
#include "algorithms/LensBlur.h"

#include "algorithms/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The hot loops, built for processors with AVX2 (chosen at run time) and for
// any x86-64; integer arithmetic, so both give the same sums.
#define BREVANT_CLONES __attribute__((target_clones("avx2", "default")))

// acc[i] += e x src[i]: one kernel tap applied along a whole row.
BREVANT_CLONES void AddTap(uint32_t* __restrict acc, const uint16_t* __restrict src, int64_t n, uint32_t e)
{
    // n counts 16-bit samples, four per pixel. The caller must flush before the total weight added
    // to an accumulator passes kNarrowWeightBound, or the 32-bit sum wraps.
    for (int64_t i = 0; i < n; ++i) acc[i] += e * static_cast<uint32_t>(src[i]);
}

// Moves the 32-bit sums into the 64-bit ones and clears them, so the next taps start again with
// the full weight allowance.
BREVANT_CLONES void FlushWide(uint64_t* __restrict wide, uint32_t* __restrict narrow, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        wide[i] += narrow[i];
        narrow[i] = 0;
    }
}

// A 32-bit sum of e x value holds taps of total weight up to this bound:
// 65535 x 65537 = 2^32 - 1.
constexpr uint32_t kNarrowWeightBound = 65537;

}  // namespace

// The bank and work images outlive Run, which lets KernelEntry be asked afterwards; they are
// released here.
CLensBlur::~CLensBlur()
{
    FreeGray8(m_kernels);
    FreeImageBuffer(m_work);
    FreeImageBuffer(m_workEven);
    FreeImageBuffer(m_workOdd);
}

int32_t CLensBlur::MaxDiameter(double radius)
{
    // Radii below 1, negative ones included, give no kernel at all. Otherwise the result is even
    // and from 2 to 128: 7.9 gives 14, and 64 or more, infinity included, gives 128, the side of a
    // cell.
    if (!(radius >= 1.0)) return 0;  // also NaN
    return 2 * static_cast<int32_t>(std::min(std::trunc(radius), 64.0));
}

// Values up to 32767 stay as they are; from 32768 up to c they are stretched linearly towards
// 65535, and from c on they saturate. Boost 0 gives c = 65535 and an identity table. Boost 100
// gives c = 45535, so 40000 becomes 32768 + 7232 x 32767 / 12767 = 51329.
void CLensBlur::BuildHighlightTable(int32_t boost, std::vector<uint16_t>& table)
{
    // 64-bit: the boost is not bounded by the caller.
    const int64_t c = 65535 - 200 * int64_t{boost};
    table.resize(65536);
    for (int64_t i = 0; i < 65536; ++i) {
        if (i <= 32767)
            table[i] = static_cast<uint16_t>(i);
        else if (i < c)
            table[i] = static_cast<uint16_t>(32768 + ((i - 32768) * 32767) / (c - 32768));
        else
            table[i] = 65535;
    }
}

// Works backwards: each output pixel is turned about the centre to find where in the shape it
// reads, so the result has no holes. The size is kept, so corners turned out of the frame are
// lost. Angle 0 reproduces the shape exactly.
int CLensBlur::RotateShape(const Gray8& shape, double angle, Gray8& rotated)
{
    if (!shape.HasPixels() || shape.width <= 0 || shape.height <= 0 || !std::isfinite(angle)) return 0;
    if (!CreateGray8(rotated, shape.width, shape.height)) return 0;
    const int32_t w = shape.width;
    const int32_t h = shape.height;
    const int32_t cx = w / 2;
    const int32_t cy = h / 2;
    const double ct = std::cos(angle);
    const double st = std::sin(angle);
    auto at = [&](int32_t col, int32_t row) -> double {
        return shape.Row(std::clamp(row, 0, h - 1))[std::clamp(col, 0, w - 1)];
    };
    // Truncation toward zero, and the neighbour on the far side of it.
    auto split = [](double g, int32_t& i0, int32_t& i1, double& f) {
        // The clamp keeps the conversion to int32_t in range. 3.25 splits into 3, 4 and 0.25;
        // -3.25 into -3, -4 and 0.25. The indices may lie outside the shape, and the at lambda
        // clamps them.
        const double t = std::trunc(std::clamp(g, -1.0e6, 1.0e6));
        i0 = static_cast<int32_t>(t);
        i1 = g > 0 ? i0 + 1 : i0 - 1;
        f = std::fabs(g - t);
    };
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* out = rotated.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            const double gx = ct * (x - cx) - st * (y - cy) + cx;
            const double gy = st * (x - cx) + ct * (y - cy) + cy;
            int32_t x0, x1, y0, y1;
            double fx, fy;
            split(gx, x0, x1, fx);
            split(gy, y0, y1, fy);
            // Both row blends are cut to whole numbers before the vertical blend, which is cut
            // again by the cast, so the order of the two directions affects the bytes.
            const double upper = std::trunc((1 - fx) * at(x0, y0) + fx * at(x1, y0));
            const double lower = std::trunc((1 - fx) * at(x0, y1) + fx * at(x1, y1));
            out[x] = static_cast<uint8_t>((1 - fy) * upper + fy * lower);
        }
    }
    return 1;
}

// Reads m_block, which must be filled first. Fails unless the aperture is exactly 128 x 128. A
// maximum diameter of 0 is a success with an empty bank, which Run treats as nothing to blur.
int CLensBlur::BuildKernelBank()
{
    const Gray8* shape = m_block.aperture;
    if (!shape || !shape->HasPixels() || shape->width != kCellSide || shape->height != kCellSide) return 0;
    m_maxDiameter = MaxDiameter(m_block.radius);
    const int32_t m = m_maxDiameter;
    // A depth map can ask for any even diameter from m down to 2, hence m / 2 cells; m = 14 gives
    // 7. Without one only m itself is built.
    m_kernelCount = m == 0 ? 0 : m_block.depthMap ? m / 2 : 1;
    if (m_kernelCount == 0) return 1;

    ScopedImage<Gray8> rotated;
    if (!RotateShape(*shape, m_block.rotation, *rotated)) return 0;
    if (!CreateGray8(m_kernels, kCellSide, kCellSide * m_kernelCount)) return 0;
    // Each span starts as first 1, last 0, meaning empty. Rows with no nonzero entry, and slots
    // from d up to 127, stay that way, and the blur loops skip them.
    m_spans.assign(static_cast<size_t>(m_kernelCount) * kCellSide, RowSpan{1, 0});
    for (int32_t i = 0; i < m_kernelCount; ++i) {
        const int32_t d = m - 2 * i;
        // Centres the d x d kernel: d = 100 leaves 14 empty rows and columns before it. Pixel rows
        // in the bank include this offset, but m_spans is indexed by the kernel's own row r
        // without it.
        const int32_t off = (kCellSide - d) / 2;
        uint8_t* cell = m_kernels.Row(i * kCellSide);
        std::memset(cell, 0, static_cast<size_t>(kCellSide) * kCellSide);
        for (int32_t r = 0; r < d; ++r) {
            // Every entry averages four shape samples, at the start and the middle of the area it
            // covers in each direction. For d = 64, row 5 reads shape rows 10 and 11; for d = 128
            // both positions coincide and the shape is copied unchanged.
            const int32_t r0 = r * kCellSide / d;
            const int32_t r1 = std::min(static_cast<int32_t>((r + 0.5) * kCellSide / d), kCellSide - 1);
            uint8_t* row = cell + static_cast<int64_t>(off + r) * kCellSide + off;
            RowSpan& span = m_spans[static_cast<size_t>(i) * kCellSide + r];
            for (int32_t c = 0; c < d; ++c) {
                const int32_t c0 = c * kCellSide / d;
                const int32_t c1 = std::min(static_cast<int32_t>((c + 0.5) * kCellSide / d), kCellSide - 1);
                const int32_t sum = rotated->Row(r0)[c0] + rotated->Row(r0)[c1] + rotated->Row(r1)[c0] +
                                    rotated->Row(r1)[c1];
                row[c] = static_cast<uint8_t>(sum >> 2);
                // Spans are taken after the division by 4, so an entry whose samples sum to less
                // than 4 counts as empty.
                if (row[c]) {
                    if (span.first > span.last) span.first = static_cast<int16_t>(c);
                    span.last = static_cast<int16_t>(c);
                }
            }
        }
    }
    return 1;
}

// Returns the d bytes of one kernel row, past the cell's left border. d must be a diameter held in
// the bank, because nothing is checked here: with m = 14, d = 10 is cell 2.
const uint8_t* CLensBlur::KernelRow(int32_t d, int32_t row) const
{
    const int32_t cellIndex = (m_maxDiameter - d) / 2;
    const int32_t off = (kCellSide - d) / 2;
    return m_kernels.Row(cellIndex * kCellSide + off + row) + off;
}

const CLensBlur::RowSpan& CLensBlur::Span(int32_t d, int32_t row) const
{
    return m_spans[static_cast<size_t>((m_maxDiameter - d) / 2) * kCellSide + row];
}

uint8_t CLensBlur::KernelEntry(int32_t d, int32_t row, int32_t column) const
{
    // Diameters the bank does not hold answer 0: odd ones, those above the maximum and, without a
    // depth map, everything but the maximum itself.
    if (d < 2 || d > m_maxDiameter || (d & 1) || (!m_block.depthMap && d != m_maxDiameter)) return 0;
    if (row < 0 || row >= d || column < 0 || column >= d) return 0;
    return KernelRow(d, row)[column];
}

int CLensBlur::Run()
{
    if (!m_params || !m_source || !m_source->HasPixels() || !m_destination) return 0;
    // From here on the kernel and row code reads this copy only. The depth map and aperture are
    // still borrowed pointers, so they must stay alive until Run returns.
    std::memcpy(static_cast<void*>(&m_block), m_params, sizeof m_block);
    // An infinite radius is accepted, since MaxDiameter caps it; an infinite rotation is not, as
    // it has no sine or cosine.
    if (std::isnan(m_block.radius) || !std::isfinite(m_block.rotation)) return 0;
    const Gray8* depth = m_block.depthMap;
    if (depth && (!depth->HasPixels() || depth->width != m_source->width || depth->height != m_source->height))
        return 0;
    if (!BuildKernelBank()) return 0;
    // A destination sharing the source's pixels is left alone, because freeing it would free the
    // input too.
    if (m_source->data != m_destination->data &&
        (m_destination->width != m_source->width || m_destination->height != m_source->height)) {
        FreeImageBuffer(*m_destination);
    }
    if (m_kernelCount == 0) {
        // Every diameter is 0: the picture stays sharp.
        if (m_source->data == m_destination->data) return 1;
        return CopyImageBGRA16(*m_destination, m_source);
    }

    std::vector<uint16_t> table;
    BuildHighlightTable(m_block.highlightBoost, table);
    // The boost goes into a copy, so the source stays unboosted and neighbours already blurred
    // never feed into later pixels. Alpha is not boosted, though it is averaged like the colours.
    if (!CopyImageBGRA16(m_work, m_source)) return 0;
    RunRowsInParallel(m_work.height, 64, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            Pixel16* row = m_work.Row(y);
            for (int32_t x = 0; x < m_work.width; ++x) {
                row[x].b = table[row[x].b];
                row[x].g = table[row[x].g];
                row[x].r = table[row[x].r];
            }
        }
    });

    // A picture one column wide has no odd columns, so it is not split. For width 5 the even plane
    // gets columns 0, 2, 4 and the odd plane 1, 3.
    if (!m_block.depthMap && m_maxDiameter > 32 && m_work.width >= 2) {
        const int32_t w = m_work.width;
        if (!CreateImageBGRA16(m_workEven, (w + 1) / 2, m_work.height) ||
            !CreateImageBGRA16(m_workOdd, w / 2, m_work.height))
            return 0;
        RunRowsInParallel(m_work.height, 64, [&](int32_t y0, int32_t y1) {
            for (int32_t y = y0; y < y1; ++y) {
                const Pixel16* row = m_work.Row(y);
                Pixel16* even = m_workEven.Row(y);
                Pixel16* odd = m_workOdd.Row(y);
                for (int32_t x = 0; x < w; ++x) (x & 1 ? odd[x / 2] : even[x / 2]) = row[x];
            }
        });
    }

    if (!PlanStrips(0, 0)) return 0;
    // ProcessStrip reads this flag and the two counters, so all are set between planning and
    // running the strips.
    m_singleStrip = PlanSnapshot().size() == 1;
    m_rowsDone = 0;
    m_stopped = false;
    return RunStrips();
}

int CLensBlur::PrepareStrip(StripJob& strip, ImageBGRA16&, ImageBGRA16&)
{
    // The two buffers go unused: the strip's source supplies only starting pixels, while the
    // kernel taps read m_work.
    return PrepareStripInPlace(strip);
}

// Adds the kernel one tap at a time along the whole row instead of one pixel at a time. Taps
// outside the picture are left out of both sum and weight, so borders do not darken. Above
// diameter 32 only even columns of out are written, and ProcessRows fills the odd ones.
void CLensBlur::BlurRowUniform(int32_t imageRow, Pixel16* out, std::vector<uint32_t>& acc32,
                               std::vector<uint64_t>& acc64, std::vector<uint32_t>& weights) const
{
    const int32_t w = m_work.width;
    const int32_t j = m_maxDiameter;
    const int32_t step = j > 64 ? 2 : 1;
    const int32_t half = j / 2;
    // Above 32 only even columns are computed: column 2u reads the even
    // plane at u + dx / 2 for an even offset dx, the odd one at u + (dx - 1) / 2.
    const bool halves = m_workEven.HasPixels();
    const int32_t outCount = halves ? m_workEven.width : w;
    const int64_t samples = int64_t{outCount} * 4;
    acc32.assign(static_cast<size_t>(samples), 0);
    acc64.assign(static_cast<size_t>(samples), 0);
    weights.assign(static_cast<size_t>(w), 0);

    // The window's rows inside the picture, and each column's weight sum.
    struct WindowRow {
        int32_t imageRow;
        const uint8_t* k;
        int32_t first;
        int32_t last;
        uint32_t weight;
    };
    WindowRow rows[kCellSide];
    int32_t rowCount = 0;
    for (int32_t r = 0; r < j; r += step) {
        const int32_t iy = imageRow - half + r;
        if (iy < 0 || iy >= m_work.height) continue;
        const RowSpan& span = Span(j, r);
        if (span.first > span.last) continue;
        const uint8_t* k = KernelRow(j, r);
        // Rounds up to the step's grid, so a span starting at 5 begins at 6 with step 2.
        // span.first is never negative, which this rounding relies on.
        const int32_t first = (span.first + step - 1) / step * step;
        uint32_t rowWeight = 0;
        for (int32_t c = first; c <= span.last; c += step) rowWeight += k[c];
        if (rowWeight == 0) continue;
        rows[rowCount++] = WindowRow{iy, k, first, span.last, rowWeight};
        // Columns whose whole span lies inside the picture take the row's
        // weight; those near the sides only the entries that fall inside.
        const int32_t inLo = std::max(0, half - first);
        const int32_t inHi = std::min(w, w + half - span.last);  // exclusive
        for (int32_t x = inLo; x < inHi; ++x) weights[x] += rowWeight;
        auto edge = [&](int32_t x) {
            for (int32_t c = first; c <= span.last; c += step) {
                const int32_t ix = x - half + c;
                if (ix >= 0 && ix < w) weights[x] += k[c];
            }
        };
        for (int32_t x = 0; x < std::min(inLo, w); ++x) edge(x);
        // In a picture narrower than the span inHi can fall below inLo; starting at the larger of
        // the two keeps a column from being weighed twice.
        for (int32_t x = std::max(inHi, inLo); x < w; ++x) edge(x);
    }

    // Column blocks small enough that the sums stay in the first-level cache
    // while every tap of the window passes over them.
    constexpr int32_t kBlock = 256;
    // A full block's sums take 256 x 4 x (4 + 8) bytes, or 12 KB.
    for (int32_t b0 = 0; b0 < outCount; b0 += kBlock) {
        const int32_t b1 = std::min(outCount, b0 + kBlock);
        uint32_t* narrow = acc32.data() + int64_t{b0} * 4;
        uint64_t* wide = acc64.data() + int64_t{b0} * 4;
        const int64_t blockSamples = int64_t{b1 - b0} * 4;
        uint32_t narrowWeight = 0;
        for (int32_t i = 0; i < rowCount; ++i) {
            const WindowRow& row = rows[i];
            // One row weighs at most 128 x 255 = 32640, so any row fits after a flush. Two full
            // rows make 65280 and still fit; a third forces the flush first.
            if (narrowWeight + row.weight > kNarrowWeightBound) {
                FlushWide(wide, narrow, blockSamples);
                narrowWeight = 0;
            }
            narrowWeight += row.weight;
            const uint16_t* src = &m_work.Row(row.imageRow)[0].b;
            const uint16_t* evenSrc = halves ? &m_workEven.Row(row.imageRow)[0].b : nullptr;
            const uint16_t* oddSrc = halves ? &m_workOdd.Row(row.imageRow)[0].b : nullptr;
            for (int32_t c = row.first; c <= row.last; c += step) {
                const uint32_t e = row.k[c];
                if (!e) continue;
                const int32_t dx = c - half;
                int32_t shift = dx;
                int32_t limit = w;
                const uint16_t* plane = src;
                if (halves) {
                    const bool odd = dx & 1;
                    // For dx = -3, column 2u reads picture column 2u - 3, which is entry u - 2 of
                    // the odd plane, and (dx - 1) / 2 is -2. Subtracting 1 first makes the
                    // division exact for negative offsets too.
                    shift = odd ? (dx - 1) / 2 : dx / 2;
                    limit = odd ? m_workOdd.width : m_workEven.width;
                    plane = odd ? oddSrc : evenSrc;
                }
                // Limits the tap to output columns of this block whose source index i + shift lies
                // within the plane; the range may be empty.
                const int32_t lo = std::max(b0, -shift);
                const int32_t hi = std::min(b1, limit - shift);
                if (lo < hi)
                    AddTap(acc32.data() + int64_t{lo} * 4, plane + int64_t{lo + shift} * 4,
                           int64_t{hi - lo} * 4, e);
            }
        }
        // Brings over what is left since the last flush; the division below reads only the 64-bit
        // sums.
        FlushWide(wide, narrow, blockSamples);
    }

    for (int32_t i = 0; i < outCount; ++i) {
        const int32_t x = halves ? 2 * i : i;
        const uint64_t ws = weights[x];
        // Without any weight the pixel keeps what out already held, which also avoids dividing by
        // zero.
        if (!ws) continue;
        const uint64_t* s = acc64.data() + int64_t{i} * 4;
        out[x] = Pixel16{static_cast<uint16_t>(s[0] / ws), static_cast<uint16_t>(s[1] / ws),
                         static_cast<uint16_t>(s[2] / ws), static_cast<uint16_t>(s[3] / ws)};
    }
}

// Gathers the window for a single pixel, since with a depth map neighbours may use different
// kernels. Follows the same step and border rules as BlurRowUniform. On false, out is left
// untouched.
bool CLensBlur::BlurPixel(int32_t x, int32_t y, int32_t d, Pixel16& out) const
{
    const int32_t w = m_work.width;
    const int32_t step = d > 64 ? 2 : 1;
    const int32_t half = d / 2;
    uint64_t sum[4] = {};
    uint64_t weight = 0;
    for (int32_t r = 0; r < d; r += step) {
        const int32_t iy = y - half + r;
        if (iy < 0 || iy >= m_work.height) continue;
        const RowSpan& span = Span(d, r);
        // Only the columns inside the picture, on the step's grid.
        const int32_t lo = std::max<int32_t>(span.first, half - x);
        const int32_t hi = std::min<int32_t>(span.last, w - 1 - x + half);
        const int32_t first = (lo + step - 1) / step * step;
        // Also catches empty spans: first 1 and last 0 give a start of at least 1 and an end of at
        // most 0.
        if (first > hi) continue;
        const uint8_t* k = KernelRow(d, r);
        const Pixel16* p = m_work.Row(iy) + (x - half);
        // 32 bits are enough for one row, at most 32640 x 65535, about half the range. The 64-bit
        // totals take over between rows.
        uint32_t s[4] = {};
        uint32_t rowWeight = 0;
        for (int32_t c = first; c <= hi; c += step) {
            const uint32_t e = k[c];
            s[0] += e * p[c].b;
            s[1] += e * p[c].g;
            s[2] += e * p[c].r;
            s[3] += e * p[c].a;
            rowWeight += e;
        }
        for (int i = 0; i < 4; ++i) sum[i] += s[i];
        weight += rowWeight;
    }
    if (!weight) return false;
    out = Pixel16{static_cast<uint16_t>(sum[0] / weight), static_cast<uint16_t>(sum[1] / weight),
                  static_cast<uint16_t>(sum[2] / weight), static_cast<uint16_t>(sum[3] / weight)};
    return true;
}

// Rows are counted from the strip's first output row. rowBegin must be even, because an odd row
// may copy the row above, which has to be finished already.
int CLensBlur::ProcessRows(const StripJob& strip, Pixel16* firstRow, int32_t rowBegin, int32_t rowEnd,
                           std::vector<uint32_t>& acc32, std::vector<uint64_t>& acc64,
                           std::vector<uint32_t>& weights) const
{
    const int32_t w = m_work.width;
    const int32_t m = m_maxDiameter;
    const Gray8* depth = m_block.depthMap;
    for (int32_t y = rowBegin; y < rowEnd; ++y) {
        const int32_t imageRow = strip.firstOutputRow + y;
        Pixel16* out = firstRow + int64_t{y} * w;
        if (!depth) {
            // j = m >= 2 everywhere.
            if (m > 32 && (y & 1)) {
                std::memcpy(out, out - w, static_cast<size_t>(w) * sizeof(Pixel16));
                continue;
            }
            BlurRowUniform(imageRow, out, acc32, acc64, weights);
            if (m > 32)
                for (int32_t x = 1; x < w; x += 2) out[x] = out[x - 1];
            continue;
        }
        const uint8_t* diameters = depth->Row(imageRow);
        for (int32_t x = 0; x < w; ++x) {
            int32_t j = diameters[x];
            // Odd diameters go up to the next even one, as the bank holds no others: 7 uses 8, and
            // 255 becomes 256 and then m. Only a depth of 0 stays below 2; such a pixel keeps its
            // source value, without the highlight boost.
            j += j & 1;
            j = std::min(j, m);
            if (j <= 1) continue;
            if (j > 32) {
                // The copy takes whatever the left pixel holds, even if its own depth chose a
                // smaller kernel or none. Odd columns are handled first, so on odd rows only even
                // columns copy from above.
                if (x & 1) {
                    out[x] = out[x - 1];
                    continue;
                }
                if (y & 1) {
                    out[x] = out[x - w];
                    continue;
                }
            }
            // The result is ignored on purpose of the fallback: on false the pixel simply keeps
            // its source value.
            BlurPixel(x, imageRow, j, out[x]);
        }
    }
    return 1;
}

int CLensBlur::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip || !m_work.HasPixels() || m_kernelCount == 0) return 0;
    const ImageBGRA16& src = *strip.sourceStrip;
    ImageBGRA16& out = *strip.outputStrip;
    // Pixels that are not blurred keep this content, so the source must be in the output before
    // any row is processed.
    if (out.data != src.data && !CopyImageBGRA16(out, &src)) return 0;
    const int32_t rows = strip.endOutputRow - strip.firstOutputRow;
    if (out.width != m_work.width || out.height < rows) return 0;
    Pixel16* firstRow = out.Row(strip.firstOutputRow - strip.firstSourceRow);

    // With several strips, each call works through its rows by itself with its own scratch vectors
    // and does not touch the shared progress count.
    if (!m_singleStrip) {
        std::vector<uint32_t> acc32;
        std::vector<uint64_t> acc64;
        std::vector<uint32_t> weights;
        return ProcessRows(strip, firstRow, 0, rows, acc32, acc64, weights);
    }

    // One strip: the rows go to the help threads in pairs (an odd row may
    // copy the one above it), with cancel checks and progress every 100 rows.
    const int32_t height = m_work.height;
    const int32_t pairs = (rows + 1) / 2;
    RunRowsInParallel(pairs, 8, [&](int32_t p0, int32_t p1) {
        std::vector<uint32_t> acc32;
        std::vector<uint64_t> acc64;
        std::vector<uint32_t> weights;
        // With 7 rows there are 4 pairs, and this cap leaves the last pair with row 6 alone.
        const int32_t end = std::min(rows, 2 * p1);
        for (int32_t y = 2 * p0; y < end; y += 2) {
            // Every pair looks at the cancel flag: with the rows spread over
            // threads, a check every 100 rows alone would leave most ranges
            // running to their end.
            if (m_stopped.load(std::memory_order_relaxed)) return;
            if (IsCancelled()) {
                // The shared flag also stops the other ranges at their next pair and makes the
                // strip return 0, with some rows possibly not blurred.
                m_stopped = true;
                return;
            }
            if (y % 100 == 0) SetProgress(static_cast<int32_t>(int64_t{m_rowsDone.load()} * 100 / height));
            ProcessRows(strip, firstRow, y, std::min(end, y + 2), acc32, acc64, weights);
            m_rowsDone += std::min(end, y + 2) - y;
        }
    });
    return m_stopped ? 0 : 1;
}
