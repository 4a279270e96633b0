/*
 * Finds the affine transform that carries points of the base shot onto the second shot, and
 * samples a shot through such a transform. Run replaces the alpha of both shots by edge strength,
 * FindGlobalShift searches one coarse shift on it, BuildBlockGrid picks textured blocks,
 * RefineBlock gives each block its own shift and FitTransform fits the matrix to them. These steps
 * share m_gx, m_gy and m_matches and depend on that order. The free functions at the end stand
 * apart: they compare the brightness of photos and read interpolated pixels.
 */
#include "algorithms/ShakeMap.h"

#include "algorithms/ParallelRows.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

inline int32_t Edge(const ImageBGRA8& image, int32_t x, int32_t y) { return image.Row(y)[x].a; }

// Mean absolute edge difference between the base block and the second-shot
// block displaced by (dx, dy), sampled every k pixels; -1 when the displaced
// block leaves the second shot.
double BlockDifference(const ImageBGRA8& base, const ImageBGRA8& second, const BlockMatch& m,
                       int32_t dx, int32_t dy, int32_t k)
{
    // Partly covered blocks are refused rather than cut, so the means of different displacements
    // rest on the same number of samples.
    if (m.left + dx < 0 || m.top + dy < 0 || m.right + dx > second.width ||
        m.bottom + dy > second.height) {
        return -1;
    }
    int64_t sum = 0;
    int64_t count = 0;
    for (int32_t y = m.top; y < m.bottom; y += k) {
        const Pixel8* a = base.Row(y);
        const Pixel8* b = second.Row(y + dy) + dx;
        for (int32_t x = m.left; x < m.right; x += k) {
            sum += std::abs(static_cast<int32_t>(a[x].a) - static_cast<int32_t>(b[x].a));
            ++count;
        }
    }
    return count ? static_cast<double>(sum) / static_cast<double>(count) : -1;
}

// Root mean square of the edge values over a rectangle inside the image.
double BlockRms(const ImageBGRA8& image, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    uint64_t sum = 0;
    for (int32_t y = top; y < bottom; ++y) {
        const Pixel8* row = image.Row(y);
        // The sum needs 64 bits: about 66,000 pixels of strength 255 already fill 32.
        for (int32_t x = left; x < right; ++x) sum += static_cast<uint64_t>(row[x].a) * row[x].a;
    }
    const int64_t count = static_cast<int64_t>(right - left) * (bottom - top);
    return count > 0 ? std::sqrt(static_cast<double>(sum) / static_cast<double>(count)) : 0.0;
}

}  // namespace

int CShakeMap::BuildEdgeImage(ImageBGRA8& shot)
{
    const int32_t w = shot.width;
    const int32_t h = shot.height;
    SetAlphaFromLuma(shot);
    ScopedImage<Gray8> luma;
    // The luma moves to a plane of its own, because the alpha it was written to is about to
    // receive the edge values.
    if (!ExtractChannelGray8(*luma, shot, 3)) return 0;
    for (int32_t y = 0; y < h; ++y) {
        Pixel8* row = shot.Row(y);
        // The edge loop skips the border pixels, so this is what makes their strength 0 instead of
        // leftover luma.
        for (int32_t x = 0; x < w; ++x) row[x].a = 0;
    }
    const Gray8& L = *luma;
    RunRowsInParallel(std::max(h - 2, 0), 64, [&](int32_t first, int32_t end) {
        // The shared range counts interior rows, so its row 0 is picture row 1 and the neighbours
        // above and below exist.
        for (int32_t y = first + 1; y < end + 1; ++y) {
            const uint8_t* up = L.Row(y - 1);
            const uint8_t* mid = L.Row(y);
            const uint8_t* down = L.Row(y + 1);
            Pixel8* out = shot.Row(y);
            for (int32_t x = 1; x <= w - 2; ++x) {
                const int32_t H = (up[x - 1] + mid[x - 1] + down[x - 1]) -
                                  (up[x + 1] + mid[x + 1] + down[x + 1]);
                const int32_t V = (up[x - 1] + up[x] + up[x + 1]) -
                                  (down[x - 1] + down[x] + down[x + 1]);
                out[x].a = static_cast<uint8_t>(std::min(std::max(std::abs(H), std::abs(V)), 255));
            }
        }
    });
    return 1;
}

