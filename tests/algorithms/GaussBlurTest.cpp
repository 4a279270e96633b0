/*
 * Checks CGaussBlur against a slow, plain reference that must agree with it to the last bit. The
 * reference builds integer weights, blurs rows and then columns, and for a sigma above 2.5 first
 * shrinks the picture by block means and enlarges it again afterwards. Images are copied into a
 * Plane of 64-bit integers for this, so sums cannot overflow and truncation happens only at the
 * written divisions. Other tests cover flat pictures, refused sigmas, work in place,
 * single-channel images and runs spread over threads.
 */
#include "algorithms/GaussBlur.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// The blur written out plainly from its definition: a per-sample window cut at
// the line ends and divided by the weights used, rows first, then columns;
// large sigmas through block means and the top-left anchored enlargement.
struct Plane {
    // Samples are interleaved: the c channels of a pixel lie side by side, pixels follow in rows,
    // and no row has padding.
    int w = 0, h = 0, c = 0;
    std::vector<int64_t> v;
    int64_t& at(int x, int y, int ch) { return v[(static_cast<size_t>(y) * w + x) * c + ch]; }
};

// Returns one half of a symmetric kernel, centre first, and sets reach to its length. Weights are
// cut to integers and the list ends at the first zero or after 16 entries. For s = 1 the raw
// weights 1024, 621, 138, 11 sum to 2564 over both halves and scale to 817, 496, 110, 8. Their
// total is 2045, not 2048, because each division truncates.
std::vector<int64_t> Weights(double s, int& reach)
{
    std::vector<int64_t> a;
    for (int i = 0; i < 16; ++i) {
        int64_t ai = static_cast<int64_t>(1024.0 * std::pow(2.7188282, -static_cast<double>(i * i) / (2.0 * s * s)));
        if (ai == 0) break;
        a.push_back(ai);
    }
    reach = static_cast<int>(a.size());
    int64_t sum = a[0];
    for (int i = 1; i < reach; ++i) sum += 2 * a[i];
    for (auto& x : a) x = x * 2048 / sum;
    return a;
}

void Pass(Plane& p, const std::vector<int64_t>& w, int reach, bool rows)
{
    // Results go into a copy because later samples on the line still need the unblurred neighbours
    // from p.
    Plane out = p;
    const int lines = rows ? p.h : p.w;
    const int len = rows ? p.w : p.h;
    for (int l = 0; l < lines; ++l)
        for (int i = 0; i < len; ++i)
            for (int ch = 0; ch < p.c; ++ch) {
                int64_t sum = 0, wsum = 0;
                // The window covers distances up to reach - 1 and is cut at both line ends. With
                // the weights for s = 1, the first sample of a long line uses 817 + 496 + 110 + 8
                // = 1431 as its divisor. The centre weight is always included, so the divisor is
                // never zero.
                for (int j = std::max(0, i - reach + 1); j <= std::min(len, i + reach) - 1; ++j) {
                    const int64_t wt = w[std::abs(j - i)];
                    sum += (rows ? p.at(j, l, ch) : p.at(l, j, ch)) * wt;
                    wsum += wt;
                }
                (rows ? out.at(i, l, ch) : out.at(l, i, ch)) = sum / wsum;
            }
    p = out;
}

