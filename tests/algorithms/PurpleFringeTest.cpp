/*
 * Runs the fringe remover on small synthetic pictures and pins both of its methods, its stored
 * parameter block and its hue table. The helpers build a block, run a fresh object over a source
 * and a destination, and paint a picture with a single vertical edge. Columns 39 and 40 are
 * therefore the two sides of the edge, and the tests compare them with columns far away from it.
 * Method 0 is expected to grey edges whose hue is near the fringe colour or its opposite. Method 1
 * is expected to grey edges by their strength and, when given an amount, to shift a channel.
 */
#include "algorithms/PurpleFringe.h"
#include "core/ColorConvert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The default fringe is pure blue, since Pixel16 lists blue first. Its 16-bit hue is 43690, two
// thirds of the way round the circle.
PurpleFringeParams Block(int32_t method, int32_t red, int32_t blue, Pixel16 fringe = {40000, 0, 0, 0})
{
    return PurpleFringeParams{sizeof(PurpleFringeParams), 0, method, red, blue,
                              fringe.b, fringe.g, fringe.r, fringe.a};
}

int RunFringe(ImageBGRA16& source, ImageBGRA16& destination, const PurpleFringeParams& block)
{
    CPurpleFringe fringe;
    fringe.SetImages(&source, &destination, &block);
    return fringe.Run();
}

// Left part one colour, right part another: one vertical edge at x = 40.
void MakeEdge(ImageBGRA16& image, Pixel16 left, Pixel16 right)
{
    // A fatal assertion leaves this helper but not the test that called it, and it compiles here
    // because the function returns void.
    ASSERT_TRUE(CreateImageBGRA16(image, 80, 50));
    for (int32_t y = 0; y < 50; ++y) {
        for (int32_t x = 0; x < 80; ++x) image.Row(y)[x] = x < 40 ? left : right;
    }
}