namespace {

// The edge values of a shot split by the phase of their position modulo the
// sampling step: plane (q, p) holds E(20 j + q, 20 k + p) at (j, k). Every
// sampled region of the shift search is then a contiguous block of one
// plane, read row by row instead of one cache line a sample.
struct PhasePlanes {
    static constexpr int32_t kStep = 20;
    int32_t columns = 0, rows = 0;  // of each plane
    std::vector<uint8_t> data;

    void Build(const ImageBGRA8& image)
    {
        // Rounded up, so a width of 4010 gives 201 columns; cells that lie past the picture keep
        // the value 0.
        columns = (image.width + kStep - 1) / kStep;
        rows = (image.height + kStep - 1) / kStep;
        data.assign(static_cast<size_t>(kStep) * kStep * columns * rows, 0);
        for (int32_t y = 0; y < image.height; ++y) {
            const Pixel8* in = image.Row(y);
            for (int32_t x = 0; x < image.width; ++x) {
                *At(y % kStep, x % kStep, y / kStep, x / kStep) = in[x].a;
            }
        }
    }
    // The row phase q and row index j each come before their column counterparts: the pixel at x =
    // 47, y = 65 is At(5, 7, 3, 2).
    uint8_t* At(int32_t q, int32_t p, int32_t j, int32_t k)
    {
        return data.data() + ((static_cast<size_t>(q) * kStep + p) * rows + j) * columns + k;
    }
    const uint8_t* At(int32_t q, int32_t p, int32_t j, int32_t k) const
    {
        return data.data() + ((static_cast<size_t>(q) * kStep + p) * rows + j) * columns + k;
    }
};

}  // namespace

// Tries shifts of up to 5 percent of the longer side in steps of 4 and keeps the one with the
// smallest mean edge difference over the overlap. A longer side of 4000 gives r = 200, hence
// shifts -200 to 196 and 100 x 100 candidates. If no candidate can be measured, the shift stays
// (0, 0).
void CShakeMap::FindGlobalShift(const ImageBGRA8& base, const ImageBGRA8& second)
{
    const int32_t w = base.width;
    const int32_t h = base.height;
    const int32_t r = std::max(w, h) * 5 / 100;
    // Above the largest possible mean of 255, so the first measured candidate is accepted.
    double best = 10000.0;
    m_gx = 0;
    m_gy = 0;

    PhasePlanes planesA, planesB;
    planesA.Build(base);
    planesB.Build(second);
    constexpr int32_t kStep = PhasePlanes::kStep;

    std::vector<int32_t> shifts;
    for (int32_t s = -r; s < r; s += 4) shifts.push_back(s);
    const int32_t n = static_cast<int32_t>(shifts.size());

    // Rows of shifts are searched in parallel in chunks; the results are
    // folded in scan order so the first strictly smaller mean wins, as in a
    // plain scan.
    std::vector<double> means(static_cast<size_t>(n) * n, -1.0);
    constexpr int32_t kChunk = 8;
    for (int32_t firstRow = 0; firstRow < n; firstRow += kChunk) {
        const int32_t rows = std::min(kChunk, n - firstRow);
        // One job is one (dy, dx) pair: job / n picks the row of the chunk and job % n the column.
        // Each job writes its own entry of means, so no lock is needed.
        RunRowsInParallel(rows * n, 1, [&](int32_t first, int32_t end) {
            for (int32_t job = first; job < end; ++job) {
                const int32_t dy = shifts[firstRow + job / n];
                const int32_t dx = shifts[job % n];
                // Base pixel x is compared with x + dx in the second shot. For two shots 4000
                // wide, dx = -200 leaves base columns 200..3999 and dx = 196 leaves 0..3803.
                const int32_t left = std::max(0, -dx);
                const int32_t right = std::min(w, second.width - dx);
                const int32_t top = std::max(0, -dy);
                const int32_t bottom = std::min(h, second.height - dy);
                // Leaves the entry at -1, which the folding loop ignores.
                if (right <= left || bottom <= top) continue;
                // Counts the samples at left, left + 20 and so on; 3804 columns give 191.
                const int32_t nx = (right - left + kStep - 1) / kStep;
                const int32_t ny = (bottom - top + kStep - 1) / kStep;
                const int32_t ax = left, ay = top, bx = left + dx, by = top + dy;
                int64_t sum = 0;
                for (int32_t j = 0; j < ny; ++j) {
                    // A step of 20 pixels keeps the phase, so one sampled line is a run of
                    // neighbouring bytes in a single plane, and the next line is the next row of
                    // that plane.
                    const uint8_t* a = planesA.At(ay % kStep, ax % kStep, ay / kStep + j, ax / kStep);
                    const uint8_t* b = planesB.At(by % kStep, bx % kStep, by / kStep + j, bx / kStep);
                    int32_t rowSum = 0;
                    for (int32_t k = 0; k < nx; ++k) rowSum += std::abs(int32_t{a[k]} - int32_t{b[k]});
                    sum += rowSum;
                }
                means[static_cast<size_t>(firstRow + job / n) * n + job % n] =
                    static_cast<double>(sum) / (static_cast<double>(nx) * ny);
            }
        });
        // The parallel call has returned, so best and the members are touched by this thread
        // alone.
        for (int32_t row = firstRow; row < firstRow + rows; ++row) {
            for (int32_t col = 0; col < n; ++col) {
                const double mean = means[static_cast<size_t>(row) * n + col];
                if (mean >= 0 && mean < best) {
                    best = mean;
                    m_gx = shifts[col];
                    m_gy = shifts[row];
                }
            }
            // There are about r / 2 rows of shifts, so 156 * row / r runs to about 78 and the
            // reports go from 2 to nearly 80, where Run continues.
            SetProgress(static_cast<int32_t>(156LL * row / std::max(r, 1) + 2));
        }
        // Looked at once per chunk of 8 shift rows; Run asks again afterwards and gives up without
        // a transform.
        if (IsCancelled()) break;
    }
}

