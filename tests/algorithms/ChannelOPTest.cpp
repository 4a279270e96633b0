/*
 * Checks CChannelOP's mask operations (dilate, erode, edge band, bounding rectangle, blur) against
 * slow, plainly written reference versions. Masks() builds the planes as vectors, FromVector loads
 * them into a Gray8, and ToVector brings the result back so that whole planes are compared byte
 * for byte. DirectDilate and DirectErode both work inside the bounds from DirectRect, and the edge
 * band is assembled from the two of them. The blur is compared with CGaussBlur instead of a
 * reference written here.
 */
#include "algorithms/ChannelOP.h"
#include "algorithms/GaussBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Mask = std::vector<uint8_t>;

struct MaskCase {
    std::string name;
    int w, h;
    Mask m;
};

// Takes byteSize bytes in one piece, so comparing with a w * h vector also demands that rows are
// stored without padding.
Mask ToVector(const Gray8& g) { return Mask(g.data, g.data + g.byteSize); }

// Returns void because a failing ASSERT leaves only this helper; the calling test carries on.
void FromVector(Gray8& g, int w, int h, const Mask& m)
{
    ASSERT_EQ(CreateGray8(g, w, h), 1);
    std::memcpy(g.data, m.data(), m.size());
}

// Right and bottom are exclusive, and every non-zero value counts as set. An empty mask keeps the
// starting {w, h, 0, 0}, an inverted rectangle that BoundingRectangle expects from the real code
// too.
MaskRect DirectRect(int w, int h, const Mask& m)
{
    MaskRect r{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (m[y * w + x]) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

// The operations written out plainly: a square scan with a square root per tap.
Mask DirectDilate(int w, int h, const Mask& m, int r)
{
    const MaskRect b = DirectRect(w, h, m);
    // No set pixel is within r of anything outside this rectangle, so those pixels keep their
    // source value, which is 0.
    const MaskRect work{b.left - r, b.top - r, b.right + r, b.bottom + r};
    Mask out = m;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 255 is already the maximum, so the scan could not raise it.
            if (!work.Contains(x, y) || m[y * w + x] == 255) continue;
            uint8_t best = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    // A tap exactly r away counts: with r = 5, (3, 4) is inside, while (4, 4) at
                    // about 5.66 is not. Taps beyond the plane are skipped.
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h || std::sqrt(double(dx * dx + dy * dy)) > r) continue;
                    best = std::max(best, m[sy * w + sx]);
                }
            out[y * w + x] = best;
        }
    return out;
}

// Takes the minimum over the disc. Taps outside the plane are skipped rather than read as 0, so a
// region touching the border is not eaten away from that side.
Mask DirectErode(int w, int h, const Mask& m, int r)
{
    const MaskRect b = DirectRect(w, h, m);
    Mask out(m.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!b.Contains(x, y) || m[y * w + x] == 0) continue;
            uint8_t best = 255;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h || std::sqrt(double(dx * dx + dy * dy)) > r) continue;
                    best = std::min(best, m[sy * w + sx]);
                }
            out[y * w + x] = best;
        }
    return out;
}

