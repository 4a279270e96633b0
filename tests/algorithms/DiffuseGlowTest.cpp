/*
 * Checks the glow filter by running it on small pictures and comparing its output with values
 * worked out another way: a separate blur, a levels table, or a second run. Most tests build a
 * stored block with Block and hand it to RunDiffuse, which uses a fresh filter for each run and
 * returns 1 on success and 0 on refusal. Levels are also tested alone, since BuildLevels is static
 * and needs no images. The split test drives the filter itself because it has to plan the strips
 * before Run.
 */
#include "algorithms/DiffuseGlow.h"
#include "algorithms/GaussBlur.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

DiffuseParams Block(uint8_t mode, double radius, int32_t amount, int32_t highlight, int32_t shadow)
{
    DiffuseParams p{};
    p.size = 32;
    p.mode = mode;
    p.radius = radius;
    p.amount = amount;
    p.highlight = highlight;
    p.shadow = shadow;
    return p;
}

int RunDiffuse(const DiffuseParams& block, ImageBGRA16& src, ImageBGRA16& dst)
{
    CDiffuseFilter filter;
    filter.SetImages(&src, &dst, &block);
    return filter.Run();
}

bool SameImage(const ImageBGRA16& a, const ImageBGRA16& b)
{
    // The sizes are compared first so that memcmp cannot read past the shorter buffer. Width and
    // height are not compared, only the bytes.
    return a.byteSize == b.byteSize && std::memcmp(a.data, b.data, static_cast<size_t>(a.byteSize)) == 0;
}

}  // namespace

TEST(DiffuseGlow, MixModeEnds)
{
    ScopedImage<ImageBGRA16> src, dst, blurred;
    FillPattern(*src, 33, 27, 4);
    // Amount 0 gives the source back.
    ASSERT_EQ(RunDiffuse(Block(0, 3.0, 0, 20, 30), *src, *dst), 1);
    EXPECT_TRUE(SameImage(*src, *dst));
    // Identity levels and amount 100 give the blurred picture (alpha is the source's).
    ASSERT_EQ(RunDiffuse(Block(0, 3.0, 100, 0, 0), *src, *dst), 1);
    CGaussBlur blur;
    ASSERT_EQ(blur.BlurImage(*src, *blurred, 3.0), 1);
    for (int64_t i = 0; i < src->pixelCount; ++i) blurred->Pixels()[i].a = src->Pixels()[i].a;
    EXPECT_TRUE(SameImage(*blurred, *dst));
}

TEST(DiffuseGlow, LevelsTable)
{
    std::vector<uint16_t> t;
    CDiffuseFilter::BuildLevels(Block(1, 1.0, 100, 0, 0), t);
    EXPECT_EQ(t[54999], 0);
    EXPECT_EQ(t[55000], 0);
    // The ramp runs from 55000 to 60000 and truncates: 65535 x 2500 / 5000 = 32767.5 gives 32767,
    // and one step below the top 65535 x 4999 / 5000 gives 65521.
    EXPECT_EQ(t[57500], 32767);
    EXPECT_EQ(t[59999], 65521);
    EXPECT_EQ(t[60000], 65535);
    CDiffuseFilter::BuildLevels(Block(0, 1.0, 100, 0, 0), t);
    for (int i = 0; i < 65536; i += 97) ASSERT_EQ(t[i], i);
    // hi below lo: a hard step, no division.
    CDiffuseFilter::BuildLevels(Block(0, 1.0, 100, 400, 0), t);
    EXPECT_EQ(t[0], 65535);
    CDiffuseFilter::BuildLevels(Block(1, 1.0, 100, 2000000000, 0), t);
    EXPECT_EQ(t[0], 65535);
}

TEST(DiffuseGlow, HighlightModeOnlyLetsHighlightsGlow)
{
    ScopedImage<ImageBGRA16> src, dst;
    ASSERT_EQ(CreateImageBGRA16(*src, 30, 20), 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // The two levels lie on either side of the mode 1 ramp: 50000 is under 55000 and maps
            // to 0, 61000 is over 60000 and maps to 65535.
            const uint16_t v = x < 15 ? 50000 : 61000;
            src->Row(y)[x] = Pixel16{v, v, v, 65535};
        }
    ASSERT_EQ(RunDiffuse(Block(1, 1.0, 100, 0, 0), *src, *dst), 1);
    EXPECT_EQ(dst->Row(10)[2].g, 50000);   // far from any highlight: nothing added
    EXPECT_EQ(dst->Row(10)[25].g, 65535);  // a full highlight adds the whole layer
    EXPECT_GT(dst->Row(10)[14].g, 50000);  // the glow spills over the edge
}

TEST(DiffuseGlow, TinyRadiusMixesTheLevelledPictureWithTheSource)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 16, 12, 8);
    ASSERT_EQ(RunDiffuse(Block(0, 0.05, 50, 0, 10), *src, *dst), 1);
    std::vector<uint16_t> t;
    CDiffuseFilter::BuildLevels(Block(0, 0.05, 50, 0, 10), t);
    for (int64_t i = 0; i < src->pixelCount * 4; ++i) {
        const int o = src->data[i];
        // The two products together reach at most 65535 x 100, which fits an int, and dividing
        // once after the sum truncates once. Each fourth value is alpha and passes through.
        ASSERT_EQ(dst->data[i], i % 4 == 3 ? o : (t[o] * 50 + o * 50) / 100) << i;
    }
}

TEST(DiffuseGlow, UnusableStoredBlocksFail)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 8, 8);
    EXPECT_EQ(RunDiffuse(Block(2, 1.0, 50, 0, 0), *src, *dst), 0);
    EXPECT_EQ(RunDiffuse(Block(0, std::nan(""), 50, 0, 0), *src, *dst), 0);
    EXPECT_EQ(RunDiffuse(Block(0, -1.0, 50, 0, 0), *src, *dst), 0);
    // 1e40 is finite as a double but beyond the range of a float, so a check for finite doubles
    // alone would let it through.
    EXPECT_EQ(RunDiffuse(Block(0, 1e40, 50, 0, 0), *src, *dst), 0);
}

TEST(DiffuseGlow, SplitRunMatchesTheWholeImageInside)
{
    ScopedImage<ImageBGRA16> src, whole, split;
    FillPattern(*src, 1000, 930, 7);
    const DiffuseParams block = Block(1, 2.0, 60, 10, 0);
    ASSERT_EQ(RunDiffuse(block, *src, *whole), 1);
    {
        ScopedAlgorithmThread thread(3);
        CDiffuseFilter filter;
        filter.SetImages(src.get(), split.get(), &block);
        filter.PlanStrips(0, 8);
        // With a single strip there would be no seam and the comparison below would prove nothing.
        ASSERT_GT(filter.PlanSnapshot().size(), 1u);
        ASSERT_EQ(filter.Run(), 1);
    }
    const size_t rowBytes = 1000 * sizeof(Pixel16);
    for (int y = 8; y < 930 - 8; ++y) ASSERT_EQ(std::memcmp(whole->Row(y), split->Row(y), rowBytes), 0) << y;
}
