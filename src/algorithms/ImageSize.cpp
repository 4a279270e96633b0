#include "algorithms/ImageSize.h"

#include "algorithms/Convolution.h"
#include "algorithms/Enlarge2x.h"
#include "algorithms/Enlarge3x.h"
#include "algorithms/ResolutionEnhance.h"
#include "core/BVDoc.h"
#include "core/MaskPlanes.h"
#include "algorithms/AlgorithmHelpThread.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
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

constexpr float kBicubicB = 0.33f;
constexpr float kBicubicC = 0.73f;

void PutU16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
void PutI32(uint8_t* p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
int32_t GetI32(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// One bilinear sample with 8-bit fractions; differences signed, shifts
// arithmetic.
inline uint16_t Lerp2(int32_t p00, int32_t p10, int32_t p01, int32_t p11, int32_t tx, int32_t ty)
{
    const int32_t top = p00 + (((p10 - p00) * tx) >> 8);
    const int32_t bottom = p01 + (((p11 - p01) * tx) >> 8);
    return static_cast<uint16_t>(top + (((bottom - top) * ty) >> 8));
}

inline Pixel16 BilinearPixel(const Pixel16& a, const Pixel16& b, const Pixel16& c, const Pixel16& d, int32_t tx,
                             int32_t ty)
{
    return Pixel16{Lerp2(a.b, b.b, c.b, d.b, tx, ty), Lerp2(a.g, b.g, c.g, d.g, tx, ty),
                   Lerp2(a.r, b.r, c.r, d.r, tx, ty), Lerp2(a.a, b.a, c.a, d.a, tx, ty)};
}

struct AxisTap {
    uint16_t i0, i1, t;
};

std::vector<AxisTap> BilinearAxis(int32_t sourceSize, int32_t size)
{
    std::vector<AxisTap> taps(static_cast<size_t>(size));
    for (int32_t x = 0; x < size; ++x) {
        const double pos = static_cast<double>(x) * sourceSize / size;
        const int32_t x0 = static_cast<int32_t>(pos);
        if (x0 < sourceSize - 1) {
            taps[x] = AxisTap{static_cast<uint16_t>(x0), static_cast<uint16_t>(x0 + 1),
                              static_cast<uint16_t>(static_cast<int32_t>((pos - x0) * 256))};
        } else {
            taps[x] = AxisTap{static_cast<uint16_t>(x0), static_cast<uint16_t>(x0), 0};
        }
    }
    return taps;
}

// One axis of a bilinear sample: the two neighbours and the 8-bit fraction.
struct SampleTap {
    int32_t i0, i1, t;
};

// Position in the source of the sample k (0..4, 2 the centre) of destination
// index i, for a source of size samples resized to outSize.
inline double SampleCoordinate(int32_t k, double step, int32_t index, int32_t size, int32_t outSize)
{
    return ((k - 2) * step + index) * size / outSize;
}

inline SampleTap MakeSampleTap(double coordinate, int32_t size)
{
    if (coordinate < 0) return SampleTap{0, 0, 0};
    const int64_t whole = static_cast<int64_t>(coordinate);
    return SampleTap{static_cast<int32_t>(std::min<int64_t>(whole, size - 1)),
                     static_cast<int32_t>(std::min<int64_t>(whole + 1, size - 1)),
                     static_cast<int32_t>((coordinate - static_cast<double>(whole)) * 256)};
}

// The area resample (the five-by-five sample with the plain kernel: the mean
// of the nine bilinear samples at -0.5, 0 and +0.5 destination pixels in each
// axis) in integers and separable steps. Each bilinear sample is
// top + (((bottom - top) * ty) >> 8) with top and bottom horizontal blends of
// one source row, so every source row is blended horizontally once per task
// and kept while the destination rows near it need it. The kernel's double
// sum of the nine samples times 1/9 then trunc(sum + 0.5) equals
// (S + 4) / 9 in integers for the sum S of the samples: a ninth's fraction is
// never within 0.05 of one half, and the double sum of nine products of
// values below 65536 is off by less than 1e-9.
class AreaSampler {
public:
    AreaSampler(const ImageBGRA16& source, int32_t width, int32_t height)
        : m_source(source), m_width(width), m_values(static_cast<size_t>(width) * 4)
    {
        for (int32_t k = 0; k < 3; ++k) {
            m_columns[k].resize(static_cast<size_t>(width));
            m_rows[k].resize(static_cast<size_t>(height));
            for (int32_t x = 0; x < width; ++x) {
                m_columns[k][x] = MakeSampleTap(SampleCoordinate(k + 1, 0.5, x, source.width, width), source.width);
            }
            for (int32_t y = 0; y < height; ++y) {
                m_rows[k][y] = MakeSampleTap(SampleCoordinate(k + 1, 0.5, y, source.height, height), source.height);
            }
        }
    }

    // The work space of one thread: blended source rows it may use again.
    class Work {
    public:
        explicit Work(size_t values)
            : m_slots(new uint16_t[kSlots * 3 * values]), m_sum(new uint32_t[values])
        {
            m_slotRow.fill(-1);
        }

    private:
        friend class AreaSampler;
        std::unique_ptr<uint16_t[]> m_slots;
        std::unique_ptr<uint32_t[]> m_sum;
        std::array<int32_t, 6> m_slotRow{};
    };

    size_t Values() const { return m_values; }

    // Destination rows begin..end - 1.
    void Rows(ImageBGRA16& destination, int32_t begin, int32_t end, Work& work) const
    {
        const size_t values = m_values;
        uint32_t* sum = work.m_sum.get();
        for (int32_t y = begin; y < end; ++y) {
            std::array<int32_t, 6> needed{};
            int32_t neededCount = 0;
            for (int32_t k = 0; k < 3; ++k) {
                const SampleTap& t = m_rows[k][y];
                needed[neededCount++] = t.i0;
                if (Blends(t)) needed[neededCount++] = t.i1;
            }
            // A slot with the row, or else one no tap of this destination
            // row needs (there is always one: six slots, six rows at most).
            auto blended = [&](int32_t row) -> const uint16_t* {
                int32_t free = -1;
                for (int32_t i = 0; i < kSlots; ++i) {
                    if (work.m_slotRow[i] == row) return work.m_slots.get() + i * 3 * values;
                    if (free < 0 && std::find(needed.begin(), needed.begin() + neededCount, work.m_slotRow[i]) ==
                                        needed.begin() + neededCount) {
                        free = i;
                    }
                }
                uint16_t* h = work.m_slots.get() + free * 3 * values;
                BlendRow(row, h);
                work.m_slotRow[free] = row;
                return h;
            };
            for (int32_t k = 0; k < 3; ++k) {
                const SampleTap& t = m_rows[k][y];
                const uint16_t* top = blended(t.i0);
                if (!Blends(t)) {
                    const uint16_t* a = top;
                    const uint16_t* b = top + values;
                    const uint16_t* c = top + 2 * values;
                    if (k == 0) {
                        for (size_t i = 0; i < values; ++i) sum[i] = uint32_t{a[i]} + b[i] + c[i];
                    } else {
                        for (size_t i = 0; i < values; ++i) sum[i] += uint32_t{a[i]} + b[i] + c[i];
                    }
                    continue;
                }
                if (k == 0) std::fill(sum, sum + values, 0u);
                const uint16_t* bottom = blended(t.i1);
                const int32_t ty = t.t;
                for (size_t l = 0; l < 3 * values; l += values) {
                    for (size_t i = 0; i < values; ++i) {
                        const int32_t a = top[l + i];
                        sum[i] += static_cast<uint32_t>(a + (((int32_t{bottom[l + i]} - a) * ty) >> 8));
                    }
                }
            }
            uint16_t* row = reinterpret_cast<uint16_t*>(destination.Row(y));
            for (size_t i = 0; i < values; ++i) row[i] = static_cast<uint16_t>((sum[i] + 4) / 9);
        }
    }

private:
    static constexpr int32_t kSlots = 6;

    static bool Blends(const SampleTap& t) { return t.t != 0 && t.i1 != t.i0; }

    // The three horizontal blends of a source row, one after the other.
    void BlendRow(int32_t row, uint16_t* out) const
    {
        const uint16_t* in = reinterpret_cast<const uint16_t*>(m_source.Row(row));
        for (int32_t k = 0; k < 3; ++k) {
            uint16_t* h = out + k * m_values;
            const SampleTap* taps = m_columns[k].data();
            for (int32_t x = 0; x < m_width; ++x) {
                const uint16_t* a = in + 4 * int64_t{taps[x].i0};
                if (!Blends(taps[x])) {
                    std::memcpy(h + 4 * x, a, 8);
                    continue;
                }
                const uint16_t* b = in + 4 * int64_t{taps[x].i1};
                const int32_t tx = taps[x].t;
                for (int32_t c = 0; c < 4; ++c) {
                    h[4 * x + c] = static_cast<uint16_t>(a[c] + (((int32_t{b[c]} - a[c]) * tx) >> 8));
                }
            }
        }
    }

    const ImageBGRA16& m_source;
    int32_t m_width;
    size_t m_values;
    std::array<std::vector<SampleTap>, 3> m_columns;
    std::array<std::vector<SampleTap>, 3> m_rows;
};

// Items 0..count - 1 shared out over the processors as threads come free
// (all on the caller when it is a help thread). task(next, onCaller) runs
// once on every thread that takes part, the calling thread included (there
// onCaller is true); next() hands out the items in order, -1 when none is
// left. Each item is done by one thread, so only work whose result does not
// depend on the thread belongs here.
void ShareOut(int32_t count, const std::function<void(const std::function<int32_t()>&, bool)>& task)
{
    if (count <= 0) return;
    const int32_t threads =
        CAlgorithmHelpThread::IsHelpThread() ? 1 : std::min<int32_t>(platform::ProcessorCount(), count);
    std::atomic<int32_t> counter{0};
    const std::function<int32_t()> next = [&] {
        const int32_t item = counter.fetch_add(1);
        return item < count ? item : -1;
    };
    const std::thread::id caller = std::this_thread::get_id();
    ForRows(threads, 1, [&](int32_t begin, int32_t end) {
        for (int32_t t = begin; t < end; ++t) task(next, std::this_thread::get_id() == caller);
    });
}

bool CheckedSize(int64_t width, int64_t height) { return width > 0 && height > 0 && IsSaneImageSize(width, height); }

// Rows of the five-by-five sample, in blocks of 40 with a progress report
// after row 10 of each.
void SampleRows(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination, const double kernel[25],
                double step)
{
    const int32_t width = destination.width;
    const int32_t height = destination.height;
    constexpr int32_t kBlock = 40;
    for (int32_t first = 0; first < height; first += kBlock) {
        const int32_t end = std::min(height, first + kBlock);
        ForRows(end - first, 4, [&](int32_t b, int32_t e) {
            for (int32_t y = first + b; y < first + e; ++y) {
                Pixel16* out = destination.Row(y);
                for (int32_t x = 0; x < width; ++x) {
                    out[x] = SampleKernel5x5(source, width, height, kernel, x, y, step);
                }
            }
        });
        if (first + 10 < end) sizer.ReportSub(first + 10, height);
    }
}

// Bicubic weight at u = |d|, without the factor 1/6 (weights are normalised).
inline float CubicWeight(float d, float b, float c)
{
    const float u = std::fabs(d);
    if (u < 1.0f) {
        return (12.0f - 9.0f * b - 6.0f * c) * u * u * u + (-18.0f + 12.0f * b + 6.0f * c) * u * u + (6.0f - 2.0f * b);
    }
    if (u < 2.0f) {
        return (-b - 6.0f * c) * u * u * u + (6.0f * b + 30.0f * c) * u * u + (-12.0f * b - 48.0f * c) * u +
               (8.0f * b + 24.0f * c);
    }
    return 0.0f;
}

// out = (a f + b (256 - f)) >> 8 for 0 <= f <= 256. Out may be a or b.
inline void BlendRows(uint16_t* out, const uint16_t* a, const uint16_t* b, int32_t f, int64_t count)
{
    const uint32_t fa = static_cast<uint32_t>(f);
    const uint32_t fb = 256u - fa;
    int64_t i = 0;
#if defined(__SSE2__)
    // Eight values at a time: the 32-bit products from the low and high
    // halves of 16-bit multiplies, the sum shifted down (below 2^16), packed
    // through the signed range.
    const __m128i va = _mm_set1_epi16(static_cast<int16_t>(fa));
    const __m128i vb = _mm_set1_epi16(static_cast<int16_t>(fb));
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    for (; i + 8 <= count; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i xl = _mm_mullo_epi16(x, va), xh = _mm_mulhi_epu16(x, va);
        const __m128i yl = _mm_mullo_epi16(y, vb), yh = _mm_mulhi_epu16(y, vb);
        const __m128i lo = _mm_srli_epi32(
            _mm_add_epi32(_mm_unpacklo_epi16(xl, xh), _mm_unpacklo_epi16(yl, yh)), 8);
        const __m128i hi = _mm_srli_epi32(
            _mm_add_epi32(_mm_unpackhi_epi16(xl, xh), _mm_unpackhi_epi16(yl, yh)), 8);
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(packed, flip));
    }
#endif
    for (; i < count; ++i) out[i] = static_cast<uint16_t>((a[i] * fa + b[i] * fb) >> 8);
}

// The blend factors of one tap list, in the order they are applied: the
// taps are paired as they come, then the list is halved until one row is
// left (see ApplyReduction). Only the weights decide them, so they are worked
// out once per output row and applied to any run of that row's values.
struct Reduction {
    int32_t taps = 0;
    std::vector<int32_t> factors;
    int64_t weight = 0;
};

Reduction PlanReduction(const std::vector<float>& tapWeights, bool roundToFloat)
{
    Reduction plan;
    const size_t n = tapWeights.size();
    plan.taps = static_cast<int32_t>(n);
    std::vector<int64_t> weights;
    for (size_t i = 0; i < n; i += 2) {
        if (i + 1 == n) {
            weights.push_back(static_cast<int64_t>(256.0f * tapWeights[i]));
            continue;
        }
        const float wa = tapWeights[i];
        const float wb = tapWeights[i + 1];
        const float sum = wa + wb;
        const int32_t f = sum > 0.0f ? static_cast<int32_t>(256.0f * wa / sum) : 128;
        plan.factors.push_back(std::clamp(f, 0, 256));
        weights.push_back(static_cast<int64_t>(256.0f * sum));
    }
    while (weights.size() > 1) {
        const size_t m = weights.size();
        size_t k = 0;
        for (; 2 * k + 1 < m; ++k) {
            const int64_t w0 = weights[2 * k];
            const int64_t w1 = weights[2 * k + 1];
            const int64_t sum = w0 + w1;
            int32_t f = 128;
            if (sum > 0) {
                f = roundToFloat ? static_cast<int32_t>(static_cast<float>(256.0 * w0 / sum))
                                 : static_cast<int32_t>(256 * w0 / sum);
            }
            plan.factors.push_back(std::clamp(f, 0, 256));
            weights[k] = sum;
        }
        if (2 * k < m) {
            weights[k] = weights[2 * k];
            ++k;
        }
        weights.resize(k);
    }
    plan.weight = weights.empty() ? 0 : weights[0];
    return plan;
}

// Applies a reduction to count values of its tap rows; returns the row that
// is left (a tap row itself or one of the buffers, which hold count values
// each, as many as the list has pairs).
const uint16_t* ApplyReduction(const Reduction& plan, const uint16_t* const* tapRows, uint16_t* buffers,
                               int64_t count, std::vector<const uint16_t*>& list)
{
    const int32_t n = plan.taps;
    if (n == 0) return nullptr;
    list.resize(static_cast<size_t>(n + 1) / 2);
    int32_t size = 0;
    size_t next = 0;
    for (int32_t i = 0; i < n; i += 2) {
        if (i + 1 == n) {
            list[size++] = tapRows[i];
            continue;
        }
        uint16_t* out = buffers + size * count;
        BlendRows(out, tapRows[i], tapRows[i + 1], plan.factors[next++], count);
        list[size++] = out;
    }
    while (size > 1) {
        int32_t k = 0;
        for (; 2 * k + 1 < size; ++k) {
            uint16_t* out = buffers + k * count;
            BlendRows(out, list[2 * k], list[2 * k + 1], plan.factors[next++], count);
            list[k] = out;
        }
        if (2 * k < size) {
            list[k] = list[2 * k];
            ++k;
        }
        size = k;
    }
    return list[0];
}

// What one output row of a bicubic pass is made of: its taps split into the
// positive and the other list, each with its reduction, and the weights of
// the final difference.
struct BicubicRow {
    int32_t first = 0;  // the row copied when there is at most one tap
    bool single = false;
    std::vector<int32_t> positive, negative;
    Reduction positivePlan, negativePlan;
};

// The rows of one pass from n rows to outRows rows; pairs is the number of
// buffers a reduction of the pass needs.
void PlanBicubicPass(int32_t n, int32_t outRows, float b, float c, std::vector<BicubicRow>& rows, int32_t& pairs)
{
    const float l = static_cast<float>(n) / static_cast<float>(outRows);
    const float m = std::max(l * 1.05f, 1.0f);
    const float o = 2.0f * m;
    const int32_t r = static_cast<int32_t>(std::ceil(2.0f * m));
    pairs = r + 1;
    rows.assign(static_cast<size_t>(outRows), BicubicRow{});
    float centre = 0.0f;
    std::vector<float> positiveWeights, negativeWeights;
    for (int32_t i = 0; i < outRows; ++i) {
        const float ci = centre;
        centre += l;
        BicubicRow& row = rows[i];
        const int32_t first = static_cast<int32_t>(std::max(ci - o, 0.0f));
        const int32_t last = static_cast<int32_t>(std::min(static_cast<float>(n - 1), ci + o));
        row.first = first;
        if (last - first + 1 <= 1) {
            row.single = true;
            continue;
        }
        positiveWeights.clear();
        negativeWeights.clear();
        for (int32_t t = first; t <= last; ++t) {
            const float w = CubicWeight((static_cast<float>(t) - ci) / m, b, c);
            if (w > 0.0f) {
                row.positive.push_back(t);
                positiveWeights.push_back(w);
            } else {
                row.negative.push_back(t);
                negativeWeights.push_back(-w);
            }
        }
        row.positivePlan = PlanReduction(positiveWeights, true);
        row.negativePlan = PlanReduction(negativeWeights, false);
    }
}

// Work space of one thread for one pass over runs of count values.
struct BicubicScratch {
    std::unique_ptr<uint16_t[]> positive, negative;
    std::vector<const uint16_t*> taps;
    std::vector<const uint16_t*> list;

    bool Reserve(int32_t pairs, int64_t count)
    {
        try {
            positive.reset(new uint16_t[static_cast<size_t>(pairs) * count]);
            negative.reset(new uint16_t[static_cast<size_t>(pairs) * count]);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
};

// One output row of a pass over count values: source(t) gives the run of
// tap row t.
template <class Source>
void ApplyBicubicRow(const BicubicRow& row, const Source& source, uint16_t* out, int64_t count,
                     BicubicScratch& scratch)
{
    if (row.single) {
        std::memcpy(out, source(row.first), static_cast<size_t>(count) * 2);
        return;
    }
    scratch.taps.clear();
    for (int32_t t : row.positive) scratch.taps.push_back(source(t));
    const uint16_t* p = ApplyReduction(row.positivePlan, scratch.taps.data(), scratch.positive.get(), count,
                                        scratch.list);
    if (!p) p = source(row.first);
    if (row.negative.empty()) {
        if (p != out) std::memcpy(out, p, static_cast<size_t>(count) * 2);
        return;
    }
    scratch.taps.clear();
    for (int32_t t : row.negative) scratch.taps.push_back(source(t));
    const uint16_t* q = ApplyReduction(row.negativePlan, scratch.taps.data(), scratch.negative.get(), count,
                                        scratch.list);
    const float kf = static_cast<float>(row.positivePlan.weight);
    const float lf = static_cast<float>(row.negativePlan.weight);
    const float span = kf - lf;
    if (!(span > 0.0f)) {
        std::memcpy(out, p, static_cast<size_t>(count) * 2);
        return;
    }
    // v <= 0 gives 0, v > 65535 gives 65535, else trunc(v + 0.5): clamping
    // v + 0.5 to 0..65535 before truncating gives the same for every finite
    // v, without branches, so the loop runs on vectors.
    int64_t v = 0;
#if defined(__SSE2__)
    // The same single-precision operations in the same order, eight values
    // at a time.
    {
        const __m128 k = _mm_set1_ps(kf), l = _mm_set1_ps(lf), d = _mm_set1_ps(span);
        const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), top = _mm_set1_ps(65535.0f);
        const __m128i none = _mm_setzero_si128();
        const __m128i bias = _mm_set1_epi32(32768);
        const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
        auto combine = [&](__m128i pv, __m128i qv) {
            const __m128 value = _mm_sub_ps(_mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(pv), k), d),
                                            _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(qv), l), d));
            const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_add_ps(value, half), zero), top);
            return _mm_sub_epi32(_mm_cvttps_epi32(clamped), bias);
        };
        for (; v + 8 <= count; v += 8) {
            const __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + v));
            const __m128i qv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + v));
            const __m128i lo = combine(_mm_unpacklo_epi16(pv, none), _mm_unpacklo_epi16(qv, none));
            const __m128i hi = combine(_mm_unpackhi_epi16(pv, none), _mm_unpackhi_epi16(qv, none));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + v), _mm_xor_si128(_mm_packs_epi32(lo, hi), flip));
        }
    }
