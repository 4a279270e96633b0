// Four-corner shape transform (free transform, skew, perspective): renders the
// working image into a convex quadrilateral. Each destination pixel is mapped
// back by measuring it against the two pairs of opposite edges, by the angle
// around the pair's vanishing point when the edges converge or by the
// distances to the two edges when they are parallel; both measures are bent by
// a power so that the crossing of the diagonals shows the source's centre.
#pragma once

#include "algorithms/Algorithm.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// 168 bytes, filled by the free-transform tool. Corners are destination
// pixels relative to the bounding box: A shows the source's top-left, B its
// top-right, C its bottom-left, D its bottom-right.
struct ShapeTransformParams {
    uint16_t size;  // 168
    uint16_t alignment;
    int32_t ax, ay, bx, by, cx, cy, dx, dy;
    // Filled by the tool for its own use; not read here.
    int32_t bottomMid[2];
    int32_t rightMid[2];
    int32_t alignment2;
    double toolValues[12];
    int32_t width;   // bounding box of the quadrilateral
    int32_t height;
    uint8_t step;    // 1 final rendering, 2 or more nearest-sample previews
    uint8_t alignment3[7];
};
static_assert(sizeof(ShapeTransformParams) == 168);
static_assert(offsetof(ShapeTransformParams, toolValues) == 56);
static_assert(offsetof(ShapeTransformParams, width) == 152);
static_assert(offsetof(ShapeTransformParams, step) == 160);

// a x + b y + c = 0.
struct EdgeLine {
    double a, b, c;
};

struct IntPoint {
    int32_t x, y;
};

// The line through two points: a = y1 - y0, b = x0 - x1.
EdgeLine LineThrough(double x0, double y0, double x1, double y1);
// The crossing of two lines rounded half up; (999999, 999999) when the lines
// are (nearly) parallel, when the first line's a is below 0.0001 in magnitude
// or when the crossing lies beyond the 32-bit range.
IntPoint LineIntersection(const EdgeLine& first, const EdgeLine& second);

class CShapeTransform : public CAlgorithm {
public:
    CShapeTransform() { m_block.size = sizeof(ShapeTransformParams); }

    // Transform with the algorithm's block, destination and source.
    int Run() override;

    // (Re)creates the destination at the block's size, cleared, and renders
    // into it. 0 when the block is missing or has step 0, the destination
    // cannot be allocated, the shape is unusable (the diagonals cross outside
    // the box or on the wrong side of a parallel pair: the destination stays
    // cleared) or a run on the algorithm thread is cancelled. The source may
    // be the destination.
    int Transform(const void* params, ImageBGRA16& destination, const ImageBGRA16& source);

    // Maps a destination point to the source; false when it lies outside the
    // quadrilateral. Valid after a successful setup.
    bool MapToSource(double x, double y, double& u, double& v) const;

    ShapeTransformParams m_block{};

private:
    struct EdgePair {
        bool converging = false;
        IntPoint vanish{0, 0};
        double vanishToA = 0.0;  // |VA|
        double span = 0.0;       // angle measure between the pair's edges
        double exponent = 1.0;
    };

    // SignedLineDistance with the line's terms taken once: the same
    // operations in the same order, so the same values.
    struct DirectedEdge {
        DirectedEdge() = default;
        DirectedEdge(double fromX, double fromY, double toX, double toY)
            : x0(fromX), y0(fromY), dy(toY - fromY), dx(fromX - toX), length(std::sqrt(dy * dy + dx * dx))
        {
        }
        double Distance(double px, double py) const { return (dy * (px - x0) + dx * (py - y0)) / length; }
        double x0 = 0, y0 = 0, dy = 0, dx = 0, length = 1;
    };

    // One axis of a mapped point: the source coordinate and whether the
    // point lies between that axis's pair of edges.
    struct AxisSample {
        double at = 0.0;
        bool inside = false;
    };

    int Setup();
    // The source column (row) of a point whose distances to the left and
    // right (top and bottom) edges are given.
    double Across(double x, double y, double dLeft, double dRight) const;
    double Down(double x, double y, double dTop, double dBottom) const;
    AxisSample SampleAcross(double x, double y) const;
    AxisSample SampleDown(double x, double y) const;
    // MapToSource with either axis taken from a table when it is given.
    bool MapWith(double x, double y, const AxisSample* column, const AxisSample* row, double& u, double& v) const;
    bool SetupPair(EdgePair& pair, const EdgeLine& first, const EdgeLine& second, double spanSide,
                   double ox, double oy, bool topBottom);
    double Fraction(const EdgePair& pair, double x, double y, double dFirst, double dSecond) const;

    EdgeLine m_top{}, m_right{}, m_bottom{}, m_left{};  // AB, BD, DC, CA
    DirectedEdge m_edges[4];                            // A->B, D->C, C->A, B->D
    IntPoint m_centre{0, 0};                            // crossing of the diagonals
    EdgePair m_vertical;                                // top/bottom: the vertical fraction
    EdgePair m_horizontal;                              // left/right: the horizontal fraction
    int32_t m_sourceWidth = 0;
    int32_t m_sourceHeight = 0;
    bool m_checkCancel = false;  // only a run on the algorithm thread stops on its cancel flag
};
