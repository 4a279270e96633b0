// The colour functions of matting: a pixel seen as a mix of a foreground and
// a background colour. A perceptual distance on sRGB-encoded values, an alpha
// estimate from the distances of a pixel to the two colours, and the recovery
// of the foreground colour of a mixed pixel. Used by the chroma-key edge step,
// the in/out matting and the re-matte tool.
#pragma once

#include "core/PixelBuffers.h"

// A foreground and background colour with the distance between them.
struct MattingColorPair {
    double distance;  // OpponentColorDistance(foreground, background)
    Pixel16 foreground;
    Pixel16 background;
};

// Distance of two 16-bit colours after sRGB encoding to 8 bits: the luma
// difference counts half, the two opponent axes fully. Alpha is ignored.
double OpponentColorDistance(const Pixel16& first, const Pixel16& second);

// Fills a pair from its two colours.
MattingColorPair MakeMattingColorPair(const Pixel16& foreground, const Pixel16& background);

// Alpha 0..1 of the pixel between the pair's background (0) and foreground
// (1). The confidence (1 on the straight way from background to foreground,
// less off it) is written when the pair is usable and the pixel is not the
// background colour; confidence may be null.
double EstimateMattingAlpha(const MattingColorPair& pair, const Pixel16& pixel,
                            double* confidence);

// The foreground colour of a pixel that mixes it with the pair's background
// at alpha x, with alpha trunc(x x 65535). Near 0 the pixel's colour is kept,
// above 0.95 the pixel is returned unchanged (its own alpha included).
Pixel16 RecoverForegroundColor(const MattingColorPair& pair, const Pixel16& pixel, double x);
