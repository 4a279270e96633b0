/*
 * Computes power-of-two Fourier and cosine transforms, singly on caller arrays and in two
 * dimensions on square blocks. Everything rests on one radix-2 Fourier pass that reads tables
 * built on first use and afterwards only read. A cosine transform pads its N values with zeros to
 * 2N points, runs that pass and turns each result by a quarter-sample phase. Two-dimensional work
 * is separable, rows and columns in turn; cosine blocks of side 8 or more take eight lines at once
 * through per-thread work arrays, smaller ones go line by line. The public functions check size
 * limits before entering the cores, which rely on that because their stack arrays and tables have
 * fixed sizes.
 */
#include "algorithms/FrequencyTransform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// The shortened constants are part of the results stored images depend on.
constexpr double kTwoPiShort = 6.2831852;
constexpr double kPiShort = 3.1415926;

// 512 points. It sizes the stack arrays of the cores, so raising the limit costs stack in each of
// them: FftCore alone holds two such arrays, 16 KiB together.
constexpr int32_t kMaxPoints = 1 << kMaxFftLog2;

// Twiddles, bit reversals and cosine phases for every allowed size, built once
// with the same formulas a per-call computation would use.
struct Tables {
    // Indexed by log2 of the size; entry n holds the first half of the circle, 2^(n-1) factors,
    // and is empty for n = 0, where no stage runs.
    std::array<std::vector<ComplexValue>, kMaxFftLog2 + 1> twiddle;
    // 16 bits are enough because the largest index is 511.
    std::array<std::vector<uint16_t>, kMaxFftLog2 + 1> reverse;
    // Angles t = k pi / (2N) for a cosine transform of length N = 2^n, not for the Fourier
    // transform of 2N points it runs on.
    std::array<std::vector<ComplexValue>, kMaxDctLog2 + 1> phase;  // (cos t, sin t)

    Tables()
    {
        for (int32_t n = 0; n <= kMaxFftLog2; ++n) {
            const int32_t count = 1 << n;
            auto& w = twiddle[n];
            w.resize(count / 2);
            for (int32_t k = 0; k < count / 2; ++k) {
                // The shortened constant shows in the values: for count = 4 and k = 1 the factor
                // is about (2.7e-8, -1) rather than (0, -1). Replacing it with a more exact one
                // would change the results in the last digits.
                const double a = static_cast<double>(k) * -kTwoPiShort / static_cast<double>(count);
                w[k] = {std::cos(a), std::sin(a)};
            }
            auto& r = reverse[n];
            r.resize(count);
            for (int32_t i = 0; i < count; ++i) {
                int32_t v = 0;
                // Bit b moves to position n - 1 - b. With n = 3, i = 3 (011) gives 6 (110), and i
                // = 1 gives 4.
                for (int32_t b = 0; b < n; ++b) v |= ((i >> b) & 1) << (n - 1 - b);
                r[i] = static_cast<uint16_t>(v);
            }
        }
        for (int32_t n = 0; n <= kMaxDctLog2; ++n) {
            const int32_t count = 1 << n;
            auto& p = phase[n];
            p.resize(count);
            for (int32_t k = 0; k < count; ++k) {
                const double t = static_cast<double>(k) * kPiShort / static_cast<double>(2 * count);
                p[k] = {std::cos(t), std::sin(t)};
            }
        }
    }
};

// The language guarantees that a function-local static is initialised once even when several
// threads arrive together; after that the tables are const, so threads share them without a lock.
const Tables& GetTables()
{
    static const Tables tables;
    return tables;
}

