/*
 * Checks the skin smoothing of CSkinClean, first through its lookup tables and Gaussian weights
 * and then through whole runs on a made-up portrait. FillPortrait paints a skin-coloured left half
 * and a blue right half, Block fills the parameters with that same skin colour, and RunSkin
 * renders with a fresh object. The effect must show on the left and leave the right nearly or
 * wholly unchanged.
 */
#include "algorithms/SkinClean.h"

#include "AlgorithmTestSupport.h"
#include "ColourTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

SkinCleanParams Block(int32_t radius, int32_t strength, int32_t exposure, int32_t tint, int32_t method,
                      int32_t grain)
{
    SkinCleanParams b{};
    b.size = 40;
    b.radius = radius;
    b.strength = strength;
    b.exposure = exposure;
    b.tint = tint;
    b.method = method;
    b.grain = grain;
    b.skinB = 12000;  // the dialog's starting colour
    b.skinG = 18000;
    b.skinR = 30000;
    b.skinA = 65535;
    return b;
}

// Left half skin-coloured with noise, right half blue with the same noise.
void FillPortrait(ImageBGRA16& image, int32_t w, int32_t h, double sigma)
{
    CreateImageBGRA16(image, w, h);
    // The fixed seed repeats the same noise on each call, and one value n is added to all three
    // channels, so the noise alters brightness while the differences between channels stay.
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0.0, sigma);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t n = static_cast<int32_t>(std::lround(noise(gen)));
            const bool skin = x < w / 2;
            image.Row(y)[x] = skin ? Pixel16{uint16_t(12000 + n), uint16_t(18000 + n), uint16_t(30000 + n), 65535}
                                   : Pixel16{uint16_t(40000 + n), uint16_t(8000 + n), uint16_t(6000 + n), 65535};
        }
    }
}

int RunSkin(const SkinCleanParams& b, ImageBGRA16& src, ImageBGRA16& dst)
{
    CSkinClean skin;
    skin.SetImages(&src, &dst, &b);
    return skin.Run();
}

// Mean absolute difference of horizontal neighbours in the G channel over a
// column range, away from the edges: the grain of the noise.
double Roughness(const ImageBGRA16& im, int32_t x0, int32_t x1)
{
    double s = 0;
    int64_t n = 0;
    for (int32_t y = 10; y < im.height - 10; ++y) {
        for (int32_t x = x0; x < x1 - 1; ++x) {
            s += std::abs(int(im.Row(y)[x].g) - int(im.Row(y)[x + 1].g));
            ++n;
        }
    }
    return s / double(n);
}

}  // namespace

TEST(SkinClean, HueTableWrapsAndFallsOff)
{
    std::vector<uint8_t> t(65536);
    CSkinClean::BuildHueTable(t.data(), 1000);
    struct Case {
        int32_t g;
        int32_t want;
    };
    // The centre is 1000. The values are full up to a distance of 2000 and zero from 5000; between
    // them they fit 255 - trunc((d - 2000) x 255 / 3000). Distance 2011 loses 0.935, truncated to
    // 0, and 2012 loses 1.02, truncated to 1.
    const Case cases[] = {{1000, 255}, {3000, 255}, {3011, 255}, {3012, 254}, {4500, 128}, {6000, 0},
                          {64535, 255},  // 2000 away across the wrap
                          {61535, 0}};   // 5000 away across the wrap
    for (const Case& c : cases) EXPECT_EQ(t[size_t(c.g)], c.want) << c.g;
}

TEST(SkinClean, RampTablesIncludingAFullReference)
{
    std::vector<uint8_t> t(65536);
    // The rising part is v x 2.0 / 40000 - 0.3, limited to 0 and 1: it leaves 0 at 6000 and
    // reaches 1 at 26000. Above the reference the table stays full for about half of the remaining
    // range and then falls to 0 at 65535.
    CSkinClean::BuildRampTable(t.data(), 40000, 2.0, 0.3);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[6000], 0);                     // 0.3 - 0.3
    EXPECT_EQ(t[10000], static_cast<uint8_t>(std::trunc((0.5 - 0.3) * 255)));
    EXPECT_EQ(t[39999], 255);
    EXPECT_EQ(t[52766], 255);                  // below half = 52767
    EXPECT_EQ(t[65535], 0);
    // A fully saturated or white reference has no falling part (and must not
    // divide by zero).
    CSkinClean::BuildRampTable(t.data(), 65535, 2.5, 0.2);
    EXPECT_EQ(t[65535], 255);
    EXPECT_EQ(t[65534], 255);
    // A reference of 0 is the opposite end: there is no rising part, so entry 0 is already full.
    CSkinClean::BuildRampTable(t.data(), 0, 2.5, 0.2);
    EXPECT_EQ(t[0], 255);
    EXPECT_EQ(t[65535], 0);
}

