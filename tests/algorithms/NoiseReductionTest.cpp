#include "algorithms/NoiseReduction.h"

#include "AlgorithmTestSupport.h"
#include "ColourTestImages.h"
#include "core/ColorConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

NoiseReductionParams Block(int32_t strength, int32_t chroma, int32_t lumaOff, uint8_t mode)
{
    NoiseReductionParams b{};
    b.size = 20;
    b.strength = strength;
    b.chroma = chroma;
    b.luminanceOff = lumaOff;
    b.patchMode = mode;
    return b;
}

int RunNR(const NoiseReductionParams& block, ImageBGRA16& src, ImageBGRA16& dst)
{
    CNoiseReduction nr;
    nr.SetImages(&src, &dst, &block);
    return nr.Run();
}

// Grey (or a tint) with the same Gaussian noise in all three channels, drawn
// from a fixed seed.
void FillNoisy(ImageBGRA16& image, int32_t w, int32_t h, int32_t level, double sigma,
               uint32_t seed = 7)
{
    CreateImageBGRA16(image, w, h);
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        const int32_t v = std::clamp(static_cast<int32_t>(std::lround(level + noise(gen))), 0, 65535);
        image.Pixels()[i] = Pixel16{uint16_t(v), uint16_t(v), uint16_t(v), 65535};
    }
}

double LumaDeviation(const ImageBGRA16& image)
{
    double sum = 0, sq = 0;
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        const double v = image.Pixels()[i].g;
        sum += v;
        sq += v * v;
    }
    const double n = static_cast<double>(image.pixelCount);
    return std::sqrt(sq / n - (sum / n) * (sum / n));
}

}  // namespace

TEST(NoiseReduction, SmallImagesAreCopiedOthersProcessed)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillNoisy(*src, 255, 255, 30000, 1500);
    ASSERT_EQ(RunNR(Block(60, 1, 0, 1), *src, *dst), 1);
    EXPECT_TRUE(SamePixels(*src, *dst));

    FillNoisy(*src, 256, 10, 30000, 1500);
    ASSERT_EQ(RunNR(Block(60, 1, 0, 1), *src, *dst), 1);
    EXPECT_FALSE(SamePixels(*src, *dst));
    for (int64_t i = 0; i < dst->pixelCount; ++i) ASSERT_EQ(dst->Pixels()[i].a, 65535);
}

TEST(NoiseReduction, OutOfRangeStrengthFromAStoredBlockFails)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillNoisy(*src, 300, 300, 30000, 1500);
    for (int32_t s : {-1, 101, 200, 0x7FFFFFFF}) {
        EXPECT_EQ(RunNR(Block(s, 1, 0, 1), *src, *dst), 0) << s;
        EXPECT_FALSE(dst->HasPixels()) << s;
    }
}

TEST(NoiseReduction, SettingsFollowStrengthAndMode)
{
    struct Case {
        int32_t strength;
        uint8_t mode;
        int32_t matches, radius, threshold, blend, search, margin, excluded;
    };
    const Case cases[] = {
        {0, 1, 1, 3, 3000, 40, 4, 1, 1},
        {100, 0, 11, 9, 17000, 100, 3, 2, 1},
        {90, 2, 10, 9, 15600, 94, 2, 2, 0},
        {45, 7, 5, 6, 9300, 67, 4, 1, 1},
    };
    ScopedImage<ImageBGRA16> src, dst;
    FillNoisy(*src, 16, 16, 30000, 100);
    CNoiseReduction nr;  // one object for all runs: each run derives afresh
    for (const Case& c : cases) {
        const NoiseReductionParams b = Block(c.strength, 1, 0, c.mode);
        nr.SetImages(src.get(), dst.get(), &b);
        ASSERT_EQ(nr.Run(), 1);
        EXPECT_EQ(nr.m_matches, c.matches) << c.strength;
        EXPECT_EQ(nr.m_chromaRadius, c.radius) << c.strength;
        EXPECT_EQ(nr.m_chromaThreshold, c.threshold) << c.strength;
        EXPECT_EQ(nr.m_edgeBlend, c.blend) << c.strength;
        EXPECT_EQ(nr.m_searchRadius, c.search) << int(c.mode);
        EXPECT_EQ(nr.m_innerMargin, c.margin) << int(c.mode);
        EXPECT_EQ(nr.m_excluded, c.excluded) << int(c.mode);
    }
}