#endif
    for (; v < count; ++v) {
        const float value = p[v] * kf / span - q[v] * lf / span;
        out[v] = static_cast<uint16_t>(static_cast<int32_t>(std::min(std::max(value + 0.5f, 0.0f), 65535.0f)));
    }
}

struct BoxTaps {
    int32_t first;
    int32_t last;
    double firstWeight;
    double lastWeight;
};

std::vector<BoxTaps> BoxAxis(int32_t n, int32_t size, int32_t detail)
{
    std::vector<BoxTaps> taps(static_cast<size_t>(size));
    const double ratio = static_cast<double>(n) / size;
    const double e = (100 - detail) / 400.0;
    for (int32_t j = 0; j < size; ++j) {
        // A detail outside the slider's 0..100 (a damaged scheme or project)
        // could move the box off the picture: it stays inside it.
        const double a = std::clamp((j - 0.5 - e) * ratio, 0.0, static_cast<double>(n - 1));
        const double b = std::clamp((j + 0.5 + e) * ratio, a, static_cast<double>(n - 1));
        const int32_t k0 = static_cast<int32_t>(a);
        const int32_t k1 = std::max(k0, static_cast<int32_t>(b));
        taps[j] = BoxTaps{k0, k1, 1.0 - (a - k0), b - std::trunc(b)};
    }
    return taps;
}

