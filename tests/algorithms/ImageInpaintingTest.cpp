#include "algorithms/ImageInpainting.h"

#include "AlgorithmTestSupport.h"
#include "ColourTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Waves of period 12 across and 10 down, plus a faint grain of +-300 that
// does not repeat: every window of the texture recurs a period away, but
// never exactly (a distance of 0 is not a match), so the best source is a
// period away with only the grain differing.
void FillTexture(ImageBGRA16& image, int32_t w, int32_t h)
{
    CreateImageBGRA16(image, w, h);
    uint32_t seed = 12345;
    auto grain = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 16) % 601) - 300;
    };
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const double a = std::sin(x * 2 * M_PI / 12), b = std::cos(y * 2 * M_PI / 10);
            image.Row(y)[x] = Pixel16{uint16_t(30000 + 12000 * a + grain()),
                                      uint16_t(30000 + 12000 * b + grain()),
                                      uint16_t(30000 + 8000 * a * b + grain()), 65535};
        }
    }
}

void MarkRect(Gray8& mask, int32_t w, int32_t h, int32_t l, int32_t t, int32_t r, int32_t b)
{
    CreateGray8(mask, w, h);
    std::fill(mask.data, mask.data + mask.byteSize, uint8_t{0});
    for (int32_t y = t; y < b; ++y) {
        for (int32_t x = l; x < r; ++x) mask.Row(y)[x] = 255;
    }
}

// Over B, G and R of the rectangle.
double Psnr(const ImageBGRA16& a, const ImageBGRA16& b, int32_t l, int32_t t, int32_t r, int32_t bo)
{
    double sq = 0;
    int64_t n = 0;
    for (int32_t y = t; y < bo; ++y) {
        for (int32_t x = l; x < r; ++x) {
            const Pixel16 p = a.Row(y)[x], q = b.Row(y)[x];
            for (int d : {p.b - q.b, p.g - q.g, p.r - q.r}) sq += double(d) * d;
            n += 3;
        }
    }
    if (sq == 0) return 200;
    return 10 * std::log10(65535.0 * 65535.0 / (sq / double(n)));
}

int RunInpaint(ImageBGRA16& src, ImageBGRA16& dst, Gray8& mask, int32_t p, int32_t large = 0,
               CImageInpainting* out = nullptr)
{
    InpaintParams v{&mask, p, large, 1, 0};
    CImageInpainting local;
    CImageInpainting& alg = out ? *out : local;
    alg.SetImages(&src, &dst, &v);
    return alg.Run();
}

}  // namespace

TEST(ImageInpainting, RefillsASquareCutFromAPeriodicTexture)
{
    // A 30 x 30 hole painted flat red. Both the full-size search (P 11) and
    // the reduced one (P 16, P 25) must find copies of the texture a period
    // away. Such a copy differs from the intact texture only by two grains
    // (RMS about 245: 48 dB); a copy one pixel off the period differs by the
    // waves' one-pixel step (RMS about 2800: 27 dB), and the red hole itself
    // is below 12 dB. 38 dB is passed only by whole-period copies.
    ScopedImage<ImageBGRA16> intact;
    FillTexture(*intact, 200, 160);
    for (int32_t p : {11, 16, 25}) {
        ScopedImage<ImageBGRA16> damaged, dst;
        ScopedImage<Gray8> mask;
        CopyImageBGRA16(*damaged, intact.get());
        MarkRect(*mask, 200, 160, 85, 65, 115, 95);
        for (int32_t y = 65; y < 95; ++y) {
            for (int32_t x = 85; x < 115; ++x) damaged->Row(y)[x] = Pixel16{0, 0, 65535, 65535};
        }
        CImageInpainting alg;
        ASSERT_EQ(RunInpaint(*damaged, *dst, *mask, p, 0, &alg), 1) << p;
        EXPECT_EQ(alg.m_scale, CImageInpainting::SearchScale(p));
        EXPECT_FALSE(alg.m_paddedSolve);
        EXPECT_LT(Psnr(*damaged, *intact, 85, 65, 115, 95), 12) << p;
        EXPECT_GT(Psnr(*dst, *intact, 85, 65, 115, 95), 38) << p;
        // Nothing outside the marked square changes.
        EXPECT_EQ(Psnr(*dst, *intact, 0, 0, 200, 60), 200) << p;
    }
}

TEST(ImageInpainting, SearchScaleByBlockSize)
{
    const int32_t cases[][2] = {{4, 1}, {11, 1}, {12, 2}, {24, 2}, {25, 3}, {64, 3}};
    for (auto& c : cases) EXPECT_EQ(CImageInpainting::SearchScale(c[0]), c[1]) << c[0];
}

TEST(ImageInpainting, OnePixelWideRegionIsLeftAlone)
{
    ScopedImage<ImageBGRA16> src, dst;
    ScopedImage<Gray8> mask;
    FillTexture(*src, 120, 120);
    MarkRect(*mask, 120, 120, 60, 30, 61, 90);
    CImageInpainting alg;
    ASSERT_EQ(RunInpaint(*src, *dst, *mask, 16, 0, &alg), 1);
    EXPECT_TRUE(alg.m_blocks.empty());
    EXPECT_TRUE(SamePixels(*src, *dst));
}