// The fixed seed gives the same planes on every run. The cases draw from one generator in turn, so
// a new random case put in the middle changes the ones after it. EdgeBand also picks its mask by
// position, as entry 1.
std::vector<MaskCase> Masks()
{
    std::mt19937 rng(17);
    std::vector<MaskCase> cases;
    auto make = [&](std::string name, int w, int h, const std::function<uint8_t(int, int)>& f) {
        MaskCase c{std::move(name), w, h, Mask(static_cast<size_t>(w) * h)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) c.m[y * w + x] = f(x, y);
        cases.push_back(std::move(c));
    };
    make("random bytes", 61, 47, [&](int, int) { return static_cast<uint8_t>(rng()); });
    // An ellipse around (40, 30) plus a block that runs into the lower right corner, so the disc
    // also meets the plane's border.
    make("binary blob", 90, 70, [](int x, int y) {
        return static_cast<uint8_t>((x - 40) * (x - 40) + (y - 30) * (y - 30) * 2 < 500 || (x > 60 && y > 50) ? 255 : 0);
    });
    make("sparse binary dots", 80, 64, [&](int, int) { return static_cast<uint8_t>(rng() % 40 == 0 ? 255 : 0); });
    make("soft edged region", 75, 55, [&](int x, int y) {
        return static_cast<uint8_t>(x > 10 && x < 60 && y > 8 && y < 45 ? 128 + rng() % 128 : 0);
    });
    // With a height of 1, the size check in the first test skips erosion for every radius but 0.
    make("one row", 50, 1, [&](int x, int) { return static_cast<uint8_t>(x == 20 ? 255 : rng() % 3 ? 0 : 90); });
    return cases;
}

}  // namespace

TEST(ChannelOP, DilateAndErodeEqualDirectDiscEvaluation)
{
    for (const MaskCase& c : Masks()) {
        for (int r : {0, 1, 2, 3, 5, 8, 13, 32}) {
            ScopedImage<Gray8> src, grown, shrunk;
            FromVector(*src, c.w, c.h, c.m);
            CChannelOP op;
            ASSERT_EQ(op.Dilate(*src, *grown, r), 1);
            EXPECT_EQ(ToVector(*grown), DirectDilate(c.w, c.h, c.m, r)) << c.name << " dilate r=" << r;
            const MaskRect b = DirectRect(c.w, c.h, c.m);
            // Erode leaves its target alone when the bounds are narrower or lower than 2r, whereas
            // DirectErode would still compute a plane, so there is nothing to compare. With r = 32
            // the 61 x 47 plane is skipped, since 47 < 64.
            if (b.right - b.left < 2 * r || b.bottom - b.top < 2 * r) continue;
            // The false keeps an all-zero result as a plane instead of releasing it, so pixels
            // must exist even if nothing survives.
            ASSERT_EQ(op.Erode(*src, *shrunk, r, false), 1);
            ASSERT_TRUE(shrunk->HasPixels());
            EXPECT_EQ(ToVector(*shrunk), DirectErode(c.w, c.h, c.m, r)) << c.name << " erode r=" << r;
        }
    }
}

// The radii stay small because the references read (2r + 1)^2 taps per pixel: for r = 3 that is up
// to 49 taps on each of 1,080,000 pixels.
TEST(ChannelOP, LargePlaneSplitOverThreadsEqualsDirectEvaluation)
{
    const int w = 1200, h = 900;
    Mask m(static_cast<size_t>(w) * h, 0);
    std::mt19937 rng(3);
    for (auto& v : m) v = rng() % 50 == 0 ? static_cast<uint8_t>(rng()) : 0;
    ScopedImage<Gray8> src, grown, shrunk;
    FromVector(*src, w, h, m);
    CChannelOP op;
    ASSERT_EQ(op.Dilate(*src, *grown, 3), 1);
    EXPECT_EQ(ToVector(*grown), DirectDilate(w, h, m, 3));
    // Eroding the grown plane rather than the sparse source leaves regions wide enough for some
    // pixels to survive.
    ASSERT_EQ(op.Erode(*grown, *shrunk, 2, false), 1);
    EXPECT_EQ(ToVector(*shrunk), DirectErode(w, h, ToVector(*grown), 2));
}

