/*
 * Checks red-eye removal on flat pictures with a box-shaped mask. The mask is passed by pointer in
 * the parameters, and a run is refused when the mask is missing, has another size, or holds a box
 * that is too small or too large. Accepted runs must lower red inside the box and leave the
 * surroundings alone. The per-pixel weight is also tested directly, without a run.
 */
#include "algorithms/RedEye.h"
#include "AlgorithmTestSupport.h"
#include "ColourTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A mask of the image's size with a filled box.
void MakeRegion(Gray8& region, int32_t w, int32_t h, int32_t x0, int32_t y0, int32_t bw, int32_t bh)
{
    // The box is not clipped to the mask, so callers must keep x0 + bw and y0 + bh within its
    // size.
    CreateGray8(region, w, h);
    std::fill_n(region.data, region.byteSize, 0);
    for (int32_t y = y0; y < y0 + bh; ++y) std::fill_n(region.Row(y) + x0, bw, 255);
}

int RunRedEye(const Gray8* region, ImageBGRA16& src, ImageBGRA16& dst)
{
    // The parameters are handed over by address, so they have to stay alive until Run returns.
    RedEyeParams params{region};
    CRedEye redEye;
    redEye.SetImages(&src, &dst, &params);
    return redEye.Run();
}

constexpr Pixel16 kPupil{2000, 2000, 15000, 65535};  // hue red, saturated, mid-dark

}  // namespace

TEST(RedEye, RegionLimits)
{
    struct Case {
        const char* name;
        int32_t w, h, bw, bh;
        int result;
    };
    // The box must measure at least 4 pixels each way and at most half the image: 50 of 100 passes
    // and 51 fails. Width and height are exceeded separately so that each limit is tested alone.
    const Case cases[] = {
        {"3 wide fails", 40, 40, 3, 10, 0},   {"3 high fails", 40, 40, 10, 3, 0},
        {"4 x 4 works", 40, 40, 4, 4, 1},     {"51 of 100 wide fails", 100, 100, 51, 10, 0},
        {"50 of 100 works", 100, 100, 50, 50, 1}, {"51 of 100 high fails", 100, 100, 10, 51, 0},
        {"empty fails", 40, 40, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Images are created anew for each case. Otherwise the pixels of an accepted run would
        // still be in dst when a refused one is checked.
        ScopedImage<ImageBGRA16> src, dst;
        ScopedImage<Gray8> region;
        FillColour(*src, c.w, c.h, kPupil);
        MakeRegion(*region, c.w, c.h, 2, 3, c.bw, c.bh);
        EXPECT_EQ(RunRedEye(region.get(), *src, *dst), c.result) << c.name;
        // A refused region leaves the destination as it was.
        if (c.result == 0) {
            EXPECT_FALSE(dst->HasPixels()) << c.name;
        }
    }
    // A mask of another size, or none, is refused too.
    ScopedImage<ImageBGRA16> src, dst;
    ScopedImage<Gray8> region;
    FillColour(*src, 40, 40, kPupil);
    // An 8 x 8 box would be accepted in a matching mask, so the refusal comes from the width of 39
    // against 40.
    MakeRegion(*region, 39, 40, 2, 2, 8, 8);
    EXPECT_EQ(RunRedEye(region.get(), *src, *dst), 0);
    EXPECT_EQ(RunRedEye(nullptr, *src, *dst), 0);
}

TEST(RedEye, RedPupilLosesItsRedGreyKeepsIt)
{
    ScopedImage<ImageBGRA16> src, dst;
    ScopedImage<Gray8> region;
    FillColour(*src, 40, 40, Pixel16{20000, 20000, 20000, 65535});
    for (int32_t y = 10; y < 22; ++y)
        for (int32_t x = 10; x < 22; ++x) src->Row(y)[x] = kPupil;
    // For this pixel max(G, B) is 9000, the same as its red, so it stays put even if softening
    // spreads weight to it from the pupil around it.
    src->Row(15)[11] = Pixel16{9000, 9000, 9000, 65535};  // grey inside the region
    MakeRegion(*region, 40, 40, 10, 10, 12, 12);
    ASSERT_EQ(RunRedEye(region.get(), *src, *dst), 1);
    EXPECT_EQ(CRedEye::RednessWeight(kPupil, 255), 255);
    // Deep inside, the softened weight stays at least 128: red = max(G, B).
    EXPECT_EQ(dst->Row(16)[16].r, 2000);
    EXPECT_EQ(dst->Row(16)[16].g, 2000);
    EXPECT_EQ(dst->Row(15)[11].r, 9000);
    // Outside the box nothing changes.
    EXPECT_EQ(dst->Row(5)[5].r, 20000);
    EXPECT_EQ(dst->Row(30)[30].r, 20000);
}

TEST(RedEye, WeightFollowsHueSaturationAndLightness)
{
    struct Case {
        const char* name;
        Pixel16 pixel;
        uint8_t region;
        bool weighted;
    };
    // Pixels are in blue, green, red order. In the bright and dark cases red is still the largest
    // channel, so hue alone would not reject them.
    const Case cases[] = {
        {"outside the mask", kPupil, 0, false},
        {"grey", {9000, 9000, 9000, 65535}, 255, false},
        {"green", {2000, 15000, 2000, 65535}, 255, false},
        {"too bright", {50000, 50000, 65535, 65535}, 255, false},
        {"too dark", {100, 100, 900, 65535}, 255, false},
        {"red pupil", kPupil, 255, true},
        {"half mask", kPupil, 128, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRedEye::RednessWeight(c.pixel, c.region) > 0, c.weighted) << c.name;
    }
    // For a fully red pixel the mask value passes straight through: 255 gave 255 in the test
    // above, and 128 gives 128.
    EXPECT_EQ(CRedEye::RednessWeight(kPupil, 128), 128);
}