// One box sample over count samples at stride apart.
inline Pixel16 BoxSample(const Pixel16* base, int64_t stride, const BoxTaps& t)
{
#if defined(__SSE2__)
    // The same double precision products and sums in the same order, two
    // channels a lane pair.
    __m128d bg = _mm_setzero_pd(), ra = _mm_setzero_pd();
    double total = 0.0;
    const __m128i none = _mm_setzero_si128();
    for (int32_t k = t.first; k <= t.last; ++k) {
        const double w = k == t.last ? t.lastWeight : k == t.first ? t.firstWeight : 1.0;
        const __m128i p = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + k * stride)), none);
        const __m128d wv = _mm_set1_pd(w);
        bg = _mm_add_pd(bg, _mm_mul_pd(wv, _mm_cvtepi32_pd(p)));
        ra = _mm_add_pd(ra, _mm_mul_pd(wv, _mm_cvtepi32_pd(_mm_srli_si128(p, 8))));
        total += w;
    }
    if (!(total > 0.0)) return base[t.first * stride];
    // The weighted mean of equal values may land a hair below them; the
    // tolerance keeps a flat area flat without moving any real fraction.
    const __m128d tv = _mm_set1_pd(total), tolerance = _mm_set1_pd(1e-7), top = _mm_set1_pd(65535.0);
    const __m128i lo = _mm_cvttpd_epi32(_mm_min_pd(_mm_add_pd(_mm_div_pd(bg, tv), tolerance), top));
    const __m128i hi = _mm_cvttpd_epi32(_mm_min_pd(_mm_add_pd(_mm_div_pd(ra, tv), tolerance), top));
    alignas(16) int32_t v[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(v + 4), hi);
    return Pixel16{static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[4]),
                   static_cast<uint16_t>(v[5])};
