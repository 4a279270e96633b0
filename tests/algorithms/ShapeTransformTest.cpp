/*
 * Checks how CShapeTransform stretches a picture onto a quadrilateral, by comparing its output
 * with values worked out by hand and with a slow reference renderer. Corners fills the parameter
 * block, Transform renders the picture, and MapToSource on the same object then tells which source
 * point a destination point shows; it uses the mapping that Transform has set up, so it comes
 * second. RenderByPoint uses that mapping to rebuild the picture one pixel at a time. Other tests
 * cover invalid shapes, preview steps, very thin sources and the rounding of LineIntersection.
 */
#include "algorithms/ShapeTransform.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool SamePixel(const Pixel16& a, const Pixel16& b) { return std::memcmp(&a, &b, sizeof(Pixel16)) == 0; }

// A is the top left corner, B the top right, C the bottom left and D the bottom right, so the
// outline runs A, B, D, C. The corners are positions and the box is a size: corners from 0 to 16
// take a box of 17.
ShapeTransformParams Corners(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy, int32_t dx,
                             int32_t dy, int32_t width, int32_t height, uint8_t step = 1)
{
    ShapeTransformParams p{};
    p.size = sizeof(p);
    p.ax = ax, p.ay = ay, p.bx = bx, p.by = by, p.cx = cx, p.cy = cy, p.dx = dx, p.dy = dy;
    p.width = width;
    p.height = height;
    p.step = step;
    return p;
}

// 2 x 2 flat blocks of 4 x 4 pixels, opaque.
const Pixel16 kBlock[2][2] = {{{1000, 2000, 3000, 65535}, {40000, 41000, 42000, 65535}},
                              {{50000, 10000, 20000, 65535}, {7000, 60000, 9000, 65535}}};

void MakeBlocks(ImageBGRA16& image)
{
    CreateImageBGRA16(image, 8, 8);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) image.Row(y)[x] = kBlock[y / 4][x / 4];
    }
}

// Which side of the line a -> b a point lies on (cross product sign).
double Side(double ax, double ay, double bx, double by, double px, double py)
{
    // With y pointing down, the result is positive on the inner side when the edges are walked A,
    // B, D, C. For A = (0, 0) and B = (16, 0), the point (8, 8) gives 16 x 8 = 128.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

}  // namespace

TEST(ShapeTransform, RectangleCornersGiveAPlainScaling)
{
    // 8 x 8 into 17 x 17: u = x / 2, v = y / 2. Pixels whose four samples
    // stay within one block show it exactly; the last column and row take
    // samples from outside the quadrilateral and fade.
    ScopedImage<ImageBGRA16> src, dst;
    MakeBlocks(*src);
    const ShapeTransformParams p = Corners(0, 0, 16, 0, 0, 16, 16, 16, 17, 17);
    CShapeTransform shape;
    ASSERT_EQ(shape.Transform(&p, *dst, *src), 1);
    ASSERT_EQ(dst->width, 17);
    ASSERT_EQ(dst->height, 17);
    // Column 5 samples u = 2.5 and 2.625 and blends source columns 2 and 3, both in block 0.
    // Column 6 reaches u = 3.125, where source column 4 of the next block joins in, so 6 and 7 are
    // left out. From column 8 on, u is at least 4.
    const int32_t ranges[2][2] = {{0, 5}, {8, 15}};  // destination spans of block 0 and block 1
    for (int32_t by = 0; by < 2; ++by) {
        for (int32_t bx = 0; bx < 2; ++bx) {
            for (int32_t y = ranges[by][0]; y <= ranges[by][1]; ++y) {
                for (int32_t x = ranges[bx][0]; x <= ranges[bx][1]; ++x) {
                    ASSERT_TRUE(SamePixel(dst->Row(y)[x], kBlock[by][bx])) << x << "," << y;
                }
            }
        }
    }
    // Samples lie at x and x + 0.25. At column 16 the first gives u = 8, which still counts as
    // inside, and the second 8.125, which does not, so two of the four samples remain; in the
    // corner just one does.
    EXPECT_EQ(dst->Row(8)[16].a, 65535 / 2);
    EXPECT_EQ(dst->Row(16)[16].a, 65535 / 4);
    double u = 0, v = 0;
    ASSERT_TRUE(shape.MapToSource(4, 12, u, v));
    EXPECT_DOUBLE_EQ(u, 2.0);
    EXPECT_DOUBLE_EQ(v, 6.0);
}

