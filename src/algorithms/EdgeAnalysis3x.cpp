#include "algorithms/EdgeAnalysis3x.h"

#include "algorithms/Enlarge3x.h"
#include "core/ColorConvert.h"
#include "algorithms/AlgorithmHelpThread.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Rows over the processors, except on a help thread: its neighbours are busy
// with the other strips of the same run.
void ForRows(int32_t rows, int32_t minRows, const std::function<void(int32_t, int32_t)>& fn)
{
    if (CAlgorithmHelpThread::IsHelpThread()) {
        if (rows > 0) fn(0, rows);
        return;
    }
    platform::ParallelForRows(rows, minRows, fn);
}

#define BREVANT_CLONES __attribute__((target_clones("avx2", "default")))

// The sixteen candidate lines through a pixel, four samples each: the nearer
// pixel and the farther one (rows, columns from the pixel) and the quarters
// of the way toward the farther one (0: the nearer pixel alone). A sample is
// the nearer value moved percent = 25 x quarters of the way, truncated
// toward zero; d x percent / 100 truncates as d x quarters / 4 does, so the
// lanes below need no division by 100.
struct LineTaps {
    struct Tap {
        int32_t dy, dx, farDy, farDx, quarters;
    };
    Tap taps[16][4];

    LineTaps()
    {
        for (int32_t k = 0; k < 16; ++k) {
            int32_t n = 0;
            for (int32_t step : {-2, -1, 1, 2}) {
                bool alongColumns = true;
                int32_t q = 0;
                int32_t lineStep = step;
                if (k <= 4) {
                    q = -step * k;  // k/4 rows up a column
                } else if (k >= 12) {
                    q = step * (16 - k);
                } else {
                    // A step is a row upward; the line moves (8 - k)/4 columns right.
                    alongColumns = false;
                    lineStep = -step;
                    q = step * (8 - k);
                }
                const int32_t whole = q / 4;
                const int32_t farther = whole + (q < 0 ? -1 : 1);
                Tap& tap = taps[k][n++];
                if (alongColumns) {
                    tap = Tap{whole, lineStep, farther, lineStep, 0};
                } else {
                    tap = Tap{lineStep, whole, lineStep, farther, 0};
                }
                tap.quarters = std::abs(q) % 4;
                if (tap.quarters == 0) {
                    tap.farDy = tap.dy;
                    tap.farDx = tap.dx;
                }
            }
        }
    }
};

// Rows of the source as planes of B, G, R and luminance in 32-bit lanes, the
// last five rows read kept in a ring (row y in slot y mod 5).
class PlanarRows {
public:
    static constexpr int32_t kSlots = 5;
    enum Plane { kB, kG, kR, kLuma, kPlanes };

    PlanarRows(const ImageBGRA16& source) : m_source(source), m_width(source.width)
    {
        m_data.resize(static_cast<size_t>(kSlots) * kPlanes * m_width);
    }

    void Load(int32_t y)
    {
        const int32_t slot = y % kSlots;
        if (m_rows[slot] == y) return;
        m_rows[slot] = y;
        const Pixel16* in = m_source.Row(y);
        int32_t* b = Plane(y, kB);
        int32_t* g = Plane(y, kG);
        int32_t* r = Plane(y, kR);
        int32_t* luma = Plane(y, kLuma);
        for (int32_t x = 0; x < m_width; ++x) {
            b[x] = in[x].b;
            g[x] = in[x].g;
            r[x] = in[x].r;
            luma[x] = Luminance16(in[x]);
        }
    }

    int32_t* Plane(int32_t y, int32_t plane)
    {
        return m_data.data() + (static_cast<size_t>(y % kSlots) * kPlanes + plane) * m_width;
    }

private:
    const ImageBGRA16& m_source;
    int32_t m_width;
    std::vector<int32_t> m_data;
    int32_t m_rows[kSlots] = {-1, -1, -1, -1, -1};
};

// B, G, R planes of a row, each from the same column on.
struct Colour {
    const int32_t* b;
    const int32_t* g;
    const int32_t* r;
};

// The cost of one line k over n pixels: the sum over its four samples and
// the three colours of |sample - centre|. best and line keep the cheapest
// line so far, the earlier one on a tie (k 0 sets them).
BREVANT_CLONES void ChooseLine(const Colour (&nearer)[4], const Colour (&farther)[4], const int32_t (&quarters)[4],
                               Colour centre, int32_t k, int32_t* __restrict best, int32_t* __restrict line,
                               int32_t n)
{
    const int32_t q0 = quarters[0], q1 = quarters[1], q2 = quarters[2], q3 = quarters[3];
    const Colour n0 = nearer[0], n1 = nearer[1], n2 = nearer[2], n3 = nearer[3];
    const Colour f0 = farther[0], f1 = farther[1], f2 = farther[2], f3 = farther[3];
    auto part = [](int32_t a, int32_t b, int32_t q, int32_t c) { return std::abs(a + (b - a) * q / 4 - c); };
    // The rows read are never the ones written.
#pragma GCC ivdep
    for (int32_t x = 0; x < n; ++x) {
        const int32_t cb = centre.b[x], cg = centre.g[x], cr = centre.r[x];
        const int32_t cost = part(n0.b[x], f0.b[x], q0, cb) + part(n0.g[x], f0.g[x], q0, cg) +
                             part(n0.r[x], f0.r[x], q0, cr) + part(n1.b[x], f1.b[x], q1, cb) +
                             part(n1.g[x], f1.g[x], q1, cg) + part(n1.r[x], f1.r[x], q1, cr) +
                             part(n2.b[x], f2.b[x], q2, cb) + part(n2.g[x], f2.g[x], q2, cg) +
                             part(n2.r[x], f2.r[x], q2, cr) + part(n3.b[x], f3.b[x], q3, cb) +
                             part(n3.g[x], f3.g[x], q3, cg) + part(n3.r[x], f3.r[x], q3, cr);
        const bool better = (k == 0) | (cost < best[x]);
        best[x] = better ? cost : best[x];
        line[x] = better ? k : line[x];
    }
}