Plane ReferenceBlur(Plane src, double sigma)
{
    // Finds the smallest whole factor that brings sigma / n down to 2.5 or less. For 7.6, a factor
    // of 3 still gives 2.53, so n becomes 4 with an effective sigma of 1.9.
    int n = 1;
    while (sigma / n > 2.5) n = n == 1 ? 2 : n + 1;
    int reach = 0;
    const auto w = Weights(sigma / n, reach);
    if (n == 1) {
        Pass(src, w, reach, true);
        Pass(src, w, reach, false);
        return src;
    }
    // Only whole blocks count. A 19 x 13 picture with n = 4 shrinks to 4 x 3, and its last 3
    // columns and last row enter no mean.
    Plane small{src.w / n, src.h / n, src.c, {}};
    small.v.resize(static_cast<size_t>(small.w) * small.h * small.c);
    for (int y = 0; y < small.h; ++y)
        for (int x = 0; x < small.w; ++x)
            for (int ch = 0; ch < src.c; ++ch) {
                int64_t s = 0;
                for (int dy = 0; dy < n; ++dy)
                    for (int dx = 0; dx < n; ++dx) s += src.at(x * n + dx, y * n + dy, ch);
                small.at(x, y, ch) = s / (n * n);
            }
    Pass(small, w, reach, true);
    Pass(small, w, reach, false);
    Plane out = src;
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            // Pixels beyond the last whole block are clamped to that block. For x = 18 in that
            // example, 18 / 4 = 4 becomes 3, and c1 equals c0, so dx has no effect there.
            const int c0 = std::min(x / n, small.w - 1), r0 = std::min(y / n, small.h - 1);
            const int c1 = x / n < small.w - 1 ? c0 + 1 : c0, r1 = r0 < small.h - 1 ? r0 + 1 : r0;
            const int dx = x % n, dy = y % n;
            for (int ch = 0; ch < src.c; ++ch) {
                // Interpolates across first and then down, with truncation toward zero at each
                // step. From 10 to 20 with dx = 1 and n = 4 this gives 10 + 10 / 4 = 12, and from
                // 20 to 10 it gives 18. Another order or rounding would break the exact
                // comparison.
                const int64_t top = small.at(c0, r0, ch) + (small.at(c1, r0, ch) - small.at(c0, r0, ch)) * dx / n;
                const int64_t bot = small.at(c0, r1, ch) + (small.at(c1, r1, ch) - small.at(c0, r1, ch)) * dx / n;
                out.at(x, y, ch) = top + (bot - top) * dy / n;
            }
        }
    return out;
}

// Alpha is random too, so the comparison covers it like the colours. A failed ASSERT here leaves
// only this helper; the calling test carries on.
void FillRandom(ImageBGRA16& image, int w, int h, uint32_t seed)
{
    ASSERT_EQ(CreateImageBGRA16(image, w, h), 1);
    std::mt19937 rng(seed);
    for (int64_t i = 0; i < image.pixelCount * 4; ++i) image.data[i] = static_cast<uint16_t>(rng());
}

Plane ToPlane(const ImageBGRA16& image)
{
    Plane p{image.width, image.height, 4, {}};
    p.v.assign(image.data, image.data + image.pixelCount * 4);
    return p;
}

}  // namespace

TEST(GaussBlur, ReductionPlanning)
{
    // A reach of 0 means that the kernel length is not checked for that row. Sigmas 2.5, 5.0 and
    // 250.0 land exactly on the limit of 2.5, which must still be accepted.
    struct Case { double sigma; int factor; double effective; int reach; } cases[] = {
        {0.1, 1, 0.1, 1}, {1.0, 1, 1.0, 4}, {2.5, 1, 2.5, 10},
        {2.6, 2, 1.3, 0}, {5.0, 2, 2.5, 10}, {7.6, 4, 1.9, 0}, {250.0, 100, 2.5, 10},
    };
    for (const auto& c : cases) {
        int32_t n = 0;
        double eff = 0;
        ASSERT_EQ(CGaussBlur::PlanReduction(c.sigma, n, eff), 1) << c.sigma;
        EXPECT_EQ(n, c.factor) << c.sigma;
        EXPECT_DOUBLE_EQ(eff, c.effective) << c.sigma;
        if (c.reach) {
            EXPECT_EQ(CGaussBlur::BuildKernel(eff).reach, c.reach) << c.sigma;
        }
    }
    // Stored blocks are outside input: unusable sigmas fail instead of looping.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        int32_t n = 0;
        double eff = 0;
        EXPECT_EQ(CGaussBlur::PlanReduction(bad, n, eff), 0) << bad;
    }
}