TEST(ChannelOP, DiscReachAndRadiusLimits)
{
    const int w = 41, h = 31, r = 7;
    Mask m(w * h, 0);
    // The centre of the plane, row 15 and column 20, so a disc of radius 7 fits without touching a
    // border.
    m[15 * w + 20] = 255;
    ScopedImage<Gray8> src, out;
    FromVector(*src, w, h, m);
    CChannelOP op;
    ASSERT_EQ(op.Dilate(*src, *out, r), 1);
    EXPECT_EQ(out->Row(15)[20 + r], 255);  // exactly r away lies inside the disc
    EXPECT_EQ(out->Row(15 + r)[20], 255);
    EXPECT_EQ(out->Row(15)[20 + r + 1], 0);
    EXPECT_EQ(out->Row(15 + 5)[20 + 5], 0);  // sqrt(50) > 7

    // A radius far beyond the plane reaches every pixel; beyond the supported
    // radius on a large plane, and negative radii, fail cleanly.
    m[3] = 17;
    // With two different values in reach of every pixel, the larger one, 255, has to win
    // everywhere.
    FromVector(*src, w, h, m);
    ASSERT_EQ(op.Dilate(*src, *out, 1000000), 1);
    for (int64_t i = 0; i < out->byteSize; ++i) ASSERT_EQ(out->data[i], 255);
    ScopedImage<Gray8> big;
    ASSERT_EQ(CreateGray8(*big, 600, 600), 1);
    std::memset(big->data, 255, static_cast<size_t>(big->byteSize));
    // Refused although the plane is full and nothing could grow. The 41 x 31 plane accepted a far
    // larger radius, so the radius alone does not decide.
    EXPECT_EQ(op.Dilate(*big, *out, 5000), 0);
    EXPECT_EQ(op.Dilate(*src, *out, -1), 0);
    EXPECT_EQ(op.Erode(*src, *out, -1, false), 0);
}

TEST(ChannelOP, DilateCopiesAnEmptyMaskAndKeepsFullPixels)
{
    Mask m(30 * 20, 0);
    ScopedImage<Gray8> src, out;
    FromVector(*src, 30, 20, m);
    CChannelOP op;
    ASSERT_EQ(op.Dilate(*src, *out, 6), 1);
    EXPECT_EQ(ToVector(*out), m);

    // Odd multiples of 7 get 255 and even ones 40. The 40s may be raised by a neighbour, so only
    // the 255s are checked below.
    for (int i = 0; i < 30 * 20; i += 7) m[i] = i % 2 ? 255 : 40;
    FromVector(*src, 30, 20, m);
    ASSERT_EQ(op.Dilate(*src, *out, 2), 1);
    for (int i = 0; i < 30 * 20; ++i)
        if (m[i] == 255) {
            ASSERT_EQ(out->data[i], 255);
        }
}

TEST(ChannelOP, ErodeOfASquareTooSmallOrVanishing)
{
    Mask m(30 * 30, 0);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x) m[y * 30 + x] = 255;
    ScopedImage<Gray8> src, out;
    FromVector(*src, 30, 30, m);
    ASSERT_EQ(CreateGray8(*out, 5, 5), 1);
    // Marks the target, so that a call that leaves it alone can be told from one that writes
    // zeros.
    std::memset(out->data, 9, 25);
    CChannelOP op;
    // r = 6: the 10-pixel square is narrower than 2r, the target stays as it was.
    ASSERT_EQ(op.Erode(*src, *out, 6, true), 1);
    EXPECT_EQ(out->width, 5);
    EXPECT_EQ(out->data[0], 9);
    // r = 5 runs; the disc is 11 wide, so nothing survives and it is released.
    ASSERT_EQ(op.Erode(*src, *out, 5, true), 1);
    EXPECT_FALSE(out->HasPixels());
    // The same empty result with the last argument false comes back as a full-size plane of zeros.
    ASSERT_EQ(op.Erode(*src, *out, 5, false), 1);
    ASSERT_TRUE(out->HasPixels());
    EXPECT_EQ(ToVector(*out), Mask(30 * 30, 0));
    // r = 4 keeps the centre 2 x 2.
    ASSERT_EQ(op.Erode(*src, *out, 4, true), 1);
    EXPECT_EQ(ToVector(*out), DirectErode(30, 30, m, 4));
    // The disc is 9 wide and the square covers 10 to 19, so only 14 and 15 have the whole disc
    // inside it, in both directions.
    EXPECT_EQ(out->Row(14)[14], 255);
}

