/*
 * Checks the HDR merge on three flat synthetic exposures, so the expected pixels can be worked out
 * by hand. Exposures builds the pictures and runs the merge with the middle one as source;
 * ThreeShots fills a parameter block that points into that fixture, so the fixture must outlive
 * the block. The picture tests then change something in the block, such as an offset or a shot
 * pointer, merge, and compare single pixels. The weight tables are also built directly, without a
 * picture.
 */
#include "algorithms/HDRMerge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A flat exposure framed by 10-pixel black (left) and white (right) bands,
// so that the final auto contrast finds its ends at 0 and 65535 and leaves
// the merge as it is.
void MakeExposure(ImageBGRA16& image, uint16_t interior)
{
    ASSERT_TRUE(CreateImageBGRA16(image, 60, 40));
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 60; ++x) {
            const uint16_t v = x < 10 ? 0 : x >= 50 ? 65535 : interior;
            image.Row(y)[x] = Pixel16{v, v, v, 4321};
        }
    }
}

// Integer division drops the fraction, so the weights need not add up to 256: sliders 33, 34 and
// 33 give 84, 87 and 84, which is 255.
int32_t SliderWeight(int32_t slider, int32_t sum) { return slider * 256 / sum; }

struct Exposures {
    ScopedImage<ImageBGRA16> dark, middle, bright, out;
    Exposures()
    {
        MakeExposure(*dark, 10000);
        MakeExposure(*middle, 20000);
        MakeExposure(*bright, 40000);
    }
    int Merge(HdrMergeParams& block)
    {
        CHDRMerge merge;
        merge.SetImages(middle.get(), out.get(), &block);
        return merge.Run();
    }
};

HdrMergeParams ThreeShots(Exposures& e, int32_t s0, int32_t s1, int32_t s2)
{
    HdrMergeParams block{};
    block.shotCount = 3;
    block.shot0 = e.dark.get();
    block.shot1 = e.middle.get();
    block.shot2 = e.bright.get();
    block.weightImage = e.middle.get();
    block.weight0 = SliderWeight(s0, s0 + s1 + s2);
    block.weight1 = SliderWeight(s1, s0 + s1 + s2);
    block.weight2 = SliderWeight(s2, s0 + s1 + s2);
    return block;
}

TEST(HDRMerge, ThreeShotsAtSlopeZeroTakeTheSliderWeights)
{
    Exposures e;
    HdrMergeParams block = ThreeShots(e, 33, 34, 33);
    ASSERT_EQ(block.weight0, 84);
    ASSERT_EQ(block.weight1, 87);
    block.blurRadius = 3;
    ASSERT_EQ(e.Merge(block), 1);
    // The middle shot gets 256 - 84 - 84 = 88, not its own 87.
    const uint16_t expected = (84 * 10000 + 88 * 20000 + 84 * 40000) / 256;  // 23281
    const Pixel16 p = e.out->Row(20)[30];
    EXPECT_EQ(p.b, expected);
    EXPECT_EQ(p.g, expected);
    EXPECT_EQ(p.r, expected);
    EXPECT_EQ(p.a, 4321);
    EXPECT_EQ(e.out->Row(20)[0].g, 0);
    EXPECT_EQ(e.out->Row(20)[59].g, 65535);
}

TEST(HDRMerge, TwoShotsOfEqualWeightGiveTheirMean)
{
    Exposures e;
    HdrMergeParams block{};
    block.shotCount = 2;
    block.shot0 = e.dark.get();
    // With two shots the pair sits in slots 0 and 2, and slot 1 stays null. Both weights are 50 *
    // 256 / 100 = 128, so the merge is (10000 + 40000) / 2 = 25000.
    block.shot2 = e.bright.get();
    block.weightImage = e.bright.get();
    block.weight0 = SliderWeight(50, 100);
    block.weight2 = SliderWeight(50, 100);
    ASSERT_EQ(e.Merge(block), 1);
    EXPECT_EQ(e.out->Row(5)[25].g, 25000);
}

TEST(HDRMerge, ShotsOutsideTheirPictureAreLeftOut)
{
    Exposures e;
    HdrMergeParams block = ThreeShots(e, 33, 34, 33);
    block.transform2.f = -20;  // base rows 0..19 lie above the bright shot
    ASSERT_EQ(e.Merge(block), 1);
    EXPECT_EQ(e.out->Row(30)[30].g, (84 * 10000 + 88 * 20000 + 84 * 40000) / 256);
    // The two weights that remain are divided by their own sum, 172, not by 256: 2600000 / 172 =
    // 15116. Dividing by 256 would darken the rows that one shot does not reach.
    EXPECT_EQ(e.out->Row(5)[30].g, (84 * 10000 + 88 * 20000) / (84 + 88));

    // Nothing readable: the source's own colour.
    block.transform0.c = block.transform1.c = block.transform2.c = 1000;
    ASSERT_EQ(e.Merge(block), 1);
    EXPECT_EQ(e.out->Row(20)[30].g, 20000);
}

TEST(HDRMerge, WeightTablesFollowTheSlope)
{
    std::vector<uint8_t> lut1(65536), lut2(65536);
    CHDRMerge::BuildWeightTables(0, 84, 84, lut1.data(), lut2.data());
    EXPECT_EQ(lut1[0], 84);
    EXPECT_EQ(lut2[65535], 172);

    CHDRMerge::BuildWeightTables(20000, 84, 84, lut1.data(), lut2.data());
    // At slope 20000 the entry rises by one per step around the pivot 32768, where it equals the
    // weight 84. It therefore reaches 0 at 84 steps below the pivot and 255 at 171 steps above it,
    // and is still 255 at the end of the table.
    EXPECT_EQ(lut1[32768 - 84], 0);
    EXPECT_EQ(lut1[32768 - 84 + 1], 1);
    EXPECT_EQ(lut1[32768], 84);
    EXPECT_EQ(lut1[32768 - 84 + 254], 254);
    EXPECT_EQ(lut1[32768 - 84 + 255], 255);
    EXPECT_EQ(lut1[65535], 255);
    EXPECT_EQ(lut2[32768], 172);

    // A negative slope truncates toward zero: -0.5 x 1 is 0, not -1.
    CHDRMerge::BuildWeightTables(-10000, 10, 10, lut1.data(), lut2.data());
    EXPECT_EQ(lut1[32769], 10);
    EXPECT_EQ(lut1[32770], 9);
    EXPECT_EQ(lut1[32767], 10);
}

TEST(HDRMerge, MissingShotsFail)
{
    Exposures e;
    HdrMergeParams block = ThreeShots(e, 33, 34, 33);
    block.shot1 = nullptr;
    EXPECT_EQ(e.Merge(block), 0);
    block = ThreeShots(e, 33, 34, 33);
    block.weightImage = nullptr;
    EXPECT_EQ(e.Merge(block), 0);
    CHDRMerge merge;
    merge.SetImages(e.middle.get(), e.out.get(), nullptr);
    EXPECT_EQ(merge.Run(), 0);
}

}  // namespace