// out[x] = the colour distance of a[x] and b[x].
BREVANT_CLONES void Distances(Colour a, Colour b, int32_t* __restrict out, int32_t n)
{
    for (int32_t x = 0; x < n; ++x) {
        out[x] = std::abs(a.b[x] - b.b[x]) + std::abs(a.g[x] - b.g[x]) + std::abs(a.r[x] - b.r[x]);
    }
}

// The distances between each pixel of a row and one neighbour, for rows
// y - 1 .. y + 1 (index 0 .. 2) and every column where they exist, indexed
// by the first pixel's column: horizontal (right), vertical (below), falling
// (below right), rising (below left).
struct Steps {
    std::vector<int32_t> h[3], v[3], f[3], r[3];
};

// Which of the four pair sets (rising, falling, horizontal, vertical) is the
// least costly around each pixel of the row, as the code's bits 8..11 in
// columns 1 .. n, and which diagonal the rising and falling costs favour.
BREVANT_CLONES void ChooseOrientation(const Steps& s, int32_t* __restrict codes, int32_t n)
{
    const int32_t *r0 = s.r[0].data(), *r1 = s.r[1].data(), *r2 = s.r[2].data();
    const int32_t *f0 = s.f[0].data(), *f1 = s.f[1].data(), *f2 = s.f[2].data();
    const int32_t *h1 = s.h[1].data(), *h2 = s.h[2].data();
    const int32_t *v0 = s.v[0].data(), *v1 = s.v[1].data(), *v2 = s.v[2].data();
    for (int32_t x = 1; x <= n; ++x) {
        const int32_t rising = (r0[x + 1] + r1[x] + r0[x + 2] + r1[x + 1] + r1[x + 2] + r2[x + 1] + r2[x]) / 7;
        const int32_t falling = (f0[x - 1] + f1[x] + f0[x] + f1[x + 1] + f1[x - 1] + f2[x] + f2[x + 1]) / 7;
        const int32_t horizontal = (h1[x - 1] + h1[x] + h1[x + 1] + h2[x - 1] + h2[x] + h2[x + 1]) / 6;
        const int32_t vertical = (v0[x] + v1[x] + v2[x] + v0[x + 1] + v1[x + 1] + v2[x + 1]) / 6;
        const int32_t diagonal = falling < rising ? 3 : 1;
        int32_t orientation = 0;
        int32_t least = rising;
        orientation = falling < least ? 1 : orientation;
        least = std::min(least, falling);
        orientation = horizontal < least ? 2 : orientation;
        least = std::min(least, horizontal);
        orientation = vertical < least ? 3 : orientation;
        codes[x] += (orientation * 4 + diagonal) << 8;
    }
}