TEST(ShapeTransform, TheDiagonalsCrossingShowsTheSourceCentre)
{
    // One shape with parallel top and bottom and converging sides, one with
    // both pairs converging. Outside the quadrilateral the box stays
    // transparent black; inside it is opaque.
    struct Case {
        const char* name;
        ShapeTransformParams p;
    } cases[] = {{"trapezoid", Corners(15, 0, 35, 0, 0, 40, 50, 40, 51, 41)},
                 {"perspective", Corners(6, 0, 52, 9, 0, 40, 60, 46, 61, 47)}};
    ScopedImage<ImageBGRA16> src, dst;
    CreateImageBGRA16(*src, 30, 20);
    std::fill_n(src->Pixels(), src->pixelCount, Pixel16{100, 200, 300, 65535});
    for (const Case& c : cases) {
        const ShapeTransformParams& p = c.p;
        CShapeTransform shape;
        ASSERT_EQ(shape.Transform(&p, *dst, *src), 1) << c.name;
        // The crossing of the diagonals AD and BC, rounded as the setup does.
        const double den = (p.dx - p.ax) * double(p.cy - p.by) - (p.dy - p.ay) * double(p.cx - p.bx);
        // Solves A + t (D - A) = B + s (C - B) for t. The trapezoid gives den = 35 x 40 + 40 x 35
        // = 2800 and t = 800 / 2800, so the crossing (25, 11.43) rounds to (25, 11). That is well
        // above the middle row 20: the foreshortening moves the centre of the 30 x 20 source
        // there.
        const double t = ((p.bx - p.ax) * double(p.cy - p.by) - (p.by - p.ay) * double(p.cx - p.bx)) / den;
        const double px = std::floor(p.ax + t * (p.dx - p.ax) + 0.5);
        const double py = std::floor(p.ay + t * (p.dy - p.ay) + 0.5);
        double u = 0, v = 0;
        ASSERT_TRUE(shape.MapToSource(px, py, u, v)) << c.name;
        EXPECT_NEAR(u, 15.0, 1e-9) << c.name;
        EXPECT_NEAR(v, 10.0, 1e-9) << c.name;
        for (int32_t y = 0; y < p.height; ++y) {
            for (int32_t x = 0; x < p.width; ++x) {
                // Distances of the pixel's four samples from the edges decide;
                // take pixels clearly on one side.
                const double margin = 2.0;
                auto inside = [&](double qx, double qy, double m) {
                    auto dist = [&](double ax, double ay, double bx, double by) {
                        return Side(ax, ay, bx, by, qx, qy) / std::hypot(bx - ax, by - ay);
                    };
                    // The smallest of the four signed distances decides. With m = 2 the pixel lies
                    // more than 2 inside all edges; with m = -2, a false result means it lies at
                    // least 2 outside one of them. The band between is not checked.
                    return dist(p.ax, p.ay, p.bx, p.by) > m && dist(p.bx, p.by, p.dx, p.dy) > m &&
                           dist(p.dx, p.dy, p.cx, p.cy) > m && dist(p.cx, p.cy, p.ax, p.ay) > m;
                };
                const Pixel16 got = dst->Row(y)[x];
                if (inside(x, y, margin)) {
                    ASSERT_TRUE(SamePixel(got, src->Row(0)[0])) << c.name << " " << x << "," << y;
                } else if (!inside(x, y, -margin)) {
                    ASSERT_TRUE(SamePixel(got, Pixel16{0, 0, 0, 0})) << c.name << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(ShapeTransform, SelfCrossingQuadrilateralFailsAndLeavesTheBoxCleared)
{
    ScopedImage<ImageBGRA16> src, dst;
    MakeBlocks(*src);
    struct Case {
        const char* name;
        ShapeTransformParams p;
    } cases[] = {{"bottom corners exchanged", Corners(0, 0, 20, 0, 20, 20, 0, 20, 21, 21)},
                 {"bow tie", Corners(0, 0, 20, 10, 20, 0, 0, 10, 21, 11)},
                 {"diagonals crossing beyond the box", Corners(0, 0, 30, 0, 38, 10, 10, 10, 39, 11)}};
    // In the first two shapes the diagonals AD and BC are the parallel lines x = 0 and x = 20; in
    // the third they meet at (150, 150), far outside the 39 x 11 box. The shared destination
    // changes size from case to case, and a failed run must still size and clear it.
    for (const Case& c : cases) {
        CShapeTransform shape;
        EXPECT_EQ(shape.Transform(&c.p, *dst, *src), 0) << c.name;
        ASSERT_EQ(dst->width, c.p.width) << c.name;
        for (int64_t i = 0; i < dst->pixelCount; ++i) {
            ASSERT_TRUE(SamePixel(dst->Pixels()[i], Pixel16{0, 0, 0, 0})) << c.name;
        }
    }
}

TEST(ShapeTransform, PreviewStepFourIsMadeOfFourByFourBlocks)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 40, 30);
    const ShapeTransformParams p = Corners(3, 0, 40, 4, 0, 29, 37, 33, 41, 34, 4);
    CShapeTransform shape;
    ASSERT_EQ(shape.Transform(&p, *dst, *src), 1);
    int32_t distinct = 0;
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            const Pixel16 anchor = dst->Row(y / 4 * 4)[x / 4 * 4];
            ASSERT_TRUE(SamePixel(dst->Row(y)[x], anchor)) << x << "," << y;
        }
    }
    // Guards against a uniform picture, which would pass the block check: of the 8 block borders
    // down column 20, at least 5 must show a change.
    for (int32_t y = 4; y < p.height; y += 4) distinct += !SamePixel(dst->Row(y)[20], dst->Row(y - 4)[20]);
    EXPECT_GT(distinct, 4);
    // Each anchor holds the nearest source pixel of its position.
    double u = 0, v = 0;
    ASSERT_TRUE(shape.MapToSource(20, 16, u, v));
    EXPECT_TRUE(SamePixel(dst->Row(16)[20], src->Row(int32_t(v + 0.5))[int32_t(u + 0.5)]));
}

TEST(ShapeTransform, OnePixelWideOrHighSourcesRender)
{
    // A single column or row has no neighbour to blend with: every sample
    // comes from it alone.
    struct Case {
        const char* name;
        int32_t w, h;
    } cases[] = {{"one pixel", 1, 1}, {"one column", 1, 9}, {"one row", 9, 1}};
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> src, dst;
        CreateImageBGRA16(*src, c.w, c.h);
        for (int64_t i = 0; i < src->pixelCount; ++i) {
            // The values run up to 5000 x 8 = 40000, which fits in 16 bits, and rise along the
            // source so that the direction of the picture can be checked.
            src->Pixels()[i] = Pixel16{static_cast<uint16_t>(5000 * i), 7, 9, 65535};
        }
        const ShapeTransformParams p = Corners(0, 0, 14, 0, 0, 14, 14, 14, 15, 15);
        CShapeTransform shape;
        ASSERT_EQ(shape.Transform(&p, *dst, *src), 1) << c.name;
        // Row and column 14 are left out, since some of their samples fall outside the shape and
        // the alpha fades.
        for (int32_t y = 0; y < 14; ++y) {
            for (int32_t x = 0; x < 14; ++x) {
                const Pixel16 q = dst->Row(y)[x];
                ASSERT_EQ(q.a, 65535) << c.name;
                ASSERT_EQ(q.g, 7) << c.name;
                // Rows of a column source (columns of a row source) are flat.
                if (c.w == 1) {
                    ASSERT_EQ(q.b, dst->Row(y)[0].b) << c.name;
                }
                if (c.h == 1) {
                    ASSERT_EQ(q.b, dst->Row(0)[x].b) << c.name;
                }
            }
        }
        // For the single pixel both ends are equal, and the added 1 lets the strict comparison
        // hold.
        EXPECT_LT(dst->Row(0)[0].b, dst->Row(13)[13].b + (c.w == 1 && c.h == 1 ? 1 : 0)) << c.name;
    }
}

