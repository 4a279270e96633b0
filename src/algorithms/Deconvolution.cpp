#include "algorithms/Deconvolution.h"

#include "algorithms/ChannelOP.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace {

// Signed planes are kept offset by 32768 in unsigned 16-bit planes.
constexpr int32_t kOffset = 32768;

inline uint16_t Clamp16(int32_t v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); }

#define BREVANT_CLONES __attribute__((target_clones("avx2", "default")))

// out = clamp(a - b + 32768)
BREVANT_CLONES void SubtractWithOffset(const uint16_t* a, const uint16_t* b, uint16_t* out, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) out[i] = Clamp16(int32_t{a[i]} - b[i] + kOffset);
}

void SubtractWithOffset(const Gray16& a, const Gray16& b, Gray16& out)
{
    SubtractWithOffset(a.data, b.data, out.data, a.pixelCount);
}

// a = clamp(a + b - 32768)
BREVANT_CLONES void AddWithOffset(uint16_t* a, const uint16_t* b, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) a[i] = Clamp16(int32_t{a[i]} + b[i] - kOffset);
}

void AddWithOffset(Gray16& a, const Gray16& b) { AddWithOffset(a.data, b.data, a.pixelCount); }

// x = x + correction - 32768, kept between p percent of each pixel's local
// bounds (range: maximum's high byte, minimum's high byte).
BREVANT_CLONES void CorrectWithinRange(uint16_t* x, const uint16_t* correction, const uint16_t* range, int64_t n,
                                       int32_t p)
{
    if (p == 100) {
        // Whole bounds: (6553500 + (hi - 65535) x 100) / 100 is hi and
        // lo x 256 x 100 / 100 is lo x 256, with no division.
        for (int64_t i = 0; i < n; ++i) {
            const int32_t r = range[i];
            const int32_t value = int32_t{x[i]} + correction[i] - kOffset;
            x[i] = static_cast<uint16_t>(std::max((r & 0xFF) * 256, std::min(r & 0xFF00, value)));
        }
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        const int32_t r = range[i];
        const int32_t hi = r & 0xFF00;
        const int32_t lo = r & 0xFF;
        const int32_t upper = (6553500 + (hi - 65535) * p) / 100;
        const int32_t lower = lo * 256 * p / 100;
        const int32_t value = int32_t{x[i]} + correction[i] - kOffset;
        x[i] = static_cast<uint16_t>(std::max(lower, std::min(upper, value)));
    }
}

int CopyPlane(Gray16& target, const Gray16& source)
{
    if (!CreateGray16(target, source.width, source.height)) return 0;
    std::memcpy(target.data, source.data, static_cast<size_t>(source.byteSize));
    return 1;
}

void StoreChannel(ImageBGRA16& image, const Gray16& plane, int channel)
{
    uint16_t* out = image.data + channel;
    for (int64_t i = 0; i < image.pixelCount; ++i) out[i * 4] = plane.data[i];
}

// Each value 0x8080 on the outer border; inside the larger of the two Prewitt
// gradients, each divided by 3.
int PrewittEdgePlane(const Gray16& x, Gray16& p)
{
    if (!CreateGray16(p, x.width, x.height)) return 0;
    std::fill(p.data, p.data + p.pixelCount, uint16_t{0x8080});
    for (int32_t y = 1; y + 1 < x.height; ++y) {
        const uint16_t* up = x.Row(y - 1);
        const uint16_t* mid = x.Row(y);
        const uint16_t* down = x.Row(y + 1);
        uint16_t* out = p.Row(y);
        for (int32_t c = 1; c + 1 < x.width; ++c) {
            const int32_t gx = (up[c - 1] + mid[c - 1] + down[c - 1]) - (up[c + 1] + mid[c + 1] + down[c + 1]);
            const int32_t gy = (up[c - 1] + up[c] + up[c + 1]) - (down[c - 1] + down[c] + down[c + 1]);
            out[c] = static_cast<uint16_t>(std::min(65535, std::max(std::abs(gx) / 3, std::abs(gy) / 3)));
        }
    }
    return 1;
}

