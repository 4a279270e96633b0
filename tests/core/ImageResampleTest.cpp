/*
 * Checks nearest, box and bilinear scaling of BGRA images and grey planes, and the clockwise
 * quarter turn, on small pictures with known results. MakeImage spreads one byte value per pixel
 * over four channels and Channels builds the expected pixel by the same formula, so the two have
 * to change together. The resample and rotate calls get a plain image, give it its size, and leave
 * the test to free it, while the bilinear image resize needs a target already created at the
 * requested size. The calls answer 1 for success and 0 for a refusal.
 */
#include "core/ImageResample.h"

#include "core/ColorConvert.h"
#include "core/MaskPlanes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An image whose channels differ, so that a swapped or shared channel shows.
void MakeImage(ScopedImage<ImageBGRA8>& image, int32_t w, int32_t h, const std::vector<uint8_t>& values)
{
    // A fatal assertion needs a function returning void, so the image comes back through the
    // parameter. values must hold at least w * h entries.
    ASSERT_EQ(CreateImageBGRA8(*image, w, h), 1);
    for (int64_t i = 0; i < image->pixelCount; ++i) {
        const uint8_t v = values[i];
        // A value of 10 becomes b 10, g 245, r 5, a 11.
        image->Pixels()[i] = {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2), static_cast<uint8_t>(v | 1)};
    }
}

Pixel8 Channels(uint8_t v) { return {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2), static_cast<uint8_t>(v | 1)}; }

bool Same(const Pixel8& a, const Pixel8& b) { return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a; }

}  // namespace

TEST(ImageResample, BoxResampleFixtures)
{
    const std::vector<uint8_t> grid = {1, 2, 10, 20,  //
                                       3, 5, 30, 41,  //
                                       100, 101, 7, 7, //
                                       102, 104, 7, 8};
    ScopedImage<ImageBGRA8> source;
    MakeImage(source, 4, 4, grid);
    // Width, height and block factor come first, then the source rectangle; four zeros select the
    // whole source. An empty expected list means the target must equal the source.
    struct Case {
        const char* name;
        int32_t w, h, factor, left, top, right, bottom;
        int32_t outW, outH;
        std::vector<Pixel8> expected;
    } cases[] = {
        // Each channel summed over the 2 x 2 block and divided by 4, truncated.
        {"2x2 blocks, whole source", 2, 2, 2, 0, 0, 0, 0, 2, 2,
         {{2, 252, 1, 3}, {25, 229, 12, 26}, {101, 153, 50, 102}, {7, 247, 3, 7}}},
        {"nearest samples 0 and 2", 2, 2, 1, 0, 0, 0, 0, 2, 2,
         {Channels(1), Channels(10), Channels(100), Channels(7)}},
        {"nearest in a rectangle", 2, 2, 1, 1, 1, 3, 3, 2, 2,
         {Channels(5), Channels(30), Channels(101), Channels(7)}},
        {"own size copies, rectangle ignored", 4, 4, 2, 1, 1, 2, 2, 4, 4, {}},
        {"size 0 counts as 1", 0, 0, 1, 0, 0, 0, 0, 1, 1, {Channels(1)}},
        {"rectangle past the source stays inside", 2, 1, 1, 2, 3, 40, 9, 2, 1, {Channels(7), Channels(8)}},
    };
    for (const auto& c : cases) {
        // Starts empty in each round; the call under test creates the pixels, which are freed at
        // the end of the round.
        ImageBGRA8 target{};
        ASSERT_EQ(ResampleImageBGRA8(*source, target, c.w, c.h, c.factor, c.left, c.top, c.right, c.bottom), 1)
            << c.name;
        ASSERT_EQ(target.width, c.outW) << c.name;
        ASSERT_EQ(target.height, c.outH) << c.name;
        for (int64_t i = 0; i < target.pixelCount; ++i) {
            // The size checks above have to pass first, since i runs over the target's pixels but
            // indexes the expected list.
            const Pixel8 want = c.expected.empty() ? source->Pixels()[i] : c.expected[i];
            EXPECT_TRUE(Same(target.Pixels()[i], want)) << c.name << " pixel " << i;
        }
        FreeImageBuffer(target);
    }
    // A source without pixels is refused, not treated as a 1 x 1 picture the way a requested size
    // of 0 is.
    ImageBGRA8 empty{}, target{};
    EXPECT_EQ(ResampleImageBGRA8(empty, target, 2, 2, 1, 0, 0, 0, 0), 0);
}

TEST(ImageResample, SixteenBitBoxResampleConvertsAtTheEnd)
{
    ScopedImage<ImageBGRA16> source;
    ASSERT_EQ(CreateImageBGRA16(*source, 2, 2), 1);
    // The fourth pixel makes the sums uneven, so truncation shows: blue adds up to 6001 and gives
    // 1500. Alpha adds up to 131072, which no longer fits 16 bits, and gives 32768.
    const Pixel16 pixels[4] = {{1000, 2000, 30000, 65535}, {3000, 2000, 50001, 65535},
                               {1000, 6000, 10000, 0}, {1001, 6001, 10000, 2}};
    for (int i = 0; i < 4; ++i) source->Pixels()[i] = pixels[i];
    ImageBGRA8 target{};
    ASSERT_EQ(ResampleImageBGRA16(*source, target, 1, 1, 2, 0, 0, 0, 0), 1);
    // The mean (1500, 4000, 25000, 32768) is taken before the conversion.
    const Pixel8 expected = ConvertPixelToBGRA8({1500, 4000, 25000, 32768});
    EXPECT_TRUE(Same(target.Pixels()[0], expected));
    // The target still holds the 1 x 1 result and has to be replaced by a 2 x 2 one. At the
    // source's own size the factor of 2 averages nothing, and each pixel is converted alone.
    ASSERT_EQ(ResampleImageBGRA16(*source, target, 2, 2, 2, 0, 0, 0, 0), 1);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Same(target.Pixels()[i], ConvertPixelToBGRA8(pixels[i]))) << i;
    FreeImageBuffer(target);
}