#else
    double sum[4]{};
    double total = 0.0;
    for (int32_t k = t.first; k <= t.last; ++k) {
        const double w = k == t.last ? t.lastWeight : k == t.first ? t.firstWeight : 1.0;
        const Pixel16& p = base[k * stride];
        sum[0] += w * p.b;
        sum[1] += w * p.g;
        sum[2] += w * p.r;
        sum[3] += w * p.a;
        total += w;
    }
    if (!(total > 0.0)) return base[t.first * stride];
    // The weighted mean of equal values may land a hair below them; the
    // tolerance keeps a flat area flat without moving any real fraction.
    auto mean = [total](double s) { return static_cast<uint16_t>(std::min(65535.0, s / total + 1e-7)); };
    return Pixel16{mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3])};
#endif
}

}  // namespace

void WriteImageSizeStored(const ImageSizeParams& block, uint8_t* out)
{
    std::memset(out, 0, kImageSizeStoredSize);
    PutU16(out, static_cast<uint16_t>(kImageSizeStoredSize));
    PutI32(out + 4, block.width);
    PutI32(out + 8, block.height);
    PutI32(out + 12, block.method);
    PutI32(out + 20, block.clearEdge);
    PutI32(out + 24, block.detail);
    PutI32(out + 28, block.sharpen);
    PutI32(out + 32, block.reserved);
    PutI32(out + 36, block.schemeSizeRule);
}

