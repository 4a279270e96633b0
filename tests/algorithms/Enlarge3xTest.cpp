/*
 * Checks the 3x enlargement from two sides: the direction map that BuildDirectionMap leaves in the
 * enlarger's m_map, and the finished pixels of a full run. The pictures are small and simple
 * enough (flat, one edge, one peak, a 3 x 3 ramp) for the expected numbers to be worked out by
 * hand. Params and Enlarge wrap a run with chosen passes, so a test can switch passes off to
 * isolate the one it measures. Where alpha or grain is concerned, the reference is another
 * computation on the same source.
 */
#include "algorithms/EdgeAnalysis3x.h"
#include "algorithms/Enlarge3x.h"
#include "core/ColorConvert.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

X3EnlargeParams Params(int32_t grain, int32_t antiBlur, int32_t detail, int32_t texture, int32_t smooth)
{
    // The arguments follow the block's field order, after its leading size. They are all int32_t,
    // so two swapped values would still compile.
    return X3EnlargeParams{sizeof(X3EnlargeParams), grain, antiBlur, detail, texture, smooth};
}

int Enlarge(const X3EnlargeParams& params, ImageBGRA16& source, ImageBGRA16& destination)
{
    CX3Enlarge enlarger;
    enlarger.SetImages(&source, &destination, &params);
    return enlarger.Run();
}

void FillFlat(ImageBGRA16& image, int32_t width, int32_t height, Pixel16 value)
{
    CreateImageBGRA16(image, width, height);
    std::fill(image.Pixels(), image.Pixels() + image.pixelCount, value);
}

}  // namespace

TEST(Enlarge3x, OnePixelBecomesABlockOfItsValue)
{
    ScopedImage<ImageBGRA16> source, destination;
    FillFlat(*source, 1, 1, Pixel16{100, 30000, 65535, 4000});
    ASSERT_EQ(Enlarge(Params(0, 0, 1, 1, 1), *source, *destination), 1);
    ASSERT_EQ(destination->width, 3);
    ASSERT_EQ(destination->height, 3);
    for (int64_t i = 0; i < 9; ++i) {
        const Pixel16& p = destination->Pixels()[i];
        EXPECT_EQ(p.b, 100);
        EXPECT_EQ(p.g, 30000);
        EXPECT_EQ(p.r, 65535);
        EXPECT_EQ(p.a, 4000);
    }
}

TEST(Enlarge3x, FlatStaysFlatThroughEveryPassButGrain)
{
    struct Case { const char* name; X3EnlargeParams params; } cases[] = {
        {"all passes", Params(0, 100, 1, 1, 1)},
        {"plain", Params(0, 0, 0, 0, 0)},
        {"as best", Params(0, 0, 0, 0, 1)},
    };
    // The deconvolution's bounds keep only the top byte of Y, Cb and Cr, so
    // the grey is a multiple of 256.
    const Pixel16 grey{20992, 20992, 20992, 65535};
    for (const auto& c : cases) {
        ScopedImage<ImageBGRA16> source, destination;
        FillFlat(*source, 14, 11, grey);
        ASSERT_EQ(Enlarge(c.params, *source, *destination), 1) << c.name;
        const bool flat = std::all_of(destination->Pixels(), destination->Pixels() + destination->pixelCount,
                                      [&](const Pixel16& p) { return p.b == 20992 && p.g == 20992 && p.r == 20992; });
        EXPECT_TRUE(flat) << c.name;
    }
}

TEST(Enlarge3x, VerticalEdgeGetsTheVerticalDirectionOnBothSides)
{
    ScopedImage<ImageBGRA16> source;
    CreateImageBGRA16(*source, 12, 10);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 12; ++x) {
            // The edge falls between columns 5 and 6, the two columns whose map cells are read
            // below.
            const uint16_t v = x < 6 ? 8000 : 50000;
            source->Row(y)[x] = Pixel16{v, v, v, 65535};
        }
    }
    CX3Enlarge enlarger;
    ASSERT_EQ(BuildDirectionMap(enlarger, *source), 1);
    for (int32_t y = 2; y < 8; ++y) {
        // A map cell packs several codes into one number, so the direction has to be masked out
        // before it is compared.
        EXPECT_EQ(enlarger.m_map.Row(y)[5] & kDirectionMask, 8) << y;
        EXPECT_EQ(enlarger.m_map.Row(y)[6] & kDirectionMask, 8) << y;
        // The corner between the two sides is crossed vertically.
        EXPECT_EQ((enlarger.m_map.Row(y)[5] & kOrientationMask) >> kOrientationShift, 3) << y;
    }
    // Cells within two pixels of the border are not analysed.
    EXPECT_EQ(enlarger.m_map.Row(1)[5] & kDirectionMask, 0);

    // Smoothing along the edge mixes only values above and below: the
    // enlarged columns on each side stay at their side's value.
    ScopedImage<ImageBGRA16> destination;
    ASSERT_EQ(Enlarge(Params(0, 0, 0, 0, 0), *source, *destination), 1);
    for (int32_t y = 6; y < 24; ++y) {
        // Source column c fills enlarged columns 3c to 3c + 2. Column 14 is the last of source
        // column 4 and column 21 the first of source column 7, so each lies one source column away
        // from the edge pair 5 and 6. Rows 6 to 23 come from source rows 2 to 7, the ones whose
        // directions were checked above.
        EXPECT_EQ(destination->Row(y)[14].g, 8000) << y;
        EXPECT_EQ(destination->Row(y)[21].g, 50000) << y;
    }
}

