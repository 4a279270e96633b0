// Plane geometry of the crop and transform frames: a point's signed distance
// from a line, a point projected onto a line, the angle of a point around a
// centre and the inside test of a four-cornered frame. Plain arithmetic, no
// allocation: the frame search calls these for every candidate point.
#pragma once

#include <cstdint>

struct CropPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const CropPoint&) const = default;
};

// Signed distance of p from the line through a and b; 0 when a and b coincide.
double PointLineDistance(double px, double py, double ax, double ay, double bx, double by);

// p projected onto the line through a and b, rounded half up; a itself when
// a and b coincide. Squared lengths are taken in 64 bits.
CropPoint ProjectPointOnLine(CropPoint p, CropPoint a, CropPoint b);

// The angle of p around the centre in radians (atan2, y down); `fallback`
// when p is the centre itself, where no angle exists.
double AngleAroundCentre(CropPoint p, CropPoint centre, double fallback);

// Even-odd rule over the edges top-left -> top-right -> bottom-right ->
// bottom-left -> top-left (corners in the order TL, TR, BL, BR).
bool PointInCropFrame(const CropPoint corners[4], int32_t x, int32_t y);

// (x, y) turned by angle about (cx, cy); y grows downwards, so a positive
// angle turns clockwise on the screen.
void TurnPoint(double& x, double& y, double angle, double cx, double cy);

// floor(v + 0.5) kept inside the 32-bit range.
int32_t RoundHalfUp(double v);