// Radix-2 decimation in frequency over two ping-pong arrays; the result is
// read out in bit-reversed order. Conjugate: the input's imaginary parts are
// negated as they are copied in (the inverse transform's first step).
template <bool Conjugate>
void FftCore(const ComplexValue* input, ComplexValue* output, int32_t n, const Tables& t)
{
    const int32_t count = 1 << n;
    ComplexValue work[2][kMaxPoints];
    ComplexValue* a = work[0];
    ComplexValue* b = work[1];
    // The whole input is copied before anything is written to the output, which is what lets
    // callers pass the same array for both.
    for (int32_t i = 0; i < count; ++i) a[i] = {input[i].re, Conjugate ? -input[i].im : input[i].im};
    const ComplexValue* w = t.twiddle[n].data();
    // Each stage splits every group into sums (which lead to the even results) and twiddled
    // differences (the odd ones), halving the group length. For n = 0 the loop is skipped and the
    // single value passes through.
    for (int32_t s = 0; s < n; ++s) {
        const int32_t length = count >> s;
        const int32_t half = length / 2;
        for (int32_t start = 0; start < count; start += length) {
            const ComplexValue* lo = a + start;
            const ComplexValue* hi = a + start + half;
            ComplexValue* sum = b + start;
            ComplexValue* diff = b + start + half;
            for (int32_t m = 0; m < half; ++m) {
                const double dr = lo[m].re - hi[m].re;
                const double di = lo[m].im - hi[m].im;
                // A group of length count >> s needs the roots of that shorter length, which are
                // every 2^s-th entry of the full table. With count = 8 and s = 1 the groups have 4
                // values, and m = 1 takes w[2], a quarter turn.
                const ComplexValue tw = w[m << s];
                sum[m].re = lo[m].re + hi[m].re;
                sum[m].im = lo[m].im + hi[m].im;
                diff[m].re = dr * tw.re - di * tw.im;
                diff[m].im = dr * tw.im + di * tw.re;
            }
        }
        // The stage just written becomes the next input, so after the loop `a` holds the latest
        // data whether n is odd or even.
        ComplexValue* swap = a;
        a = b;
        b = swap;
    }
    const uint16_t* r = t.reverse[n].data();
    // Decimation in frequency leaves result i at the bit-reversed position; for count = 4 the
    // outputs are read from 0, 2, 1, 3.
    for (int32_t i = 0; i < count; ++i) output[i] = a[r[i]];
}

// Uses the identity inverse(X) = conj(forward(conj(X))) / N: the template flag does the inner
// conjugation, the loop here the outer one and the scaling. One set of twiddles therefore serves
// both directions.
void InverseFftCore(const ComplexValue* input, ComplexValue* output, int32_t n, const Tables& t)
{
    const int32_t count = 1 << n;
    FftCore<true>(input, output, n, t);
    const double scale = static_cast<double>(count);
    for (int32_t i = 0; i < count; ++i) output[i] = {output[i].re / scale, -(output[i].im / scale)};
}

// The padded transform gives X[k] = sum x[j] e^(-i pi j k / N). Multiplying by e^(-i t) with t = k
// pi / (2N) and keeping the real part, re cos t + im sin t, yields the cosine sum over (2j + 1) k
// pi / (2N). Example with N = 2 and input {1, 3}: X[0] = 4 and X[1] = 1 - 3i, so the output is 4 /
// 1.414 = 2.828 and (0.707 - 2.121) x 1 = -1.414.
void DctForwardCore(const double* src, double* dst, int32_t n, const Tables& t)
{
    const int32_t count = 1 << n;
    ComplexValue x[kMaxPoints];
    for (int32_t i = 0; i < count; ++i) x[i] = {src[i], 0.0};
    // The upper half must be zero, and the stack array starts uninitialised. With 2 x count points
    // in use, n may be at most 8 here.
    std::memset(static_cast<void*>(x + count), 0, sizeof(ComplexValue) * count);
    FftCore<false>(x, x, n + 1, t);
    const double rootN = std::sqrt(static_cast<double>(count));
    const double root2 = std::sqrt(2.0);
    const ComplexValue* p = t.phase[n].data();
    // The constant term has the weight sqrt(1/N) and the others sqrt(2/N); this is what makes the
    // transform orthonormal.
    dst[0] = x[0].re / rootN;
    for (int32_t k = 1; k < count; ++k) dst[k] = (p[k].re * x[k].re + p[k].im * x[k].im) * root2 / rootN;
}

