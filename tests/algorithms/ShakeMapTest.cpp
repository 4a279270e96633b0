/*
 * Checks how CShakeMap finds the shift between two shots of one scene, using synthetic pictures
 * whose true shift is known. Texture draws the scene from Hash, MakeShot views it from a chosen
 * offset, and Align hands two shots to the map and runs it. The tests then read the map's coarse
 * shift, block matches and final transform. Separate tests cover the helpers that compare photos
 * by halves, average the luma and sample through a transform.
 */
#include "algorithms/ShakeMap.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

uint32_t Hash(uint32_t x, uint32_t y)
{
    uint32_t h = x * 73856093u ^ y * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// A scene of disks of random size, place and grey on a lightly noisy ground:
// no period, so a shift has one best match. A function of the scene
// position, so shifted copies match exactly.
uint8_t Texture(int32_t x, int32_t y)
{
    // The offset keeps the coordinates positive for the small negative x that a shift produces: x
    // = -12 becomes 4084. Integer division would otherwise round towards zero and make the cell
    // around 0 almost twice as wide.
    const int32_t X = x + 4096, Y = y + 4096;
    int32_t v = 90 + static_cast<int32_t>(Hash(X, Y) & 15);
    // A centre lies 0 to 15 pixels into its cell and r is at most 10, so a disk reaches no farther
    // than the neighbouring cells and a 3 x 3 scan finds all that cover the point. Where disks
    // overlap, the last one scanned sets the grey.
    for (int32_t j = -1; j <= 1; ++j) {
        for (int32_t i = -1; i <= 1; ++i) {
            const int32_t cx = X / 16 + i, cy = Y / 16 + j;
            const uint32_t h = Hash(static_cast<uint32_t>(cx) + 7919u, static_cast<uint32_t>(cy) + 104729u);
            const int32_t px = cx * 16 + static_cast<int32_t>(h & 15);
            const int32_t py = cy * 16 + static_cast<int32_t>((h >> 4) & 15);
            const int32_t r = 3 + static_cast<int32_t>((h >> 8) & 7);
            if ((X - px) * (X - px) + (Y - py) * (Y - py) <= r * r) {
                v = 30 + static_cast<int32_t>((h >> 12) & 127);
            }
        }
    }
    return static_cast<uint8_t>(v);
}

// The scene seen from (originX, originY): pixel (x, y) shows scene point
// (x - shiftX, y).
void MakeShot(ImageBGRA8& image, int32_t w, int32_t h, int32_t shiftX, bool flat = false)
{
    ASSERT_TRUE(CreateImageBGRA8(image, w, h));
    for (int32_t y = 0; y < h; ++y) {
        Pixel8* row = image.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            // With shiftX = 12, scene point 0 lands at column 12, so the content moves right by
            // 12.
            const uint8_t v = flat ? 128 : Texture(x - shiftX, y);
            row[x] = Pixel8{v, v, v, 255};
        }
    }
}

int Align(ImageBGRA8& base, ImageBGRA8& second, CShakeMap& map)
{
    ShakeMapParams block{&base, &second};
    map.SetImages(nullptr, nullptr, &block);
    return map.Run();
}

void ExpectTransform(const ShotTransform& t, double c, double f)
{
    EXPECT_NEAR(t.a, 1.0, 1e-9);
    EXPECT_NEAR(t.b, 0.0, 1e-9);
    EXPECT_NEAR(t.c, c, 1e-6);
    EXPECT_NEAR(t.d, 0.0, 1e-9);
    EXPECT_NEAR(t.e, 1.0, 1e-9);
    EXPECT_NEAR(t.f, f, 1e-6);
}

