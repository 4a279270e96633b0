/*
 * Checks the resolution enhancer, which pushes each pixel away from the middle of its
 * neighbourhood's range, more strongly on edges, and clamps it to that range. The radius selects a
 * window class and the class a window shape; both steps are tested directly. A second, plain
 * evaluation of the formula then serves as the reference for whole runs on grey pictures. The
 * remaining tests cover flat input, refused radii and a run planned in strips.
 */
#include "algorithms/ResolutionEnhance.h"
#include "core/ColorConvert.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

int RunEnhance(double radius, ImageBGRA16& src, ImageBGRA16& dst)
{
    CResEnhance enhance;
    // The radius is passed by address, so the parameter has to outlive Run.
    enhance.SetImages(&src, &dst, &radius);
    return enhance.Run();
}

}  // namespace

TEST(ResolutionEnhance, WindowClassesAndShapes)
{
    struct Case { double radius; int k; } classes[] = {{0.5, 3}, {1.0, 3}, {1.3, 3}, {1.5, 4}, {1.9, 7}, {2.0, 8}, {9.0, 8}};
    for (const auto& c : classes) EXPECT_EQ(CResEnhance::WindowClass(c.radius), c.k) << c.radius;
    // The class lookup maps NaN to the smallest class, although a run with a NaN radius is
    // refused.
    EXPECT_EQ(CResEnhance::WindowClass(std::nan("")), 3);
    struct Shape { int k, left, right, up, down; } shapes[] = {
        {3, 1, 1, 1, 1}, {4, 1, 1, 1, 2}, {5, 1, 1, 1, 2}, {6, 1, 2, 1, 2}, {7, 1, 2, 1, 2}, {8, 1, 2, 1, 2},
    };
    for (const auto& s : shapes) {
        const ResEnhanceWindow w = CResEnhance::WindowFor(s.k);
        EXPECT_EQ(w.left, s.left) << s.k;
        EXPECT_EQ(w.right, s.right) << s.k;
        EXPECT_EQ(w.up, s.up) << s.k;
        EXPECT_EQ(w.down, s.down) << s.k;
    }
}