TEST(ShapeTransform, RunsOnItsBlockAndRejectsBadOnes)
{
    ScopedImage<ImageBGRA16> src, dst, direct;
    MakeBlocks(*src);
    ShapeTransformParams p = Corners(0, 0, 16, 2, 1, 16, 15, 15, 17, 17);
    CShapeTransform viaRun;
    viaRun.SetImages(src.get(), dst.get(), &p);
    ASSERT_EQ(viaRun.Run(), 1);
    CShapeTransform shape;
    ASSERT_EQ(shape.Transform(&p, *direct, *src), 1);
    EXPECT_EQ(std::memcmp(dst->data, direct->data, static_cast<size_t>(dst->byteSize)), 0);
    // In place: the source is read from a copy.
    ASSERT_EQ(shape.Transform(&p, *src, *src), 1);
    EXPECT_EQ(std::memcmp(src->data, direct->data, static_cast<size_t>(direct->byteSize)), 0);

    p.step = 0;
    EXPECT_EQ(shape.Transform(&p, *dst, *direct), 0);
    p.step = 1;
    p.width = 0;
    EXPECT_EQ(shape.Transform(&p, *dst, *direct), 0);
    EXPECT_EQ(shape.Transform(nullptr, *dst, *direct), 0);
}

TEST(ShapeTransform, LineIntersectionRoundsHalfUpAndRefusesParallels)
{
    const EdgeLine diagonal = LineThrough(0, 0, 9, 5);
    const EdgeLine other = LineThrough(0, 5, 9, 0);
    const IntPoint cross = LineIntersection(diagonal, other);  // (4.5, 2.5)
    EXPECT_EQ(cross.x, 5);
    EXPECT_EQ(cross.y, 3);
    const IntPoint parallel = LineIntersection(LineThrough(0, 0, 0, 10), LineThrough(5, 0, 5, 10));
    EXPECT_EQ(parallel.x, 999999);
    // A horizontal first line counts as parallel whatever the second is.
    const IntPoint horizontal = LineIntersection(LineThrough(0, 0, 10, 0), LineThrough(0, 5, 10, -5));
    // These two lines do cross, at (5, 0), so the marker here shows the rule for a horizontal
    // first line and not a true parallel.
    EXPECT_EQ(horizontal.y, 999999);
}