// The detail level (0..15) of the pixel at the centre of three luminance
// rows.
int32_t Detail(const int32_t* up, const int32_t* mid, const int32_t* down, int32_t x)
{
    const int32_t luma[3][3] = {{up[x - 1], up[x], up[x + 1]},
                                {mid[x - 1], mid[x], mid[x + 1]},
                                {down[x - 1], down[x], down[x + 1]}};
    int32_t lo = 65535;
    int32_t hi = 0;
    for (const auto& row : luma) {
        for (int32_t v : row) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (hi - lo < 501) return 0;
    const int64_t c = luma[1][1];
    // The products reach past 32 bits.
    auto line = [&](int64_t a, int64_t b) {
        const int64_t product = (c - a) * (c - b);
        return product > 0 ? static_cast<int64_t>(std::sqrt(static_cast<double>(product))) : int64_t{0};
    };
    const int64_t d = line(luma[1][0], luma[1][2]) + line(luma[0][1], luma[2][1]) +
                      line(luma[0][0], luma[2][2]) + line(luma[0][2], luma[2][0]);
    return static_cast<int32_t>(std::min<int64_t>(15, d * 8 / (hi - lo)));
}

inline int32_t Mean3x3(const Gray16& plane, int32_t x, int32_t y)
{
    int32_t sum = 0;
    for (int32_t j = -1; j <= 1; ++j) {
        const uint16_t* row = plane.Row(y + j);
        sum += row[x - 1] + row[x] + row[x + 1];
    }
    return sum / 9;
}

// Samples of the directional smoothing: a single pixel, (a + b) >> 1 or
// (a + 3b) >> 2, offsets (row, column).
struct Tap {
    int8_t r0, c0, r1, c1, mode;  // mode 0: a; 1: (a + b) >> 1; 2: (a + 3b) >> 2
};
struct DirectionTaps {
    Tap c, f, d, e;
};
constexpr DirectionTaps kTaps[16] = {
    {{0, 1, 0, 0, 0}, {0, -1, 0, 0, 0}, {0, -2, 0, 0, 0}, {0, 2, 0, 0, 0}},
    {{-1, 1, 0, 1, 2}, {1, -1, 0, -1, 2}, {0, -2, 1, -2, 1}, {-1, 2, 0, 2, 1}},
    {{0, 1, -1, 1, 1}, {0, -1, 1, -1, 1}, {1, -2, 0, 0, 0}, {-1, 2, 0, 0, 0}},
    {{0, 1, -1, 1, 2}, {0, -1, 1, -1, 2}, {1, -2, 2, -2, 1}, {-2, 2, -1, 2, 1}},
    {{-1, 1, 0, 0, 0}, {1, -1, 0, 0, 0}, {1, -1, 0, 0, 0}, {-1, 1, 0, 0, 0}},
    {{-1, 0, -1, 1, 2}, {1, 0, 1, -1, 2}, {-2, 2, -2, 1, 1}, {2, -2, 2, -1, 1}},
    {{-1, 1, -1, 0, 1}, {1, 0, 1, -1, 1}, {-2, 1, 0, 0, 0}, {2, -1, 0, 0, 0}},
    {{-1, 1, -1, 0, 2}, {1, -1, 1, 0, 2}, {-2, 1, -2, 0, 1}, {2, -1, 2, 0, 1}},
    {{1, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}, {-2, 0, 0, 0, 0}, {2, 0, 0, 0, 0}},
    {{1, 1, 1, 0, 2}, {-1, -1, -1, 0, 2}, {-2, -1, -2, 0, 1}, {2, 1, 2, 0, 1}},
    {{1, 0, 1, 1, 1}, {-1, -1, -1, 0, 1}, {-2, -1, 0, 0, 0}, {2, 1, 0, 0, 0}},
    {{1, 0, 1, 1, 2}, {-1, 0, -1, -1, 2}, {-2, -1, -2, -2, 1}, {2, 2, 2, 1, 1}},
    {{1, 1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {1, 1, 0, 0, 0}},
    {{0, 1, 1, 1, 2}, {0, -1, -1, -1, 2}, {-1, -2, -2, -2, 1}, {1, 2, 2, 2, 1}},
    {{0, 1, 1, 1, 1}, {-1, -1, 0, -1, 1}, {-1, -2, 0, 0, 0}, {1, 2, 0, 0, 0}},
    {{1, 1, 0, 1, 2}, {-1, -1, 0, -1, 2}, {-1, -2, 0, -2, 1}, {1, 2, 0, 2, 1}},
};

inline uint16_t ClampTo16(double v)
{
    if (!(v > 0.0)) return 0;
    if (v >= 65535.0) return 65535;
    return static_cast<uint16_t>(v);
}

#if defined(__x86_64__)
bool HaveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

#define BREVANT_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

BREVANT_AVX2_INLINE __m256i Load8(const uint16_t* p)
{
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Eight lanes of 0 .. 65535 stored as 16-bit values.
BREVANT_AVX2_INLINE void Store8(uint16_t* p, __m256i v)
{
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
}
#endif

// The pull of one neighbour on a pixel's block, for n pixels of a row: t and
// m the pixel's value and 3 x 3 mean, tn and mn the neighbour's, rc and rn
// their contrast ratios. The vector lanes take both ways and keep one; their
// quotients are the ones of a pixel at a time, operation for operation.
void NeighbourFactors(const uint16_t* t, const uint16_t* tn, const uint16_t* m, const uint16_t* mn, const float* rc,
                      const float* rn, float* out, int32_t n);

#if defined(__x86_64__)
__attribute__((target("avx2"))) int32_t NeighbourFactorsAvx2(const uint16_t* t, const uint16_t* tn,
                                                             const uint16_t* m, const uint16_t* mn, const float* rc,
                                                             const float* rn, float* out, int32_t n)
{
    const __m256 share = _mm256_set1_ps(0.667f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 wide = _mm256_set1_ps(1.4f);
    const __m256 least = _mm256_set1_ps(0.01f);
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i tv = Load8(t + x), tnv = Load8(tn + x), mv = Load8(m + x), mnv = Load8(mn + x);
        const __m256 rcv = _mm256_loadu_ps(rc + x), rnv = _mm256_loadu_ps(rn + x);
        const __m256 k = _mm256_div_ps(_mm256_mul_ps(share, rcv), _mm256_add_ps(rcv, rnv));
        const __m256 l = _mm256_cvtepi32_ps(_mm256_sub_epi32(tnv, tv));
        const __m256 a = _mm256_add_ps(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(mnv, tv)), l), half);
        const __m256 b = _mm256_add_ps(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(tnv, mv)), l), half);
        const __m256 r = _mm256_add_ps(_mm256_div_ps(_mm256_mul_ps(rnv, a), rcv), b);
        __m256 kk = _mm256_blendv_ps(_mm256_div_ps(wide, r), _mm256_div_ps(one, r), _mm256_cmp_ps(rnv, rcv, _CMP_GE_OQ));
        kk = _mm256_blendv_ps(kk, rcv, _mm256_cmp_ps(rcv, kk, _CMP_LT_OQ));
        kk = _mm256_blendv_ps(kk, least, _mm256_cmp_ps(kk, least, _CMP_LT_OQ));
        kk = _mm256_blendv_ps(kk, one, _mm256_cmp_ps(one, kk, _CMP_LT_OQ));
        const __m256 same = _mm256_castsi256_ps(_mm256_cmpeq_epi32(tnv, tv));
        const __m256 pulled = _mm256_andnot_ps(same, _mm256_cmp_ps(r, least, _CMP_GE_OQ));
        _mm256_storeu_ps(out + x, _mm256_blendv_ps(k, kk, pulled));
    }
    return x;
}
#endif