void DctInverseCore(const double* src, double* dst, int32_t n, const Tables& t)
{
    const int32_t count = 1 << n;
    ComplexValue y[kMaxPoints];
    const ComplexValue* p = t.phase[n].data();
    for (int32_t k = 0; k < count; ++k) y[k] = {src[k] * p[k].re, src[k] * p[k].im};
    std::memset(static_cast<void*>(y + count), 0, sizeof(ComplexValue) * count);
    const double d = std::sqrt(2.0 / static_cast<double>(count));
    // The common factor d is too large for coefficient 0, which needs sqrt(1/N); e is the constant
    // that corrects this in every output. It has to be taken before the output loop, since dst may
    // be src and src[0] would be overwritten.
    const double e = (std::sqrt(1.0 / static_cast<double>(count)) - d) * src[0];
    InverseFftCore(y, y, n + 1, t);
    const double twoN = static_cast<double>(2 * count);
    // twoN cancels the 1/(2N) that the inverse Fourier transform has applied.
    for (int32_t i = 0; i < count; ++i) dst[i] = e + d * (twoN * y[i].re);
}

// Eight independent transforms side by side: value j of lane l at [j x 8 + l].
// Every lane goes through exactly the operations of the one-transform code
// above, in the same order, so the results are bit for bit the same; the
// lanes only let the compiler use vector instructions, and gathering columns
// of a block eight at a time reads whole cache lines.
constexpr int32_t kLanes = 8;

// Real and imaginary parts lie in separate arrays so that the eight lanes of one value are
// adjacent. Index 0 and 1 are the two ping-pong sides; the four arrays take 128 KiB together.
struct BatchWork {
    std::vector<double> re[2];
    std::vector<double> im[2];
    BatchWork()
    {
        for (int k = 0; k < 2; ++k) {
            re[k].resize(static_cast<size_t>(kMaxPoints) * kLanes);
            im[k].resize(static_cast<size_t>(kMaxPoints) * kLanes);
        }
    }
};

// One set per thread, allocated at that thread's first batch and reused. The next batch on the
// same thread overwrites it, so results must be copied out before then.
BatchWork& GetBatchWork()
{
    thread_local BatchWork work;
    return work;
}

// Runs the stages on work.re[0] / work.im[0] (already filled, conjugated
// where the caller wants the inverse); returns the index of the array that
// holds the result, in bit-reversed order.
int FftBatchStages(BatchWork& work, int32_t n, const Tables& t)
{
    const int32_t count = 1 << n;
    const ComplexValue* w = t.twiddle[n].data();
    int from = 0;
    for (int32_t s = 0; s < n; ++s) {
        // The __restrict promise holds because source and target are always opposite sides of the
        // pair; running a stage in place would break it.
        const double* __restrict ar = work.re[from].data();
        const double* __restrict ai = work.im[from].data();
        double* __restrict br = work.re[1 - from].data();
        double* __restrict bi = work.im[1 - from].data();
        const int32_t length = count >> s;
        const int32_t half = length / 2;
        for (int32_t start = 0; start < count; start += length) {
            for (int32_t m = 0; m < half; ++m) {
                const ComplexValue tw = w[m << s];
                const int32_t lo = (start + m) * kLanes;
                const int32_t hi = (start + half + m) * kLanes;
                for (int32_t l = 0; l < kLanes; ++l) {
                    const double dr = ar[lo + l] - ar[hi + l];
                    const double di = ai[lo + l] - ai[hi + l];
                    br[lo + l] = ar[lo + l] + ar[hi + l];
                    bi[lo + l] = ai[lo + l] + ai[hi + l];
                    br[hi + l] = dr * tw.re - di * tw.im;
                    bi[hi + l] = dr * tw.im + di * tw.re;
                }
            }
        }
        // The side flips once per stage, so an even number of stages ends in array 0 and an odd
        // number in array 1. Callers must use the returned index: a cosine batch with n = 8 runs 9
        // stages and ends in 1.
        from = 1 - from;
    }
    return from;
}

