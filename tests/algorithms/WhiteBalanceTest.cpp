#include "algorithms/AutoLevel.h"
#include "algorithms/SpotMetering.h"
#include "algorithms/WhiteBalance.h"
#include "AlgorithmTestSupport.h"
#include "ColourTestImages.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int RunBalance(WhiteBalanceParams block, ImageBGRA16& src, ImageBGRA16& dst)
{
    CWhiteBalance wb;
    wb.SetImages(&src, &dst, &block);
    return wb.Run();
}

// Black and white pixels keep auto levels from stretching (the stretch of
// 0..65535 is the identity), so the estimate works on the picture as made.
void AddLevelAnchors(ImageBGRA16& image)
{
    image.Pixels()[0] = Pixel16{0, 0, 0, 65535};
    image.Pixels()[1] = Pixel16{65535, 65535, 65535, 65535};
}

}  // namespace

TEST(WhiteBalance, ModeTwoLeavesTheDestinationAlone)
{
    ScopedImage<ImageBGRA16> src, dst, before;
    FillPattern(*src, 20, 10, 3);
    FillPattern(*dst, 20, 10, 4);
    CopyImageBGRA16(*before, dst.get());
    EXPECT_EQ(RunBalance({100, 200, 300, kWhiteBalanceNone}, *src, *dst), 1);
    EXPECT_TRUE(SamePixels(*dst, *before));
}

TEST(WhiteBalance, GivenColourBecomesGrey)
{
    // Reference luma (3 x 40000 + 6 x 30000 + 20000) / 10 = 32000: every
    // channel of the reference itself lands on it exactly.
    ScopedImage<ImageBGRA16> src, dst;
    FillColour(*src, 8, 8, Pixel16{20000, 30000, 40000, 777});
    ASSERT_EQ(RunBalance({20000, 30000, 40000, kWhiteBalanceGiven}, *src, *dst), 1);
    EXPECT_EQ(dst->Pixels()[5].b, 32000);
    EXPECT_EQ(dst->Pixels()[5].g, 32000);
    EXPECT_EQ(dst->Pixels()[5].r, 32000);
    EXPECT_EQ(dst->Pixels()[5].a, 777);

    // Above 58000 all three are halved: (60000, 60000, 60000) gives gains of 1.
    FillPattern(*src, 31, 7, 9);
    ASSERT_EQ(RunBalance({60000, 60000, 60000, kWhiteBalanceGiven}, *src, *dst), 1);
    EXPECT_TRUE(SamePixels(*src, *dst));
}

TEST(WhiteBalance, ZeroChannelIsRaisedBeforeTheGain)
{
    uint16_t tables[3][65536];
    CWhiteBalance::BuildBalanceTables({0, 30000, 30000, kWhiteBalanceGiven}, false, tables[0], tables[1],
                                      tables[2]);
    // Blue is raised to 256: luma (3 x 30000 + 6 x 30000 + 256) / 10 = 27025.
    EXPECT_EQ(tables[0][256], 27025);
    EXPECT_EQ(tables[1][30000], 27025);
    EXPECT_EQ(tables[2][30000], 27025);
}

TEST(WhiteBalance, DarkPictureBalancesToItsMeanColour)
{
    // No pixel lies in the brightness window: the reference is the mean of
    // the (unchanged) stretched picture.
    ScopedImage<ImageBGRA16> src, dst, stretched, expected;
    FillColour(*src, 16, 16, Pixel16{5000, 8000, 11000, 65535});
    for (int i = 2; i < 256; i += 3) src->Pixels()[i] = Pixel16{3000, 9000, 12000, 65535};
    AddLevelAnchors(*src);
    ASSERT_EQ(AutoLevelsPerChannel(src.get(), *stretched, 0), 1);
    uint64_t sum[3] = {};
    for (int64_t i = 0; i < stretched->pixelCount; ++i) {
        sum[0] += stretched->Pixels()[i].b;
        sum[1] += stretched->Pixels()[i].g;
        sum[2] += stretched->Pixels()[i].r;
    }
    const WhiteBalanceParams mean{static_cast<uint16_t>(sum[0] / 256), static_cast<uint16_t>(sum[1] / 256),
                                  static_cast<uint16_t>(sum[2] / 256), kWhiteBalanceGiven};
    ASSERT_EQ(RunBalance(mean, *stretched, *expected), 1);
    ASSERT_EQ(RunBalance({0, 0, 0, kWhiteBalanceAuto}, *src, *dst), 1);
    EXPECT_TRUE(SamePixels(*dst, *expected));
}