// The parameter block is compared byte by byte, so reordering or resizing a field fails here even
// if the code still compiles.
TEST(PurpleFringe, StoredBlockLayout)
{
    const PurpleFringeParams block = Block(1, 15, -20, Pixel16{1, 2, 3, 4});
    uint8_t bytes[24];
    std::memcpy(bytes, &block, 24);
    // Bytes 2 and 3 are taken from the block itself, so their values are not pinned. The rest is
    // little-endian: the size 24 is 0x18, and -20 is 0xFFFFFFEC, stored as EC FF FF FF.
    const uint8_t head[16] = {0x18, 0, bytes[2], bytes[3], 1, 0, 0, 0, 0x0F, 0, 0, 0, 0xEC, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(bytes, head, 16), 0);
    const uint8_t colour[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    EXPECT_EQ(std::memcmp(bytes + 16, colour, 8), 0);
}

TEST(PurpleFringe, FringeColourMethodOnGreyChangesNothing)
{
    ScopedImage<ImageBGRA16> source, out;
    // The edge is strong but has no colour, so any change beyond rounding would come from
    // brightness alone. The two alpha values differ to show that each pixel keeps its own.
    MakeEdge(*source, Pixel16{3000, 3000, 3000, 11}, Pixel16{50000, 50000, 50000, 22});
    ASSERT_EQ(RunFringe(*source, *out, Block(0, 0, 0)), 1);
    for (int64_t i = 0; i < source->pixelCount; ++i) {
        const Pixel16 a = source->Pixels()[i], b = out->Pixels()[i];
        // The channels are promoted to int before the subtraction, so a negative difference does
        // not wrap.
        ASSERT_LE(std::abs(a.r - b.r), 1) << i;
        ASSERT_LE(std::abs(a.g - b.g), 1) << i;
        ASSERT_LE(std::abs(a.b - b.b), 1) << i;
        ASSERT_EQ(a.a, b.a);
    }
}

TEST(PurpleFringe, FringeColourMethodDesaturatesBlueEdges)
{
    // Blue of the fringe's hue next to white: a strong edge.
    ScopedImage<ImageBGRA16> source, out;
    const Pixel16 blue{40000, 2000, 2000, 0};
    MakeEdge(*source, blue, Pixel16{65535, 65535, 65535, 0});
    ASSERT_EQ(RunFringe(*source, *out, Block(0, 0, 0)), 1);
    const Pixel16 edge = out->Row(25)[39];
    const Pixel16 far = out->Row(25)[5];
    // The source has blue 38000 above red, so the remaining difference must be below 9500.
    EXPECT_LT(std::abs(edge.b - edge.r), (blue.b - blue.r) / 4);  // mostly grey
    EXPECT_LE(std::abs(far.b - blue.b), 1);      // away from the edge: kept
    EXPECT_LE(std::abs(far.r - blue.r), 1);

    // A red edge is far from blue and from yellow in hue: kept.
    const Pixel16 red{2000, 2000, 40000, 0};
    MakeEdge(*source, red, Pixel16{65535, 65535, 65535, 0});
    ASSERT_EQ(RunFringe(*source, *out, Block(0, 0, 0)), 1);
    EXPECT_LE(std::abs(out->Row(25)[39].r - red.r), 1);
    EXPECT_LE(std::abs(out->Row(25)[39].b - red.b), 1);
}

TEST(PurpleFringe, HueTableCoversBothHues)
{
    std::vector<uint8_t> table(65536);
    // The opposite hue is half a circle away: 43690 - 32768 = 10922.
    CPurpleFringe::BuildHueTable(43690, table.data());  // blue; its opposite is 10922
    EXPECT_EQ(table[43690], 255);
    EXPECT_EQ(table[43690 + 3999], 255);
    // The weight is full up to a distance of 4000 and falls in a straight line to 0 at 8000. At
    // 6000 it is 2000 * 255 / 4000 = 127 in integer arithmetic.
    EXPECT_EQ(table[43690 - 6000], (8000 - 6000) * 255 / 4000);
    EXPECT_EQ(table[43690 + 8000], 0);
    EXPECT_EQ(table[10922], 255);
    CPurpleFringe::BuildHueTable(1000, table.data());  // wraps around 0
    EXPECT_EQ(table[65535], 255);
    // Entry 60536 lies 5000 before the wrap and the centre 1000 after it, a distance of 6000, so
    // the weight is again 127.
    EXPECT_EQ(table[65536 - 5000], (8000 - 6000) * 255 / 4000);
}

TEST(PurpleFringe, AberrationMethodWithoutShiftGreysEdgesOnly)
{
    ScopedImage<ImageBGRA16> source, out;
    const Pixel16 left{5000, 10000, 30000, 1}, right{60000, 50000, 40000, 2};
    MakeEdge(*source, left, right);
    ASSERT_EQ(RunFringe(*source, *out, Block(1, 0, 0)), 1);
    const Pixel16 flat = out->Row(25)[10];
    EXPECT_EQ(flat.r, left.r);
    EXPECT_EQ(flat.b, left.b);

    ScopedImage<Gray8> luma;
    ASSERT_TRUE(ImageToLumaGray8(*luma, *source));
    // All rows are alike, so the gradient at column 39 is three times the luma of column 38 less
    // three times that of column 40. Column 38 equals column 39, which is why reading 39 and 40 is
    // enough.
    const int32_t l = luma->Row(25)[39], r = luma->Row(25)[40];
    // A luma step of 100 gives 300 / 2.5 = 120, so the pixel takes 120/255 of its grey value and
    // keeps 135/255 of its own colour. Steps of 213 or more saturate at 255.
    const uint32_t o = std::min<uint32_t>(static_cast<uint32_t>(std::abs(3 * l - 3 * r) / 2.5), 255);
    const uint32_t g = Luminance16(left);
    const Pixel16 edge = out->Row(25)[39];
    EXPECT_EQ(edge.r, (g * o + left.r * (255 - o)) / 255);
    EXPECT_EQ(edge.b, (g * o + left.b * (255 - o)) / 255);
    EXPECT_EQ(edge.a, 1);
}

TEST(PurpleFringe, AberrationShiftReadsRedFromFurtherOut)
{
    // Red rises along x; green and blue constant.
    ScopedImage<ImageBGRA16> source, out;
    ASSERT_TRUE(CreateImageBGRA16(*source, 400, 300));
    for (int32_t y = 0; y < 300; ++y) {
        for (int32_t x = 0; x < 400; ++x) {
            source->Row(y)[x] = Pixel16{20000, 20000, static_cast<uint16_t>(100 * x), 5};
        }
    }
    ASSERT_EQ(RunFringe(*source, *out, Block(1, 100, 0)), 1);
    // Right of centre: red comes from larger x, so it is larger; left of it
    // smaller; the centre column is where it was.
    EXPECT_GT(out->Row(150)[350].r, source->Row(150)[350].r);
    EXPECT_LT(out->Row(150)[50].r, source->Row(150)[50].r);
    EXPECT_EQ(out->Row(150)[200].r, source->Row(150)[200].r);
    EXPECT_EQ(out->Row(150)[350].g, 20000);
    EXPECT_EQ(out->Row(150)[350].b, 20000);

    // In place: the same result.
    ScopedImage<ImageBGRA16> inPlace;
    ASSERT_TRUE(CopyImageBGRA16(*inPlace, source.get()));
    // Source and destination are the same image here, so the shift must not read red values it has
    // already overwritten.
    ASSERT_EQ(RunFringe(*inPlace, *inPlace, Block(1, 100, 0)), 1);
    EXPECT_EQ(std::memcmp(inPlace->data, out->data, static_cast<size_t>(out->byteSize)), 0);

    // An amount of 20000 is refused with result 0, where 100 was accepted.
    EXPECT_EQ(RunFringe(*source, *out, Block(1, 20000, 0)), 0);
}

}  // namespace