TEST(NoiseReduction, PreSmoothKeepsAnIsolatedPeakAndAveragesAlongTheEdge)
{
    // A lone bright pixel: its own direction is 1 (all differences 0) and
    // both horizontal neighbours see it as a vertical edge (direction 2), so
    // nothing joins it. A line along a strong horizontal edge (0 above,
    // 60000 below) is smoothed along itself: its pixels have direction 1.
    CNoiseReduction nr;
    CreateImageBGRA16(*nr.m_ycc, 9, 9);
    CreateGray16(*nr.m_luma, 9, 9);
    std::fill(nr.m_luma->data, nr.m_luma->data + 81, uint16_t{0});
    nr.m_luma->Row(2)[4] = 30000;
    for (int32_t x = 0; x < 9; ++x) nr.m_luma->Row(6)[x] = 30000;
    nr.m_luma->Row(6)[4] = 27000;
    for (int32_t x = 0; x < 9; ++x) nr.m_luma->Row(7)[x] = 60000;
    ASSERT_EQ(nr.DirectionalPreSmooth(), 1);
    const Gray16& yp = *nr.m_luma;
    const Gray16& e = *nr.m_edge;
    EXPECT_EQ(yp.Row(2)[4], 30000);
    EXPECT_EQ(yp.Row(2)[3], 0);
    EXPECT_EQ(e.Row(2)[4], 0);
    EXPECT_EQ(e.Row(2)[3], 30000);
    EXPECT_EQ(nr.m_ycc->Row(2)[3].a, 30000);
    EXPECT_EQ(yp.Row(6)[4], (27000 + 30000 + 30000) / 3);
    EXPECT_EQ(e.Row(6)[4], 65535);  // 180000, clamped
    EXPECT_EQ(nr.m_ycc->Row(6)[4].r, yp.Row(6)[4]);
    // Border pixels are never touched.
    EXPECT_EQ(yp.Row(6)[0], 30000);
    EXPECT_EQ(e.Row(0)[4], 0);
}

TEST(NoiseReduction, HalveGray16TakesTruncatedMeans)
{
    ScopedImage<Gray16> src, half;
    CreateGray16(*src, 5, 3);
    const uint16_t v[15] = {1, 2, 10, 20, 99, 4, 4, 30, 41, 99, 7, 7, 7, 7, 7};
    std::copy(v, v + 15, src->data);
    ASSERT_EQ(CNoiseReduction::HalveGray16(*half, *src), 1);
    ASSERT_EQ(half->width, 2);
    ASSERT_EQ(half->height, 1);
    EXPECT_EQ(half->Row(0)[0], (1 + 2 + 4 + 4) / 4);
    EXPECT_EQ(half->Row(0)[1], (10 + 20 + 30 + 41) / 4);
}

TEST(NoiseReduction, FlagsSelectThePasses)
{
    // Noise of 1500 on mid grey. Luminance pass only: the grey noise drops;
    // with both flags off only the pre-smoothing acts, which is weaker.
    ScopedImage<ImageBGRA16> src, both, smoothOnly, full;
    FillNoisy(*src, 320, 320, 30000, 1500);
    ASSERT_EQ(RunNR(Block(80, 0, 1, 1), *src, *smoothOnly), 1);
    ASSERT_EQ(RunNR(Block(80, 0, 0, 1), *src, *both), 1);
    ASSERT_EQ(RunNR(Block(80, 1, 0, 1), *src, *full), 1);
    const double before = LumaDeviation(*src);
    const double pre = LumaDeviation(*smoothOnly);
    const double luma = LumaDeviation(*both);
    EXPECT_LT(pre, before * 0.9);
    EXPECT_LT(luma, pre * 0.8);
    EXPECT_NEAR(LumaDeviation(*full), luma, luma * 0.2);
}