#if defined(__x86_64__)
// Thirty-two columns a step in eight-lane registers. The taps come grouped
// by weight (group g ends before tap groupEnd[g]): the pixels of a group are
// summed before their one product. Every sum and product is a whole number
// below 2^24, held exactly, so the order gives the same sums as the one-by-one
// loop below. A row of 32 columns or more is done whole, its last block
// moved back onto the columns before it (they get the values they have).
// Returns the first column it left.
__attribute__((target("avx2"))) int32_t ConvolveRowAvx2(const float* const* rows, const size_t* groupEnd,
                                                        const float* groupWeight, size_t groups, float divisor,
                                                        int32_t w, uint16_t* out)
{
    const __m256 d = _mm256_set1_ps(divisor);
    const __m256 top = _mm256_set1_ps(65535.0f);
    if (w < 32) return 0;
    for (int32_t next = 0; next < w;) {
        const int32_t x = std::min(next, w - 32);
        next = x + 32;
        __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps(), s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
        size_t t = 0;
        for (size_t g = 0; g < groups; ++g) {
            const float* in = rows[t++] + x;
            __m256 g0 = _mm256_loadu_ps(in), g1 = _mm256_loadu_ps(in + 8), g2 = _mm256_loadu_ps(in + 16),
                   g3 = _mm256_loadu_ps(in + 24);
            for (; t < groupEnd[g]; ++t) {
                in = rows[t] + x;
                g0 = _mm256_add_ps(g0, _mm256_loadu_ps(in));
                g1 = _mm256_add_ps(g1, _mm256_loadu_ps(in + 8));
                g2 = _mm256_add_ps(g2, _mm256_loadu_ps(in + 16));
                g3 = _mm256_add_ps(g3, _mm256_loadu_ps(in + 24));
            }
            const __m256 weight = _mm256_set1_ps(groupWeight[g]);
            s0 = _mm256_add_ps(s0, _mm256_mul_ps(weight, g0));
            s1 = _mm256_add_ps(s1, _mm256_mul_ps(weight, g1));
            s2 = _mm256_add_ps(s2, _mm256_mul_ps(weight, g2));
            s3 = _mm256_add_ps(s3, _mm256_mul_ps(weight, g3));
        }
        const __m256i q0 = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_div_ps(s0, d), top));
        const __m256i q1 = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_div_ps(s1, d), top));
        const __m256i q2 = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_div_ps(s2, d), top));
        const __m256i q3 = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_div_ps(s3, d), top));
        // The pack works within 128-bit halves; the permute puts the four
        // quarters back in column order.
        const __m256i lo = _mm256_permute4x64_epi64(_mm256_packus_epi32(q0, q1), 0xD8);
        const __m256i hi = _mm256_permute4x64_epi64(_mm256_packus_epi32(q2, q3), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 16), hi);
    }
    return w;
}

bool HaveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

// The 5 x 5 window's row pass for the columns whose window lies inside the
// row, branch-free for the vector units: an edge pixel (e 255) is masked to
// 65535 for the non-edge minimum and to 0 for the non-edge maximum.
BREVANT_CLONES void RowWindows5(const uint16_t* row, const uint8_t* e, int32_t begin, int32_t end, int32_t cx,
                                uint16_t* lo0, uint16_t* hi0, uint16_t* lo1, uint16_t* hi1)
{
    // The four results never overlap the row or each other.
#pragma GCC ivdep
    for (int32_t x = begin; x < end; ++x) {
        uint16_t l0 = 65535, h0 = 0, l1 = 65535, h1 = 0;
        for (int32_t i = 0; i < 5; ++i) {
            const uint16_t v = row[x - cx + i];
            const uint16_t m = static_cast<uint16_t>(e[x - cx + i] ? 0xFFFF : 0);
            l0 = std::min(l0, v);
            h0 = std::max(h0, v);
            l1 = std::min(l1, static_cast<uint16_t>(v | m));
            h1 = std::max(h1, static_cast<uint16_t>(v & ~m));
        }
        lo0[x] = l0;
        hi0[x] = h0;
        lo1[x] = l1;
        hi1[x] = h1;
    }
}