int ReadImageSizeStored(const uint8_t* data, size_t size, ImageSizeParams& block)
{
    if (!data || size < kImageSizeStoredSize) return 0;
    block = ImageSizeParams{};
    block.size = sizeof(ImageSizeParams);
    block.width = GetI32(data + 4);
    block.height = GetI32(data + 8);
    block.method = GetI32(data + 12);
    block.document = nullptr;
    block.clearEdge = GetI32(data + 20);
    block.detail = GetI32(data + 24);
    block.sharpen = GetI32(data + 28);
    block.reserved = GetI32(data + 32);
    block.schemeSizeRule = GetI32(data + 36);
    return 1;
}

CImageSize::CImageSize()
{
    m_block.size = sizeof(ImageSizeParams);
    m_block.document = nullptr;
    m_block.clearEdge = 1;
    m_block.detail = 100;
    m_block.sharpen = 0;
}

void CImageSize::ReportSub(int64_t done, int64_t total)
{
    if (m_rangeEnd == m_rangeStart || total <= 0) return;
    SetProgress(static_cast<int32_t>(m_rangeStart + int64_t{m_rangeEnd - m_rangeStart} * done / total));
}

int CImageSize::Run()
{
    if (!CopyParamBlock(m_block, m_params)) return 0;
    m_rangeStart = 0;
    m_rangeEnd = 100;
    // Blocks come back from history and scheme files: sizes are outside input.
    if (m_block.method != kResize2x && !CheckedSize(m_block.width, m_block.height)) return 0;
    if (m_block.document) return ResizeDocument(*m_block.document);
    if (!m_source || !m_source->HasPixels() || !m_destination) return 0;
    return ResizeByMethod(*this, *m_source, *m_destination, m_block.width, m_block.height);
}

int CImageSize::ResizeDocument(CBVDoc& doc)
{
    // The exact 2x makes the bottom layer twice the document whatever size
    // was asked for; the canvas follows it.
    if (m_block.method == kResize2x) {
        if (!CheckedSize(int64_t{2} * doc.m_width, int64_t{2} * doc.m_height)) return 0;
        m_block.width = 2 * doc.m_width;
        m_block.height = 2 * doc.m_height;
    }
    const int32_t width = m_block.width;
    const int32_t height = m_block.height;
    if (width == doc.m_width && height == doc.m_height) return 1;
    if (doc.m_width <= 0 || doc.m_height <= 0) return 0;
    CBVDoc backup;
    if (!backup.CopyFrom(doc)) return 0;
    const int32_t wasModified = doc.m_modified;
    auto restore = [&] {
        doc.CopyFrom(backup);
        doc.m_modified = wasModified;
        return 0;
    };
    const double sx = static_cast<double>(width) / doc.m_width;
    const double sy = static_cast<double>(height) / doc.m_height;
    const int32_t n = doc.LayerCount();
    const int32_t q = n > 0 ? 80 / n : 80;
    bool failed = false;
    ScopedImage<ImageBGRA16> resized;
    for (int32_t m = 0; m < n && !failed; ++m) {
        CBVLayer* layer = doc.GetLayer(m);
        m_rangeStart = m * q;
        m_rangeEnd = (m + 1) * q;
        int64_t w = width;
        int64_t h = height;
        if (m != 0) {
            w = static_cast<int64_t>(layer->m_pixels.width * sx + 0.5);
            h = static_cast<int64_t>(layer->m_pixels.height * sy + 0.5);
        }
        if (!layer->m_pixels.HasPixels() || !CheckedSize(w, h) ||
            !ResizeByMethod(*this, layer->m_pixels, *resized, static_cast<int32_t>(w), static_cast<int32_t>(h))) {
            failed = true;
            break;
        }
        std::lock_guard<std::recursive_mutex> guard(layer->m_lock);
        if (!CopyImageBGRA16(layer->m_pixels, resized.get())) {
            failed = true;
            break;
        }
        if (m != 0) {
            layer->m_x = static_cast<int32_t>(layer->m_x * sx + 0.5);
            layer->m_y = static_cast<int32_t>(layer->m_y * sy + 0.5);
        }
    }
    FreeImageBuffer(*resized);
    doc.m_width = width;
    doc.m_height = height;
    if (failed) return restore();

    SetProgress(80);
    if (doc.m_selection.data) {
        ScopedImage<Gray8> plane;
        if (!ResizeGray8(doc.m_selection, *plane, width, height)) return restore();
        if (!CreateGray8(doc.m_selection, width, height) || !CopyGray8(doc.m_selection, *plane)) return restore();
    }

    SetProgress(90);
    for (auto& mask : doc.m_masks) {
        if (!mask->plane.data) continue;
        const int64_t w = static_cast<int64_t>(mask->plane.width * sx + 0.5);
        const int64_t h = static_cast<int64_t>(mask->plane.height * sy + 0.5);
        ScopedImage<Gray8> plane;
        if (!CheckedSize(w, h)) break;
        if (!ResizeGray8(mask->plane, *plane, static_cast<int32_t>(w), static_cast<int32_t>(h))) break;
        if (!CreateGray8(mask->plane, plane->width, plane->height) || !CopyGray8(mask->plane, *plane)) break;
        mask->x = static_cast<int32_t>(mask->x * sx + 0.5);
        mask->y = static_cast<int32_t>(mask->y * sy + 0.5);
    }
    doc.m_modified = 1;
    return 1;
}

