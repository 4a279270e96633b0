// Small numeric helpers shared by the property list and the shape transform.
#pragma once

#include <cstdint>

// numerator / denominator; 0 when the denominator is 0.
double RatioToDouble(int32_t numerator, int32_t denominator);

// Distance of (px, py) from the line through (x0, y0) and (x1, y1), positive on
// one side and negative on the other; exchanging the line points flips the
// sign. The two line points must be distinct.
double SignedLineDistance(double px, double py, double x0, double y0, double x1, double y1);