TEST(WhiteBalance, EstimatePicksTheNeutralPixelsOverTheMean)
{
    // Most pixels are neutral greys; a fifth are strongly red. The mean is
    // reddish, the estimate must not be: the greys stay grey.
    ScopedImage<ImageBGRA16> src, dst;
    CreateImageBGRA16(*src, 40, 40);
    for (int i = 0; i < 1600; ++i) {
        const uint16_t v = static_cast<uint16_t>(15000 + (i % 50) * 500);
        src->Pixels()[i] = i % 5 == 0 ? Pixel16{8000, 9000, 50000, 65535} : Pixel16{v, v, v, 65535};
    }
    AddLevelAnchors(*src);
    ASSERT_EQ(RunBalance({0, 0, 0, kWhiteBalanceAuto}, *src, *dst), 1);
    for (int i = 3; i < 1600; ++i) {
        if (i % 5 == 0) continue;
        const Pixel16& p = dst->Pixels()[i];
        ASSERT_LE(std::abs(p.r - p.b), 2) << i;
        ASSERT_LE(std::abs(p.g - p.b), 2) << i;
    }
    // The softened mode is run the same way and stays finite and in place.
    ASSERT_EQ(RunBalance({0, 0, 0, kWhiteBalanceAutoSoft}, *src, *dst), 1);
}

TEST(WhiteBalance, MissingBlockFails)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 4, 4);
    CWhiteBalance wb;
    wb.SetImages(src.get(), dst.get(), nullptr);
    EXPECT_EQ(wb.Run(), 0);
}

TEST(SpotMetering, SpotLumaIsHeldToItsRange)
{
    struct Case {
        const char* name;
        SpotMeteringParams spot;
        double gain;
    };
    const Case cases[] = {
        {"dark spot uses 10000", {5000, 5000, 5000, 65535}, 3.2768},
        {"bright spot uses 50000", {60000, 60000, 60000, 65535}, 0.65536},
        {"mid spot", {10000, 20000, 30000, 65535}, 32768.0 / 22000},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(CSpotMetering::SpotGain(c.spot), c.gain) << c.name;

    ScopedImage<ImageBGRA16> src, dst;
    FillColour(*src, 5, 5, Pixel16{10000, 10000, 10000, 4});
    SpotMeteringParams spot{5000, 5000, 5000, 65535};
    CSpotMetering sm;
    sm.SetImages(src.get(), dst.get(), &spot);
    ASSERT_EQ(sm.Run(), 1);
    EXPECT_EQ(dst->Pixels()[0].r, 32768);
    EXPECT_EQ(dst->Pixels()[0].a, 4);
}

TEST(SpotMetering, NoSpotMeansAutoLevels)
{
    ScopedImage<ImageBGRA16> src, dst, expected;
    FillSmooth(*src, 30, 20);
    ASSERT_EQ(AutoLevelsPerChannel(src.get(), *expected, 0), 1);
    SpotMeteringParams spot{1, 2, 3, 0};
    CSpotMetering sm;
    sm.SetImages(src.get(), dst.get(), &spot);
    ASSERT_EQ(sm.Run(), 1);
    EXPECT_TRUE(SamePixels(*dst, *expected));
}
