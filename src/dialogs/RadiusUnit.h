// The radius slider of the sharpen and blur dialogs, read in pixels or in
// percent of the picture: a percent radius is value x min(width, height) /
// 300 pixels. Setting the unit always resets the slider (0.5 pixels or 1
// percent), it never converts the value.
#pragma once

#include <cstdint>

class CDialogSprite;

constexpr int32_t kRadiusSlider = 1130;
constexpr int32_t kRadiusUnitButton = 1132;

// Slider 1130 and the unit button's caption for the unit (1 pixels, 0
// percent): pixels 0.1 .. 32.0 starting at 0.5, percent 1 .. 60 starting at 1.
void SetRadiusUnit(CDialogSprite& dialog, int32_t pixels);
// value / scale of a slider as a real number; 0 without the slider.
double SliderReal(CDialogSprite& dialog, int32_t id);
// The percent radius in pixels of a width x height picture.
double PercentRadius(double percent, int32_t width, int32_t height);
// The radius the algorithm gets from slider 1130 in the unit; 0 becomes 0.1.
double RadiusInPixels(CDialogSprite& dialog, int32_t pixels, int32_t width, int32_t height);
