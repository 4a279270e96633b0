#include "algorithms/GaussBlur.h"

#include "algorithms/AlgorithmHelpThread.h"
#include "algorithms/ParallelRows.h"
#include "core/MaskPlanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Exact floor(a / d) for 0 <= a <= 65535 x 2048 and 1 <= d <= 2048 without an
// integer division: the float quotient is within 0.02 of the true one, so one
// correction step against the remainder makes it exact. Vectorises.
struct Divider {
    float inv = 1.0f;
    int32_t d = 1;

    explicit Divider(int32_t divisor) : inv(1.0f / static_cast<float>(divisor)), d(divisor) {}
    int32_t operator()(int32_t a) const
    {
        int32_t q = static_cast<int32_t>(static_cast<float>(a) * inv);
        const int32_t rem = a - q * d;
        q += static_cast<int32_t>(rem >= d);
        q -= static_cast<int32_t>(rem < 0);
        return q;
    }
};

int32_t KernelSum(const GaussKernel& k)
{
    int32_t sum = k.weights[0];
    for (int i = 1; i < k.reach; ++i) sum += 2 * k.weights[i];
    return sum;
}

// Runs fn(0..count-1), the items spread over the help threads when the work
// is large enough to pay for it; the items must be independent. A help thread
// (already one of several working strips) runs them itself. Without an
// algorithm thread (tests, tools) a short-lived pool of up to eight threads
// stands in. false when an item could not get its working memory (the output
// is then incomplete).
bool ForEachBand(int32_t count, int64_t work, const std::function<void(int32_t)>& fn)
{
    constexpr int64_t kMinParallelWork = 1 << 20;
    std::atomic<bool> ok{true};
    auto runItems = [&](int32_t first, int32_t end) {
        for (int32_t i = first; i < end; ++i) {
            try {
                fn(i);
            } catch (...) {
                ok = false;
            }
        }
    };
    if (count <= 1 || work < kMinParallelWork || CAlgorithmHelpThread::IsHelpThread()) {
        runItems(0, count);
        return ok;
    }
    if (CAlgorithmThread::Get().HelpThreadCount() > 0) {
        RunRowsInParallel(count, 1, runItems);
        return ok;
    }
    std::atomic<int32_t> next{0};
    auto worker = [&] {
        for (int32_t i = next++; i < count; i = next++) runItems(i, i + 1);
    };
    unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min<unsigned>(threads, static_cast<unsigned>(count));
    std::vector<std::thread> pool;
    try {
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    } catch (...) {
        // Fewer threads only make it slower; the result does not depend on them.
    }
    worker();
    for (auto& t : pool) t.join();
    return ok;
}

// One line (a row of C interleaved channels): output i = sum of in(j) w(|j-i|)
// over the part of the window inside the line, divided by the weights used.
template <typename T, int C>
[[gnu::always_inline]] inline void BlurLine(const T* in, T* out, int32_t len, const GaussKernel& k, const Divider& full)
{
    const int32_t r = k.reach;
    const int32_t* w = k.weights;
    auto edgePixel = [&](int32_t i) {
        const int32_t j0 = std::max(0, i - r + 1);
        const int32_t j1 = std::min(len, i + r);
        int32_t wsum = 0;
        for (int32_t j = j0; j < j1; ++j) wsum += w[std::abs(j - i)];
        for (int c = 0; c < C; ++c) {
            int32_t sum = 0;
            for (int32_t j = j0; j < j1; ++j) sum += static_cast<int32_t>(in[j * C + c]) * w[std::abs(j - i)];
            out[i * C + c] = static_cast<T>(sum / wsum);
        }
    };
    if (len <= 2 * (r - 1)) {
        for (int32_t i = 0; i < len; ++i) edgePixel(i);
        return;
    }
    for (int32_t i = 0; i < r - 1; ++i) edgePixel(i);
    for (int32_t i = len - r + 1; i < len; ++i) edgePixel(i);

    // The interior: the whole kernel is inside, so the divisor is constant.
    constexpr int kChunk = 512;
    int32_t acc[kChunk];
    const int64_t s1 = static_cast<int64_t>(len - r + 1) * C;
    for (int64_t s = static_cast<int64_t>(r - 1) * C; s < s1; s += kChunk) {
        const int n = static_cast<int>(std::min<int64_t>(kChunk, s1 - s));
        const T* p = in + s;
        const int32_t w0 = w[0];
        for (int t = 0; t < n; ++t) acc[t] = static_cast<int32_t>(p[t]) * w0;
        for (int32_t kk = 1; kk < r; ++kk) {
            const T* a = p - kk * C;
            const T* b = p + kk * C;
            const int32_t wk = w[kk];
            for (int t = 0; t < n; ++t) acc[t] += (static_cast<int32_t>(a[t]) + b[t]) * wk;
        }
        T* o = out + s;
        for (int t = 0; t < n; ++t) o[t] = static_cast<T>(full(acc[t]));
    }
}