void NeighbourFactors(const uint16_t* t, const uint16_t* tn, const uint16_t* m, const uint16_t* mn, const float* rc,
                      const float* rn, float* out, int32_t n)
{
    int32_t x = 0;
#if defined(__x86_64__)
    if (HaveAvx2()) x = NeighbourFactorsAvx2(t, tn, m, mn, rc, rn, out, n);
#endif
    for (; x < n; ++x) {
        float k = 0.667f * rc[x] / (rc[x] + rn[x]);
        if (tn[x] != t[x]) {
            const float l = static_cast<float>(int32_t{tn[x]} - t[x]);
            const float r = rn[x] * (static_cast<float>(int32_t{mn[x]} - t[x]) / l + 0.5f) / rc[x] +
                            (static_cast<float>(int32_t{tn[x]} - m[x]) / l + 0.5f);
            if (r >= 0.01f) {
                float kk = rn[x] >= rc[x] ? 1.0f / r : 1.4f / r;
                if (rc[x] < kk) kk = rc[x];
                k = std::clamp(kk, 0.01f, 1.0f);
            }
        }
        out[x] = k;
    }
}

#if defined(__x86_64__)
// The new values of eight blocks a step, from column x while x + 8 <= end:
// for each of the nine places k = 3 j + i of a block, t + (neighbour - mean)
// x factor cut to 0 .. 65535 and then to the window's range (low, high), in
// values[k]. The one-at-a-time loop adds the single precision product to t
// in double precision and truncates; t is whole, so that is t + floor(product)
// with the cuts decided on the product against -t and 65535 - t, all of it
// exact in single precision lanes. Returns the first column it left.
__attribute__((target("avx2"))) int32_t RefineBlocksAvx2(const uint16_t* const (&rows)[3], const uint16_t* mean,
                                                         const float* factors, size_t stride, int32_t x, int32_t end,
                                                         uint16_t* values, uint16_t* low, uint16_t* high)
{
    for (; x + 8 <= end; x += 8) {
        __m256i win[9];
        __m256i lo = _mm256_set1_epi32(65535), hi = _mm256_setzero_si256();
        for (int32_t k = 0; k < 9; ++k) {
            win[k] = Load8(rows[k / 3] + x + k % 3 - 1);
            lo = _mm256_min_epi32(lo, win[k]);
            hi = _mm256_max_epi32(hi, win[k]);
        }
        const __m256i m = Load8(mean + x);
        const __m256i t = win[4];
        const __m256 below = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_setzero_si256(), t));
        const __m256 above = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_set1_epi32(65535), t));
        __m256 factor[9];
        for (int32_t k = 0; k < 9; ++k) {
            if (k != 4) factor[k] = _mm256_loadu_ps(factors + static_cast<size_t>(k) * stride + x);
        }
        factor[4] = _mm256_div_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(factor[1], factor[3]), factor[5]), factor[7]),
                                  _mm256_set1_ps(4.0f));
        for (int32_t k = 0; k < 9; ++k) {
            const __m256 product = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(win[k], m)), factor[k]);
            __m256i v = _mm256_add_epi32(t, _mm256_cvttps_epi32(_mm256_floor_ps(product)));
            v = _mm256_blendv_epi8(v, _mm256_set1_epi32(65535),
                                   _mm256_castps_si256(_mm256_cmp_ps(product, above, _CMP_GE_OQ)));
            v = _mm256_andnot_si256(_mm256_castps_si256(_mm256_cmp_ps(product, below, _CMP_LE_OQ)), v);
            Store8(values + static_cast<size_t>(k) * stride + x, _mm256_min_epi32(_mm256_max_epi32(v, lo), hi));
        }
        Store8(low + x, lo);
        Store8(high + x, hi);
    }
    return x;
}
#endif