namespace {

// Each pixel rendered on its own from MapToSource: the four quarter-pixel
// samples blended with 8-bit weights for the final rendering, the nearest
// source pixel of each block's top-left for a preview.
void RenderByPoint(const CShapeTransform& shape, const ShapeTransformParams& p, const ImageBGRA16& src,
                   ImageBGRA16& out)
{
    CreateImageBGRA16(out, p.width, p.height);
    const int32_t sw = src.width, sh = src.height;
    auto sample = [&](double x, double y, uint32_t sum[4]) {
        double u, v;
        // A sample outside the shape adds nothing, while the sum is still divided by four at the
        // end, so colour and alpha fade together along the edges.
        if (!shape.MapToSource(x, y, u, v)) return;
        // The left column stops at sw - 2 so that x1 stays in the source; a one-column source uses
        // column 0 twice.
        const int32_t x0 = std::min(static_cast<int32_t>(std::trunc(u)), std::max(sw - 2, 0));
        const int32_t y0 = std::min(static_cast<int32_t>(std::trunc(v)), std::max(sh - 2, 0));
        const int32_t x1 = x0 + (sw > 1), y1 = y0 + (sh > 1);
        // The fraction comes from u itself and not from the limited x0. In a source 8 wide, u =
        // 7.5 gives x0 = 6 and fx = 128, an even blend of columns 6 and 7.
        const uint32_t fx = static_cast<uint32_t>((u - std::trunc(u)) * 256);
        const uint32_t fy = static_cast<uint32_t>((v - std::trunc(v)) * 256);
        const uint16_t* q[4] = {&src.Row(y0)[x0].b, &src.Row(y0)[x1].b, &src.Row(y1)[x0].b, &src.Row(y1)[x1].b};
        for (int c = 0; c < 4; ++c) {
            const uint32_t upper = (q[0][c] * (256 - fx) + q[1][c] * fx) >> 8;
            const uint32_t lower = (q[2][c] * (256 - fx) + q[3][c] * fx) >> 8;
            sum[c] += (upper * (256 - fy) + lower * fy) >> 8;
        }
    };
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            Pixel16& o = out.Row(y)[x];
            if (p.step >= 2) {
                const int32_t ax = x / p.step * p.step, ay = y / p.step * p.step;
                double u, v;
                o = Pixel16{0, 0, 0, 0};
                if (!shape.MapToSource(ax, ay, u, v)) continue;
                const double nx = std::trunc(u + 0.5), ny = std::trunc(v + 0.5);
                // Rounding can step just past the source: u = sw - 0.4 gives nx = sw, so the
                // limits are checked again and the pixel stays transparent.
                if (nx >= 0 && ny >= 0 && nx < sw && ny < sh) {
                    o = src.Row(static_cast<int32_t>(ny))[static_cast<int32_t>(nx)];
                }
                continue;
            }
            uint32_t sum[4] = {0, 0, 0, 0};
            sample(x, y, sum);
            sample(x + 0.25, y, sum);
            sample(x, y + 0.25, sum);
            sample(x + 0.25, y + 0.25, sum);
            // Four samples sum to at most 4 x 65535 = 262140, so the shift by 2 brings the result
            // back into 16 bits.
            o = Pixel16{static_cast<uint16_t>(sum[0] >> 2), static_cast<uint16_t>(sum[1] >> 2),
                        static_cast<uint16_t>(sum[2] >> 2), static_cast<uint16_t>(sum[3] >> 2)};
        }
    }
}

}  // namespace