// Output row = weighted rows, divided by the sum of their weights.
template <typename T>
[[gnu::always_inline]] inline void CombineRows(const T* const* rows, const int32_t* weights, int count, T* out, int64_t samples)
{
    int32_t wsum = 0;
    for (int i = 0; i < count; ++i) wsum += weights[i];
    const Divider div(wsum);
    constexpr int kChunk = 1024;
    int32_t acc[kChunk];
    for (int64_t s = 0; s < samples; s += kChunk) {
        const int n = static_cast<int>(std::min<int64_t>(kChunk, samples - s));
        std::fill(acc, acc + n, 0);
        for (int i = 0; i < count; ++i) {
            const T* p = rows[i] + s;
            const int32_t wi = weights[i];
            for (int t = 0; t < n; ++t) acc[t] += static_cast<int32_t>(p[t]) * wi;
        }
        for (int t = 0; t < n; ++t) out[s + t] = static_cast<T>(div(acc[t]));
    }
}

// Interior row: the rows come in symmetric pairs around the centre.
template <typename T>
[[gnu::always_inline]] inline void CombineRowsSymmetric(const T* const* rows, const GaussKernel& k, const Divider& full, T* out,
                          int64_t samples)
{
    const int32_t r = k.reach;
    const T* centre = rows[r - 1];
    constexpr int kChunk = 1024;
    int32_t acc[kChunk];
    for (int64_t s = 0; s < samples; s += kChunk) {
        const int n = static_cast<int>(std::min<int64_t>(kChunk, samples - s));
        const int32_t w0 = k.weights[0];
        for (int t = 0; t < n; ++t) acc[t] = static_cast<int32_t>(centre[s + t]) * w0;
        for (int32_t kk = 1; kk < r; ++kk) {
            const T* a = rows[r - 1 - kk] + s;
            const T* b = rows[r - 1 + kk] + s;
            const int32_t wk = k.weights[kk];
            for (int t = 0; t < n; ++t) acc[t] += (static_cast<int32_t>(a[t]) + b[t]) * wk;
        }
        for (int t = 0; t < n; ++t) out[s + t] = static_cast<T>(full(acc[t]));
    }
}

// The hot loops, built twice: for processors with AVX2 (chosen at run time)
// and for any x86-64. Integer arithmetic: the results are the same.
#define BREVANT_CLONES __attribute__((target_clones("avx2", "default")))
BREVANT_CLONES void BlurLine16(const uint16_t* in, uint16_t* out, int32_t len, const GaussKernel& k, const Divider& full)
{
    BlurLine<uint16_t, 4>(in, out, len, k, full);
}
BREVANT_CLONES void BlurLine8(const uint8_t* in, uint8_t* out, int32_t len, const GaussKernel& k, const Divider& full)
{
    BlurLine<uint8_t, 1>(in, out, len, k, full);
}
BREVANT_CLONES void CombineRows16(const uint16_t* const* rows, const int32_t* weights, int count, uint16_t* out,
                                  int64_t samples)
{
    CombineRows(rows, weights, count, out, samples);
}
BREVANT_CLONES void CombineRows8(const uint8_t* const* rows, const int32_t* weights, int count, uint8_t* out,
                                 int64_t samples)
{
    CombineRows(rows, weights, count, out, samples);
}
BREVANT_CLONES void CombineRowsSymmetric16(const uint16_t* const* rows, const GaussKernel& k, const Divider& full,
                                           uint16_t* out, int64_t samples)
{
    CombineRowsSymmetric(rows, k, full, out, samples);
}
BREVANT_CLONES void CombineRowsSymmetric8(const uint8_t* const* rows, const GaussKernel& k, const Divider& full,
                                          uint8_t* out, int64_t samples)
{
    CombineRowsSymmetric(rows, k, full, out, samples);
}
#undef BREVANT_CLONES

template <typename T, int C>
void BlurLineAny(const T* in, T* out, int32_t len, const GaussKernel& k, const Divider& full)
{
    if constexpr (C == 4) {
        BlurLine16(in, out, len, k, full);
    } else {
        BlurLine8(in, out, len, k, full);
    }
}