int ContrastRefinement(Gray16& big, const Gray16& map, Gray16& source)
{
    const int32_t w = source.width;
    const int32_t h = source.height;
    std::vector<float> ratio;
    try {
        ratio.assign(static_cast<size_t>(source.pixelCount), 0.01f);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    auto centre = [&](int32_t x, int32_t y) -> int32_t { return big.Row(3 * y + 1)[3 * x + 1]; };
    for (int32_t y = 1; y + 1 < h; ++y) {
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int32_t a = Mean3x3(source, x, y);
            const int32_t b = source.Row(y)[x];
            int32_t c = 0;
            int32_t d = 65535;
            for (int32_t j = -1; j <= 1; ++j) {
                for (int32_t i = -1; i <= 1; ++i) {
                    c = std::max(c, centre(x + i, y + j));
                    d = std::min(d, centre(x + i, y + j));
                }
            }
            float r = 0.01f;
            if (c != a && d != a && c != d) {
                r = a < b ? static_cast<float>(c - b) / static_cast<float>(c - a)
                          : static_cast<float>(b - d) / static_cast<float>(a - d);
                r = std::clamp(r, 0.01f, 1.0f);
            }
            ratio[static_cast<size_t>(y) * w + x] = r;
        }
    }
    for (int32_t y = 0; y + 1 < h; ++y) {
        for (int32_t x = 1; x < w; ++x) source.Row(y)[x] = static_cast<uint16_t>(centre(x, y));
    }
    // The 3 x 3 means of the centres, read up to nine times each below.
    ScopedImage<Gray16> means;
    if (!CreateGray16(*means, w, h)) return 0;
    for (int32_t y = 1; y + 1 < h; ++y) {
        for (int32_t x = 1; x + 1 < w; ++x) means->Row(y)[x] = static_cast<uint16_t>(Mean3x3(source, x, y));
    }

    auto diagonal = [&](int32_t x, int32_t y) { return (map.Row(y)[x] & kDiagonalMask) >> kDiagonalShift; };
    // The eight neighbour factors of a row, neighbour n = 3 j + i (the
    // centre's slot 4 unused), computed for the whole row at once.
    std::vector<float> factors;
    // The blocks' new values where the vector lanes made them (places k of a
    // block in values[k], as for the factors), and their windows' ranges.
    std::vector<uint16_t> values, low, high;
    try {
        factors.resize(static_cast<size_t>(9) * w);
        values.resize(static_cast<size_t>(9) * w);
        low.resize(static_cast<size_t>(w));
        high.resize(static_cast<size_t>(w));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int32_t y = 2; y + 2 < h; ++y) {
        for (int32_t j = 0; j < 3; ++j) {
            for (int32_t i = 0; i < 3; ++i) {
                if (i == 1 && j == 1) continue;
                const int32_t ny = y + j - 1;
                NeighbourFactors(source.Row(y) + 2, source.Row(ny) + i + 1, means->Row(y) + 2, means->Row(ny) + i + 1,
                                 ratio.data() + static_cast<size_t>(y) * w + 2,
                                 ratio.data() + static_cast<size_t>(ny) * w + i + 1,
                                 factors.data() + static_cast<size_t>(3 * j + i) * w + 2, w - 4);
            }
        }
        int32_t vectorEnd = 2;
#if defined(__x86_64__)
        if (HaveAvx2()) {
            const uint16_t* const rows[3] = {source.Row(y - 1), source.Row(y), source.Row(y + 1)};
            vectorEnd = RefineBlocksAvx2(rows, means->Row(y), factors.data(), static_cast<size_t>(w), 2, w - 2,
                                         values.data(), low.data(), high.data());
        }
#endif
        for (int32_t x = 2; x < vectorEnd; ++x) {
            const bool keep[3][3] = {
                {diagonal(x - 1, y - 1) == 1, false, diagonal(x, y - 1) == 3},
                {false, false, false},
                {diagonal(x - 1, y) == 3, false, diagonal(x, y) == 1},
            };
            const int32_t lo = low[static_cast<size_t>(x)];
            const int32_t hi = high[static_cast<size_t>(x)];
            for (int32_t j = 0; j < 3; ++j) {
                uint16_t* row = big.Row(3 * y + j) + 3 * x;
                for (int32_t i = 0; i < 3; ++i) {
                    row[i] = keep[j][i] ? static_cast<uint16_t>(std::clamp<int32_t>(row[i], lo, hi))
                                        : values[static_cast<size_t>(3 * j + i) * w + x];
                }
            }
        }
        for (int32_t x = vectorEnd; x + 2 < w; ++x) {
            int32_t win[3][3];
            int32_t lo = 65535;
            int32_t hi = 0;
            for (int32_t j = 0; j < 3; ++j) {
                for (int32_t i = 0; i < 3; ++i) {
                    win[j][i] = source.Row(y + j - 1)[x + i - 1];
                    lo = std::min(lo, win[j][i]);
                    hi = std::max(hi, win[j][i]);
                }
            }
            const int32_t m = means->Row(y)[x];
            const int32_t t = win[1][1];
            float factor[3][3]{};
            for (int32_t j = 0; j < 3; ++j) {
                for (int32_t i = 0; i < 3; ++i) {
                    if (i == 1 && j == 1) continue;
                    factor[j][i] = factors[static_cast<size_t>(3 * j + i) * w + x];
                }
            }
            const bool keep[3][3] = {
                {diagonal(x - 1, y - 1) == 1, false, diagonal(x, y - 1) == 3},
                {false, false, false},
                {diagonal(x - 1, y) == 3, false, diagonal(x, y) == 1},
            };
            for (int32_t j = 0; j < 3; ++j) {
                uint16_t* row = big.Row(3 * y + j);
                for (int32_t i = 0; i < 3; ++i) {
                    int32_t v = row[3 * x + i];
                    if (!keep[j][i]) {
                        double value;
                        if (i == 1 && j == 1) {
                            const float mean = (factor[0][1] + factor[1][0] + factor[1][2] + factor[2][1]) / 4.0f;
                            value = t + static_cast<double>(static_cast<float>(t - m) * mean);
                        } else {
                            value = t + static_cast<double>(static_cast<float>(win[j][i] - m) * factor[j][i]);
                        }
                        v = ClampTo16(value);
                    }
                    row[3 * x + i] = static_cast<uint16_t>(std::clamp(v, lo, hi));
                }
            }
        }
    }

    // Corners along diagonal edges, on the four pixels around each inner
    // cell's lower-right corner; right-hand values are read first.
    for (int32_t y = 1; y + 2 < h; ++y) {
        for (int32_t x = 1; x + 2 < w; ++x) {
            const uint16_t code = map.Row(y)[x];
            const int32_t delta = (code & kDiagonalMask) >> kDiagonalShift;
            if (delta == 0) continue;
            const int32_t o = (code & kOrientationMask) >> kOrientationShift;
            const int32_t py = 3 * y + 2;
            const int32_t px = 3 * x + 2;
            auto at = [&](int32_t r, int32_t c) -> uint16_t& { return big.Row(py + r)[px + c]; };
            const int32_t P = at(0, 0), Q = at(0, 1), S = at(1, 0), H = at(1, 1);
            switch (o) {
            case 0: {
                const int32_t np = (at(-1, 1) + at(1, -1)) >> 1;
                const int32_t nh = (at(0, 2) + at(2, 0)) >> 1;
                at(0, 0) = static_cast<uint16_t>(np);
                at(1, 1) = static_cast<uint16_t>(nh);
                break;
            }
            case 1: {
                const int32_t nq = (at(1, 2) + at(-1, 0)) >> 1;
                const int32_t ns = (at(2, 1) + at(0, -1)) >> 1;
                at(0, 1) = static_cast<uint16_t>(nq);
                at(1, 0) = static_cast<uint16_t>(ns);
                break;
            }
            case 2:
                if (delta == 1) {
                    const int32_t np = (Q + at(0, -1)) >> 1;
                    const int32_t nh = (S + at(1, 2)) >> 1;
                    at(0, 0) = static_cast<uint16_t>(np);
                    at(1, 1) = static_cast<uint16_t>(nh);
                } else {
                    const int32_t nq = (P + at(0, 2)) >> 1;
                    const int32_t ns = (H + at(1, -1)) >> 1;
                    at(0, 1) = static_cast<uint16_t>(nq);
                    at(1, 0) = static_cast<uint16_t>(ns);
                }
                break;
            default:
                if (delta == 1) {
                    const int32_t np = (S + at(-1, 0)) >> 1;
                    const int32_t nh = (Q + at(2, 1)) >> 1;
                    at(0, 0) = static_cast<uint16_t>(np);
                    at(1, 1) = static_cast<uint16_t>(nh);
                } else {
                    const int32_t nq = (H + at(-1, 1)) >> 1;
                    const int32_t ns = (at(2, 0) + P) >> 1;
                    at(0, 1) = static_cast<uint16_t>(nq);
                    at(1, 0) = static_cast<uint16_t>(ns);
                }
                break;
            }
        }
    }
    return 1;
}