TEST(GaussBlur, MatchesDirectEvaluationBitForBit)
{
    struct Case { const char* name; int w, h; double sigma; } cases[] = {
        {"one pixel wide", 1, 9, 1.5},       {"one row", 30, 1, 2.5},
        {"shorter than the kernel", 7, 5, 2.5}, {"plain", 37, 23, 2.5},
        {"small sigma", 20, 16, 0.6},        {"reduced by 3", 64, 47, 5.3},
        {"reduced by 4, ragged blocks", 19, 13, 7.6},
        {"reduced by 13", 210, 150, 31.0},
        {"threaded bands", 1100, 960, 1.7},
    };
    for (const auto& c : cases) {
        ScopedImage<ImageBGRA16> src, dst;
        FillRandom(*src, c.w, c.h, 7);
        CGaussBlur blur;
        ASSERT_EQ(blur.BlurImage(*src, *dst, c.sigma), 1) << c.name;
        ASSERT_EQ(dst->width, c.w);
        ASSERT_EQ(dst->height, c.h);
        const Plane want = ReferenceBlur(ToPlane(*src), c.sigma);
        const Plane got = ToPlane(*dst);
        // Differences are counted rather than stopping at the first, so a failure tells a stray
        // sample from a wholly wrong picture.
        size_t diffs = 0;
        for (size_t i = 0; i < want.v.size(); ++i) diffs += want.v[i] != got.v[i];
        EXPECT_EQ(diffs, 0u) << c.name;
    }
}

TEST(GaussBlur, UniformImageStaysExactlyUniform)
{
    for (double sigma : {0.3, 2.5, 2.6, 7.6, 40.0}) {
        for (uint16_t v : {uint16_t{1}, uint16_t{40000}, uint16_t{65535}}) {
            ScopedImage<ImageBGRA16> src, dst;
            ASSERT_EQ(CreateImageBGRA16(*src, 83, 61), 1);
            std::fill(src->data, src->data + src->pixelCount * 4, v);
            CGaussBlur blur;
            ASSERT_EQ(blur.BlurImage(*src, *dst, sigma), 1);
            // No tolerance is needed: the weighted sum of a constant v is v times the weights
            // used, so the division returns v exactly, even at the edges. Block means and
            // interpolation of equal values are exact as well.
            int64_t off = 0;
            for (int64_t i = 0; i < dst->pixelCount * 4; ++i) off += dst->data[i] != v;
            EXPECT_EQ(off, 0) << "sigma " << sigma << " value " << v;
        }
    }
}

TEST(GaussBlur, SmallSigmaCopiesAndBadSigmaFails)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillRandom(*src, 12, 10, 3);
    CGaussBlur blur;
    ASSERT_EQ(blur.BlurImage(*src, *dst, 0.05), 1);
    EXPECT_EQ(std::memcmp(src->data, dst->data, static_cast<size_t>(src->byteSize)), 0);
    // BlurImage treats a negative sigma as nothing to do and copies, whereas Run refuses one, as a
    // later test shows.
    ASSERT_EQ(blur.BlurImage(*src, *dst, -3.0), 1);
    EXPECT_EQ(std::memcmp(src->data, dst->data, static_cast<size_t>(src->byteSize)), 0);
    EXPECT_EQ(blur.BlurImage(*src, *dst, std::nan("")), 0);
    EXPECT_EQ(blur.BlurImage(*src, *dst, 1e12), 0);
    // A sigma far larger than the image caps the factor at the short side.
    ASSERT_EQ(blur.BlurImage(*src, *dst, 5000.0), 1);
    // Reaching 2.5 would take a factor of 2000, but the short side of the 12 x 10 picture limits
    // it to 10, which still leaves one whole block.
    EXPECT_EQ(blur.m_factor, 10);
}

TEST(GaussBlur, BlurInPlaceEqualsBlurIntoAnotherImage)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillRandom(*src, 40, 30, 11);
    CGaussBlur blur;
    // The separate result has to be made first, because the next call overwrites the source.
    ASSERT_EQ(blur.BlurImage(*src, *dst, 2.0), 1);
    ASSERT_EQ(blur.BlurImage(*src, *src, 2.0), 1);
    EXPECT_EQ(std::memcmp(src->data, dst->data, static_cast<size_t>(src->byteSize)), 0);
}