void CombineRowsAny(const uint16_t* const* rows, const int32_t* w, int count, uint16_t* out, int64_t n)
{
    CombineRows16(rows, w, count, out, n);
}
void CombineRowsAny(const uint8_t* const* rows, const int32_t* w, int count, uint8_t* out, int64_t n)
{
    CombineRows8(rows, w, count, out, n);
}
void CombineRowsSymmetricAny(const uint16_t* const* rows, const GaussKernel& k, const Divider& full, uint16_t* out,
                             int64_t n)
{
    CombineRowsSymmetric16(rows, k, full, out, n);
}
void CombineRowsSymmetricAny(const uint8_t* const* rows, const GaussKernel& k, const Divider& full, uint8_t* out,
                             int64_t n)
{
    CombineRowsSymmetric8(rows, k, full, out, n);
}

// Both passes of one image: every band of output rows filters the rows it
// needs horizontally into a ring of 2r - 1 rows and combines them vertically.
// A band recomputes r - 1 rows on each side, so the result does not depend on
// how the rows are split.
template <typename T, int C>
bool BlurPlane(const T* src, T* dst, int32_t width, int32_t height, const GaussKernel& k)
{
    const int32_t r = k.reach;
    const int64_t rowSamples = static_cast<int64_t>(width) * C;
    const int32_t ringRows = 2 * r - 1;
    const Divider full(KernelSum(k));
    unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    const int32_t bandRows =
        std::max<int32_t>(64, static_cast<int32_t>((height + 2 * threads - 1) / (2 * threads)));
    const int32_t bands = (height + bandRows - 1) / bandRows;

    return ForEachBand(bands, static_cast<int64_t>(width) * height, [&](int32_t band) {
        const int32_t y0 = band * bandRows;
        const int32_t y1 = std::min(height, y0 + bandRows);
        std::vector<T> ring(static_cast<size_t>(ringRows * rowSamples));
        auto ringRow = [&](int32_t yy) { return ring.data() + (yy % ringRows) * rowSamples; };
        int32_t next = std::max(0, y0 - r + 1);
        const T* rows[31];
        int32_t weights[31];
        for (int32_t y = y0; y < y1; ++y) {
            const int32_t last = std::min(height - 1, y + r - 1);
            for (; next <= last; ++next)
                BlurLineAny<T, C>(src + next * rowSamples, ringRow(next), width, k, full);
            T* out = dst + y * rowSamples;
            if (y - r + 1 >= 0 && y + r - 1 < height) {
                for (int32_t i = 0; i < ringRows; ++i) rows[i] = ringRow(y - r + 1 + i);
                CombineRowsSymmetricAny(rows, k, full, out, rowSamples);
            } else {
                int count = 0;
                for (int32_t yy = std::max(0, y - r + 1); yy <= last; ++yy) {
                    rows[count] = ringRow(yy);
                    weights[count] = k.weights[std::abs(yy - y)];
                    ++count;
                }
                CombineRowsAny(rows, weights, count, out, rowSamples);
            }
        }
    });
}

// Each reduced sample is the truncated mean of an n x n block; pixels right
// of or below the last whole block are not used.
template <typename T, int C>
bool ReduceBlocks(const T* src, int32_t width, T* dst, int32_t rw, int32_t rh, int32_t n)
{
    const int64_t area = static_cast<int64_t>(n) * n;
    return ForEachBand(rh, static_cast<int64_t>(rw) * rh * area, [&](int32_t ry) {
        std::vector<uint64_t> sums(static_cast<size_t>(rw) * C);
        for (int32_t dy = 0; dy < n; ++dy) {
            const T* row = src + (static_cast<int64_t>(ry) * n + dy) * width * C;
            for (int32_t rx = 0; rx < rw; ++rx) {
                const T* block = row + static_cast<int64_t>(rx) * n * C;
                for (int32_t dx = 0; dx < n; ++dx)
                    for (int c = 0; c < C; ++c) sums[rx * C + c] += block[dx * C + c];
            }
        }
        T* out = dst + static_cast<int64_t>(ry) * rw * C;
        for (int64_t i = 0; i < static_cast<int64_t>(rw) * C; ++i)
            out[i] = static_cast<T>(sums[i] / static_cast<uint64_t>(area));
    });
}