// The column pass over five row results: edge pixels take the whole
// window's extremes, the others the non-edge ones.
BREVANT_CLONES void ColumnWindows5(const uint8_t* e, int32_t w, const uint16_t* const* lo0,
                                   const uint16_t* const* hi0, const uint16_t* const* lo1,
                                   const uint16_t* const* hi1, uint16_t* out)
{
    const uint16_t *a0 = lo0[0], *a1 = lo0[1], *a2 = lo0[2], *a3 = lo0[3], *a4 = lo0[4];
    const uint16_t *b0 = hi0[0], *b1 = hi0[1], *b2 = hi0[2], *b3 = hi0[3], *b4 = hi0[4];
    const uint16_t *c0 = lo1[0], *c1 = lo1[1], *c2 = lo1[2], *c3 = lo1[3], *c4 = lo1[4];
    const uint16_t *d0 = hi1[0], *d1 = hi1[1], *d2 = hi1[2], *d3 = hi1[3], *d4 = hi1[4];
    // The output row is none of the row results.
#pragma GCC ivdep
    for (int32_t x = 0; x < w; ++x) {
        const uint16_t m = static_cast<uint16_t>(e[x] ? 0xFFFF : 0);
        auto low = [m](uint16_t all, uint16_t inner) { return static_cast<uint16_t>((all & m) | (inner & ~m)); };
        const uint16_t lo = std::min({low(a0[x], c0[x]), low(a1[x], c1[x]), low(a2[x], c2[x]), low(a3[x], c3[x]),
                                      low(a4[x], c4[x])});
        const uint16_t hi = std::max({low(b0[x], d0[x]), low(b1[x], d1[x]), low(b2[x], d2[x]), low(b3[x], d3[x]),
                                      low(b4[x], d4[x])});
        out[x] = static_cast<uint16_t>((hi & 0xFF00) + lo / 256);
    }
}

// Steepest step to a four-neighbour, in 256ths of the range, of columns 1
// .. n of a row.
BREVANT_CLONES void EdgeClasses(const uint16_t* row, const uint16_t* up, const uint16_t* down, uint8_t* __restrict out,
                                int32_t n)
{
    for (int32_t x = 1; x <= n; ++x) {
        const int32_t c = row[x];
        const int32_t d = std::max(std::max(std::abs(c - row[x - 1]), std::abs(c - row[x + 1])),
                                   std::max(std::abs(c - up[x]), std::abs(c - down[x])));
        out[x] = static_cast<uint8_t>(d / 256);
    }
}

// out[x] = in[x] for n values, as floats.
BREVANT_CLONES void WidenRow(const uint16_t* in, float* __restrict out, int32_t n)
{
    for (int32_t x = 0; x < n; ++x) out[x] = in[x];
}

}  // namespace