// Cosine transforms of eight sequences of 2^n values, in place in `lanes`
// ([j x 8 + l]).
void DctForwardBatch(double* lanes, int32_t n, const Tables& t)
{
    const int32_t count = 1 << n;
    BatchWork& work = GetBatchWork();
    double* ar = work.re[0].data();
    double* ai = work.im[0].data();
    std::memcpy(ar, lanes, sizeof(double) * count * kLanes);
    // The work arrays still hold the previous batch, so the padding and all imaginary parts have
    // to be cleared on every call.
    std::fill(ar + count * kLanes, ar + 2 * count * kLanes, 0.0);
    std::fill(ai, ai + 2 * count * kLanes, 0.0);
    const int result = FftBatchStages(work, n + 1, t);
    const double* fr = work.re[result].data();
    const double* fi = work.im[result].data();
    // The table is that of the doubled length, hence n + 1. Only the first count results are
    // needed, so they are fetched directly from their bit-reversed places instead of reordering
    // all of them.
    const uint16_t* r = t.reverse[n + 1].data();
    const double rootN = std::sqrt(static_cast<double>(count));
    const double root2 = std::sqrt(2.0);
    const ComplexValue* p = t.phase[n].data();
    // `lanes` can be overwritten from here on, because its values were copied into the work arrays
    // at the start.
    for (int32_t l = 0; l < kLanes; ++l) lanes[l] = fr[r[0] * kLanes + l] / rootN;
    for (int32_t k = 1; k < count; ++k) {
        const int32_t at = r[k] * kLanes;
        for (int32_t l = 0; l < kLanes; ++l) {
            lanes[k * kLanes + l] = (p[k].re * fr[at + l] + p[k].im * fi[at + l]) * root2 / rootN;
        }
    }
}

// Follows DctInverseCore lane by lane, except that the closing conjugation is dropped: it would
// change only imaginary parts, which are never read here.
void DctInverseBatch(double* lanes, int32_t n, const Tables& t)
{
    const int32_t count = 1 << n;
    const int32_t points = 2 * count;
    BatchWork& work = GetBatchWork();
    double* ar = work.re[0].data();
    double* ai = work.im[0].data();
    const ComplexValue* p = t.phase[n].data();
    for (int32_t k = 0; k < count; ++k) {
        for (int32_t l = 0; l < kLanes; ++l) {
            const double x = lanes[k * kLanes + l];
            ar[k * kLanes + l] = x * p[k].re;
            ai[k * kLanes + l] = -(x * p[k].im);  // the inverse's conjugated input
        }
    }
    std::fill(ar + count * kLanes, ar + points * kLanes, 0.0);
    std::fill(ai + count * kLanes, ai + points * kLanes, 0.0);
    const double d = std::sqrt(2.0 / static_cast<double>(count));
    double e[kLanes];
    // Read from coefficient 0 of each lane before the output loop replaces it.
    for (int32_t l = 0; l < kLanes; ++l) e[l] = (std::sqrt(1.0 / static_cast<double>(count)) - d) * lanes[l];
    const int result = FftBatchStages(work, n + 1, t);
    const double* fr = work.re[result].data();
    const uint16_t* r = t.reverse[n + 1].data();
    const double scale = static_cast<double>(points);
    const double twoN = static_cast<double>(2 * count);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = r[i] * kLanes;
        for (int32_t l = 0; l < kLanes; ++l) lanes[i * kLanes + l] = e[l] + d * (twoN * (fr[at + l] / scale));
    }
}

// Rows (or columns) of a block, eight at a time.
void Dct2DRowsBatch(double* data, int32_t side, int32_t n, bool forward, const Tables& t)
{
    double lanes[(1 << kMaxDctLog2) * kLanes];
    for (int32_t i0 = 0; i0 < side; i0 += kLanes) {
        for (int32_t j = 0; j < side; ++j) {
            for (int32_t l = 0; l < kLanes; ++l) lanes[j * kLanes + l] = data[static_cast<int64_t>(i0 + l) * side + j];
        }
        forward ? DctForwardBatch(lanes, n, t) : DctInverseBatch(lanes, n, t);
        for (int32_t j = 0; j < side; ++j) {
            for (int32_t l = 0; l < kLanes; ++l) data[static_cast<int64_t>(i0 + l) * side + j] = lanes[j * kLanes + l];
        }
    }
}