// Signed truncating division of a row of values by n through a float
// reciprocal and one correction step; exact while |v| < 2^31, which holds as
// the factor never exceeds the short side of a sane image (at most 16384).
// Built for AVX2 and for any x86-64.
__attribute__((target_clones("avx2", "default"))) void InterpolateRow(const int32_t* a0, const int32_t* d0,
                                                                      const int32_t* a1, const int32_t* d1,
                                                                      const int32_t* dx, int32_t dy, int32_t n,
                                                                      uint16_t* out, int64_t samples)
{
    const float inv = 1.0f / static_cast<float>(n);
    auto div = [&](int32_t v) {
        const int32_t a = v < 0 ? -v : v;
        int32_t q = static_cast<int32_t>(static_cast<float>(a) * inv);
        const int32_t r = a - q * n;
        q += static_cast<int32_t>(r >= n) - static_cast<int32_t>(r < 0);
        return v < 0 ? -q : q;
    };
    for (int64_t s = 0; s < samples; ++s) {
        const int32_t top = a0[s] + div(d0[s] * dx[s]);
        const int32_t bottom = a1[s] + div(d1[s] * dx[s]);
        out[s] = static_cast<uint16_t>(top + div((bottom - top) * dy));
    }
}

// Bilinear enlargement from the top-left pixel of each block; the divisions
// truncate toward zero as signed values.
bool EnlargeBlocks16(const ImageBGRA16& small, ImageBGRA16& out, int32_t n)
{
    const int32_t rw = small.width;
    const int32_t rh = small.height;
    const int64_t samples = static_cast<int64_t>(out.width) * 4;
    std::vector<int32_t> col0(static_cast<size_t>(out.width));
    std::vector<int32_t> col1(static_cast<size_t>(out.width));
    std::vector<int32_t> frac(static_cast<size_t>(samples));
    for (int32_t x = 0; x < out.width; ++x) {
        col0[x] = std::min(x / n, rw - 1);
        col1[x] = x / n < rw - 1 ? col0[x] + 1 : col0[x];
        for (int ch = 0; ch < 4; ++ch) frac[x * 4 + ch] = x % n;
    }
    return ForEachBand(out.height, out.pixelCount, [&](int32_t y) {
        const int32_t r = std::min(y / n, rh - 1);
        const int32_t dy = y % n;
        const Pixel16* row0 = small.Row(r);
        const Pixel16* row1 = r < rh - 1 ? small.Row(r + 1) : row0;
        uint16_t* o = &out.Row(y)[0].b;
        // The four corner values of every sample, laid out flat so that the
        // interpolation itself runs in vector lanes.
        std::vector<int32_t> buf(static_cast<size_t>(samples) * 4);
        int32_t* a0 = buf.data();
        int32_t* d0 = a0 + samples;
        int32_t* a1 = d0 + samples;
        int32_t* d1 = a1 + samples;
        for (int32_t x = 0; x < out.width; ++x) {
            const uint16_t* p00 = &row0[col0[x]].b;
            const uint16_t* p01 = &row0[col1[x]].b;
            const uint16_t* p10 = &row1[col0[x]].b;
            const uint16_t* p11 = &row1[col1[x]].b;
            for (int ch = 0; ch < 4; ++ch) {
                a0[x * 4 + ch] = p00[ch];
                d0[x * 4 + ch] = p01[ch] - p00[ch];
                a1[x * 4 + ch] = p10[ch];
                d1[x * 4 + ch] = p11[ch] - p10[ch];
            }
        }
        InterpolateRow(a0, d0, a1, d1, frac.data(), dy, n, o, samples);
    });
}

// The largest factor the image allows: the reduced copy keeps at least one
// pixel in each direction.
int32_t CapFactor(int32_t factor, int32_t width, int32_t height)
{
    return std::max(1, std::min({factor, width, height}));
}

}  // namespace

int CGaussBlur::PlanReduction(double sigma, int32_t& factor, double& effectiveSigma)
{
    factor = 1;
    effectiveSigma = sigma;
    if (!std::isfinite(sigma) || sigma > kMaxSigma) return 0;
    if (sigma <= kMaxDirectSigma) return 1;
    // Direct estimate, then settle the exact test sigma / n <= 2.5 (at most a
    // step either way from rounding).
    int32_t n = std::max(2, static_cast<int32_t>(std::ceil(sigma / kMaxDirectSigma)));
    while (n > 2 && sigma / (n - 1) <= kMaxDirectSigma) --n;
    while (sigma / n > kMaxDirectSigma) ++n;
    factor = n;
    effectiveSigma = sigma / n;
    return 1;
}

GaussKernel CGaussBlur::BuildKernel(double s)
{
    GaussKernel k;
    int32_t a[16];
    int32_t reach = 16;
    for (int i = 0; i < 16; ++i) {
        a[i] = static_cast<int32_t>(1024.0 * std::pow(2.7188282, -static_cast<double>(i * i) / (2.0 * s * s)));
        if (a[i] == 0) {
            reach = i;
            break;
        }
    }
    // a(0) is 1024 for every sigma, so the reach is at least 1.
    reach = std::max(1, reach);
    int32_t sum = a[0];
    for (int i = 1; i < reach; ++i) sum += 2 * a[i];
    k.reach = reach;
    for (int i = 0; i < reach; ++i) k.weights[i] = a[i] * 2048 / sum;
    return k;
}

