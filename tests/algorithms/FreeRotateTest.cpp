/*
 * Checks free rotation, barrel correction and the crop to the opaque area on small made-up
 * pictures whose results can be worked out by hand. The helpers fill a parameter block, hand it
 * with source and destination to CRotate or CBarrelDistort through SetImages, and pass back the
 * result of Run, where 1 means done and 0 means refused. The tests then compare the destination's
 * pixels, size and alpha. The inputs are mostly colour blocks, flat colours or a ramp, so a wrong
 * direction, blend or edge shows as a plain pixel difference.
 */
#include "algorithms/FreeRotate.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Flat square blocks of the given side, each with its own opaque colour.
void MakeBlocks(ImageBGRA16& image, int32_t width, int32_t height, int32_t side)
{
    CreateImageBGRA16(image, width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The key k stays different from block to block while there are at most 13 columns or
            // at most 7 rows of blocks, since 7a + 13b repeats only when a moves by 13 and b by 7.
            // The blue product may wrap at 65536, but 911 is odd, so different keys still give
            // different blues.
            const uint16_t k = static_cast<uint16_t>((x / side) * 7 + (y / side) * 13);
            image.Row(y)[x] = Pixel16{static_cast<uint16_t>(k * 911), static_cast<uint16_t>(k * 577 + 100),
                                      static_cast<uint16_t>(60000 - k * 301), 65535};
        }
    }
}

void MakeFlat(ImageBGRA16& image, int32_t width, int32_t height, Pixel16 value)
{
    CreateImageBGRA16(image, width, height);
    std::fill_n(image.Pixels(), image.pixelCount, value);
}

bool SamePixel(const Pixel16& a, const Pixel16& b) { return std::memcmp(&a, &b, sizeof(Pixel16)) == 0; }

bool SameImage(const ImageBGRA16& a, const ImageBGRA16& b)
{
    // The sizes are compared first because memcmp reads a.byteSize bytes from both images and
    // could run past the end of a smaller b.
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.byteSize)) == 0;
}

int RunRotate(ImageBGRA16* source, ImageBGRA16* destination, double angle, int32_t autoCrop)
{
    RotateParams block{};
    block.size = sizeof(block);
    block.angle = angle;
    block.autoCrop = autoCrop;
    CRotate rotate;
    rotate.SetImages(source, destination, &block);
    return rotate.Run();
}

int RunBarrel(ImageBGRA16* source, ImageBGRA16* destination, double k, int32_t autoCrop)
{
    BarrelParams block{};
    block.size = sizeof(block);
    block.strength = k;
    block.autoCrop = autoCrop;
    CBarrelDistort barrel;
    barrel.SetImages(source, destination, &block);
    return barrel.Run();
}

int64_t CountTransparent(const ImageBGRA16& image)
{
    int64_t n = 0;
    for (int64_t i = 0; i < image.pixelCount; ++i) n += image.Pixels()[i].a == 0;
    return n;
}

}  // namespace

TEST(FreeRotate, QuarterTurnOfAnOddPictureIsAClockwiseTurn)
{
    // dst(x, y) = src(y, H - 1 - x): a clockwise quarter turn. Rounding of
    // cos(pi/2) may blend a pixel with its neighbour, which only shows
    // where the neighbour belongs to another block.
    ScopedImage<ImageBGRA16> src, dst;
    const int32_t w = 41, h = 27;
    MakeBlocks(*src, w, h, 8);
    ASSERT_EQ(RunRotate(src.get(), dst.get(), kPi / 2, 0), 1);
    ASSERT_EQ(dst->width, h);
    ASSERT_EQ(dst->height, w);
    auto expected = [&](int32_t x, int32_t y) { return src->Row(h - 1 - x)[y]; };
    int32_t checked = 0;
    // The outermost ring is left out because its 3 x 3 neighbourhood would reach outside the
    // source.
    for (int32_t y = 1; y + 1 < w; ++y) {
        for (int32_t x = 1; x + 1 < h; ++x) {
            bool flat = true;
            for (int32_t j = -1; j <= 1; ++j) {
                for (int32_t i = -1; i <= 1; ++i) flat = flat && SamePixel(expected(x + i, y + j), expected(x, y));
            }
            if (!flat) continue;
            ++checked;
            ASSERT_TRUE(SamePixel(dst->Row(y)[x], expected(x, y))) << x << "," << y;
        }
    }
    // Keeps the test from passing by skipping nearly everything. A full block of 8 has 6 positions
    // per axis with equal neighbours, so 5 * 6 = 30 along the side of 41 and 3 * 6 + 1 = 19 along
    // the side of 27 give 570 checked pixels, just above the limit of 553.
    EXPECT_GT(checked, w * h / 2);
}

