// Anti-aliased scan conversion of a closed polygon into a coverage plane:
// each pixel is sampled on a 3 x 3 grid (offsets -0.33, 0, +0.33) under the
// even-odd rule and gets 28 x (samples inside) + 3, or 0 when none is. Used
// by the polygon tools of the editor and of the matting page.
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>

constexpr int32_t kPolygonFillFailed = static_cast<int32_t>(0x80004005u);
// What EdgeXAtY answers for a line the side does not cross.
constexpr double kNoCrossing = 1000000.0;

struct PolygonPoint {
    int32_t x, y;
};

// One side with its ends ordered by y, and the per-row work of the fill.
struct PolygonEdge {
    double yLow;
    double yHigh;
    double xAtYLow;
    double xAtYHigh;
    double crossing[3];  // x at the three sub-rows of the current pixel row
    uint8_t counted[3];
};

// Where the side meets the horizontal line y. The side covers [yLow, yHigh),
// so a horizontal side never crosses and a local top or bottom vertex is
// crossed twice or not at all.
double EdgeXAtY(const PolygonEdge& edge, double y);

// points[0] must equal points[count - 1] and count must be at least 4 (a
// triangle repeats its first point). 0 on success, with every pixel of the
// plane overwritten; kPolygonFillFailed, the plane untouched, when the list is
// not closed, too short, or the plane has no pixels. Points may lie outside
// the plane.
int32_t FillPolygonMask(int32_t count, const PolygonPoint* points, Gray8& plane);
