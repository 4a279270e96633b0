/*
 * Checks how CStarlight finds bright points in a picture and draws stars on them. The static steps
 * are tested one by one: the preview size, the thinning of candidates to local maxima, the star
 * kernel and the clipped stamping into a layer. Full runs then go through SetImages and Run, with
 * the star shape handed over in the parameter block, and look at m_stars and the destination.
 * MakeCross supplies a shape simple enough to tell its rays from the gaps between them.
 */
#include "algorithms/Starlight.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A plus-shaped star: bars 8 pixels wide through the centre.
void MakeCross(Gray8& shape)
{
    CreateGray8(shape, 128, 128);
    // Columns 61 to 67 and rows 61 to 67 are set to 255 and the rest to 0.
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x) shape.Row(y)[x] = (std::abs(x - 64) < 4 || std::abs(y - 64) < 4) ? 255 : 0;
}

StarlightParams Block(const Gray8* shape, int32_t size = 32, int32_t highlight = 50, int32_t colourful = 0)
{
    return StarlightParams{size, 50, highlight, 0.0, colourful, shape};
}

}  // namespace

TEST(Starlight, PreviewSize)
{
    // The longer side becomes 1024, for small pictures too, and the other is truncated: 200 x 1024
    // / 300 = 682.67 gives 682. For 100000 x 10 it would be 0.1 and is raised to 1.
    struct Case {
        int32_t w, h, pw, ph;
    } cases[] = {{4000, 3000, 1024, 768}, {3000, 4000, 768, 1024}, {300, 200, 1024, 682},
                 {1024, 1024, 1024, 1024}, {100000, 10, 1024, 1}};
    for (const Case& c : cases) {
        int32_t pw = 0, ph = 0;
        CStarlight::PreviewSize(c.w, c.h, pw, ph);
        EXPECT_EQ(pw, c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(ph, c.ph) << c.w << "x" << c.h;
    }
}

TEST(Starlight, LocalMaximaKeepTheLastOfEqualsAndSeeEarlierZeros)
{
    ScopedImage<Gray8> plane;
    CreateGray8(*plane, 5, 1);
    const uint8_t row[5] = {5, 5, 5, 0, 7};
    std::memcpy(plane->data, row, 5);
    // With a reach of 1 the third 5 does not see the 7, which lies two places away.
    CStarlight::KeepLocalMaxima(*plane, 1);
    // The first 5 sees an equal later neighbour; the second then sees a zero
    // on its left and still an equal one on its right; the third survives.
    const uint8_t want[5] = {0, 0, 5, 0, 7};
    EXPECT_EQ(std::memcmp(plane->data, want, 5), 0);
}

TEST(Starlight, NeighbourhoodFollowsHighlight)
{
    // Highlight 100 gives k = 5, highlight 0 gives k = 30.
    for (auto [k, kept] : {std::pair{5, 2}, std::pair{30, 1}}) {
        ScopedImage<Gray8> plane;
        CreateGray8(*plane, 80, 40);
        std::memset(plane->data, 0, static_cast<size_t>(plane->byteSize));
        // The points lie 20 columns apart. A reach of 5 keeps both; a reach of 30 lets the
        // brighter 120 remove the 100.
        plane->Row(20)[10] = 100;
        plane->Row(20)[30] = 120;
        CStarlight::KeepLocalMaxima(*plane, k);
        int count = 0;
        for (int64_t i = 0; i < plane->byteSize; ++i) count += plane->data[i] ? 1 : 0;
        EXPECT_EQ(count, kept) << "k " << k;
        EXPECT_EQ(plane->Row(20)[30], 120) << "k " << k;
    }
}

TEST(Starlight, KernelSizesAndColour)
{
    ScopedImage<Gray8> shape;
    MakeCross(*shape);
    // The side is 2 x size + 1, which is odd, so the kernel has a centre pixel.
    for (auto [size, side] : {std::pair{1, 3}, std::pair{32, 65}, std::pair{64, 129}}) {
        ScopedImage<ImageBGRA8> kernel;
        ASSERT_TRUE(CStarlight::BuildStarKernel(*shape, 0.0, size, false, *kernel));
        EXPECT_EQ(kernel->width, side);
        EXPECT_EQ(kernel->height, side);
    }
    ScopedImage<ImageBGRA8> grey, colour;
    ASSERT_TRUE(CStarlight::BuildStarKernel(*shape, 0.0, 32, false, *grey));
    ASSERT_TRUE(CStarlight::BuildStarKernel(*shape, 0.0, 32, true, *colour));
    bool tinted = false;
    for (int64_t i = 0; i < grey->pixelCount; ++i) {
        const Pixel8 g = grey->Pixels()[i];
        ASSERT_TRUE(g.b == g.g && g.g == g.r);
        const Pixel8 c = colour->Pixels()[i];
        tinted = tinted || c.b != c.g || c.g != c.r;
        // Black stays black: lightness 0 scaled by 2/3 is 0.
        if (g.g == 0) {
            EXPECT_TRUE(c.b == 0 && c.g == 0 && c.r == 0) << i;
        }
    }
    EXPECT_TRUE(tinted);
}

TEST(Starlight, StampsAreClippedAtTheEdges)
{
    ScopedImage<Gray8> shape;
    CreateGray8(*shape, 128, 128);
    std::memset(shape->data, 255, 128 * 128);
    ScopedImage<ImageBGRA8> kernel;
    ASSERT_TRUE(CStarlight::BuildStarKernel(*shape, 0.0, 3, false, *kernel));
    ScopedImage<ImageBGRA16> src, layer;
    FillPattern(*src, 10, 10);
    for (int64_t i = 0; i < src->pixelCount; ++i) src->Pixels()[i] = Pixel16{60000, 60000, 60000, 65535};
    CreateImageBGRA16(*layer, 10, 10);
    std::memset(layer->data, 0, static_cast<size_t>(layer->byteSize));
    // The kernel is 7 x 7, so centred on (0, 3) it spans columns -3 to 3 and rows 0 to 6; the
    // columns left of 0 are cut off.
    CStarlight::Stamp(*src, *layer, *kernel, 3, 0, 3, 255);
    CStarlight::Stamp(*src, *layer, *kernel, 3, -1, 3, 255);  // outside: nothing
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
            const bool inside = x <= 3 && y <= 6;
            EXPECT_EQ(layer->Row(y)[x].g != 0, inside) << x << "," << y;
        }
    }
    // 60000 x (255 x 255 / 100) / 30000 = 1300.
    EXPECT_EQ(layer->Row(3)[0].g, 1300);
}