void Dct2DColumnsBatch(double* data, int32_t side, int32_t n, bool forward, const Tables& t)
{
    double lanes[(1 << kMaxDctLog2) * kLanes];
    for (int32_t j0 = 0; j0 < side; j0 += kLanes) {
        for (int32_t i = 0; i < side; ++i) {
            // Eight neighbouring values of row i are already value i of eight columns, so the
            // block layout matches the lane layout and a plain copy will do.
            std::memcpy(lanes + i * kLanes, data + static_cast<int64_t>(i) * side + j0, sizeof(double) * kLanes);
        }
        forward ? DctForwardBatch(lanes, n, t) : DctInverseBatch(lanes, n, t);
        for (int32_t i = 0; i < side; ++i) {
            std::memcpy(data + static_cast<int64_t>(i) * side + j0, lanes + i * kLanes, sizeof(double) * kLanes);
        }
    }
}

// A side x side complex scratch kept per thread, so repeated block transforms
// do not allocate.
ComplexValue* Scratch2D(int32_t side)
{
    thread_local std::vector<ComplexValue> scratch;
    const size_t need = static_cast<size_t>(side) * static_cast<size_t>(side);
    if (scratch.size() < need) scratch.resize(need);
    return scratch.data();
}

}  // namespace

int AllocFrequencyBuffer(FrequencyBuffer& buffer, int32_t n)
{
    // The old block goes first, so a failed call does not preserve it.
    FreeFrequencyBuffer(buffer);
    if (n < 0 || n > 30) return 0;
    const int64_t side = int64_t{1} << n;
    if (side * side * 8 > std::numeric_limits<int32_t>::max()) return 0;
    buffer.data = new (std::nothrow) double[static_cast<size_t>(side * side)];
    if (!buffer.data) return 0;
    // The sizes are set only once the memory exists. After a failure or a release they keep their
    // former values, so null data is the sign of an empty buffer, and the block transforms test
    // it.
    buffer.side = static_cast<int32_t>(side);
    buffer.log2Side = n;
    return 1;
}

void FreeFrequencyBuffer(FrequencyBuffer& buffer)
{
    delete[] buffer.data;
    // Clearing the pointer makes a second release harmless, as when a scoped buffer is freed by
    // hand and then destroyed.
    buffer.data = nullptr;
}

void ComplexFft(const ComplexValue* input, ComplexValue* output, int32_t n)
{
    if (n < 0 || n > kMaxFftLog2) return;
    FftCore<false>(input, output, n, GetTables());
}

void ComplexInverseFft(const ComplexValue* input, ComplexValue* output, int32_t n)
{
    if (n < 0 || n > kMaxFftLog2) return;
    InverseFftCore(input, output, n, GetTables());
}

void DctForward(const double* src, double* dst, int32_t n)
{
    // One step lower than the Fourier limit because the core works on n + 1.
    if (n < 0 || n > kMaxDctLog2) return;
    DctForwardCore(src, dst, n, GetTables());
}

void DctInverse(const double* src, double* dst, int32_t n)
{
    if (n < 0 || n > kMaxDctLog2) return;
    DctInverseCore(src, dst, n, GetTables());
}