TEST(NoiseReduction, ChromaPassRemovesColourSpeckles)
{
    // Grey with colour noise only (the channels differ, the luma is flat):
    // the chroma pass pulls every pixel toward neutral.
    ScopedImage<ImageBGRA16> src, dst;
    CreateImageBGRA16(*src, 300, 300);
    std::mt19937 gen(3);
    std::uniform_int_distribution<int32_t> d(-1500, 1500);
    for (int64_t i = 0; i < src->pixelCount; ++i) {
        const int32_t n = d(gen);
        src->Pixels()[i] = Pixel16{uint16_t(30000 - 3 * n), uint16_t(30000 + n),
                                   uint16_t(30000 - n), 65535};
    }
    auto spread = [](const ImageBGRA16& im) {
        double s = 0;
        for (int64_t i = 0; i < im.pixelCount; ++i) {
            s += std::abs(int(im.Pixels()[i].r) - int(im.Pixels()[i].b));
        }
        return s / static_cast<double>(im.pixelCount);
    };
    ASSERT_EQ(RunNR(Block(50, 1, 1, 1), *src, *dst), 1);
    EXPECT_LT(spread(*dst), spread(*src) * 0.5);
}

TEST(NoiseReduction, SameResultForAnyRunAndThreadCount)
{
    // 1027 x 1170 is split into strips of 292 rows (a patch row every 3,
    // the last one on a strip's last row) with a last strip of 2: the
    // patches of the strip before must stop above the last 5 rows, and the
    // seams must not depend on which strip gets there first.
    ScopedImage<ImageBGRA16> src, one, eight, again;
    FillNoisy(*src, 1027, 1170, 30000, 1200, 11);
    for (int32_t i = 0; i < src->pixelCount; i += 97) src->Pixels()[i].r = 40000;
    const NoiseReductionParams b = Block(70, 1, 0, 1);
    {
        ScopedAlgorithmThread thread(1);
        ASSERT_EQ(RunNR(b, *src, *one), 1);
    }
    {
        ScopedAlgorithmThread thread(8);
        ASSERT_EQ(RunNR(b, *src, *eight), 1);
        ASSERT_EQ(RunNR(b, *src, *again), 1);
    }
    EXPECT_FALSE(SamePixels(*one, *src));
    EXPECT_TRUE(SamePixels(*one, *eight));
    EXPECT_TRUE(SamePixels(*eight, *again));
}

TEST(NoiseReduction, EstimateNoiseLevelOfKnownNoise)
{
    // sigma 2000 on grey: each 9 x 9 block's mean takes 1/81 of the variance,
    // so the measure is 2000 x sqrt(80/81) = 1988 and the strength
    // 8 + trunc(988 / 32) = 38 (one either way for the sampling of ~1e5
    // blocks of noise).
    // With no mid-tone pixel at all (bright) every inner pixel of the reduced
    // image counts, so this is the plain measure.
    ScopedImage<ImageBGRA16> image;
    FillNoisy(*image, 2048, 2048, 58000, 2000);
    EXPECT_NEAR(CNoiseReduction::EstimateNoiseLevel(*image), 38, 1);
    // On mid grey only the flattest places of the reduced image count; their
    // samples come from inside the blocks measured, so the few blocks kept
    // lean to the quiet side: a little below 38, never above.
    FillNoisy(*image, 2048, 2048, 30000, 2000);
    const int32_t midGrey = CNoiseReduction::EstimateNoiseLevel(*image);
    EXPECT_GE(midGrey, 33);
    EXPECT_LE(midGrey, 39);
    // Flat: sigma 0 gives 8 - 31, clamped to 8.
    FillColour(*image, 512, 512, Pixel16{0, 0, 0, 65535});
    EXPECT_EQ(CNoiseReduction::EstimateNoiseLevel(*image), 8);
    // Too small in either dimension to reduce to 3 x 3: no measure.
    FillNoisy(*image, 95, 2048, 30000, 2000);
    EXPECT_EQ(CNoiseReduction::EstimateNoiseLevel(*image), 50);
    FillNoisy(*image, 2048, 95, 30000, 2000);
    EXPECT_EQ(CNoiseReduction::EstimateNoiseLevel(*image), 50);
    // Heavy noise saturates at 100.
    FillNoisy(*image, 1024, 1024, 32768, 6000);
    EXPECT_EQ(CNoiseReduction::EstimateNoiseLevel(*image), 100);
}