TEST(SkinClean, GaussianHalfWidth)
{
    // The wanted widths follow 3 x radius + 1, limited to 128: radius 100 would give 301.
    const int32_t cases[][2] = {{2, 7}, {1, 4}, {100, 128}, {0, 1}};
    for (auto& c : cases) {
        CSkinClean skin;
        skin.BuildWeights(c[0]);
        EXPECT_EQ(skin.m_halfWidth, c[1]) << c[0];
        EXPECT_EQ(skin.m_weights[0], 255);
    }
}

TEST(SkinClean, StrengthZeroKeepsOnlyTheTintInsideTheSkin)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPortrait(*src, 200, 120, 0);
    ASSERT_EQ(RunSkin(Block(3, 0, 0, 0, 0, 0), *src, *dst), 1);
    EXPECT_TRUE(SamePixels(*src, *dst));

    ASSERT_EQ(RunSkin(Block(3, 0, 0, 100, 0, 0), *src, *dst), 1);
    const Pixel16 inside = dst->Row(60)[40];
    const Pixel16 outside = dst->Row(60)[170];
    EXPECT_GT(inside.b, 12000);  // more blue, less green and red: pinker
    EXPECT_LT(inside.r, 30000);
    EXPECT_EQ(outside.b, 40000);
    EXPECT_EQ(outside.r, 6000);
}

TEST(SkinClean, BothMethodsSmoothOnlyTheSkin)
{
    ScopedImage<ImageBGRA16> src;
    FillPortrait(*src, 300, 300, 800);
    // Both ranges keep 10 columns clear of the border between the halves at 150 and of the
    // picture's sides, where smoothing or the mask may mix the two.
    const double skinBefore = Roughness(*src, 10, 140);
    const double blueBefore = Roughness(*src, 160, 290);
    for (int32_t method : {0, 1}) {
        ScopedImage<ImageBGRA16> dst;
        ASSERT_EQ(RunSkin(Block(3, 100, 0, 0, method, 0), *src, *dst), 1) << method;
        EXPECT_LT(Roughness(*dst, 10, 140), skinBefore * 0.6) << method;
        EXPECT_NEAR(Roughness(*dst, 160, 290), blueBefore, blueBefore * 0.02) << method;
    }
}

TEST(SkinClean, GrainStaysInsideTheMaskAndIsBounded)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPortrait(*src, 200, 120, 0);
    ASSERT_EQ(RunSkin(Block(3, 0, 0, 0, 0, 1), *src, *dst), 1);
    int64_t changed = 0;
    for (int32_t y = 0; y < 120; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            const Pixel16 a = src->Row(y)[x], b = dst->Row(y)[x];
            // The halves meet at column 100; the 10 columns after it are not held to this, as the
            // mask may reach a little across.
            if (x >= 110) {
                ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << x << "," << y;
            }
            ASSERT_LE(std::abs(a.r - b.r), 255 * 127 * 30 / 255);
            ASSERT_LE(std::abs(a.b - b.b), 255 * 127 * 30 / 510);
            changed += a.r != b.r;
        }
    }
    EXPECT_GT(changed, 1000);
}

TEST(SkinClean, RefusesOutOfRangeBlocks)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPortrait(*src, 40, 40, 0);
    // Each block breaks one limit: strength 101, radius -1, tint 100000 and exposure 500. The
    // destination must stay without pixels, so the check has to come before the output is created.
    const SkinCleanParams bad[] = {Block(3, 101, 0, 0, 0, 0), Block(-1, 50, 0, 0, 0, 0),
                                   Block(3, 50, 0, 100000, 0, 0), Block(3, 50, 500, 0, 0, 0)};
    for (const SkinCleanParams& b : bad) EXPECT_EQ(RunSkin(b, *src, *dst), 0);
    EXPECT_FALSE(dst->HasPixels());
}