int CGaussBlur::Run()
{
    if (!m_params || !m_source || !m_destination) return 0;
    double sigma = 0.0;
    std::memcpy(&sigma, m_params, sizeof sigma);
    if (!FiniteInRange(sigma, 0.0, kMaxSigma)) return 0;
    return BlurImage(*m_source, *m_destination, sigma);
}

int CGaussBlur::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip) return 0;
    return BlurImage(*strip.sourceStrip, *strip.outputStrip, m_effectiveSigma);
}

int CGaussBlur::PlanKernel(double sigma, int32_t width, int32_t height, GaussKernel& kernel)
{
    int32_t n = 1;
    double effective = sigma;
    if (!PlanReduction(sigma, n, effective)) return 0;
    n = CapFactor(n, width, height);
    m_factor = n;
    m_effectiveSigma = sigma / n;
    kernel = BuildKernel(m_effectiveSigma);
    return 1;
}

int CGaussBlur::BlurImage(const ImageBGRA16& source, ImageBGRA16& destination, double sigma)
{
    m_factor = 1;
    m_effectiveSigma = sigma;
    if (!source.HasPixels() || !std::isfinite(sigma) || sigma > kMaxSigma) return 0;
    if (sigma < 0.1) return CopyImageBGRA16(destination, &source);

    GaussKernel kernel;
    if (!PlanKernel(sigma, source.width, source.height, kernel)) return 0;
    const int32_t n = m_factor;

    // The passes read the source while writing the destination.
    ScopedImage<ImageBGRA16> aliasCopy;
    const ImageBGRA16* src = &source;
    if (source.data == destination.data) {
        if (!CopyImageBGRA16(*aliasCopy, &source)) return 0;
        src = aliasCopy.get();
    }

    if (n == 1) {
        if (!CreateImageBGRA16(destination, src->width, src->height)) return 0;
        if (!BlurPlane<uint16_t, 4>(src->data, destination.data, src->width, src->height, kernel)) return 0;
        SetProgress(50);
        return 1;
    }

    ScopedImage<ImageBGRA16> reduced;
    ScopedImage<ImageBGRA16> blurred;
    const int32_t rw = src->width / n;
    const int32_t rh = src->height / n;
    if (!CreateImageBGRA16(*reduced, rw, rh) || !CreateImageBGRA16(*blurred, rw, rh)) return 0;
    if (!ReduceBlocks<uint16_t, 4>(src->data, src->width, reduced->data, rw, rh, n)) return 0;
    SetProgress(30);
    if (!BlurPlane<uint16_t, 4>(reduced->data, blurred->data, rw, rh, kernel)) return 0;
    SetProgress(50);
    SetProgress(70);
    if (!CreateImageBGRA16(destination, src->width, src->height)) return 0;
    if (!EnlargeBlocks16(*blurred, destination, n)) return 0;
    SetProgress(100);
    return 1;
}

int CGaussBlur::BlurGray8(const Gray8& source, Gray8& destination, double sigma)
{
    m_factor = 1;
    m_effectiveSigma = sigma;
    if (!source.HasPixels() || std::isnan(sigma) || sigma > kMaxSigma) return 0;
    if (sigma <= 0.0) return CopyGray8(destination, source);

    GaussKernel kernel;
    if (!PlanKernel(sigma, source.width, source.height, kernel)) return 0;
    const int32_t n = m_factor;

    ScopedImage<Gray8> aliasCopy;
    const Gray8* src = &source;
    if (source.data == destination.data) {
        if (!CopyGray8(*aliasCopy, source)) return 0;
        src = aliasCopy.get();
    }

    if (n == 1) {
        if (!CreateGray8(destination, src->width, src->height)) return 0;
        return BlurPlane<uint8_t, 1>(src->data, destination.data, src->width, src->height, kernel) ? 1 : 0;
    }

    ScopedImage<Gray8> reduced;
    ScopedImage<Gray8> blurred;
    const int32_t rw = src->width / n;
    const int32_t rh = src->height / n;
    if (!CreateGray8(*reduced, rw, rh) || !CreateGray8(*blurred, rw, rh)) return 0;
    if (!ReduceBlocks<uint8_t, 1>(src->data, src->width, reduced->data, rw, rh, n) ||
        !BlurPlane<uint8_t, 1>(reduced->data, blurred->data, rw, rh, kernel))
        return 0;
    return ResizeGray8(*blurred, destination, src->width, src->height);
}
