/*
 * Checks the polygon fill that writes a coverage byte for each pixel of a grey plane, and the
 * helper that finds where an edge crosses a given height. The fill tests prepare a plane with a
 * known starting value, pass an outline and read pixels back. That starting value shows whether an
 * accepted outline overwrote the plane and a refused one left it alone.
 */
#include "matting/PolygonFill.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Plane {
    ScopedImage<Gray8> gray;
    Plane(int32_t w, int32_t h, uint8_t fill = 0)
    {
        CreateGray8(*gray, w, h);
        std::fill(gray->data, gray->data + gray->byteSize, fill);
    }
    uint8_t At(int32_t x, int32_t y) const { return gray->Row(y)[x]; }
};

// Nothing is appended to the outline, so a caller must repeat the first point at the end to close
// it.
int32_t Fill(const std::vector<PolygonPoint>& p, Gray8& plane)
{
    return FillPolygonMask(static_cast<int32_t>(p.size()), p.data(), plane);
}

}  // namespace

TEST(PolygonFill, SquareGetsNineSampleCoverage)
{
    Plane plane(16, 16, 77);  // old contents must be overwritten
    ASSERT_EQ(0, Fill({{2, 2}, {12, 2}, {12, 12}, {2, 12}, {2, 2}}, *plane.gray));
    // Expected values are 28n + 3 for n of nine samples inside, 0 for none. Along an axis the low
    // edge at 2 takes two of three samples and the far edge at 12 one: x == 2 gives 6 samples,
    // 171, and the corner (12, 2) gives 1 x 2, 59.
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            int expected = 0;
            const bool inX = x >= 3 && x <= 11, inY = y >= 3 && y <= 11;
            if (inX && inY) expected = 255;
            else if (inX && y == 2) expected = 171;
            else if (inY && x == 2) expected = 171;
            else if (inX && y == 12) expected = 87;
            else if (inY && x == 12) expected = 87;
            else if (x == 2 && y == 2) expected = 115;
            else if ((x == 12 && y == 2) || (x == 2 && y == 12)) expected = 59;
            else if (x == 12 && y == 12) expected = 31;
            EXPECT_EQ(expected, plane.At(x, y)) << x << "," << y;
        }
    }
}

TEST(PolygonFill, RefusesOpenShortOrMissingInput)
{
    Plane plane(8, 8, 9);
    struct Case {
        const char* name;
        std::vector<PolygonPoint> points;
    } cases[] = {
        {"never closed", {{1, 1}, {6, 1}, {6, 6}, {1, 6}}},
        {"closed two-point line", {{1, 1}, {6, 6}, {1, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kPolygonFillFailed, Fill(c.points, *plane.gray)) << c.name;
        EXPECT_EQ(9, plane.At(3, 3)) << c.name << ": plane touched";
    }
    Gray8 empty{};
    EXPECT_EQ(kPolygonFillFailed, Fill({{1, 1}, {6, 1}, {6, 6}, {1, 1}}, empty));
}

TEST(PolygonFill, StarLeavesItsCentreEmpty)
{
    // Five points on a circle, each joined to the next but one.
    const std::vector<PolygonPoint> star = {{50, 5}, {76, 86}, {7, 36}, {93, 36}, {24, 86}, {50, 5}};
    Plane plane(100, 100);
    ASSERT_EQ(0, Fill(star, *plane.gray));
    // At y = 50 the edges cross near x = 26.3, 35.6, 64.4 and 73.7, so x = 50 lies in the gap
    // between two filled spans.
    EXPECT_EQ(0, plane.At(50, 50));    // central pentagon: crossed twice
    EXPECT_EQ(255, plane.At(50, 20));  // top point
    EXPECT_EQ(255, plane.At(20, 40));  // left point
    EXPECT_EQ(0, plane.At(5, 95));
}

TEST(PolygonFill, HorizontalLineCoversNothingAndOutsidePointsClip)
{
    Plane line(10, 10, 5);
    ASSERT_EQ(0, Fill({{1, 4}, {8, 4}, {3, 4}, {1, 4}}, *line.gray));
    for (int64_t i = 0; i < line.gray->byteSize; ++i) ASSERT_EQ(0, line.gray->data[i]);

    // A square far larger than the plane covers all of it.
    Plane big(10, 10);
    ASSERT_EQ(0, Fill({{-20, -20}, {30, -20}, {30, 30}, {-20, 30}, {-20, -20}}, *big.gray));
    for (int64_t i = 0; i < big.gray->byteSize; ++i) ASSERT_EQ(255, big.gray->data[i]);

    // A square wholly outside covers nothing.
    Plane off(10, 10);
    ASSERT_EQ(0, Fill({{20, 2}, {30, 2}, {30, 8}, {20, 8}, {20, 2}}, *off.gray));
    for (int64_t i = 0; i < off.gray->byteSize; ++i) ASSERT_EQ(0, off.gray->data[i]);
}

TEST(PolygonFill, EdgeXAtYHalfOpenInterval)
{
    // The edge spans y 2 to 10 and x 0 to 8, so y = 6 gives 4. Leaving out the end height keeps a
    // corner shared by two stacked edges from counting twice.
    PolygonEdge e{2, 10, 0, 8, {}, {}};
    EXPECT_EQ(0.0, EdgeXAtY(e, 2));
    EXPECT_EQ(4.0, EdgeXAtY(e, 6));
    EXPECT_EQ(kNoCrossing, EdgeXAtY(e, 10));
    EXPECT_EQ(kNoCrossing, EdgeXAtY(e, 1.99));
    PolygonEdge flat{3, 3, 0, 8, {}, {}};
    EXPECT_EQ(kNoCrossing, EdgeXAtY(flat, 3));
}