TEST(ImageResample, BilinearFixtures)
{
    // Expected values evaluated independently from the formulas (Python).
    struct Case {
        const char* name;
        int32_t srcW, srcH;
        std::vector<uint8_t> source;
        int32_t newW, newH;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"2x2 to 4x4", 2, 2, {10, 200, 90, 255}, 4, 4,
         {9, 72, 135, 198, 35, 95, 156, 216, 62, 119, 177, 234, 89, 143, 198, 253}},
        {"3x3 to 5x4", 3, 3, {130, 183, 14, 238, 127, 26, 80, 57, 190}, 5, 4,
         {128, 155, 181, 97, 13, 199, 171, 144, 82, 21, 183, 142, 102, 90, 79, 79, 67, 56, 122, 188}},
    };
    for (const auto& c : cases) {
        // Four channels through the image resize, one through the plane resize.
        ScopedImage<ImageBGRA8> source;
        MakeImage(source, c.srcW, c.srcH, c.source);
        ScopedImage<ImageBGRA8> target;
        ASSERT_EQ(CreateImageBGRA8(*target, c.newW, c.newH), 1);
        // The two -1 arguments stand for the whole source. In the first case the top row 10, 200
        // becomes 9, 72, 135, 198, slightly below the exact blend at thirds: 10, 73.3, 136.7, 200.
        ASSERT_EQ(ResizeImageBGRA8Bilinear(*source, *target, c.newW, c.newH, -1, -1), 1);
        for (int64_t i = 0; i < target->pixelCount; ++i) {
            // Blue carries the source value unchanged, so the same list serves for the image and
            // for the grey plane.
            EXPECT_EQ(target->Pixels()[i].b, c.expected[i]) << c.name << " pixel " << i;
        }
        Gray8 plane{}, resized{};
        ASSERT_EQ(CreateGray8(plane, c.srcW, c.srcH), 1);
        std::copy(c.source.begin(), c.source.end(), plane.data);
        ASSERT_EQ(ResizeGray8(plane, resized, c.newW, c.newH), 1);
        // Comparing whole vectors also checks that byteSize is newW * newH, with no padding
        // between rows.
        EXPECT_EQ(std::vector<uint8_t>(resized.data, resized.data + resized.byteSize), c.expected) << c.name;
        FreeGray8(plane);
        FreeGray8(resized);
    }
}

TEST(ImageResample, BilinearDarkensFlatAreasAndUsesTheTopLeftPart)
{
    ScopedImage<ImageBGRA8> source;
    ASSERT_EQ(CreateImageBGRA8(*source, 8, 6), 1);
    for (int64_t i = 0; i < source->pixelCount; ++i) source->Pixels()[i] = {255, 255, 255, 255};
    // The right and bottom parts are not part of the resized area.
    for (int32_t y = 0; y < 6; ++y) source->Row(y)[7] = {0, 0, 0, 0};
    for (int32_t x = 0; x < 8; ++x) source->Row(5)[x] = {0, 0, 0, 0};
    ScopedImage<ImageBGRA8> target;
    ASSERT_EQ(CreateImageBGRA8(*target, 19, 13), 1);
    ASSERT_EQ(ResizeImageBGRA8Bilinear(*source, *target, 19, 13, 7, 5), 1);
    for (int64_t i = 0; i < target->pixelCount; ++i) {
        const Pixel8 p = target->Pixels()[i];
        // Flat 255 comes out as 252 or 253, the same slight loss as in the fixtures above, and
        // alpha goes through the same arithmetic as the colours.
        EXPECT_TRUE(p.g == 252 || p.g == 253) << i << ": " << int(p.g);
        EXPECT_EQ(p.a, p.g);
    }
    // One column short of the requested 19: the target is refused, not resized to fit.
    ScopedImage<ImageBGRA8> wrongSize;
    ASSERT_EQ(CreateImageBGRA8(*wrongSize, 18, 13), 1);
    EXPECT_EQ(ResizeImageBGRA8Bilinear(*source, *wrongSize, 19, 13, -1, -1), 0);
}

TEST(ImageResample, QuarterTurnClockwise)
{
    // 3 x 2:  a b c      2 x 3:  d a
    //         d e f              e b
    //                            f c
    ScopedImage<ImageBGRA8> source;
    MakeImage(source, 3, 2, {1, 2, 3, 4, 5, 6});
    ImageBGRA8 target{};
    ASSERT_EQ(RotateImageBGRA8QuarterTurn(target, *source), 1);
    ASSERT_EQ(target.width, 2);
    ASSERT_EQ(target.height, 3);
    // Source pixel (x, y) lands at (height - 1 - y, x): the 1 at (0, 0) moves to (1, 0), the
    // second entry.
    const uint8_t expected[6] = {4, 1, 5, 2, 6, 3};
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Same(target.Pixels()[i], Channels(expected[i]))) << i;
    FreeImageBuffer(target);
    ImageBGRA8 empty{};
    EXPECT_EQ(RotateImageBGRA8QuarterTurn(target, empty), 0);
}