void CShakeMap::BuildBlockGrid(const ImageBGRA8& base, const ImageBGRA8& second)
{
    const int32_t w = base.width;
    const int32_t h = base.height;
    // Half the side of a block: a 4000 x 3000 picture gives 75, hence blocks of 150 x 150 pixels.
    const int32_t s = std::min(w, h) / 40;
    const int32_t left = std::max(0, -m_gx) + s + 16;
    const int32_t right = std::min(w, w - m_gx) - s - 16;
    const int32_t top = std::max(0, -m_gy) + s + 16;
    const int32_t bottom = std::min(h, h - m_gy) - s - 16;
    const int32_t stepX = (right - left) / kGrid;
    const int32_t stepY = (bottom - top) / kGrid;

    // The list outlives a run, so blocks of an earlier one have to go first.
    m_matches.clear();
    for (int32_t i = 0; i < kGrid; ++i) {
        for (int32_t j = 0; j < kGrid; ++j) {
            BlockMatch m{j, i, j * stepX - s, i * stepY - s, j * stepX + s, i * stepY + s, m_gx, m_gy};
            if (m.left < 0 || m.top < 0 || m.right > w || m.bottom > h || m.right <= m.left ||
                m.bottom <= m.top) {
                continue;
            }
            // The block must also lie inside the second shot after the global shift. BlockRms
            // below reads there without checks of its own, and RefineBlock is sure of at least one
            // valid candidate, the offset 0.
            if (m.left + m_gx < 0 || m.top + m_gy < 0 || m.right + m_gx > second.width ||
                m.bottom + m_gy > second.height) {
                continue;
            }
            // A block with hardly any edges matches almost anywhere and would mislead the fit; a
            // uniform edge strength of 6, for example, is dropped.
            if (BlockRms(base, m.left, m.top, m.right, m.bottom) < 7.0) continue;
            if (BlockRms(second, m.left + m_gx, m.top + m_gy, m.right + m_gx, m.bottom + m_gy) < 7.0) {
                continue;
            }
            m_matches.push_back(m);
        }
    }
}