TEST(ChannelOP, EdgeBand)
{
    const MaskCase c = Masks()[1];
    ScopedImage<Gray8> src, band;
    FromVector(*src, c.w, c.h, c.m);
    CChannelOP op;
    // r = 1: the mask minus its erosion by 1.
    ASSERT_EQ(op.EdgeBand(1, *src, *band), 1);
    const Mask eroded = DirectErode(c.w, c.h, c.m, 1);
    Mask want(c.m.size());
    // Cannot go below 0, because the erosion's minimum includes the pixel itself.
    for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<uint8_t>(c.m[i] - eroded[i]);
    EXPECT_EQ(ToVector(*band), want);
    // r = 5: dilate by 2 against erode by 3.
    ASSERT_EQ(op.EdgeBand(5, *src, *band), 1);
    // The width is split as r / 2 outwards and the rest inwards: 5 gives 2 and 3, and 1 gives 0
    // and 1, which is why the band above needed no dilation.
    const Mask g = DirectDilate(c.w, c.h, c.m, 2), e = DirectErode(c.w, c.h, c.m, 3);
    for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<uint8_t>(std::abs(g[i] - e[i]));
    EXPECT_EQ(ToVector(*band), want);
    // r = 0, and a mask that cannot be eroded at all (the band is the dilation).
    ASSERT_EQ(op.EdgeBand(0, *src, *band), 1);
    EXPECT_FALSE(band->HasPixels());
    Mask dot(c.m.size(), 0);
    // Row 5, column 50 of the 90-wide plane. A width of 4 asks for an erosion by 2, but a single
    // pixel is narrower than 4.
    dot[500] = 255;
    FromVector(*src, c.w, c.h, dot);
    ASSERT_EQ(op.EdgeBand(4, *src, *band), 1);
    EXPECT_EQ(ToVector(*band), DirectDilate(c.w, c.h, dot, 2));
}

TEST(ChannelOP, BoundingRectangle)
{
    // The set pixels are given as y * 12 + x. Since right and bottom are exclusive, the single
    // pixel (5, 3) gives {5, 3, 6, 4}.
    struct Case { const char* name; std::vector<int> on; MaskRect want; } cases[] = {
        {"empty", {}, {12, 9, 0, 0}},
        {"single pixel", {3 * 12 + 5}, {5, 3, 6, 4}},
        {"corners", {0, 12 * 9 - 1}, {0, 0, 12, 9}},
        {"two pixels", {1 * 12 + 7, 6 * 12 + 2}, {2, 1, 8, 7}},
    };
    for (const auto& c : cases) {
        Mask m(12 * 9, 0);
        // The smallest non-zero value must already count as set.
        for (int i : c.on) m[i] = 1;
        ScopedImage<Gray8> src;
        FromVector(*src, 12, 9, m);
        MaskRect r{};
        CChannelOP::BoundingRect(r, *src);
        EXPECT_EQ(r.left, c.want.left) << c.name;
        EXPECT_EQ(r.top, c.want.top) << c.name;
        EXPECT_EQ(r.right, c.want.right) << c.name;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.name;
    }
}

TEST(ChannelOP, BlurMaskIsTheGaussianOfThePlane)
{
    Mask m(40 * 30, 0);
    // Starts at row 7, column 20 and ends at row 17, column 19, so the shape has steps as well as
    // straight edges.
    for (int i = 300; i < 700; ++i) m[i] = 255;
    ScopedImage<Gray8> src, a, b;
    FromVector(*src, 40, 30, m);
    CChannelOP op;
    // BlurMask takes the target first and the source last, the reverse of BlurGray8 below.
    ASSERT_EQ(op.BlurMask(*a, 2.0, *src), 1);
    CGaussBlur blur;
    ASSERT_EQ(blur.BlurGray8(*src, *b, 2.0), 1);
    EXPECT_EQ(ToVector(*a), ToVector(*b));
}