TEST(GaussBlur, Gray8MatchesDirectEvaluationAndCopiesForZeroSigma)
{
    ScopedImage<Gray8> src, dst;
    ASSERT_EQ(CreateGray8(*src, 45, 33), 1);
    std::mt19937 rng(5);
    for (int64_t i = 0; i < src->byteSize; ++i) src->data[i] = static_cast<uint8_t>(rng());
    CGaussBlur blur;
    ASSERT_EQ(blur.BlurGray8(*src, *dst, 2.2), 1);
    // One channel per pixel. Sigma 2.2 stays below 2.5, so no reduction takes place and the
    // reference's enlargement is not involved.
    Plane p{45, 33, 1, std::vector<int64_t>(src->data, src->data + src->byteSize)};
    const Plane want = ReferenceBlur(p, 2.2);
    for (int64_t i = 0; i < src->byteSize; ++i) ASSERT_EQ(dst->data[i], want.v[i]) << i;

    ASSERT_EQ(blur.BlurGray8(*src, *dst, 0.0), 1);
    EXPECT_EQ(std::memcmp(src->data, dst->data, static_cast<size_t>(src->byteSize)), 0);
    EXPECT_EQ(blur.BlurGray8(*src, *dst, std::nan("")), 0);
}

TEST(GaussBlur, Gray8LargeSigmaKeepsAnInteriorUniformAreaAndTheSize)
{
    // The enlargement weighs by 255ths, so 255 becomes 252 or 253 (its own
    // arithmetic); the blur itself keeps the level.
    ScopedImage<Gray8> src, dst;
    ASSERT_EQ(CreateGray8(*src, 90, 70), 1);
    std::fill(src->data, src->data + src->byteSize, uint8_t{255});
    CGaussBlur blur;
    ASSERT_EQ(blur.BlurGray8(*src, *dst, 8.0), 1);
    EXPECT_EQ(blur.m_factor, 4);
    ASSERT_EQ(dst->width, 90);
    ASSERT_EQ(dst->height, 70);
    // The count covers the whole picture, including the strips 2 pixels wide left over when 90 and
    // 70 are divided into blocks of 4.
    int outside = 0;
    for (int64_t i = 0; i < dst->byteSize; ++i) outside += dst->data[i] < 252 || dst->data[i] > 253;
    EXPECT_EQ(outside, 0);
}

TEST(GaussBlur, RunReadsTheStoredSigmaAndRejectsUnusableOnes)
{
    ScopedImage<ImageBGRA16> src, dst, want;
    FillRandom(*src, 30, 20, 9);
    CGaussBlur direct;
    ASSERT_EQ(direct.BlurImage(*src, *want, 3.7), 1);
    double sigma = 3.7;
    CGaussBlur run;
    // The parameter block for this filter is a bare double passed by address, with no size field.
    run.SetImages(src.get(), dst.get(), &sigma);
    ASSERT_EQ(run.Run(), 1);
    EXPECT_EQ(std::memcmp(dst->data, want->data, static_cast<size_t>(want->byteSize)), 0);
    for (double bad : {std::nan(""), -1.0, 1e9, std::numeric_limits<double>::infinity()}) {
        CGaussBlur stored;
        stored.SetImages(src.get(), dst.get(), &bad);
        EXPECT_EQ(stored.Run(), 0) << bad;
    }
}

TEST(GaussBlur, SameResultWhetherSpreadOverHelpThreadsOrNot)
{
    ScopedImage<ImageBGRA16> src, alone, shared;
    FillRandom(*src, 1200, 900, 21);
    // Sigma 2.5 takes the direct path, and 9.0 goes through a reduction by 4, so both paths are
    // compared.
    for (double sigma : {2.5, 9.0}) {
        CGaussBlur blur;
        ASSERT_EQ(blur.BlurImage(*src, *alone, sigma), 1);
        {
            // The inner scope limits the helper object to the second blur; the first must finish
            // without it to serve as the reference.
            ScopedAlgorithmThread thread(3);
            ASSERT_EQ(blur.BlurImage(*src, *shared, sigma), 1);
        }
        EXPECT_EQ(std::memcmp(alone->data, shared->data, static_cast<size_t>(src->byteSize)), 0) << sigma;
    }
}