TEST(ShakeMap, IdenticalPairGivesIdentity)
{
    ScopedImage<ImageBGRA8> base, second;
    MakeShot(*base, 1280, 1024, 0);
    MakeShot(*second, 1280, 1024, 0);
    CShakeMap map;
    ASSERT_EQ(Align(*base, *second, map), 1);
    EXPECT_EQ(map.m_gx, 0);
    EXPECT_EQ(map.m_gy, 0);
    // Without a minimum count the loop below would also pass on an empty list.
    ASSERT_GT(map.m_matches.size(), 30u);
    for (const BlockMatch& m : map.m_matches) {
        EXPECT_EQ(m.dx, 0);
        EXPECT_EQ(m.dy, 0);
    }
    ExpectTransform(map.m_transform, 0, 0);
}

TEST(ShakeMap, ShiftOfTwelvePixelsIsFoundExactly)
{
    ScopedImage<ImageBGRA8> base, second;
    MakeShot(*base, 1300, 1024, 0);
    MakeShot(*second, 1300, 1024, 12);
    CShakeMap map;
    ASSERT_EQ(Align(*base, *second, map), 1);
    // r = 65: the search steps -65, -61, ... never land on 12 itself.
    EXPECT_NE(map.m_gx, 12);
    // The nearest steps are 11 and 15 (-65 + 19 x 4 = 11), so the coarse result may be off by up
    // to one step of 4; the block matches must supply the exact 12.
    EXPECT_LE(std::abs(map.m_gx - 12), 4);
    for (const BlockMatch& m : map.m_matches) {
        EXPECT_EQ(m.dx, 12);
        EXPECT_EQ(m.dy, 0);
    }
    ExpectTransform(map.m_transform, 12, 0);
    // The alignment leaves its edge images in the alpha channels.
    EXPECT_EQ(base->Row(0)[5].a, 0);
}

TEST(ShakeMap, RefusesSmallMissingAndFlatShots)
{
    ScopedImage<ImageBGRA8> narrow, tall, flatA, flatB;
    MakeShot(*narrow, 1023, 2000, 0);
    MakeShot(*tall, 1023, 2000, 0);
    const uint8_t alphaBefore = narrow->Row(10)[10].a;
    CShakeMap map;
    EXPECT_EQ(Align(*narrow, *tall, map), 0);
    EXPECT_EQ(narrow->Row(10)[10].a, alphaBefore);  // refused before any work

    ScopedImage<ImageBGRA8> empty;
    EXPECT_EQ(Align(*empty, *tall, map), 0);
    map.SetImages(nullptr, nullptr, nullptr);
    EXPECT_EQ(map.Run(), 0);

    MakeShot(*flatA, 1024, 1024, 0, true);
    MakeShot(*flatB, 1024, 1024, 0, true);
    EXPECT_EQ(Align(*flatA, *flatB, map), 0);
    // Flat pictures offer nothing to match, so the run must fail with no matches and with the
    // identity as the transform.
    EXPECT_TRUE(map.m_matches.empty());
    ExpectTransform(map.m_transform, 0, 0);
}

// A picture dark on the left (or top) and bright on the right (or bottom).
void MakeHalves(ImageBGRA8& image, uint8_t first, uint8_t second, bool vertical)
{
    ASSERT_TRUE(CreateImageBGRA8(image, 40, 30));
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            const bool inFirst = vertical ? y < 15 : x < 20;
            const uint8_t v = inFirst ? first : second;
            image.Row(y)[x] = Pixel8{v, v, v, 255};
        }
    }
}

