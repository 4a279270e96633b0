/*
 * Checks how several shots of one size are averaged into a single picture. StartShotAccumulator
 * prepares a 16-bit image, AccumulateShot adds a shot's 8-bit values to it through a transform and
 * counts the shot in alpha for the pixels it covers, and FinishShotAverage turns sums and counts
 * into converted, opaque pixels. The calls must come in that order, because alpha holds a count
 * until the last one. The final test covers only the naming of the merged file.
 */
#include <gtest/gtest.h>

#include "core/ColorConvert.h"
#include "output/MultiShotMerge.h"

namespace {

using Shot = ScopedImage<ImageBGRA8>;

// Gives the channels different gradients, so a swapped channel or a shifted pixel shows up. With
// base 20 and 40 x 30 pixels the largest value is 20 + 39 + 29 = 88, so nothing wraps.
void MakeShot(Shot& shot, int32_t w, int32_t h, uint8_t base)
{
    ASSERT_EQ(CreateImageBGRA8(*shot, w, h), 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            shot->Row(y)[x] = Pixel8{static_cast<uint8_t>(base + x), static_cast<uint8_t>(base + y),
                                     static_cast<uint8_t>(base + x + y), 255};
}

// Moves only the reading position: with dx = 10, output column x takes the shot's column x + 10.
ShotTransform Shift(double dx, double dy)
{
    ShotTransform t;
    t.c = dx;
    t.f = dy;
    return t;
}

}  // namespace

TEST(MultiShotMerge, IdenticalShotsAverageToTheInput)
{
    Shot shot;
    MakeShot(shot, 40, 30, 20);
    ScopedImage<ImageBGRA16> acc;
    ASSERT_EQ(StartShotAccumulator(*acc, 40, 30), 1);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(AccumulateShot(*acc, *shot, ShotTransform{}), 1);
    FinishShotAverage(*acc);
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            // As an opened photo: decoded and in the working primaries.
            const Pixel16 want = ConvertPixelFromSrgb(shot->Row(y)[x]);
            const Pixel16 p = acc->Row(y)[x];
            ASSERT_EQ(p.b, want.b);
            ASSERT_EQ(p.g, want.g);
            ASSERT_EQ(p.r, want.r);
            ASSERT_EQ(p.a, 65535);
        }
    }
}

TEST(MultiShotMerge, BordersAverageOverTheShotsThatCoverThem)
{
    // Shot A flat 100, shot B flat 200 read 10 pixels to the right: B covers
    // columns 0..29 only. A shot out of frame adds nothing; an invalid
    // transform or another size is refused.
    Shot a, b, small;
    ASSERT_EQ(CreateImageBGRA8(*a, 40, 20), 1);
    ASSERT_EQ(CreateImageBGRA8(*b, 40, 20), 1);
    std::fill_n(a->Pixels(), a->pixelCount, Pixel8{100, 100, 100, 255});
    std::fill_n(b->Pixels(), b->pixelCount, Pixel8{200, 200, 200, 255});
    MakeShot(small, 20, 20, 0);
    ScopedImage<ImageBGRA16> acc;
    ASSERT_EQ(StartShotAccumulator(*acc, 40, 20), 1);
    ASSERT_EQ(AccumulateShot(*acc, *a, Shift(0, 0)), 1);
    ASSERT_EQ(AccumulateShot(*acc, *b, Shift(10, 0)), 1);
    ShotTransform invalid;
    invalid.valid = 0;
    EXPECT_EQ(AccumulateShot(*acc, *b, invalid), 0);
    EXPECT_EQ(AccumulateShot(*acc, *small, ShotTransform{}), 0);
    // Column 5 reads B at column 15, so both shots count. Column 35 would read column 45, past the
    // last column 39, so only A counts.
    EXPECT_EQ(acc->Row(5)[5].a, 2);
    EXPECT_EQ(acc->Row(5)[35].a, 1);
    FinishShotAverage(*acc);
    // The mean is taken on the encoded values, (100 + 200) / 2 = 150, and converted afterwards.
    // Averaging decoded values would give a brighter result.
    EXPECT_EQ(acc->Row(5)[5].g, ConvertPixelFromSrgb(Pixel8{150, 150, 150, 255}).g);
    EXPECT_EQ(acc->Row(5)[35].g, ConvertPixelFromSrgb(Pixel8{100, 100, 100, 255}).g);

    // Pixels that no shot covers stay black and become opaque.
    ScopedImage<ImageBGRA16> none;
    ASSERT_EQ(StartShotAccumulator(*none, 40, 20), 1);
    // Every read falls outside the shot, yet the call succeeds. The counts stay 0, which the final
    // division has to allow for.
    ASSERT_EQ(AccumulateShot(*none, *a, Shift(100, 0)), 1);
    FinishShotAverage(*none);
    EXPECT_EQ(none->Row(3)[3].g, 0);
    EXPECT_EQ(none->Row(3)[3].a, 65535);
}

TEST(MultiShotMerge, SumsStopAtTheirLimit)
{
    Shot white;
    ASSERT_EQ(CreateImageBGRA8(*white, 4, 4), 1);
    std::fill_n(white->Pixels(), white->pixelCount, Pixel8{255, 255, 255, 255});
    ScopedImage<ImageBGRA16> acc;
    ASSERT_EQ(StartShotAccumulator(*acc, 4, 4), 1);
    // A 16-bit channel holds exactly 257 times 255, which is 65535. One more white shot would
    // overflow the sum, so it is refused.
    for (int i = 0; i < kMaxMergedShots; ++i) ASSERT_EQ(AccumulateShot(*acc, *white, ShotTransform{}), 1);
    EXPECT_EQ(acc->Row(0)[0].b, 65535);
    EXPECT_EQ(AccumulateShot(*acc, *white, ShotTransform{}), 0);
    FinishShotAverage(*acc);
    EXPECT_EQ(acc->Row(0)[0].b, ConvertPixelFromSrgb(Pixel8{255, 255, 255, 255}).b);
}

TEST(MultiShotMerge, MergedPathKeepsFolderTitleAndExtension)
{
    struct Case {
        const char16_t* photo;
        const char16_t* want;
    };
    // Only a dot in the last path component starts an extension, so the one in "/p.d" is ignored.
    // Of two dots in a name, the last one counts.
    for (const Case& c : {Case{u"/p/IMG_1.jpg", u"/p/IMG_1(merge).jpg"}, Case{u"/p.d/shot", u"/p.d/shot(merge)"},
                          Case{u"/p/a.b.png", u"/p/a.b(merge).png"}}) {
        EXPECT_EQ(MergedPhotoPath(c.photo, u"merge"), c.want);
    }
}
