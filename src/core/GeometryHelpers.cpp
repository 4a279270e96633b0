/*
 * Computes a quotient guarded against division by zero, and a signed distance by projecting onto
 * the line's normal and dividing by its length.
 */
#include "core/GeometryHelpers.h"

#include <cmath>

double RatioToDouble(int32_t numerator, int32_t denominator)
{
    if (denominator == 0) return 0.0;
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

double SignedLineDistance(double px, double py, double x0, double y0, double x1, double y1)
{
    const double dy = y1 - y0;
    const double dx = x0 - x1;
    return (dy * (px - x0) + dx * (py - y0)) / std::sqrt(dy * dy + dx * dx);
}