// Searches around the global shift in two passes: offsets -16 to 14 in steps of 2, comparing every
// second pixel both ways, then the 3 x 3 shifts around the winner with every pixel. With a global
// dx of 40 and a coarse winner at +6, the second pass tries 45, 46 and 47. It writes nothing but
// m, so different blocks can be refined in parallel.
void CShakeMap::RefineBlock(const ImageBGRA8& base, const ImageBGRA8& second, BlockMatch& m) const
{
    double best = 1000000;
    int32_t cx = m_gx;
    int32_t cy = m_gy;
    for (int32_t dy = -16; dy <= 14; dy += 2) {
        for (int32_t dx = -16; dx <= 14; dx += 2) {
            const double mean = BlockDifference(base, second, m, m_gx + dx, m_gy + dy, 2);
            if (mean >= 0 && mean < best) {
                best = mean;
                cx = m_gx + dx;
                cy = m_gy + dy;
            }
        }
    }
    // Means over the thinned samples cannot be compared with those over all pixels, so the second
    // pass starts afresh.
    best = 100000;
    // The coarse winner stands until the second pass finds a measurable candidate.
    m.dx = cx;
    m.dy = cy;
    for (int32_t dy = cy - 1; dy <= cy + 1; ++dy) {
        for (int32_t dx = cx - 1; dx <= cx + 1; ++dx) {
            const double mean = BlockDifference(base, second, m, dx, dy, 1);
            if (mean >= 0 && mean < best) {
                best = mean;
                m.dx = dx;
                m.dy = dy;
            }
        }
    }
}

int CShakeMap::FitTransform()
{
    // One slope pair per grid line with at least 3 blocks, averaged weighted by
    // the block count. Sums are doubles: products of coordinates overflow 32
    // bits on wide pictures.
    struct Slopes {
        // Sums of slopes times block count: first for the x position in the second shot, second
        // for the y position, weight for the blocks counted.
        double first = 0, second = 0, weight = 0;
    };
    // Blocks of one grid row share their y, so a line fitted along x gives the change per x step
    // alone, which is a and d; grid columns give b and e in the same way.
    auto fitLines = [&](bool byRow, Slopes& out) {
        for (int32_t line = 0; line < kGrid; ++line) {
            double n = 0, sumX = 0, sumX2 = 0, sumXP = 0, sumXQ = 0, sumP = 0, sumQ = 0;
            for (const BlockMatch& m : m_matches) {
                if ((byRow ? m.row : m.column) != line) continue;
                const int32_t xc = (m.left + m.right) / 2;
                const int32_t yc = (m.top + m.bottom) / 2;
                const double along = byRow ? xc : yc;
                // Where the centre of the block lies in the second shot.
                const double p = xc + m.dx;
                const double q = yc + m.dy;
                n += 1;
                sumX += along;
                sumX2 += along * along;
                sumXP += along * p;
                sumXQ += along * q;
                sumP += p;
                sumQ += q;
            }
            if (n < 3) continue;
            const double mean = sumX / n;
            const double sxx = sumX2 - mean * n * mean;
            // Centres that coincide have no spread and would divide by zero.
            if (sxx == 0) continue;
            // Least-squares slope times n. Centres 100, 200, 300 found at 103, 205, 307 give sxx =
            // 20000 and a numerator of 20400, so a slope of 1.02 is added with weight 3.
            out.first += n * (sumXP - mean * n * (sumP / n)) / sxx;
            out.second += n * (sumXQ - mean * n * (sumQ / n)) / sxx;
            out.weight += n;
        }
        // Three lines of 3 blocks are enough; two lines of 4 are not.
        return out.weight > 8;
    };
    Slopes rows, columns;
    if (!fitLines(true, rows) || !fitLines(false, columns)) return 0;
    const double a = rows.first / rows.weight;
    const double d = rows.second / rows.weight;
    const double b = columns.first / columns.weight;
    const double e = columns.second / columns.weight;

    // The slopes fix no offset, so c and f are chosen to carry the mean block centre exactly onto
    // the mean matched centre. With mean centre (2000, 1500), mean matched x 2012, a = 1.001 and b
    // = 0.002, c is 2012 - 2002 - 3 = 7.
    double sxc = 0, syc = 0, sxp = 0, syp = 0;
    for (const BlockMatch& m : m_matches) {
        const int32_t xc = (m.left + m.right) / 2;
        const int32_t yc = (m.top + m.bottom) / 2;
        sxc += xc;
        syc += yc;
        sxp += xc + m.dx;
        syp += yc + m.dy;
    }
    const double count = static_cast<double>(m_matches.size());
    const double mxc = sxc / count, myc = syc / count, mxp = sxp / count, myp = syp / count;
    m_transform.a = a;
    m_transform.b = b;
    m_transform.c = mxp - mxc * a - myc * b;
    m_transform.d = d;
    m_transform.e = e;
    m_transform.f = myp - mxc * d - myc * e;
    m_transform.valid = 1;
    return 1;
}