TEST(ImageInpainting, RegionsNearTheBorderAreSolvedPadded)
{
    struct Case {
        const char* name;
        int32_t p, l, t, r, b;
    };
    // The second: with P 8 the margin is 2 (P / 5 = 1 raised), so a box
    // ending 5 pixels from the right edge leaves too little room for the
    // widened block and must take the padded path rather than reach past
    // the picture.
    const Case cases[] = {
        {"five from the left, P 32", 32, 5, 60, 25, 90},
        {"five from the right, P 8", 8, 150, 60, 156, 80},
        {"touching the bottom, P 11", 11, 80, 140, 100, 160},
    };
    ScopedImage<ImageBGRA16> intact;
    FillTexture(*intact, 160, 160);
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> dst;
        ScopedImage<Gray8> mask;
        MarkRect(*mask, 160, 160, c.l, c.t, c.r, c.b);
        CImageInpainting alg;
        ASSERT_EQ(RunInpaint(*intact, *dst, *mask, c.p, 0, &alg), 1) << c.name;
        EXPECT_TRUE(alg.m_paddedSolve) << c.name;
        EXPECT_EQ(dst->width, 160);
        EXPECT_EQ(dst->height, 160);
        EXPECT_FALSE(alg.m_blocks.empty()) << c.name;
    }
    // Room enough: solved in place.
    ScopedImage<ImageBGRA16> dst;
    ScopedImage<Gray8> mask;
    MarkRect(*mask, 160, 160, 30, 60, 40, 80);
    CImageInpainting alg;
    ASSERT_EQ(RunInpaint(*intact, *dst, *mask, 8, 0, &alg), 1);
    EXPECT_FALSE(alg.m_paddedSolve);
}

TEST(ImageInpainting, RefusesBadInput)
{
    ScopedImage<ImageBGRA16> src, dst;
    ScopedImage<Gray8> mask, wrongSize;
    FillTexture(*src, 90, 90);
    MarkRect(*wrongSize, 89, 90, 30, 30, 50, 50);
    EXPECT_EQ(RunInpaint(*src, *dst, *wrongSize, 16), 0);
    // More than a third of the picture: only large-region mode takes it.
    MarkRect(*mask, 90, 90, 0, 0, 90, 31);
    EXPECT_EQ(RunInpaint(*src, *dst, *mask, 16), 0);
    EXPECT_FALSE(dst->HasPixels());
    MarkRect(*mask, 90, 90, 30, 30, 50, 50);
    for (int32_t p : {0, -5, 3, 100000}) EXPECT_EQ(RunInpaint(*src, *dst, *mask, p), 0) << p;
    // An empty mask needs nothing: a copy and 1.
    MarkRect(*mask, 90, 90, 0, 0, 0, 0);
    EXPECT_EQ(RunInpaint(*src, *dst, *mask, 16), 1);
    EXPECT_TRUE(SamePixels(*src, *dst));
}

TEST(ImageInpainting, EstimatePatchSizeFollowsTheRegionWidth)
{
    auto estimate = [](int32_t side) {
        ScopedImage<Gray8> mask;
        MarkRect(*mask, 600, 600, 300 - side / 2, 300 - side / 2, 300 + side / 2, 300 + side / 2);
        return CImageInpainting::EstimatePatchSize(*mask);
    };
    EXPECT_EQ(estimate(12), 8);
    const int32_t mid = estimate(120);
    const int32_t big = estimate(500);
    EXPECT_GT(mid, 8);
    EXPECT_LT(mid, 63);
    EXPECT_GE(big, mid);
    EXPECT_LE(big, 63);
}

TEST(ImageInpainting, LargeRegionModeFillsOnlyTheEdgeBlocks)
{
    // 140 x 140 of a 240 x 240 picture: refused normally; in large-region
    // mode the blocks whose blurred mask has no soft edge (the middle) are
    // skipped and keep their pixels, the blocks on the region's edge are
    // filled.
    ScopedImage<ImageBGRA16> src, dst;
    ScopedImage<Gray8> mask;
    FillTexture(*src, 240, 240);
    for (int32_t y = 50; y < 190; ++y) {
        for (int32_t x = 50; x < 190; ++x) src->Row(y)[x] = Pixel16{0, 0, 65535, 65535};
    }
    MarkRect(*mask, 240, 240, 50, 50, 190, 190);
    EXPECT_EQ(RunInpaint(*src, *dst, *mask, 16), 0);
    CImageInpainting alg;
    ASSERT_EQ(RunInpaint(*src, *dst, *mask, 16, 1, &alg), 1);
    int32_t skipped = 0;
    for (const auto& b : alg.m_blocks) skipped += b.skip ? 1 : 0;
    EXPECT_GT(skipped, 0);
    EXPECT_LT(skipped, static_cast<int32_t>(alg.m_blocks.size()));
    const Pixel16 middle = dst->Row(120)[120];
    const Pixel16 edge = dst->Row(120)[51];
    EXPECT_EQ(middle.r, 65535);
    EXPECT_EQ(middle.b, 0);
    EXPECT_LT(edge.r, 50000);
}