// The taps of one direction as offsets from the pixel in the copy, without
// branches: (a + weight b) >> shift, with weight 0 and shift 0 for a single
// pixel (b then reads a again), 1 and 1 for (a + b) >> 1, 3 and 2 for
// (a + 3b) >> 2. The shift is weight - weight / 2.
struct FlatTap {
    int32_t a, b, weight;
};
struct FlatTaps {
    FlatTap c, f, d, e;
};

inline int32_t TapValue(const uint16_t* in, int32_t x, const FlatTap& t)
{
    return (int32_t{in[x + t.a]} + t.weight * in[x + t.b]) >> (t.weight - t.weight / 2);
}

#if defined(__x86_64__)
// The taps of every column of a row of blocks, one array per field and
// column: the twelve fields of FlatTaps in their order, then -1 for the
// middle column of a block and 0 for the others.
constexpr int32_t kTapFields = 13;

BREVANT_AVX2_INLINE __m256i TapField(const int32_t* taps, size_t stride, int32_t f, int32_t x)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + static_cast<size_t>(f) * stride + x));
}

// (a + weight b) >> shift of the tap whose fields start at f.
BREVANT_AVX2_INLINE __m256i TapValues(const uint16_t* in, __m256i index, const int32_t* taps, size_t stride,
                                      int32_t f, int32_t x)
{
    const int* base = reinterpret_cast<const int*>(in);
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i a =
        _mm256_and_si256(_mm256_i32gather_epi32(base, _mm256_add_epi32(index, TapField(taps, stride, f, x)), 2), low);
    const __m256i b = _mm256_and_si256(
        _mm256_i32gather_epi32(base, _mm256_add_epi32(index, TapField(taps, stride, f + 1, x)), 2), low);
    const __m256i weight = TapField(taps, stride, f + 2, x);
    const __m256i shift = _mm256_sub_epi32(weight, _mm256_srli_epi32(weight, 1));
    return _mm256_srlv_epi32(_mm256_add_epi32(a, _mm256_mullo_epi32(weight, b)), shift);
}