int CShakeMap::Run()
{
    // Reset before the first check, so a failed or cancelled run does not leave the transform of
    // an earlier one.
    m_transform = ShotTransform{};
    if (!m_params) return 0;
    m_block = *static_cast<const ShakeMapParams*>(m_params);
    ImageBGRA8* base = m_block.base;
    ImageBGRA8* second = m_block.second;
    if (!base || !second || !base->HasPixels() || !second->HasPixels()) return 0;
    if (base->width < kMinSide || base->height < kMinSide) return 0;

    // Changes the caller's shots: their alpha holds edge strength from here on, also when a later
    // step fails.
    if (!BuildEdgeImage(*second) || !BuildEdgeImage(*base)) return 0;
    SetProgress(2);
    FindGlobalShift(*base, *second);
    SetProgress(80);
    if (IsCancelled()) return 0;

    BuildBlockGrid(*base, *second);
    // Each task changes its own elements, and the list must not grow while they run, since that
    // could move them.
    RunRowsInParallel(static_cast<int32_t>(m_matches.size()), 1, [&](int32_t first, int32_t end) {
        for (int32_t i = first; i < end; ++i) RefineBlock(*base, *second, m_matches[i]);
    });
    SetProgress(90);

    if (!FitTransform()) {
        m_transform = ShotTransform{};
        return 0;
    }
    SetProgress(100);
    return 1;
}

// Compares how brightness is spread between left and right and between top and bottom. Only
// differences within each photo count, so a photo that is evenly brighter can still match.
int CheckPhotosMatch(const ImageBGRA8& a, const ImageBGRA8& b, bool sizeOnly)
{
    if (a.width != b.width || a.height != b.height) return 0;
    if (sizeOnly) return 1;
    // With a side of 1 pixel one half would be empty and its mean a division by zero.
    if (!a.HasPixels() || !b.HasPixels() || a.width < 2 || a.height < 2) return 0;
    const int32_t w = a.width;
    const int32_t h = a.height;

    // Sums of luma over the halves: [left, right, top, bottom].
    auto halves = [&](const ImageBGRA8& image, int64_t out[4]) {
        for (int i = 0; i < 4; ++i) out[i] = 0;
        for (int32_t y = 0; y < h; ++y) {
            const Pixel8* row = image.Row(y);
            for (int32_t x = 0; x < w; ++x) {
                const int32_t l = (6 * row[x].g + 3 * row[x].r + row[x].b) / 10;
                out[x < w / 2 ? 0 : 1] += l;
                out[y < h / 2 ? 2 : 3] += l;
            }
        }
        // The middle column or row of an odd size belongs to the second half, as in the loop
        // above: width 5 splits into 2 and 3.
        const int64_t wl = static_cast<int64_t>(w / 2) * h, wr = static_cast<int64_t>(w - w / 2) * h;
        const int64_t ht = static_cast<int64_t>(h / 2) * w, hb = static_cast<int64_t>(h - h / 2) * w;
        out[0] /= wl;
        out[1] /= wr;
        out[2] /= ht;
        out[3] /= hb;
    };
    int64_t A[4], B[4];
    halves(a, A);
    halves(b, B);
    for (int pair = 0; pair < 4; pair += 2) {
        const int64_t al = A[pair], ar = A[pair + 1], bl = B[pair], br = B[pair + 1];
        if (al - ar > 32 && bl < br) return 0;
        if (ar - al > 32 && br < bl) return 0;
        // Halves of 120 and 80 against 100 and 50 differ by 40 and 50, which passes; against 100
        // and 80 the gap of 20 fails.
        if (std::llabs((al - ar) - (bl - br)) > 16) return 0;
    }
    return 1;
}

int MeanLuma8(const ImageBGRA8& image)
{
    if (!image.HasPixels() || image.pixelCount <= 0) return 0;
    uint64_t sum = 0;
    const Pixel8* p = image.Pixels();
    // Uses the weights of CheckPhotosMatch and drops the fraction for each pixel: g = 100, r = 50,
    // b = 20 gives 77.
    for (int64_t i = 0; i < image.pixelCount; ++i) sum += (6u * p[i].g + 3u * p[i].r + p[i].b) / 10u;
    return static_cast<int>(sum / static_cast<uint64_t>(image.pixelCount));
}