int CImageSize::ResizeByMethod(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination,
                               int32_t width, int32_t height)
{
    switch (sizer.m_block.method) {
    case kResizeNearest: return ResizeNearest(sizer, source, destination, width, height);
    case kResizeBilinear: return ResizeBilinear(sizer, source, destination, width, height);
    case kResizeBicubic: return ResizeBicubic(sizer, source, destination, width, height, kBicubicB, kBicubicC);
    case kResizeBest: return ResizeBest(sizer, source, destination, width, height);
    case kResize2x: return Enlarge2x(sizer, source, destination);
    default: return 0;
    }
}

int CImageSize::ResizeNearest(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination,
                              int32_t width, int32_t height)
{
    if (!source.HasPixels() || !CheckedSize(width, height)) return 0;
    if (!CreateImageBGRA16(destination, width, height)) return 0;
    const uint64_t sw = static_cast<uint64_t>(source.width);
    const uint64_t sh = static_cast<uint64_t>(source.height);
    std::vector<int32_t> columns(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) columns[x] = static_cast<int32_t>(x * sw / static_cast<uint64_t>(width));
    for (int32_t first = 0; first < height; first += 40) {
        const int32_t end = std::min(height, first + 40);
        ForRows(end - first, 16, [&](int32_t b, int32_t e) {
            for (int32_t y = first + b; y < first + e; ++y) {
                const Pixel16* in = source.Row(static_cast<int32_t>(y * sh / static_cast<uint64_t>(height)));
                Pixel16* out = destination.Row(y);
                for (int32_t x = 0; x < width; ++x) out[x] = in[columns[x]];
            }
        });
        sizer.ReportSub(first, height);
    }
    return 1;
}

int CImageSize::ResizeBilinear(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination,
                               int32_t width, int32_t height)
{
    if (!source.HasPixels() || !CheckedSize(width, height)) return 0;
    if (width <= source.width || height <= source.height) {
        return ResizeArea(sizer, source, destination, width, height);
    }
    if (!CreateImageBGRA16(destination, width, height)) return 0;
    const std::vector<AxisTap> xs = BilinearAxis(source.width, width);
    const std::vector<AxisTap> ys = BilinearAxis(source.height, height);
    ForRows(height, 16, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            const AxisTap& ty = ys[y];
            const Pixel16* r0 = source.Row(ty.i0);
            const Pixel16* r1 = source.Row(ty.i1);
            Pixel16* out = destination.Row(y);
            for (int32_t x = 0; x < width; ++x) {
                const AxisTap& tx = xs[x];
                out[x] = BilinearPixel(r0[tx.i0], r0[tx.i1], r1[tx.i0], r1[tx.i1], tx.t, ty.t);
            }
        }
    });
    return 1;
}

void BuildSampleKernel5x5(double kernel[25], double a)
{
    const double b = a / 60;
    const double c = -b / 32;
    const double d = -2 * b / 32;
    const double e = -3 * b / 32;
    const double f = (b + 1) / 9;
    const double rows[5][5] = {{c, d, e, d, c}, {d, f, f, f, d}, {e, f, f, f, e}, {d, f, f, f, d}, {c, d, e, d, c}};
    for (int i = 0; i < 25; ++i) kernel[i] = rows[i / 5][i % 5];
}

Pixel16 SampleKernel5x5(const ImageBGRA16& source, int32_t width, int32_t height, const double kernel[25],
                        int32_t column, int32_t row, double step)
{
    const int32_t sw = source.width;
    const int32_t sh = source.height;
    double sum[4]{};
    for (int32_t k = 0; k < 5; ++k) {
        const SampleTap y = MakeSampleTap(SampleCoordinate(k, step, row, sh, height), sh);
        const Pixel16* r0 = source.Row(y.i0);
        const Pixel16* r1 = source.Row(y.i1);
        for (int32_t l = 0; l < 5; ++l) {
            const double weight = kernel[k * 5 + l];
            if (weight == 0.0) continue;
            const SampleTap x = MakeSampleTap(SampleCoordinate(l, step, column, sw, width), sw);
            const Pixel16 s = BilinearPixel(r0[x.i0], r0[x.i1], r1[x.i0], r1[x.i1], x.t, y.t);
            sum[0] += s.b * weight;
            sum[1] += s.g * weight;
            sum[2] += s.r * weight;
            sum[3] += s.a * weight;
        }
    }
    auto channel = [](double v) {
        const double t = std::trunc(v + 0.5);
        return static_cast<uint16_t>(std::clamp(t, 0.0, 65535.0));
    };
    return Pixel16{channel(sum[0]), channel(sum[1]), channel(sum[2]), channel(sum[3])};
}

int CImageSize::ResizeArea(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination,
                           int32_t width, int32_t height)
{
    if (!source.HasPixels() || !CheckedSize(width, height)) return 0;
    if (!CreateImageBGRA16(destination, width, height)) return 0;
    const AreaSampler sampler(source, width, height);
    // Blocks of 40 rows go to the threads as they come free. After row 10 of
    // each block, in block order, the calling thread reports progress and
    // looks at the cancel flag; a cancel stops the blocks not yet taken.
    constexpr int32_t kBlock = 40;
    const int32_t blocks = (height + kBlock - 1) / kBlock;
    std::vector<std::atomic<uint8_t>> done(static_cast<size_t>(blocks));
    std::atomic<bool> stop{false};
    int32_t checked = 0;
    auto reportDone = [&] {
        while (checked < blocks && done[checked].load()) {
            const int32_t row = checked * kBlock + 10;
            ++checked;
            if (row >= height) continue;
            if (sizer.m_rangeStart != -1) sizer.ReportSub(row, height);
            if (CAlgorithm::IsCancelled()) stop.store(true);
        }
    };
    std::atomic<int> ok{1};
    ShareOut(blocks, [&](const std::function<int32_t()>& next, bool onCaller) {
        std::unique_ptr<AreaSampler::Work> work;
        for (int32_t block = next(); block >= 0 && !stop.load(); block = next()) {
            if (!work) {
                try {
                    work = std::make_unique<AreaSampler::Work>(sampler.Values());
                } catch (const std::bad_alloc&) {
                    ok.store(0);
                    stop.store(true);
                    return;
                }
            }
            sampler.Rows(destination, block * kBlock, std::min(height, (block + 1) * kBlock), *work);
            done[block].store(1);
            if (onCaller) reportDone();
        }
    });
    if (stop.load()) return 0;
    reportDone();
    return stop.load() || !ok.load() ? 0 : 1;
}