TEST(FreeRotate, ZeroAngleAndZeroStrengthCopy)
{
    // The receiver is not passed to the runs, so it has to exist before they start in order to
    // collect their progress reports.
    RecordingReceiver receiver;
    ScopedImage<ImageBGRA16> src, rotated, corrected;
    FillPattern(*src, 33, 20);
    // Cropping is asked for here, so equality also shows that a zero angle trims nothing.
    ASSERT_EQ(RunRotate(src.get(), rotated.get(), 0.0, 1), 1);
    EXPECT_TRUE(SameImage(*rotated, *src));
    ASSERT_FALSE(receiver.Reports().empty());
    EXPECT_EQ(receiver.Reports().back().first, 100);
    ASSERT_EQ(RunBarrel(src.get(), corrected.get(), 0.0, 1), 1);
    EXPECT_TRUE(SameImage(*corrected, *src));
}

TEST(FreeRotate, ConstantPictureStaysConstantInsideAndCropRemovesTheCorners)
{
    const Pixel16 grey{12345, 23456, 34567, 40000};
    ScopedImage<ImageBGRA16> src, dst, cropped;
    MakeFlat(*src, 120, 80, grey);
    const double angle = 30 * kPi / 180;
    ASSERT_EQ(RunRotate(src.get(), dst.get(), angle, 0), 1);
    // For 30 degrees this is 103.92 + 40 = 143.92, cut to 143: the width is truncated, not
    // rounded.
    EXPECT_EQ(dst->width, static_cast<int32_t>(std::fabs(std::cos(angle) * 120) + std::fabs(std::sin(angle) * 80)));
    // The bounding box's corners are outside the turned picture.
    EXPECT_EQ(dst->Row(0)[0].a, 0);
    EXPECT_EQ(dst->Row(dst->height - 1)[dst->width - 1].a, 0);
    // Inside, the samples are made opaque and the weights sum to 256.
    const Pixel16 opaque{grey.b, grey.g, grey.r, 65535};
    EXPECT_TRUE(SamePixel(dst->Row(dst->height / 2)[dst->width / 2], opaque));
    // The quarter point lies about 36 pixels left of the centre. Turned back into the source that
    // is about 31 along and 18 across, well within the half sizes of 60 and 40.
    EXPECT_TRUE(SamePixel(dst->Row(dst->height / 2)[dst->width / 4], opaque));

    ASSERT_EQ(RunRotate(src.get(), cropped.get(), angle, 1), 1);
    EXPECT_LT(cropped->width, dst->width);
    EXPECT_LT(cropped->height, dst->height);
    // The crop has to keep the shape of the bounding box, so both sides shrink by about the same
    // ratio.
    EXPECT_NEAR(double(cropped->width) / cropped->height, double(dst->width) / dst->height, 0.05);
    // The crop stops within about a pixel of the first transparent corner.
    EXPECT_LE(CountTransparent(*cropped), 4);
    EXPECT_TRUE(SamePixel(cropped->Row(cropped->height / 2)[cropped->width / 2], opaque));
}

TEST(FreeRotate, AutoCropKeepsOpaqueAndTransparentPicturesWhole)
{
    // An opaque picture: the rectangle grows to the whole. A transparent
    // one leaves no rectangle at all: the picture stays as it is rather
    // than becoming empty.
    for (const bool hollow : {false, true}) {
        ScopedImage<ImageBGRA16> picture, before;
        MakeBlocks(*picture, 57, 31, 5);
        if (hollow) {
            for (int64_t i = 0; i < picture->pixelCount; ++i) picture->Pixels()[i].a = 0;
        }
        ASSERT_EQ(CopyImageBGRA16(*before, picture.get()), 1);
        CRotate holder;
        // The crop works on the destination alone, so neither a source nor a parameter block is
        // needed.
        holder.SetImages(nullptr, picture.get(), nullptr);
        ASSERT_EQ(AutoCropToOpaque(holder), 1) << hollow;
        EXPECT_TRUE(SameImage(*picture, *before)) << hollow;
    }
}

