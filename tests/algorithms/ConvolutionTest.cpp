/*
 * Checks convolution on 8-bit and 16-bit colour images and on 16-bit grey ones. Random images are
 * compared with a slow per-pixel reference, and kernels that must leave an image unchanged cover
 * the other buffer kinds. The remaining tests cover refused arguments and a source that is also
 * the target. Fixed seeds make a failure repeatable.
 */
#include "algorithms/Convolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Every tap clamped separately, whatever the position: the plain definition.
int64_t DirectSample(const ConvKernel& k, int w, int h, int x, int y, const auto& at)
{
    // Needs 64 bits: weight 90000 on a sample of 65535 alone gives 5898150000.
    int64_t sum = 0;
    for (int r = 0; r < k.height; ++r)
        for (int c = 0; c < k.width; ++c) {
            // A tap outside the image reads the nearest edge pixel: x = 0 with centreX = 1 and c =
            // 0 asks for -1 and gets 0.
            const int sx = std::clamp(x - k.centreX + c, 0, w - 1);
            const int sy = std::clamp(y - k.centreY + r, 0, h - 1);
            sum += int64_t{k.weights[r * k.width + c]} * at(sx, sy);
        }
    // Division truncates toward zero (-7 / 2 gives -3), and the tested code must round the same
    // way.
    return sum / k.divisor;
}

}  // namespace

TEST(Convolution, BGRA16MatchesDirectEvaluationWithClampedBordersAndKeepsAlpha)
{
    // Off-centre, negative weights: exercises the interior/border split and
    // the clamp to 0..65535 in both directions. Small weights keep every sum
    // within 32 bits, large ones do not; the 3 x 3 blur's sums are often
    // whole multiples of its divisor.
    const int32_t weights[] = {1, -2, 0, 4, 3, 1, 0, 5, -1, 2, 2, 1};
    const int32_t large[] = {30000, -70000, 0, 4, 3, 1, 0, 90000, -1, 2, 2, 1};
    const int32_t blur[] = {4, 6, 4, 6, 8, 6, 4, 6, 4};
    // With centre (1, 2) the 4 x 3 kernels reach two rows up and none down. The 3 x 2 and 1 x 1
    // images are smaller than the kernels, so every pixel there needs clamped taps.
    for (const ConvKernel& kernel : {ConvKernel{weights, 7, 4, 3, 1, 2}, ConvKernel{large, 9973, 4, 3, 1, 2},
                                     ConvKernel{weights, -3, 4, 3, 1, 2}, ConvKernel{blur, 48, 3, 3, 1, 1}})
    for (auto [w, h] : {std::pair{23, 17}, std::pair{3, 2}, std::pair{1, 1}}) {
        ScopedImage<ImageBGRA16> src, dst;
        ASSERT_EQ(CreateImageBGRA16(*src, w, h), 1);
        std::mt19937 rng(w);
        for (int64_t i = 0; i < src->pixelCount * 4; ++i) src->data[i] = static_cast<uint16_t>(rng());
        // dst holds no image yet, so the call must also give it one.
        ASSERT_EQ(ConvolveImageBGRA16(kernel, *src, *dst), 1);
        int bad = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    const int64_t want = std::clamp<int64_t>(
                        DirectSample(kernel, w, h, x, y,
                                     [&](int sx, int sy) { return (&src->Row(sy)[sx].b)[ch]; }),
                        0, 65535);
                    bad += (&dst->Row(y)[x].b)[ch] != want;
                }
                bad += dst->Row(y)[x].a != src->Row(y)[x].a;
            }
        EXPECT_EQ(bad, 0) << w << "x" << h;
    }
}

TEST(Convolution, IdentityAndUniformCasesAcrossBufferKinds)
{
    const int32_t one[] = {9};
    const int32_t box[] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    struct Case { const char* name; ConvKernel k; } cases[] = {
        {"1x1 of weight d over d", {one, 9, 1, 1, 0, 0}},
        {"normalised 3x3", {box, 16, 3, 3, 1, 1}},
    };
    for (const auto& c : cases) {
        ScopedImage<ImageBGRA8> s8, d8;
        ScopedImage<Gray16> s16, d16;
        ASSERT_EQ(CreateImageBGRA8(*s8, 9, 6), 1);
        ASSERT_EQ(CreateImageBGRA8(*d8, 9, 6), 1);
        ASSERT_EQ(CreateGray16(*s16, 9, 6), 1);
        ASSERT_EQ(CreateGray16(*d16, 9, 6), 1);
        const bool identity = c.k.width == 1;
        std::mt19937 rng(1);
        // The 1x1 kernel gives v * 9 / 9 = v even for random data. The 3x3 weights sum to 16 and
        // would blur that, so its image is flat: 200 * 16 / 16 = 200.
        for (int64_t i = 0; i < s8->byteSize; ++i) s8->data[i] = identity ? static_cast<uint8_t>(rng()) : 200;
        for (int64_t i = 0; i < s16->pixelCount; ++i) s16->data[i] = identity ? static_cast<uint16_t>(rng()) : 51234;
        std::fill(d8->data, d8->data + d8->byteSize, uint8_t{7});
        ASSERT_EQ(ConvolveImageBGRA8(c.k, *s8, *d8), 1) << c.name;
        ASSERT_EQ(ConvolveGray16(c.k, *s16, *d16), 1) << c.name;
        int bad = 0;
        for (int64_t i = 0; i < s8->pixelCount; ++i) {
            for (int ch = 0; ch < 3; ++ch) bad += d8->data[i * 4 + ch] != s8->data[i * 4 + ch];
            bad += d8->data[i * 4 + 3] != 7;  // alpha is not written
            bad += d16->data[i] != s16->data[i];
        }
        EXPECT_EQ(bad, 0) << c.name;
    }
}

TEST(Convolution, RejectsUnusableKernelsAndMismatchedTargets)
{
    const int32_t one[] = {1};
    ScopedImage<Gray16> src, dst;
    ASSERT_EQ(CreateGray16(*src, 4, 4), 1);
    ASSERT_EQ(CreateGray16(*dst, 4, 5), 1);
    // The target is one row taller than the source in all three calls. The first also has divisor
    // 0 and the second null weights; the third kernel is usable, so only the size can refuse it.
    EXPECT_EQ(ConvolveGray16({one, 0, 1, 1, 0, 0}, *src, *dst), 0);
    EXPECT_EQ(ConvolveGray16({nullptr, 1, 1, 1, 0, 0}, *src, *dst), 0);
    EXPECT_EQ(ConvolveGray16({one, 1, 1, 1, 0, 0}, *src, *dst), 0);
}

TEST(Convolution, InPlaceEqualsIntoAnotherImage)
{
    const int32_t box[] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    const ConvKernel kernel{box, 16, 3, 3, 1, 1};
    ScopedImage<ImageBGRA16> src, dst;
    ASSERT_EQ(CreateImageBGRA16(*src, 19, 11), 1);
    std::mt19937 rng(2);
    for (int64_t i = 0; i < src->pixelCount * 4; ++i) src->data[i] = static_cast<uint16_t>(rng());
    ASSERT_EQ(ConvolveImageBGRA16(kernel, *src, *dst), 1);
    // Must come after the run into dst, because it overwrites the source.
    ASSERT_EQ(ConvolveImageBGRA16(kernel, *src, *src), 1);
    EXPECT_EQ(std::memcmp(src->data, dst->data, static_cast<size_t>(src->byteSize)), 0);
}
