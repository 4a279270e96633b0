/*
 * Supplies the arithmetic that turns pointer positions into frame corners and tests points against
 * a frame. Degenerate lines and centres get a defined answer instead of a division by zero or a
 * meaningless angle.
 */
#include "editor/CropGeometry.h"

#include <cmath>

int32_t RoundHalfUp(double v)
{
    // floor, not trunc: trunc(-1 + 0.5) would put a point one pixel
    // outside the picture onto its first column.
    const double r = std::floor(v + 0.5);
    // The comparison is negated because every ordered comparison with NaN is false.
    if (!(r > -2147483647.0)) return -2147483647;  // also NaN
    if (r > 2147483647.0) return 2147483647;
    return static_cast<int32_t>(r);
}

void TurnPoint(double& x, double& y, double angle, double cx, double cy)
{
    if (angle == 0.0) return;
    const double c = std::cos(angle), s = std::sin(angle);
    const double dx = x - cx, dy = y - cy;
    x = cx + dx * c - dy * s;
    y = cy + dx * s + dy * c;
}

double PointLineDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double length = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
    if (length == 0.0) return 0.0;
    // The sign tells the side: for a line from (0, 0) to (10, 0), the point (5, 3) gives -3.
    return ((by - ay) * (px - ax) - (bx - ax) * (py - ay)) / length;
}

CropPoint ProjectPointOnLine(CropPoint p, CropPoint a, CropPoint b)
{
    auto squared = [](CropPoint u, CropPoint v) {
        const int64_t dx = int64_t{v.x} - u.x, dy = int64_t{v.y} - u.y;
        return dx * dx + dy * dy;
    };
    const int64_t ab = squared(a, b);
    if (ab == 0) return a;
    // The law of cosines gives the position along the line: a (0, 0), b (10, 0), p (3, 4) give
    // (100 + 25 - 65) / 200 = 0.3, so (3, 0). It is not limited to the segment.
    const double s = (static_cast<double>(ab + squared(a, p) - squared(b, p)) / 2.0) / static_cast<double>(ab);
    return {RoundHalfUp(a.x + (double{1.0} * b.x - a.x) * s), RoundHalfUp(a.y + (double{1.0} * b.y - a.y) * s)};
}

double AngleAroundCentre(CropPoint p, CropPoint centre, double fallback)
{
    const double dx = double{1.0} * p.x - centre.x, dy = double{1.0} * p.y - centre.y;
    if (dx == 0.0 && dy == 0.0) return fallback;
    return std::atan2(dy, dx);
}

bool PointInCropFrame(const CropPoint corners[4], int32_t x, int32_t y)
{
    // TL, TR, BR, BL around the frame.
    const CropPoint ring[5] = {corners[0], corners[1], corners[3], corners[2], corners[0]};
    bool inside = false;
    for (int i = 0; i < 4; ++i) {
        const CropPoint a = ring[i], b = ring[i + 1];
        if (a.y == b.y) continue;
        const int32_t low = a.y < b.y ? a.y : b.y, high = a.y < b.y ? b.y : a.y;
        // The half-open range counts a vertex shared by two edges once and leaves the bottom row
        // outside.
        if (y < low || y >= high) continue;
        const int64_t ex = a.x + (int64_t{y} - a.y) * (int64_t{b.x} - a.x) / (int64_t{b.y} - a.y);
        if (ex <= x) inside = !inside;
    }
    return inside;
}