TEST(ShapeTransform, RowAndColumnTablesGiveThePointByPointPicture)
{
    // Level top and bottom edges (upright sides) let a row (column) of
    // samples share one mapping; every shape, size and step must still give
    // what mapping each point on its own gives, bit for bit.
    struct Case {
        const char* name;
        int32_t sw, sh;
        ShapeTransformParams p;
    } cases[] = {
        {"plain scaling, odd sizes", 37, 23, Corners(0, 0, 52, 0, 0, 30, 52, 30, 53, 31)},
        {"scaling of a one-row source", 29, 1, Corners(2, 1, 40, 1, 2, 9, 40, 9, 43, 11)},
        {"scaling of a one-column source", 1, 17, Corners(0, 0, 12, 0, 0, 40, 12, 40, 13, 41)},
        {"three-row box", 31, 7, Corners(0, 0, 44, 0, 0, 2, 44, 2, 45, 3)},
        {"top narrowed", 41, 27, Corners(6, 0, 49, 0, 0, 34, 55, 34, 56, 35)},
        {"level edges, slanted unequal sides", 33, 19, Corners(9, 2, 47, 2, 0, 28, 51, 28, 52, 31)},
        {"left side shortened", 35, 21, Corners(0, 5, 46, 0, 0, 25, 46, 32, 47, 33)},
        {"upright sides, bottom tilted", 27, 33, Corners(1, 0, 38, 0, 1, 30, 38, 41, 39, 42)},
        {"free quadrilateral", 40, 30, Corners(3, 0, 40, 4, 0, 29, 37, 33, 41, 34)},
    };
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> src;
        FillPattern(*src, c.sw, c.sh, 3);
        for (const uint8_t step : {1, 3, 4}) {
            ShapeTransformParams p = c.p;
            p.step = step;
            CShapeTransform shape;
            ScopedImage<ImageBGRA16> fast, slow;
            ASSERT_EQ(shape.Transform(&p, *fast, *src), 1) << c.name;
            // The reference takes its mapping from the object that rendered the fast picture, so
            // Transform must run first. What is compared is the sharing of rows and columns, not
            // the mapping formula itself.
            RenderByPoint(shape, p, *src, *slow);
            int32_t shown = 0;
            for (int32_t y = 0; y < p.height; ++y) {
                for (int32_t x = 0; x < p.width; ++x) {
                    ASSERT_TRUE(SamePixel(fast->Row(y)[x], slow->Row(y)[x]))
                        << c.name << " step " << int(step) << " at " << x << "," << y;
                    shown += !SamePixel(fast->Row(y)[x], Pixel16{0, 0, 0, 0});
                }
            }
            // Two blank pictures would also be equal, so more than a fifth of the box must show
            // something.
            EXPECT_GT(shown, p.width * p.height / 5) << c.name;
        }
    }
}