namespace {

// Integer position and 8-bit fractions of the transformed point; false when
// the 2x2 neighbourhood would leave the shot.
bool AffinePosition(int32_t width, int32_t height, int32_t x, int32_t y, const ShotTransform& t,
                    int32_t& ix, int32_t& iy, uint32_t& fx, uint32_t& fy)
{
    const double xs = t.a * x + t.b * y + t.c;
    const double ys = t.d * x + t.e * y + t.f;
    // Written as negations so that a NaN is refused as well. The upper limits guarantee that
    // column ix + 1 and row iy + 1 exist.
    if (!(xs >= 0) || !(ys >= 0) || xs >= width - 1 || ys >= height - 1) return false;
    ix = static_cast<int32_t>(xs);
    iy = static_cast<int32_t>(ys);
    // The fraction runs from 0 to 255, so 10.25 gives 64.
    fx = static_cast<uint32_t>((xs - ix) * 256);
    fy = static_cast<uint32_t>((ys - iy) * 256);
    return true;
}

// Blends along x in both rows, then between the rows. The weights add up to 256, so 16-bit values
// fit in 32 bits; 100 and 200 with fx = 64 give 125.
template <class P>
uint32_t Mix(P p00, P p10, P p01, P p11, uint32_t fx, uint32_t fy)
{
    const uint32_t top = (static_cast<uint32_t>(p00) * (256 - fx) + static_cast<uint32_t>(p10) * fx) >> 8;
    const uint32_t bottom =
        (static_cast<uint32_t>(p01) * (256 - fx) + static_cast<uint32_t>(p11) * fx) >> 8;
    return (top * (256 - fy) + bottom * fy) >> 8;
}

}  // namespace

// (x, y) is a point of the base shot, and t tells where to read it in this shot. Returns 0 and
// leaves out unchanged when the 2 x 2 neighbourhood is not fully inside.
int SampleAffine8(const ImageBGRA8& shot, int32_t x, int32_t y, Pixel8& out, const ShotTransform& t)
{
    int32_t ix, iy;
    uint32_t fx, fy;
    if (!shot.HasPixels() || !AffinePosition(shot.width, shot.height, x, y, t, ix, iy, fx, fy)) {
        return 0;
    }
    const Pixel8* r0 = shot.Row(iy) + ix;
    const Pixel8* r1 = shot.Row(iy + 1) + ix;
    out.b = static_cast<uint8_t>(Mix(r0[0].b, r0[1].b, r1[0].b, r1[1].b, fx, fy));
    out.g = static_cast<uint8_t>(Mix(r0[0].g, r0[1].g, r1[0].g, r1[1].g, fx, fy));
    out.r = static_cast<uint8_t>(Mix(r0[0].r, r0[1].r, r1[0].r, r1[1].r, fx, fy));
    // The shot's alpha is not sampled: after CShakeMap::Run it holds edge strength, not opacity.
    out.a = 255;
    return 1;
}

// Works like SampleAffine8 but sets alpha to 0. The offsets in t are in pixels, so a transform
// found on 8-bit shots fits 16-bit ones of the same dimensions.
int SampleAffine16(const ImageBGRA16& shot, int32_t x, int32_t y, Pixel16& out,
                   const ShotTransform& t)
{
    int32_t ix, iy;
    uint32_t fx, fy;
    if (!shot.HasPixels() || !AffinePosition(shot.width, shot.height, x, y, t, ix, iy, fx, fy)) {
        return 0;
    }
    const Pixel16* r0 = shot.Row(iy) + ix;
    const Pixel16* r1 = shot.Row(iy + 1) + ix;
    out.b = static_cast<uint16_t>(Mix(r0[0].b, r0[1].b, r1[0].b, r1[1].b, fx, fy));
    out.g = static_cast<uint16_t>(Mix(r0[0].g, r0[1].g, r1[0].g, r1[1].g, fx, fy));
    out.r = static_cast<uint16_t>(Mix(r0[0].r, r0[1].r, r1[0].r, r1[1].r, fx, fy));
    out.a = 0;
    return 1;
}