int ConvolvePlaneExact(const ConvKernel& kernel, const Gray16& source, Gray16& destination)
{
    int64_t total = 0;
    bool positive = kernel.weights && kernel.divisor > 0 && kernel.width > 0 && kernel.height > 0;
    for (int32_t i = 0; positive && i < kernel.width * kernel.height; ++i) {
        positive = kernel.weights[i] >= 0;
        total += kernel.weights[i];
    }
    // Products and sums stay below 2^24, where single precision is exact and
    // its quotient truncates as the integer one does.
    if (!positive || total * 65535 + kernel.divisor >= (int64_t{1} << 24) ||
        !source.HasPixels() || destination.width != source.width || destination.height != source.height) {
        return ConvolveGray16(kernel, source, destination);
    }
    const int32_t w = source.width;
    const int32_t h = source.height;
    const int32_t padded = w + kernel.width - 1;
    // The rows under the kernel, as floats padded by repeating their edge
    // pixels so that every tap is a shift: row sy lives in slot sy mod the
    // kernel height while the kernel covers it. A source row is read before
    // the destination row of the same index is written, so the plane may be
    // convolved in place.
    const int32_t slots = kernel.height;
    std::vector<float> ring;
    std::vector<int32_t> slotRow(static_cast<size_t>(slots), -1);
    try {
        ring.resize(static_cast<size_t>(padded) * slots);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const int32_t left = kernel.centreX;
    auto paddedRow = [&](int32_t sy) -> const float* {
        const int32_t slot = sy % slots;
        float* out = ring.data() + static_cast<size_t>(slot) * padded;
        if (slotRow[slot] != sy) {
            const uint16_t* in = source.Row(sy);
            for (int32_t x = 0; x < left; ++x) out[x] = in[0];
            WidenRow(in, out + left, w);
            for (int32_t x = left + w; x < padded; ++x) out[x] = in[w - 1];
            slotRow[slot] = sy;
        }
        return out;
    };
    const float divisor = static_cast<float>(kernel.divisor);
    // The nonzero taps in kernel order, and the same taps grouped by weight.
    std::vector<int32_t> order;
    for (int32_t i = 0; i < kernel.width * kernel.height; ++i) {
        if (kernel.weights[i] != 0) order.push_back(i);
    }
    std::vector<int32_t> grouped = order;
    std::stable_sort(grouped.begin(), grouped.end(),
                     [&](int32_t a, int32_t b) { return kernel.weights[a] < kernel.weights[b]; });
    std::vector<size_t> groupEnd;
    std::vector<float> groupWeight;
    for (size_t t = 0; t < grouped.size(); ++t) {
        const int32_t weight = kernel.weights[grouped[t]];
        if (t + 1 == grouped.size() || kernel.weights[grouped[t + 1]] != weight) {
            groupEnd.push_back(t + 1);
            groupWeight.push_back(static_cast<float>(weight));
        }
    }
    const size_t taps = order.size();
    std::vector<int32_t> orderRow(taps), orderColumn(taps), groupedRow(taps), groupedColumn(taps);
    for (size_t t = 0; t < taps; ++t) {
        orderRow[t] = order[t] / kernel.width;
        orderColumn[t] = order[t] % kernel.width;
        groupedRow[t] = grouped[t] / kernel.width;
        groupedColumn[t] = grouped[t] % kernel.width;
    }
    std::vector<const float*> tapRows(taps), groupRows(taps);
    std::vector<float> tapWeights(taps);
    std::vector<const float*> kernelRows(static_cast<size_t>(kernel.height));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t j = 0; j < kernel.height; ++j) {
            kernelRows[static_cast<size_t>(j)] = paddedRow(std::clamp(y + j - kernel.centreY, 0, h - 1));
        }
        for (size_t t = 0; t < taps; ++t) {
            tapRows[t] = kernelRows[static_cast<size_t>(orderRow[t])] + orderColumn[t];
            tapWeights[t] = static_cast<float>(kernel.weights[order[t]]);
            groupRows[t] = kernelRows[static_cast<size_t>(groupedRow[t])] + groupedColumn[t];
        }
        uint16_t* out = destination.Row(y);
        int32_t x = 0;
#if defined(__x86_64__)
        if (HaveAvx2()) {
            x = ConvolveRowAvx2(groupRows.data(), groupEnd.data(), groupWeight.data(), groupEnd.size(), divisor, w, out);
        }
#endif
        // Sixteen sums held in registers across all taps.
        constexpr int32_t kLanes = 16;
        for (; x + kLanes <= w; x += kLanes) {
#if defined(__SSE2__)
            // SSE2 is part of every x86-64 processor: no runtime check.
            __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
            for (size_t t = 0; t < taps; ++t) {
                const __m128 weight = _mm_set1_ps(tapWeights[t]);
                const float* in = tapRows[t] + x;
                s0 = _mm_add_ps(s0, _mm_mul_ps(weight, _mm_loadu_ps(in)));
                s1 = _mm_add_ps(s1, _mm_mul_ps(weight, _mm_loadu_ps(in + 4)));
                s2 = _mm_add_ps(s2, _mm_mul_ps(weight, _mm_loadu_ps(in + 8)));
                s3 = _mm_add_ps(s3, _mm_mul_ps(weight, _mm_loadu_ps(in + 12)));
            }
            // Truncating quotients, at most 65535, packed to 16 bits through the
            // signed range.
            const __m128 d = _mm_set1_ps(divisor);
            const __m128 top = _mm_set1_ps(65535.0f);
            const __m128i bias = _mm_set1_epi32(32768);
            const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
            auto quotient = [&](__m128 sum) {
                return _mm_sub_epi32(_mm_cvttps_epi32(_mm_min_ps(_mm_div_ps(sum, d), top)), bias);
            };
            const __m128i lo = _mm_xor_si128(_mm_packs_epi32(quotient(s0), quotient(s1)), flip);
            const __m128i hi = _mm_xor_si128(_mm_packs_epi32(quotient(s2), quotient(s3)), flip);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8), hi);