void FrequencyBufferDct2D(FrequencyBuffer& buffer, int forward)
{
    const int32_t n = buffer.log2Side;
    if (!buffer.data || n < 0 || n > kMaxDctLog2) return;
    const Tables& t = GetTables();
    const int32_t side = buffer.side;
    double* data = buffer.data;
    // Sides 1, 2 and 4 cannot fill eight lanes and take the line-by-line path below, which
    // performs the same arithmetic per line.
    if (side >= kLanes) {
        if (forward) {
            Dct2DRowsBatch(data, side, n, true, t);
            Dct2DColumnsBatch(data, side, n, true, t);
        } else {
            // The inverse undoes the passes in mirrored order. Either order is mathematically
            // equal, but the rounding differs, so swapping them could alter the last bits.
            Dct2DColumnsBatch(data, side, n, false, t);
            Dct2DRowsBatch(data, side, n, false, t);
        }
        return;
    }
    double line[1 << kMaxDctLog2];
    double column[1 << kMaxDctLog2];
    // `fn` is one of the one-line cores; the lambda sends each row through `line` and copies it
    // back.
    auto rows = [&](void (*fn)(const double*, double*, int32_t, const Tables&)) {
        for (int32_t i = 0; i < side; ++i) {
            double* row = data + static_cast<int64_t>(i) * side;
            fn(row, line, n, t);
            std::memcpy(row, line, sizeof(double) * side);
        }
    };
    auto columns = [&](void (*fn)(const double*, double*, int32_t, const Tables&)) {
        for (int32_t j = 0; j < side; ++j) {
            for (int32_t i = 0; i < side; ++i) column[i] = data[static_cast<int64_t>(i) * side + j];
            fn(column, line, n, t);
            for (int32_t i = 0; i < side; ++i) data[static_cast<int64_t>(i) * side + j] = line[i];
        }
    };
    if (forward) {
        rows(DctForwardCore);
        columns(DctForwardCore);
    } else {
        columns(DctInverseCore);
        rows(DctInverseCore);
    }
}

void FrequencyBufferFft2D(const FrequencyBuffer& buffer, ComplexValue* spectrum)
{
    const int32_t n = buffer.log2Side;
    if (!buffer.data || !spectrum || n < 0 || n > kMaxFftLog2) return;
    const Tables& t = GetTables();
    const int32_t side = buffer.side;
    // The row results go to the scratch, so the spectrum is written only in the column pass.
    ComplexValue* temp = Scratch2D(side);
    ComplexValue line[kMaxPoints];
    for (int32_t i = 0; i < side; ++i) {
        const double* row = buffer.data + static_cast<int64_t>(i) * side;
        for (int32_t j = 0; j < side; ++j) line[j] = {row[j], 0.0};
        FftCore<false>(line, temp + static_cast<int64_t>(i) * side, n, t);
    }
    for (int32_t j = 0; j < side; ++j) {
        // Columns are gathered into a contiguous line because the core expects adjacent values; it
        // may then work on that line in place.
        for (int32_t i = 0; i < side; ++i) line[i] = temp[static_cast<int64_t>(i) * side + j];
        FftCore<false>(line, line, n, t);
        for (int32_t i = 0; i < side; ++i) spectrum[static_cast<int64_t>(i) * side + j] = line[i];
    }
}

void FrequencyBufferInverseFft2D(FrequencyBuffer& buffer, const ComplexValue* spectrum)
{
    const int32_t n = buffer.log2Side;
    if (!buffer.data || !spectrum || n < 0 || n > kMaxFftLog2) return;
    const Tables& t = GetTables();
    const int32_t side = buffer.side;
    // Holds the half-finished result, since the spectrum is const and the buffer has room for real
    // parts only.
    ComplexValue* temp = Scratch2D(side);
    ComplexValue line[kMaxPoints];
    for (int32_t j = 0; j < side; ++j) {
        for (int32_t i = 0; i < side; ++i) line[i] = spectrum[static_cast<int64_t>(i) * side + j];
        InverseFftCore(line, line, n, t);
        for (int32_t i = 0; i < side; ++i) temp[static_cast<int64_t>(i) * side + j] = line[i];
    }
    for (int32_t i = 0; i < side; ++i) {
        ComplexValue* row = temp + static_cast<int64_t>(i) * side;
        InverseFftCore(row, row, n, t);
        double* out = buffer.data + static_cast<int64_t>(i) * side;
        // The imaginary parts are discarded. For the spectrum of a real block they are just
        // rounding residue; for one without that symmetry, the part of the result they carry is
        // lost.
        for (int32_t j = 0; j < side; ++j) out[j] = row[j].re;
    }
}