// Eight columns a step of one row, from column x while x + 8 <= end; returns
// the first column it left. The (e + 2 o + d + c + f) / 6 is taken in single
// precision: the sums stay below 2^19, where the quotient's rounding never
// reaches the next whole number. A gather reads two bytes past each value;
// the taps lie two rows inside the plane, so those bytes are in it.
__attribute__((target("avx2"))) int32_t SmoothRowAvx2(const uint16_t* in, uint16_t* out, const int32_t* taps,
                                                      size_t stride, bool middleRow, int32_t x, int32_t end)
{
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 six = _mm256_set1_ps(6.0f);
    for (; x + 8 <= end; x += 8) {
        const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(x), steps);
        const __m256i c = TapValues(in, index, taps, stride, 0, x);
        const __m256i f = TapValues(in, index, taps, stride, 3, x);
        const __m256i centre = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)));
        const __m256i o = _mm256_max_epi32(_mm256_min_epi32(centre, _mm256_max_epi32(c, f)), _mm256_min_epi32(c, f));
        const __m256i cof = _mm256_add_epi32(_mm256_add_epi32(c, f), _mm256_add_epi32(o, o));
        __m256i result = _mm256_srli_epi32(cof, 2);
        if (!middleRow) {
            const __m256i d = TapValues(in, index, taps, stride, 6, x);
            const __m256i e = TapValues(in, index, taps, stride, 9, x);
            const __m256i sum = _mm256_add_epi32(cof, _mm256_add_epi32(d, e));
            const __m256i sixth = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sum), six));
            // Columns 1 of their block keep the four-tap value.
            const __m256i third = TapField(taps, stride, 12, x);
            result = _mm256_blendv_epi8(sixth, result, third);
        }
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(result, result), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(packed));
    }
    return x;
}
#endif

// False when a work row could not be had.
bool DirectionalSmoothing(Gray16& big, const Gray16& copy, const Gray16& map)
{
    const int32_t bw = big.width;
    const int32_t bh = big.height;
    FlatTaps flat[16];
    auto flatten = [bw](const Tap& t) {
        const int32_t a = t.r0 * bw + t.c0;
        if (t.mode == 0) return FlatTap{a, a, 0};
        return FlatTap{a, t.r1 * bw + t.c1, t.mode == 1 ? 1 : 3};
    };
    for (int32_t k = 0; k < 16; ++k) {
        flat[k] = FlatTaps{flatten(kTaps[k].c), flatten(kTaps[k].f), flatten(kTaps[k].d), flatten(kTaps[k].e)};
    }
    bool ok = true;
    std::mutex failure;
    ForRows(std::max(0, bh - 8), 64, [&](int32_t begin, int32_t end) {
#if defined(__x86_64__)
        const bool vector = HaveAvx2();
        std::vector<int32_t> taps;
        int32_t tapsRow = -1;
        const size_t stride = static_cast<size_t>(bw);
        if (vector) {
            try {
                taps.resize(stride * kTapFields);
            } catch (const std::bad_alloc&) {
                std::lock_guard<std::mutex> guard(failure);
                ok = false;
                return;
            }
        }
#endif
        for (int32_t y = begin + 4; y < end + 4; ++y) {
            uint16_t* out = big.Row(y);
            const uint16_t* in = copy.Row(y);
            const uint16_t* codes = map.Row(y / 3);
            const bool middleRow = y % 3 == 1;
            int32_t x = 4;
#if defined(__x86_64__)
            if (vector) {
                if (tapsRow != y / 3) {
                    tapsRow = y / 3;
                    for (int32_t column = 4; column + 4 < bw; ++column) {
                        const FlatTaps& t = flat[codes[column / 3] & kDirectionMask];
                        const FlatTap* parts[4] = {&t.c, &t.f, &t.d, &t.e};
                        for (int32_t i = 0; i < 4; ++i) {
                            taps[(3 * i) * stride + column] = parts[i]->a;
                            taps[(3 * i + 1) * stride + column] = parts[i]->b;
                            taps[(3 * i + 2) * stride + column] = parts[i]->weight;
                        }
                        taps[12 * stride + column] = column % 3 == 1 ? -1 : 0;
                    }
                }
                x = SmoothRowAvx2(in, out, taps.data(), stride, middleRow, x, bw - 4);
            }
#endif
            for (; x + 4 < bw; ++x) {
                const FlatTaps& t = flat[codes[x / 3] & kDirectionMask];
                const int32_t c = TapValue(in, x, t.c);
                const int32_t f = TapValue(in, x, t.f);
                const int32_t o = std::clamp<int32_t>(in[x], std::min(c, f), std::max(c, f));
                if (middleRow || x % 3 == 1) {
                    out[x] = static_cast<uint16_t>((c + 2 * o + f) >> 2);
                } else {
                    const int32_t d = TapValue(in, x, t.d);
                    const int32_t e = TapValue(in, x, t.e);
                    out[x] = static_cast<uint16_t>((e + 2 * o + d + c + f) / 6);
                }
            }
        }
    });
    return ok;
}

}  // namespace

Pixel16 BlendPixel(const Pixel16& a, const Pixel16& b, int32_t percent)
{
    auto mix = [percent](int32_t p, int32_t q) { return static_cast<uint16_t>(p + (q - p) * percent / 100); };
    return Pixel16{mix(a.b, b.b), mix(a.g, b.g), mix(a.r, b.r), a.a};
}