TEST(Enlarge3x, DetailOfAPeakDependsOnTheLumaRange)
{
    // The first two cases pin the limit: over a base of 10000 a range of 500 still counts as no
    // detail, and 501 gives the full 15.
    struct Case { const char* name; uint16_t peak; int expected; } cases[] = {
        {"range 501", 10501, 15},
        {"range 500", 10500, 0},
        {"range past 32-bit products", 65535, 15},
    };
    for (const auto& c : cases) {
        ScopedImage<ImageBGRA16> source;
        FillFlat(*source, 7, 7, Pixel16{10000, 10000, 10000, 65535});
        source->Row(3)[3] = Pixel16{c.peak, c.peak, c.peak, 65535};
        // Black neighbours beside the white peak stretch the luma range to 65535. Its square,
        // 4294836225, does not fit a signed 32-bit integer, so narrow arithmetic would give a
        // wrong detail level here.
        if (c.peak == 65535) {
            for (auto& p : {&source->Row(3)[2], &source->Row(3)[4], &source->Row(2)[3], &source->Row(4)[3]}) {
                *p = Pixel16{0, 0, 0, 65535};
            }
        }
        CX3Enlarge enlarger;
        ASSERT_EQ(BuildDirectionMap(enlarger, *source), 1);
        // The detail level sits in the top bits of the cell, so a shift is enough and no mask is
        // needed.
        EXPECT_EQ(enlarger.m_map.Row(3)[3] >> kDetailShift, c.expected) << c.name;
    }
}

TEST(Enlarge3x, AlphaIsEnlargedByThePlainRuleOnly)
{
    ScopedImage<ImageBGRA16> source, destination;
    FillPattern(*source, 16, 12, 9);
    ASSERT_EQ(Enlarge(Params(40, 100, 1, 1, 1), *source, *destination), 1);
    ScopedImage<Gray16> alpha, plain;
    ASSERT_EQ(ExtractChannelGray16(*alpha, *source, 3), 1);
    // The reference enlarges the alpha channel alone as a plane. Since the run has every pass and
    // grain switched on, any pass that touched alpha would show as a difference.
    ASSERT_EQ(EnlargePlane3x(*alpha, *plain), 1);
    for (int64_t i = 0; i < destination->pixelCount; ++i) ASSERT_EQ(destination->Pixels()[i].a, plain->data[i]) << i;
}

TEST(Enlarge3x, PlainBlockBlendsTowardItsNeighbours)
{
    ScopedImage<Gray16> plane, big;
    CreateGray16(*plane, 3, 3);
    // The values are multiples of 900, so the weighted sums below divide without remainder and
    // rounding plays no part.
    const uint16_t values[9] = {900, 1800, 2700, 3600, 4500, 5400, 6300, 7200, 8100};
    std::copy(values, values + 9, plane->data);
    ASSERT_EQ(EnlargePlane3x(*plane, *big), 1);
    // Centre block: p = 4500, u = 1800, l = 3600, ul = 900, dr = 8100.
    EXPECT_EQ(big->Row(3)[3], (900 + 2 * 1800 + 4 * 4500 + 2 * 3600) / 9);
    // An edge cell of the block weighs its neighbour 1 and its own pixel 2: (1800 + 9000) / 3 =
    // 3600. The corner cells use weights 1, 2, 4 and 2, which add up to 9; the upper left one
    // comes to 29700 / 9 = 3300.
    EXPECT_EQ(big->Row(3)[4], (1800 + 2 * 4500) / 3);
    EXPECT_EQ(big->Row(4)[4], 4500);
    EXPECT_EQ(big->Row(5)[5], (8100 + 2 * 7200 + 4 * 4500 + 2 * 5400) / 9);
    // Border blocks repeat their pixel.
    EXPECT_EQ(big->Row(0)[2], 900);
    // Enlarged row 8 and column 6 both belong to source index 2, the last pixel of the plane.
    EXPECT_EQ(big->Row(8)[6], 8100);
}

TEST(Enlarge3x, GrainStaysWithinItsLargestLevel)
{
    ScopedImage<ImageBGRA16> source, destination, reference;
    FillFlat(*source, 10, 10, Pixel16{30000, 30000, 30000, 65535});
    ASSERT_EQ(Enlarge(Params(40, 0, 0, 0, 0), *source, *destination), 1);
    // This run differs from the first in grain alone, so whatever separates the two pictures is
    // the grain.
    ASSERT_EQ(Enlarge(Params(0, 0, 0, 0, 0), *source, *reference), 1);
    // Both pictures are converted in place, after which r holds the luma that the loop compares.
    ImageToYCbCr16(*destination);
    ImageToYCbCr16(*reference);
    int32_t largest = 0;
    for (int64_t i = 0; i < destination->pixelCount; ++i) {
        largest = std::max(largest, std::abs(destination->Pixels()[i].r - reference->Pixels()[i].r));
    }
    // 31 x 400 / 30 = 413, plus the colour round trip's rounding.
    EXPECT_LE(largest, 413 + 4);
    // The lower bound keeps the test from passing when no grain was added.
    EXPECT_GT(largest, 100);
}