int CImageSize::ResizeBicubic(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination,
                              int32_t width, int32_t height, float b, float c)
{
    if (!source.HasPixels() || !CheckedSize(width, height)) return 0;
    if (&source == &destination) {
        ScopedImage<ImageBGRA16> resized;
        if (!ResizeBicubic(sizer, source, *resized, width, height, b, c)) return 0;
        return CopyImageBGRA16(destination, resized.get());
    }
    const int32_t sw = source.width;
    std::vector<BicubicRow> vertical, horizontal;
    int32_t verticalPairs = 0, horizontalPairs = 0;
    PlanBicubicPass(source.height, height, b, c, vertical, verticalPairs);
    PlanBicubicPass(sw, width, b, c, horizontal, horizontalPairs);
    if (!CreateImageBGRA16(destination, width, height)) return 0;

    // Both passes work on bands of destination rows: the vertical pass makes
    // the band's rows at the source width, the horizontal pass runs as a
    // vertical pass over the band turned on its side (its runs are a
    // column's values, pixel by pixel), and the result is turned back into
    // the destination. Every value goes through the same blends as in whole
    // passes over the picture; no picture-sized work image is needed.
    constexpr int32_t kBand = 32;
    const int64_t rowValues = int64_t{sw} * 4;
    const int32_t bands = (height + kBand - 1) / kBand;
    struct Work {
        BicubicScratch down, across;
        std::unique_ptr<uint16_t[]> rows, columns, turned;
    };
    auto makeWork = [&](Work& work) {
        try {
            work.rows.reset(new uint16_t[static_cast<size_t>(kBand * rowValues)]);
            work.columns.reset(new uint16_t[static_cast<size_t>(kBand * rowValues)]);
            work.turned.reset(new uint16_t[static_cast<size_t>(kBand) * 4 * width]);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return work.down.Reserve(verticalPairs, rowValues) && work.across.Reserve(horizontalPairs, kBand * 4);
    };
    auto runBand = [&](int32_t band, Work& work) {
        const int32_t y0 = band * kBand;
        const int32_t n = std::min(kBand, height - y0);
        uint16_t* rows = work.rows.get();
        uint16_t* columns = work.columns.get();
        uint16_t* turned = work.turned.get();
        const auto sourceRow = [&](int32_t t) { return source.data + t * rowValues; };
        for (int32_t r = 0; r < n; ++r) {
            ApplyBicubicRow(vertical[y0 + r], sourceRow, rows + r * rowValues, rowValues, work.down);
        }
        const int64_t run = int64_t{n} * 4;
        for (int32_t r = 0; r < n; ++r) {
            const uint16_t* in = rows + r * rowValues;
            for (int32_t x = 0; x < sw; ++x) std::memcpy(columns + x * run + r * 4, in + 4 * x, 8);
        }
        const auto column = [&](int32_t t) { return columns + t * run; };
        for (int32_t x = 0; x < width; ++x) ApplyBicubicRow(horizontal[x], column, turned + x * run, run, work.across);
        for (int32_t r = 0; r < n; ++r) {
            uint16_t* out = reinterpret_cast<uint16_t*>(destination.Row(y0 + r));
            for (int32_t x = 0; x < width; ++x) std::memcpy(out + 4 * x, turned + x * run + r * 4, 8);
        }
    };
    // The progress points of the whole passes (40, 50 and 90 %) are reported
    // by the calling thread as the bands done pass them.
    std::atomic<int32_t> done{0};
    std::atomic<int> ok{1};
    const int32_t milestones[3] = {40, 50, 90};
    int32_t reached = 0;
    auto reportDone = [&] {
        while (reached < 3 && int64_t{done.load()} * 100 >= int64_t{milestones[reached]} * bands) {
            sizer.ReportSub(milestones[reached++], 100);
        }
    };
    ShareOut(bands, [&](const std::function<int32_t()>& next, bool onCaller) {
        Work work;
        bool ready = false;
        for (int32_t band = next(); band >= 0 && ok.load(); band = next()) {
            if (!ready && !(ready = makeWork(work))) {
                ok.store(0);
                return;
            }
            runBand(band, work);
            done.fetch_add(1);
            if (onCaller) reportDone();
        }
    });
    if (!ok.load()) return 0;
    reportDone();
    sizer.ReportSub(100, 100);
    return 1;
}

int CImageSize::ShrinkArea(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination,
                           int32_t width, int32_t height)
{
    if (!source.HasPixels() || !CheckedSize(width, height)) return 0;
    const int32_t sw = source.width;
    const int32_t sh = source.height;
    const int32_t detail = sizer.m_block.detail;
    const std::vector<BoxTaps> xs = BoxAxis(sw, width, detail);
    const std::vector<BoxTaps> ys = BoxAxis(sh, height, detail);
    ScopedImage<ImageBGRA16> work;
    if (!CreateImageBGRA16(*work, width, sh)) return 0;
    // In blocks of 100 rows, reporting after row 10 of each: the first pass
    // fills the first half of the sub-range, the second the other half.
    for (int32_t first = 0; first < sh; first += 100) {
        const int32_t end = std::min(sh, first + 100);
        ForRows(end - first, 16, [&](int32_t b, int32_t e) {
            for (int32_t y = first + b; y < first + e; ++y) {
                const Pixel16* in = source.Row(y);
                Pixel16* out = work->Row(y);
                for (int32_t x = 0; x < width; ++x) out[x] = BoxSample(in, 1, xs[x]);
            }
        });
        if (first + 10 < end) sizer.ReportSub(first + 10, int64_t{2} * sh);
    }
    sizer.ReportSub(1, 2);
    if (!CreateImageBGRA16(destination, width, height)) return 0;
    for (int32_t first = 0; first < height; first += 100) {
        const int32_t end = std::min(height, first + 100);
        ForRows(end - first, 16, [&](int32_t b, int32_t e) {
            for (int32_t y = first + b; y < first + e; ++y) {
                Pixel16* out = destination.Row(y);
                for (int32_t x = 0; x < width; ++x) out[x] = BoxSample(work->Pixels() + x, width, ys[y]);
            }
        });
        if (first + 10 < end) sizer.ReportSub(int64_t{height} + first + 10, int64_t{2} * height);
    }
    FreeImageBuffer(*work);
    const int32_t sharpen = sizer.m_block.sharpen;
    if (sharpen != 0) {
        static const int32_t kBlur[9] = {4, 6, 4, 6, 8, 6, 4, 6, 4};
        ScopedImage<ImageBGRA16> blurred;
        if (!ConvolveImageBGRA16(ConvKernel{kBlur, 48, 3, 3, 1, 1}, destination, *blurred)) return 0;
        ForRows(std::max(0, height - 2), 16, [&](int32_t begin, int32_t end) {
            for (int32_t y = begin + 1; y < end + 1; ++y) {
                Pixel16* out = destination.Row(y);
                const Pixel16* soft = blurred->Row(y);
                for (int32_t x = 1; x + 1 < width; ++x) {
                    auto apply = [sharpen](uint16_t& v, int32_t blur) {
                        const int32_t d = int32_t{v} - blur;
                        int32_t a = static_cast<int32_t>(static_cast<int64_t>(std::abs(d)) * sharpen / 100);
                        if (d < 0) a = -(a / 2);  // darkening at half strength
                        v = static_cast<uint16_t>(std::clamp(int32_t{v} + a, 0, 65535));
                    };
                    apply(out[x].b, soft[x].b);
                    apply(out[x].g, soft[x].g);
                    apply(out[x].r, soft[x].r);
                }
            }
        });
    }
    sizer.ReportSub(1, 1);
    return 1;
}

int CImageSize::ResizeBest(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination, int32_t width,
                           int32_t height)
{
    if (!source.HasPixels() || !CheckedSize(width, height)) return 0;
    const int32_t sw = source.width;
    const int32_t sh = source.height;
    const double sx = static_cast<double>(width) / sw;
    const double sy = static_cast<double>(height) / sh;
    const double s = std::max(sx, sy);
    if (width == sw && height == sh) return CopyImageBGRA16(destination, &source);
    if (s == 1.0) return ResizeArea(sizer, source, destination, width, height);
    if (s < 1.0 && sx <= 0.5) return ShrinkArea(sizer, source, destination, width, height);
    if (s < 1.0) {
        if (!CreateImageBGRA16(destination, width, height)) return 0;
        double kernel[25];
        BuildSampleKernel5x5(kernel, sizer.m_block.sharpen);
        SampleRows(sizer, source, destination, kernel, 0.666666 - 0.00333333 * sizer.m_block.detail);
        return 1;
    }

    // Enlargement in bands of 100 source rows, each with three rows and
    // columns of margin, independent of each other.
    if (!CreateImageBGRA16(destination, width, height)) return 0;
    const int32_t bands = (sh + 99) / 100;
    for (int32_t band = 0; band < bands; ++band) {
        const int64_t o = int64_t{band + 1} * 100;
        const int64_t v = (o - 100) * height / sh;
        const int64_t u = std::min<int64_t>(o, sh) * height / sh;
        if (u <= v) return 0;
    }
    std::atomic<int> ok{1};
    std::atomic<int32_t> done{0};
    const int32_t clearEdge = sizer.m_block.clearEdge;
    ForRows(bands, 1, [&](int32_t begin, int32_t end) {
        ScopedImage<ImageBGRA16> input;
        ScopedImage<ImageBGRA16> big;
        ScopedImage<ImageBGRA16> kept;
        ScopedImage<ImageBGRA16> resized;
        ScopedImage<ImageBGRA16> copy;
        for (int32_t band = begin; band < end && ok.load(); ++band) {
            const int32_t o = (band + 1) * 100;
            const int32_t rows = std::min(o, sh) - (o - 100);
            if (!CreateImageBGRA16(*input, sw + 6, 106)) {
                ok.store(0);
                return;
            }
            for (int32_t r = 0; r < 106; ++r) {
                Pixel16* out = input->Row(r);
                std::fill(out, out + sw + 6, Pixel16{65535, 65535, 65535, 65535});
                std::memcpy(out + 3, source.Row(std::clamp(o - 103 + r, 0, sh - 1)), size_t(sw) * sizeof(Pixel16));
            }
            CX3Enlarge enlarger;
            enlarger.m_block = X3EnlargeParams{sizeof(X3EnlargeParams), 0, 0, 0, 0, clearEdge ? 0 : 1};
            if (!enlarger.Enlarge(*input, *big) || !CreateImageBGRA16(*kept, 3 * sw, 3 * rows)) {
                ok.store(0);
                return;
            }
            for (int32_t r = 0; r < 3 * rows; ++r) {
                std::memcpy(kept->Row(r), big->Row(9 + r) + 9, size_t(3) * sw * sizeof(Pixel16));
            }
            const int32_t v = static_cast<int32_t>(int64_t{o - 100} * height / sh);
            const int32_t u = static_cast<int32_t>(int64_t{std::min(o, sh)} * height / sh);
            CImageSize quiet;
            if (!ResizeBilinear(quiet, *kept, *resized, width, u - v)) {
                ok.store(0);
                return;
            }
            if (clearEdge) {
                const double radius = 0.66 * s + 0.33;
                CResEnhance enhance;
                enhance.SetParent(&sizer, 0, 0);
                if (!CopyImageBGRA16(*copy, resized.get())) {
                    ok.store(0);
                    return;
                }
                enhance.SetImages(copy.get(), resized.get(), &radius);
                if (!enhance.Run()) {
                    ok.store(0);
                    return;
                }
            }
            for (int32_t r = 0; r < u - v; ++r) {
                std::memcpy(destination.Row(v + r), resized->Row(r), size_t(width) * sizeof(Pixel16));
            }
            sizer.ReportSub(done.fetch_add(1) + 1, bands);
        }
    });
    return ok.load();
}

int CImageSize::Enlarge2x(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination)
{
    if (!source.HasPixels()) return 0;
    C2XEnlarge enlarger;
    enlarger.SetParent(&sizer, sizer.m_rangeStart, sizer.m_rangeEnd);
    enlarger.SetImages(const_cast<ImageBGRA16*>(&source), &destination, nullptr);
    return enlarger.Run();
}