#else
            float sums[kLanes] = {};
            for (size_t t = 0; t < taps; ++t) {
                const float weight = tapWeights[t];
                const float* in = tapRows[t] + x;
                for (int32_t k = 0; k < kLanes; ++k) sums[k] += weight * in[k];
            }
            for (int32_t k = 0; k < kLanes; ++k) out[x + k] = static_cast<uint16_t>(std::min(sums[k] / divisor, 65535.0f));
#endif
        }
        for (; x < w; ++x) {
            float sum = 0.0f;
            for (size_t t = 0; t < taps; ++t) sum += tapWeights[t] * tapRows[t][x];
            out[x] = static_cast<uint16_t>(std::min(sum / divisor, 65535.0f));
        }
    }
    return 1;
}

ConvKernel CIterAntiBlur::Kernel() const
{
    return ConvKernel{m_block.kernel, m_block.divisor, m_block.kernelWidth, m_block.kernelHeight,
                      m_block.centreX, m_block.centreY};
}

ConvKernel CIterAntiBlur::FlippedKernel() const
{
    return ConvKernel{m_flipped, m_block.divisor, m_block.kernelWidth, m_block.kernelHeight,
                      m_flippedCentreX, m_flippedCentreY};
}

void CIterAntiBlur::FlipKernel()
{
    const int32_t w = m_block.kernelWidth;
    const int32_t h = m_block.kernelHeight;
    for (int32_t j = 0; j < h; ++j) {
        for (int32_t i = 0; i < w; ++i) {
            m_flipped[(h - 1 - j) * w + (w - 1 - i)] = m_block.kernel[j * w + i];
        }
    }
    m_flippedCentreX = w - m_block.centreX - 1;
    m_flippedCentreY = h - m_block.centreY - 1;
}

int CIterAntiBlur::Run()
{
    if (!CopyParamBlock(m_block, m_params)) return 0;
    const DeblurParams& b = m_block;
    if (!b.kernel || b.divisor == 0) return 0;
    if (b.kernelWidth < 1 || b.kernelHeight < 1) return 0;
    if (b.kernelWidth > kMaxDeblurKernelSide || b.kernelHeight > kMaxDeblurKernelSide) return 0;
    if (!InRange(b.centreX, 0, b.kernelWidth - 1) || !InRange(b.centreY, 0, b.kernelHeight - 1)) return 0;
    if (!m_source || !m_source->HasPixels() || !m_destination) return 0;
    FlipKernel();
    m_edgeMode = kEdgeMirror;
    const int planned = b.split ? PlanStrips(128, std::max(b.centreX, b.centreY) + 1)
                                : PlanStrips(m_source->height, 0);
    if (!planned) return 0;
    return RunStrips();
}

int CIterAntiBlur::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip) return 0;
    ImageBGRA16& out = *strip.outputStrip;
    // A caller may deblur in place (the 3x enlargement does, to spare a copy
    // of its largest image).
    if (strip.outputStrip != strip.sourceStrip && !CopyImageBGRA16(out, strip.sourceStrip)) return 0;
    ImageToYCbCr16(out);
    ScopedImage<Gray16> observed;
    ScopedImage<Gray16> estimate;
    for (int slot : {2, 1, 0}) {
        if (!ExtractChannelGray16(*observed, out, slot)) return 0;
        const int32_t count = slot == 2 ? m_block.iterations : m_block.iterations / 3;
        if (!DeconvolvePlane(*observed, *estimate, count)) return 0;
        if (slot == 0 && !SuppressRinging(*estimate)) return 0;
        StoreChannel(out, *estimate, slot);
    }
    YCbCr16ToImage(out);
    return 1;
}

