// CHSBCurveBox: the curve box of the hue curves. Thirteen points at fixed
// hues span the hue circle once; they move only up and down, the first and
// the last stand for the same hue and always share their output, and no
// point can be added or removed. Drawn over a hue strip with a twelve-part
// grid; each point's swatch shows what the curve makes of its hue.
#pragma once

#include <cstdint>

#include "app/CurveBox.h"

// The box's channel values of the three curves (hue shift, saturation,
// luminance); the table index is channel - kHSBCurveHue.
constexpr int32_t kHSBCurveHue = 5;
constexpr int32_t kHSBCurveSat = 6;
constexpr int32_t kHSBCurveLumin = 7;
constexpr int32_t kHSBCurvePoints = 13;
// The neutral output of every curve.
constexpr int32_t kHSBCurveNeutral = 32768;

// Input of point j (0..12): j x 65536 / 12, the last 65535.
int32_t HSBCurvePointX(int32_t j);

class CHSBCurveBox : public CCurveBox {
public:
    int32_t MovePoint(int32_t index, int32_t x, int32_t y) override;
    int32_t Draw(uint32_t tick) override;
    // The thirteen-point curve is the only shape: points are never removed.
    void OnRButtonDown(int32_t, int32_t, uint32_t) override {}
};
