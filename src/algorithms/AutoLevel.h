// Automatic black and white points: auto levels stretches B, G and R each
// between its own dark and bright ends, auto contrast stretches all three
// alike between the ends of the luma. A small share of the darkest and
// brightest pixels (the clip, per mille of the pixel count) is ignored.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>

// Callers construct one around a call only to have an algorithm object in
// hand; the functions neither read nor report through it.
class CAutoLevel : public CAlgorithm {};

// Each makes destination a copy of source and then stretches its B, G and R
// in place (alpha as in the source); source may be the destination itself.
// 1 done; 0 when the source is missing, the clip is not a finite number from
// 0 to 1000, or the copy or the histograms cannot be allocated.
int AutoLevelsPerChannel(const ImageBGRA16* source, ImageBGRA16& destination, double clip);
int AutoLevelsPerChannelLinear(const ImageBGRA16* source, ImageBGRA16& destination, double clip);
int AutoContrastLuma(const ImageBGRA16* source, ImageBGRA16& destination, uint32_t clip);
int AutoContrastLumaLinear(const ImageBGRA16* source, ImageBGRA16& destination);

// The black and white points of a histogram of 65536 bins with clip count C:
// the first value from the dark end whose running sum exceeds C (at most
// 30000), and likewise from the bright end (at least 40000).
void FindLevelPoints(const uint32_t* histogram, uint64_t clipCount, int32_t& black,
                     int32_t& white);

// Parameter block of step types 13 and 14: 0 sRGB-encoded, 1 linear.
struct AutoLevelParams {
    uint8_t linear;
};