int CIterAntiBlur::DeconvolvePlane(const Gray16& y, Gray16& x, int32_t n)
{
    ScopedImage<Gray16> a;
    ScopedImage<Gray16> b;
    ScopedImage<Gray16> v;
    ScopedImage<Gray16> range;
    // a, b and v are written whole before they are read.
    if (!CopyPlane(x, y) || !CreateGray16(*a, y.width, y.height) || !CreateGray16(*b, y.width, y.height) ||
        !CreateGray16(*v, y.width, y.height)) {
        return 0;
    }
    if (!BuildLocalRangePlane(y, *range)) return 0;
    const ConvKernel k = Kernel();
    const ConvKernel kf = FlippedKernel();

    if (!ConvolvePlaneExact(k, x, *a)) return 0;
    SubtractWithOffset(y, *a, *b);
    // The correction starts from the blurred input, not from zero.
    for (int32_t round = 0; round < n; ++round) {
        if (!ConvolvePlaneExact(k, *a, *v)) return 0;
        SubtractWithOffset(*b, *v, *v);
        if (!ConvolvePlaneExact(kf, *v, *v)) return 0;
        AddWithOffset(*a, *v);
    }
    AddWithOffset(x, *a);

    const int32_t rounds = n >= m_block.iterations ? 8 : 4;
    const int32_t mode = m_block.limitMode;
    const int32_t p = mode == 0 ? 60 : mode == 1 ? 90 : 100;
    for (int32_t round = 0; round < rounds; ++round) {
        if (!ConvolvePlaneExact(k, x, *a)) return 0;
        SubtractWithOffset(y, *a, *b);
        if (!ConvolvePlaneExact(kf, *b, *a)) return 0;
        if (mode < 0 || mode > 2) continue;
        CorrectWithinRange(x.data, a->data, range->data, x.pixelCount, p);
    }
    return 1;
}

void CIterAntiBlur::AddEdgeHistogram(const Gray16& plane, int32_t firstRow, int32_t endRow,
                                     int64_t (&histogram)[256])
{
    const int32_t w = plane.width;
    if (w <= 2) return;
    std::vector<uint8_t> classes(static_cast<size_t>(w));
    // Four partial counts taken in turn: most pixels fall in the same few
    // classes, and one count would wait on its own last increment.
    std::vector<int64_t> counts(4 * 256, 0);
    for (int32_t y = std::max(firstRow, 1); y < endRow && y + 1 < plane.height; ++y) {
        EdgeClasses(plane.Row(y), plane.Row(y - 1), plane.Row(y + 1), classes.data(), w - 2);
        int32_t x = 1;
        for (; x + 4 < w; x += 4) {
            ++counts[classes[static_cast<size_t>(x)]];
            ++counts[256 + classes[static_cast<size_t>(x) + 1]];
            ++counts[512 + classes[static_cast<size_t>(x) + 2]];
            ++counts[768 + classes[static_cast<size_t>(x) + 3]];
        }
        for (; x + 1 < w; ++x) ++counts[classes[static_cast<size_t>(x)]];
    }
    for (int32_t i = 0; i < 256; ++i) histogram[i] += counts[i] + counts[256 + i] + counts[512 + i] + counts[768 + i];
}

int32_t CIterAntiBlur::EdgeThreshold(const int64_t (&histogram)[256], int64_t pixelCount)
{
    const int64_t target = pixelCount * 8 / 100;
    int64_t sum = 0;
    for (int32_t bin = 255; bin >= 8; --bin) {
        sum += histogram[bin];
        if (sum >= target) return bin;
    }
    return 7;
}