TEST(Starlight, DarkPictureGetsNoStars)
{
    ScopedImage<Gray8> shape;
    MakeCross(*shape);
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 300, 200, 9);
    for (int64_t i = 0; i < src->pixelCount; ++i) {
        Pixel16& p = src->Pixels()[i];
        // The remainder keeps the colour channels at 40000 or less, too dark for a star even with
        // the highlight at 100.
        p.b %= 40001;
        p.g %= 40001;
        p.r %= 40001;
    }
    CStarlight star;
    const StarlightParams block = Block(shape.get(), 32, 100);
    star.SetImages(src.get(), dst.get(), &block);
    ASSERT_TRUE(star.Run());
    EXPECT_TRUE(star.m_stars.empty());
    ASSERT_EQ(dst->byteSize, src->byteSize);
    EXPECT_EQ(std::memcmp(dst->data, src->data, static_cast<size_t>(src->byteSize)), 0);
}

TEST(Starlight, BrightPointGetsOneStarInItsOwnColour)
{
    ScopedImage<Gray8> shape;
    MakeCross(*shape);
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 512, 384);
    for (int64_t i = 0; i < src->pixelCount; ++i) src->Pixels()[i] = Pixel16{1000, 1000, 1000, 65535};
    // A 3 x 3 block centred on (300, 200) with unequal channels, so that a star in the point's
    // colour can be told from a white one.
    for (int32_t y = 199; y <= 201; ++y)
        for (int32_t x = 299; x <= 301; ++x) src->Row(y)[x] = Pixel16{20000, 50000, 65535, 65535};
    CStarlight star;
    const StarlightParams block = Block(shape.get(), 40, 50);
    star.SetImages(src.get(), dst.get(), &block);
    ASSERT_TRUE(star.Run());
    ASSERT_EQ(star.m_stars.size(), 1u);
    const StarPoint s = star.m_stars[0];
    // The positions are in source coordinates, since the same values index the destination below.
    EXPECT_NEAR(static_cast<int>(s.x), 300, 2);
    EXPECT_NEAR(static_cast<int>(s.y), 200, 2);

    // Along a ray the added light keeps the point's proportions; off the
    // rays and far away nothing changes.
    const Pixel16 ray = dst->Row(s.y)[s.x + 25];
    // Subtracting the ground of 1000 leaves the light the star added. The sample 25 columns away
    // lies outside the bright 3 x 3 block but within the star's size of 40, so the ratios come
    // from a ray.
    const double addR = ray.r - 1000.0, addG = ray.g - 1000.0, addB = ray.b - 1000.0;
    ASSERT_GT(addR, 0);
    EXPECT_NEAR(addG / addR, 50000.0 / 65535.0, 0.02);
    EXPECT_NEAR(addB / addR, 20000.0 / 65535.0, 0.02);
    EXPECT_EQ(dst->Row(s.y + 25)[s.x + 25].g, 1000);
    EXPECT_EQ(dst->Row(20)[20].g, 1000);
    EXPECT_EQ(dst->Row(s.y)[s.x + 25].a, 65535);
}

TEST(Starlight, RefusesBadBlocks)
{
    ScopedImage<Gray8> shape, small;
    MakeCross(*shape);
    CreateGray8(*small, 16, 16);
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 20, 20);
    // A missing shape, a shape of 16 x 16, and the sizes just outside 1 to 64, the range whose two
    // ends are built successfully above.
    const StarlightParams cases[] = {Block(nullptr), Block(small.get()), Block(shape.get(), 0),
                                     Block(shape.get(), 65)};
    for (const StarlightParams& block : cases) {
        CStarlight star;
        star.SetImages(src.get(), dst.get(), &block);
        EXPECT_EQ(star.Run(), 0);
    }
}