TEST(FreeRotate, BarrelCorrectionMagnifiesOrPullsInTheEdges)
{
    // Strength 1 (t = 0.8) magnifies the middle: on a ramp, pixels left of
    // the centre show values from nearer the centre. Strength -1 (t = 1.2)
    // reaches beyond the top and bottom edges at their middles, which
    // become transparent. The centre always maps onto itself.
    ScopedImage<ImageBGRA16> src, magnified, pulled;
    CreateImageBGRA16(*src, 100, 60);
    for (int32_t y = 0; y < 60; ++y) {
        // The largest blue is 99 * 600 = 59400, which fits 16 bits, so the ramp rises without
        // wrapping and blue tells which source column was sampled.
        for (int32_t x = 0; x < 100; ++x) src->Row(y)[x] = Pixel16{static_cast<uint16_t>(x * 600), 500, 700, 65535};
    }
    ASSERT_EQ(RunBarrel(src.get(), magnified.get(), 1.0, 0), 1);
    ASSERT_EQ(RunBarrel(src.get(), pulled.get(), -1.0, 0), 1);
    EXPECT_TRUE(SamePixel(magnified->Row(30)[50], src->Row(30)[50]));
    EXPECT_TRUE(SamePixel(pulled->Row(30)[50], src->Row(30)[50]));
    // Column 20 holds 12000 in the source. Sampling nearer the centre means a higher column on
    // this side and a lower one at column 80, hence the opposite comparisons.
    EXPECT_GT(magnified->Row(30)[20].b, src->Row(30)[20].b);
    EXPECT_LT(magnified->Row(30)[80].b, src->Row(30)[80].b);
    EXPECT_EQ(magnified->Row(30)[20].a, 65535);
    EXPECT_EQ(pulled->Row(0)[50].a, 0);
    EXPECT_EQ(pulled->Row(59)[50].a, 0);
    EXPECT_EQ(pulled->Row(30)[50].a, 65535);
}

TEST(FreeRotate, RunsInPlace)
{
    ScopedImage<ImageBGRA16> src, apart, inPlace;
    MakeBlocks(*src, 40, 25, 6);
    ASSERT_EQ(CopyImageBGRA16(*inPlace, src.get()), 1);
    ASSERT_EQ(RunRotate(src.get(), apart.get(), 0.4, 1), 1);
    ASSERT_EQ(RunRotate(inPlace.get(), inPlace.get(), 0.4, 1), 1);
    EXPECT_TRUE(SameImage(*apart, *inPlace));
    // The rotation has replaced inPlace with its own result, so the original has to be restored
    // before the barrel run.
    ASSERT_EQ(CopyImageBGRA16(*inPlace, src.get()), 1);
    ASSERT_EQ(RunBarrel(src.get(), apart.get(), -0.6, 0), 1);
    ASSERT_EQ(RunBarrel(inPlace.get(), inPlace.get(), -0.6, 0), 1);
    EXPECT_TRUE(SameImage(*apart, *inPlace));
}

TEST(FreeRotate, StoredBlocksOutsideTheDialogRangeFail)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 10, 10);
    // A size of 3 x 3 differs from the 10 x 10 source, so an unchanged width shows that a refused
    // run left the destination's size alone.
    MakeFlat(*dst, 3, 3, Pixel16{1, 2, 3, 4});
    struct Case {
        const char* name;
        bool rotate;
        double value;
    } cases[] = {{"NaN angle", true, std::nan("")},
                 {"infinite angle", true, INFINITY},
                 {"huge angle", true, 1e300},
                 {"NaN strength", false, std::nan("")},
                 {"strength above 1", false, 1.5},
                 {"strength below -1", false, -2.0}};
    for (const Case& c : cases) {
        const int r = c.rotate ? RunRotate(src.get(), dst.get(), c.value, 0) : RunBarrel(src.get(), dst.get(), c.value, 0);
        EXPECT_EQ(r, 0) << c.name;
        EXPECT_EQ(dst->width, 3) << c.name;
    }
    CRotate rotate;
    // A missing parameter block is refused in the same way as an unusable value.
    rotate.SetImages(src.get(), dst.get(), nullptr);
    EXPECT_EQ(rotate.Run(), 0);
}