int CIterAntiBlur::BuildLocalRangePlane(const Gray16& plane, Gray16& range)
{
    const int32_t w = plane.width;
    const int32_t h = plane.height;
    if (!CreateGray16(range, w, h)) return 0;
    if (m_block.limitMode == 0) {
        std::fill(range.data, range.data + range.pixelCount, uint16_t{0xFF00});
        return 1;
    }
    ScopedImage<Gray8> edges;
    if (!CreateGray8(*edges, w, h)) return 0;
    std::memset(edges->data, 0, static_cast<size_t>(edges->byteSize));
    for (int32_t y = 1; y + 1 < h; ++y) {
        const uint16_t* row = plane.Row(y);
        const uint16_t* up = plane.Row(y - 1);
        const uint16_t* down = plane.Row(y + 1);
        uint8_t* e = edges->Row(y);
        if (w > 2) EdgeClasses(row, up, down, e, w - 2);
    }
    int32_t threshold = m_edgeThreshold;
    if (threshold < 0) {
        int64_t histogram[256]{};
        AddEdgeHistogram(plane, 0, h, histogram);
        threshold = EdgeThreshold(histogram, int64_t{w} * h);
    }
    for (int64_t i = 0; i < edges->byteSize; ++i) edges->data[i] = edges->data[i] > threshold ? 255 : 0;

    // Minimum and maximum over each pixel's window, separably: over the whole
    // window for edge pixels, over its non-edge pixels for the others (the
    // pixel itself is one of them, and lies inside its own window).
    const int32_t kw = m_block.kernelWidth;
    const int32_t kh = m_block.kernelHeight;
    const int32_t cx = m_block.centreX;
    const int32_t cy = m_block.centreY;
    // The row results are kept for the kernel's rows only: row yy lives in
    // slot yy mod the kernel height while the window covers it.
    const size_t width = static_cast<size_t>(w);
    std::vector<uint16_t> rowMin[2], rowMax[2];
    std::vector<int32_t> slotRow(static_cast<size_t>(kh), -1);
    try {
        for (int k = 0; k < 2; ++k) {
            rowMin[k].resize(width * kh);
            rowMax[k].resize(width * kh);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // k = 0: every pixel; k = 1: edges left out (as 65535 for the minimum, 0
    // for the maximum).
    auto rowWindows = [&](int32_t y) {
        const size_t slot = static_cast<size_t>(y % kh);
        if (slotRow[slot] == y) return slot * width;
        slotRow[slot] = y;
        const uint16_t* row = plane.Row(y);
        const uint8_t* e = edges->Row(y);
        // Five columns inside the row: the vector pass; the rest one by one.
        int32_t innerBegin = 0, innerEnd = 0;
        if (kw == 5 && w >= 5) {
            innerBegin = cx;
            innerEnd = w - 5 + cx + 1;
            RowWindows5(row, e, innerBegin, innerEnd, cx, rowMin[0].data() + slot * width,
                        rowMax[0].data() + slot * width, rowMin[1].data() + slot * width,
                        rowMax[1].data() + slot * width);
        }
        for (int32_t x = 0; x < w; ++x) {
            if (x == innerBegin && innerEnd > innerBegin) {
                x = innerEnd - 1;
                continue;
            }
            const int32_t x0 = std::max(0, x - cx);
            const int32_t x1 = std::min(w, x - cx + kw);
            int32_t lo0 = 65535, hi0 = 0, lo1 = 65535, hi1 = 0;
            for (int32_t xx = x0; xx < x1; ++xx) {
                const int32_t v = row[xx];
                lo0 = std::min(lo0, v);
                hi0 = std::max(hi0, v);
                const int32_t keep = e[xx] ? 0 : 1;
                lo1 = std::min(lo1, keep ? v : 65535);
                hi1 = std::max(hi1, keep ? v : 0);
            }
            const size_t i = slot * width + x;
            rowMin[0][i] = static_cast<uint16_t>(lo0);
            rowMax[0][i] = static_cast<uint16_t>(hi0);
            rowMin[1][i] = static_cast<uint16_t>(lo1);
            rowMax[1][i] = static_cast<uint16_t>(hi1);
        }
        return slot * width;
    };
    std::vector<size_t> windowRows(static_cast<size_t>(kh));
    for (int32_t y = 0; y < h; ++y) {
        const int32_t y0 = std::max(0, y - cy);
        const int32_t y1 = std::min(h, y - cy + kh);
        for (int32_t yy = y0; yy < y1; ++yy) windowRows[static_cast<size_t>(yy - y0)] = rowWindows(yy);
        const uint8_t* e = edges->Row(y);
        uint16_t* out = range.Row(y);
        if (y1 - y0 == 5) {
            const uint16_t* rows[4][5];
            for (int r = 0; r < 5; ++r) {
                const size_t i = windowRows[static_cast<size_t>(r)];
                rows[0][r] = rowMin[0].data() + i;
                rows[1][r] = rowMax[0].data() + i;
                rows[2][r] = rowMin[1].data() + i;
                rows[3][r] = rowMax[1].data() + i;
            }
            ColumnWindows5(e, w, rows[0], rows[1], rows[2], rows[3], out);
            continue;
        }
        for (int32_t x = 0; x < w; ++x) {
            const int k = e[x] ? 0 : 1;
            int32_t lo = 65535, hi = 0;
            for (int32_t yy = y0; yy < y1; ++yy) {
                const size_t i = windowRows[static_cast<size_t>(yy - y0)] + x;
                lo = std::min<int32_t>(lo, rowMin[k][i]);
                hi = std::max<int32_t>(hi, rowMax[k][i]);
            }
            out[x] = static_cast<uint16_t>((hi & 0xFF00) + lo / 256);
        }
    }
    return 1;
}

int CIterAntiBlur::SuppressRinging(Gray16& x)
{
    ScopedImage<Gray16> q;
    if (!RingingWeights(x, *q)) return 0;
    int32_t qmin = 65535;
    int32_t qmax = 0;
    for (int64_t i = 0; i < q->pixelCount; ++i) {
        qmin = std::min<int32_t>(qmin, q->data[i]);
        qmax = std::max<int32_t>(qmax, q->data[i]);
    }
    StretchRingingWeights(*q, qmin, qmax, 0, q->height);
    ScopedImage<Gray16> before;
    if (!CopyPlane(*before, x)) return 0;
    BlendRinging(*before, *q, x, 0, x.height);
    return 1;
}

int CIterAntiBlur::RingingWeights(const Gray16& x, Gray16& q)
{
    ScopedImage<Gray16> p;
    if (!PrewittEdgePlane(x, *p)) return 0;

    // The ring just outside the kernel's footprint: twice dilated minus once.
    const int32_t rw = m_block.kernelWidth + 4;
    const int32_t rh = m_block.kernelHeight + 4;
    ScopedImage<Gray8> footprint;
    ScopedImage<Gray8> d1;
    ScopedImage<Gray8> d2;
    if (!CreateGray8(*footprint, rw, rh)) return 0;
    std::memset(footprint->data, 0, static_cast<size_t>(footprint->byteSize));
    for (int32_t j = 0; j < m_block.kernelHeight; ++j) {
        for (int32_t i = 0; i < m_block.kernelWidth; ++i) {
            footprint->Row(j + 2)[i + 2] =
                static_cast<uint8_t>(m_block.kernel[j * m_block.kernelWidth + i] & 0xFF);
        }
    }
    CChannelOP op;
    if (!op.Dilate(*footprint, *d1, 1) || !op.Dilate(*d1, *d2, 1)) return 0;
    std::vector<int32_t> ring(static_cast<size_t>(rw) * rh);
    int32_t ringSum = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        ring[i] = std::max(0, int32_t{d2->data[i]} - d1->data[i]);
        ringSum += ring[i];
    }
    if (ringSum == 0) return 0;
    const ConvKernel ringKernel{ring.data(), ringSum, rw, rh, m_block.centreX + 2, m_block.centreY + 2};

    if (!CreateGray16(q, x.width, x.height)) return 0;
    if (!ConvolvePlaneExact(ringKernel, *p, q)) return 0;
    for (int64_t i = 0; i < q.pixelCount; ++i) {
        const int32_t pv = p->data[i];
        int32_t v = std::min(65535, int32_t{q.data[i]} + pv);
        v = std::max(0, v - ((3 * pv) >> 1));
        q.data[i] = static_cast<uint16_t>(v);
    }
    return 1;
}

void CIterAntiBlur::StretchRingingWeights(Gray16& q, int32_t qmin, int32_t qmax, int32_t firstRow, int32_t endRow)
{
    if (qmin >= qmax) return;
    for (int32_t y = firstRow; y < endRow; ++y) {
        uint16_t* row = q.Row(y);
        for (int32_t x = 0; x < q.width; ++x) {
            const int64_t v = std::clamp<int64_t>((int64_t{row[x]} - qmin) * 65535 / (qmax - qmin), 0, 65535);
            row[x] = static_cast<uint16_t>(std::min<int64_t>(65535, 4 * v));
        }
    }
}

void CIterAntiBlur::BlendRinging(const Gray16& before, const Gray16& q, Gray16& x, int32_t firstRow, int32_t endRow)
{
    for (int32_t y = std::max(firstRow, 1); y < endRow && y + 1 < x.height; ++y) {
        const uint16_t* up = before.Row(y - 1);
        const uint16_t* mid = before.Row(y);
        const uint16_t* down = before.Row(y + 1);
        const uint16_t* weight = q.Row(y);
        uint16_t* out = x.Row(y);
        for (int32_t c = 1; c + 1 < x.width; ++c) {
            const int32_t e = weight[c] >> 8;
            if (e == 0) continue;
            const int32_t m = (2 * (mid[c] + mid[c - 1] + mid[c + 1] + up[c] + down[c]) + up[c - 1] +
                               up[c + 1] + down[c - 1] + down[c + 1]) / 14;
            out[c] = static_cast<uint16_t>((e * m + (255 - e) * int32_t{mid[c]}) / 255);
        }
    }
}