TEST(ResolutionEnhance, GreyPictureMatchesDirectEvaluation)
{
    // On grey pixels the Y/Cb/Cr round trip is exact, so every channel is Y.
    const int w = 37, h = 29;
    for (double radius : {1.0, 1.5, 2.0}) {
        ScopedImage<ImageBGRA16> src, dst;
        ASSERT_EQ(CreateImageBGRA16(*src, w, h), 1);
        std::mt19937 rng(9);
        for (int64_t i = 0; i < src->pixelCount; ++i) {
            // Three pixels in seven take any 16-bit value, and the others stay between 20000 and
            // 22999. This mixes strong edges with mild texture.
            const uint16_t v = static_cast<uint16_t>(i % 7 < 3 ? rng() : 20000 + rng() % 3000);
            src->Pixels()[i] = Pixel16{v, v, v, 777};
        }
        ASSERT_EQ(RunEnhance(radius, *src, *dst), 1);

        ScopedImage<Gray8> luma;
        ASSERT_EQ(ImageToLumaGray8(*luma, *src), 1);
        auto L = [&](int x, int y) { return int{luma->Row(y)[x]}; };
        auto Y = [&](int x, int y) { return int{src->Row(y)[x].r}; };
        const ResEnhanceWindow win = CResEnhance::WindowFor(CResEnhance::WindowClass(radius));
        int bad = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int want = Y(x, y);
                // Pixels too near the border for the window keep their value. With radius 2 on 37
                // x 29 pixels, columns 1 to 34 and rows 1 to 26 are processed.
                if (y >= win.up && y <= h - win.down - 1 && x >= win.left && x <= w - win.right - 1) {
                    int edge = 0;
                    if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
                        const int gx = L(x - 1, y - 1) + L(x - 1, y) + L(x - 1, y + 1) - L(x + 1, y - 1) - L(x + 1, y) - L(x + 1, y + 1);
                        const int gy = L(x - 1, y - 1) + L(x, y - 1) + L(x + 1, y - 1) - L(x - 1, y + 1) - L(x, y + 1) - L(x + 1, y + 1);
                        const int d = std::min(255, std::max(std::abs(gx), std::abs(gy)));
                        // Gradients up to 16 count as noise-free flat ground and give 0. The
                        // largest, 255, gives 239 * 255 / 240 = 253.
                        edge = d <= 16 ? 0 : (d - 16) * 255 / 240;
                    }
                    int hi = 0, lo = 65535;
                    // The right and lower ends are exclusive, so extents of 1, 1, 1, 1 cover 2 x 2
                    // pixels, and class 8 covers 3 x 3.
                    for (int yy = y - win.up; yy < y + win.down; ++yy)
                        for (int xx = x - win.left; xx < x + win.right; ++xx) {
                            hi = std::max(hi, Y(xx, yy));
                            lo = std::min(lo, Y(xx, yy));
                        }
                    const int c = Y(x, y), D = edge * 144 / 256 + 64, mid = (hi + lo) / 2;
                    // With c = 21000, lo = 20000, hi = 21500 and no edge, D is 64 and mid 20750.
                    // The push is 250 * 500 >> 8 = 488, and the blend (64 * 21488 + 191 * 21000)
                    // >> 8 = 21039. The clamp stops overshoot beyond the neighbours.
                    want = std::clamp((D * (c + (((c - mid) * 500) >> 8)) + (255 - D) * c) >> 8, lo, hi);
                }
                const Pixel16 p = dst->Row(y)[x];
                // Mismatches are counted, so a broken formula gives one failure per radius instead
                // of one per pixel.
                bad += p.r != want || p.g != want || p.b != want || p.a != 777;
            }
        EXPECT_EQ(bad, 0) << "radius " << radius;
    }
}

TEST(ResolutionEnhance, FlatAreaUnchangedAndBadRadiusFails)
{
    ScopedImage<ImageBGRA16> src, dst;
    ASSERT_EQ(CreateImageBGRA16(*src, 20, 12), 1);
    for (int64_t i = 0; i < src->pixelCount; ++i) src->Pixels()[i] = Pixel16{31000, 31000, 31000, 65535};
    ASSERT_EQ(RunEnhance(2.0, *src, *dst), 1);
    // The blend weights add up to 255 but the shift divides by 256, so 31000 alone would come out
    // as 30878. Clamping to lo = hi = 31000 restores it exactly.
    EXPECT_EQ(std::memcmp(src->data, dst->data, static_cast<size_t>(src->byteSize)), 0);
    EXPECT_EQ(RunEnhance(std::nan(""), *src, *dst), 0);
    EXPECT_EQ(RunEnhance(-std::numeric_limits<double>::infinity(), *src, *dst), 0);
}

TEST(ResolutionEnhance, SplitRunReportsItsStripsAndMatchesTheWholeImageInside)
{
    ScopedImage<ImageBGRA16> src, whole, split;
    FillPattern(*src, 1000, 920, 6);
    ASSERT_EQ(RunEnhance(2.0, *src, *whole), 1);
    {
        ScopedAlgorithmThread thread(3);
        CResEnhance enhance;
        double radius = 2.0;
        enhance.SetImages(src.get(), split.get(), &radius);
        enhance.PlanStrips(0, 16);
        // With a single strip there would be no seam, and the comparison below would prove little.
        ASSERT_GT(enhance.PlanSnapshot().size(), 1u);
        ASSERT_EQ(enhance.Run(), 1);
    }
    const size_t rowBytes = 1000 * sizeof(Pixel16);
    // Rows 16 to 903 must match byte for byte, including those at seams inside that range. The
    // outer 16 rows at top and bottom are not compared.
    for (int y = 16; y < 920 - 16; ++y) ASSERT_EQ(std::memcmp(whole->Row(y), split->Row(y), rowBytes), 0) << y;
}