TEST(ShakeMap, PhotosMatchByHalves)
{
    ScopedImage<ImageBGRA8> photo, mirror, mild, flipped, otherSize;
    MakeHalves(*photo, 50, 150, false);
    MakeHalves(*mirror, 150, 50, false);
    MakeHalves(*mild, 60, 70, false);      // halves 10 apart
    MakeHalves(*flipped, 150, 50, true);   // same left/right, top brighter
    ASSERT_TRUE(CreateImageBGRA8(*otherSize, 40, 31));
    EXPECT_EQ(CheckPhotosMatch(*photo, *photo, false), 1);
    EXPECT_EQ(CheckPhotosMatch(*photo, *mirror, false), 0);
    EXPECT_EQ(CheckPhotosMatch(*mild, *photo, false), 0);  // balance differs by 90
    // The two halves are swapped here, yet the pair passes with the last argument true. The next
    // line shows that the size is still compared, 30 rows against 31.
    EXPECT_EQ(CheckPhotosMatch(*mirror, *photo, true), 1);
    EXPECT_EQ(CheckPhotosMatch(*photo, *otherSize, true), 0);
    ScopedImage<ImageBGRA8> a, b;
    MakeHalves(*a, 100, 100, false);
    MakeHalves(*b, 100, 100, true);
    EXPECT_EQ(CheckPhotosMatch(*a, *b, false), 1);
    // Left and right both average 100 in the two pictures, so this refusal can come from the top
    // and bottom halves alone.
    EXPECT_EQ(CheckPhotosMatch(*a, *flipped, false), 0);  // top and bottom differ by 100
}

TEST(ShakeMap, MeanLumaTruncatesEachPixel)
{
    ScopedImage<ImageBGRA8> image;
    ASSERT_TRUE(CreateImageBGRA8(*image, 2, 1));
    image->Row(0)[0] = Pixel8{9, 0, 0, 0};    // 9 / 10 = 0
    image->Row(0)[1] = Pixel8{0, 10, 10, 0};  // 90 / 10 = 9
    // (0 + 9) / 2 = 4.5 is truncated again, to 4.
    EXPECT_EQ(MeanLuma8(*image), 4);
    ScopedImage<ImageBGRA8> empty;
    EXPECT_EQ(MeanLuma8(*empty), 0);
}

TEST(ShakeMap, SamplersReadThroughTheTransform)
{
    ScopedImage<ImageBGRA16> wide;
    ScopedImage<ImageBGRA8> narrow;
    ASSERT_TRUE(CreateImageBGRA16(*wide, 4, 3));
    ASSERT_TRUE(CreateImageBGRA8(*narrow, 4, 3));
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const uint16_t v = static_cast<uint16_t>(1000 * x + 10000 * y);
            wide->Row(y)[x] = Pixel16{v, v, 7, 9};
            narrow->Row(y)[x] = Pixel8{static_cast<uint8_t>(40 * x + 20 * y), 0, 0, 3};
        }
    }
    ShotTransform half;  // half a pixel right and down
    half.c = 0.5;
    half.f = 0.5;
    Pixel16 p{};
    // Pixel (1, 0) maps to (1.5, 0.5), between the values 1000, 2000, 11000 and 12000; the blend
    // is 6500.
    ASSERT_EQ(SampleAffine16(*wide, 1, 0, p, half), 1);
    // ((1000 x 128 + 2000 x 128) >> 8) x 128 + ((11000 x 128 + 12000 x 128) >> 8) x 128, >> 8
    EXPECT_EQ(p.b, (1500 * 128 + 11500 * 128) >> 8);
    EXPECT_EQ(p.r, 7);
    // The source alpha of 9 is not carried over: the 16-bit sampler writes 0, and the 8-bit one
    // below writes 255 where the source holds 3.
    EXPECT_EQ(p.a, 0);
    Pixel8 q{};
    ASSERT_EQ(SampleAffine8(*narrow, 0, 0, q, half), 1);
    EXPECT_EQ(q.b, 30);
    EXPECT_EQ(q.a, 255);

    // The last column and row have no right or lower neighbour: outside.
    ShotTransform identity;
    EXPECT_EQ(SampleAffine16(*wide, 2, 1, p, identity), 1);
    EXPECT_EQ(SampleAffine16(*wide, 3, 0, p, identity), 0);
    EXPECT_EQ(SampleAffine16(*wide, 0, 2, p, identity), 0);
    ShotTransform left;
    // Truncation alone would turn -0.01 into column 0; a position even slightly left of the
    // picture must count as outside.
    left.c = -0.01;
    EXPECT_EQ(SampleAffine8(*narrow, 0, 0, q, left), 0);
}

}  // namespace
