// The mask-level curve of the matting parameter pages: a curve box whose
// table is applied to the result's alpha after every run, with a small grey
// picture of the mask before the curve as the box's histogram source.
#pragma once

#include "core/PixelBuffers.h"

class CCurveBox;

constexpr int32_t kThumbnailLongSide = 512;

// Sets the curve box to the identity curve (two end points).
void ResetMaskLevelCurve(CCurveBox& curve);
// Rebuilds thumbnail from the result's alpha, hands it to the curve box as
// histogram source and maps every alpha of the result through the curve.
void ApplyMaskLevelCurve(CCurveBox& curve, ImageBGRA16& thumbnail, ImageBGRA16& result);
