/*
 * Rasterises a closed outline row by row. FillPolygonMask turns the points into sides, finds with
 * EdgeXAtY where each side meets three sub-rows of a pixel row, then walks the columns from left
 * to right and counts the sides passed. An odd count means the sample is inside.
 */
#include "matting/PolygonFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

double EdgeXAtY(const PolygonEdge& edge, double y)
{
    // Horizontal sides leave here, before the division by their zero height.
    if (y < edge.yLow || y >= edge.yHigh || edge.yLow == edge.yHigh) return kNoCrossing;
    // A side from (10, 0) to (20, 4) meets y = 1 at 10 + 10 * 1 / 4 = 12.5.
    return edge.xAtYLow + (edge.xAtYHigh - edge.xAtYLow) * (y - edge.yLow) / (edge.yHigh - edge.yLow);
}

int32_t FillPolygonMask(int32_t count, const PolygonPoint* points, Gray8& plane)
{
    if (count < 4 || !points || !plane.HasPixels()) return kPolygonFillFailed;
    if (points[0].x != points[count - 1].x || points[0].y != points[count - 1].y) return kPolygonFillFailed;

    std::vector<PolygonEdge> edges;
    edges.reserve(static_cast<size_t>(count) - 1);
    for (int32_t k = 0; k + 1 < count; ++k) {
        const PolygonPoint& a = points[k];
        const PolygonPoint& b = points[k + 1];
        PolygonEdge e{};
        if (a.y < b.y) {
            e.yLow = a.y, e.xAtYLow = a.x, e.yHigh = b.y, e.xAtYHigh = b.x;
        } else {
            e.yLow = b.y, e.xAtYLow = b.x, e.yHigh = a.y, e.xAtYHigh = a.x;
        }
        edges.push_back(e);
    }

    // Rows and columns skipped below rely on this clearing.
    std::memset(plane.data, 0, static_cast<size_t>(plane.byteSize));
    std::vector<PolygonEdge> active;
    active.reserve(edges.size());
    for (int32_t r = 0; r < plane.height; ++r) {
        active.clear();
        double left = 1000000.0;
        double right = 0.0;
        for (PolygonEdge& e : edges) {
            bool crosses = false;
            for (int s = 0; s < 3; ++s) {
                e.crossing[s] = EdgeXAtY(e, r - 0.33 + 0.33 * s);
                e.counted[s] = 0;
                if (e.crossing[s] < 100000.0) crosses = true;
            }
            if (!crosses) continue;
            // The active list holds copies, taken with this row's crossings and cleared flags; the
            // column loop marks the copies.
            active.push_back(e);
            left = std::min(left, std::trunc(std::min(e.xAtYLow, e.xAtYHigh)));
            right = std::max(right, std::trunc(std::max(e.xAtYLow, e.xAtYHigh)) + 1);
        }
        if (active.empty()) continue;

        uint8_t* row = plane.Row(r);
        int32_t crossings[3] = {0, 0, 0};
        for (int32_t c = 0; c < plane.width; ++c) {
            if (c < left || c > right) continue;
            int32_t hits = 0;
            for (int t = 0; t < 3; ++t) {
                const double xt = c - 0.33 + 0.33 * t;
                for (int s = 0; s < 3; ++s) {
                    for (PolygonEdge& e : active) {
                        // xt only grows along the row, so a side once passed stays passed. The
                        // flag makes it count once per sub-row, and crossings[s] carries over from
                        // column to column.
                        if (!e.counted[s] && e.crossing[s] <= xt) {
                            e.counted[s] = 1;
                            ++crossings[s];
                        }
                    }
                    if (crossings[s] & 1) ++hits;
                }
            }
            // One sample inside gives 31, four give 115 and all nine give 255, so the value fits a
            // byte.
            row[c] = hits > 0 ? static_cast<uint8_t>(28 * hits + 3) : 0;
        }
    }
    return 0;
}