int BuildDirectionMap(CX3Enlarge& enlarger, const ImageBGRA16& source)
{
    Gray16& map = enlarger.m_map;
    const int32_t w = source.width;
    const int32_t h = source.height;
    if (!CreateGray16(map, w, h)) return 0;
    std::memset(map.data, 0, static_cast<size_t>(map.byteSize));
    static const LineTaps kLines;
    bool ok = true;
    std::mutex failure;
    ForRows(h, 32, [&](int32_t begin, int32_t end) {
        try {
            PlanarRows rows(source);
            Steps steps;
            for (int32_t i = 0; i < 3; ++i) {
                for (auto* v : {&steps.h[i], &steps.v[i], &steps.f[i], &steps.r[i]}) v->assign(static_cast<size_t>(w), 0);
            }
            std::vector<int32_t> codes(static_cast<size_t>(w)), best(static_cast<size_t>(w));
            auto colour = [&](int32_t y, int32_t x) {
                return Colour{rows.Plane(y, PlanarRows::kB) + x, rows.Plane(y, PlanarRows::kG) + x,
                              rows.Plane(y, PlanarRows::kR) + x};
            };
            for (int32_t y = begin; y < end; ++y) {
                for (int32_t r = std::max(0, y - 2); r <= std::min(h - 1, y + 2); ++r) rows.Load(r);
                std::fill(codes.begin(), codes.end(), 0);
                // The line through each pixel two or more from the border.
                if (y >= 2 && y + 2 < h && w >= 5) {
                    for (int32_t k = 0; k < 16; ++k) {
                        Colour nearer[4], farther[4];
                        int32_t quarters[4];
                        for (int32_t i = 0; i < 4; ++i) {
                            const LineTaps::Tap& t = kLines.taps[k][i];
                            nearer[i] = colour(y + t.dy, 2 + t.dx);
                            farther[i] = colour(y + t.farDy, 2 + t.farDx);
                            quarters[i] = t.quarters;
                        }
                        ChooseLine(nearer, farther, quarters, colour(y, 2), k, best.data() + 2, codes.data() + 2,
                                   w - 4);
                    }
                }
                // The pair sets around the 2 x 2 cell at each pixel's lower right.
                if (y >= 1 && y + 3 <= h && w >= 4) {
                    for (int32_t i = 0; i < 3; ++i) {
                        const int32_t r = y - 1 + i;
                        Distances(colour(r, 0), colour(r, 1), steps.h[i].data(), w - 1);
                        Distances(colour(r, 0), colour(r + 1, 0), steps.v[i].data(), w);
                        Distances(colour(r, 0), colour(r + 1, 1), steps.f[i].data(), w - 1);
                        Distances(colour(r, 1), colour(r + 1, 0), steps.r[i].data() + 1, w - 1);
                    }
                    ChooseOrientation(steps, codes.data(), w - 3);
                }
                uint16_t* out = map.Row(y);
                if (y >= 1 && y + 1 < h) {
                    const int32_t* up = rows.Plane(y - 1, PlanarRows::kLuma);
                    const int32_t* mid = rows.Plane(y, PlanarRows::kLuma);
                    const int32_t* down = rows.Plane(y + 1, PlanarRows::kLuma);
                    for (int32_t x = 1; x + 1 < w; ++x) codes[static_cast<size_t>(x)] |= Detail(up, mid, down, x) << kDetailShift;
                }
                for (int32_t x = 0; x < w; ++x) out[x] = static_cast<uint16_t>(codes[static_cast<size_t>(x)]);
            }
        } catch (const std::bad_alloc&) {
            std::lock_guard<std::mutex> guard(failure);
            ok = false;
        }
    });
    return ok ? 1 : 0;
}

int EnlargeChannel3x(Gray16& enlarged, CX3Enlarge& enlarger, Gray16& source)
{
    if (!EnlargePlane3x(source, enlarged)) return 0;
    const Gray16& map = enlarger.m_map;
    const int32_t w = source.width;
    const int32_t h = source.height;
    if (map.width != w || map.height != h) return 0;

    if (enlarger.m_block.detail) {
        for (int32_t y = 2; y + 2 < h; ++y) {
            for (int32_t x = 2; x + 2 < w; ++x) {
                const int32_t code = map.Row(y)[x];
                if (code <= 4095) continue;
                const int64_t s = code >> 12;
                const int64_t f = source.Row(y)[x];
                int64_t sum = -f;
                for (int32_t j = -2; j <= 2; ++j) {
                    for (int32_t i = -2; i <= 2; ++i) sum += source.Row(y + j)[x + i];
                }
                const int64_t m = sum / 24;
                const int64_t v = (s * (3 * f - 2 * m) + (100 - s) * f) / 100;
                enlarged.Row(3 * y + 1)[3 * x + 1] = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
            }
        }
    }

    if (!ContrastRefinement(enlarged, map, source)) return 0;

    ScopedImage<Gray16> copy;
    if (!CreateGray16(*copy, enlarged.width, enlarged.height)) return 0;
    std::memcpy(copy->data, enlarged.data, static_cast<size_t>(enlarged.byteSize));
    return DirectionalSmoothing(enlarged, *copy, map) ? 1 : 0;
}
