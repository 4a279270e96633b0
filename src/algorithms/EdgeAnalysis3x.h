// The two steps of the 3x enlargement that follow the picture's edges: a code
// per source pixel (edge direction, how an edge crosses the corner of its
// block, strength of local detail), and the enlargement of one colour plane
// corrected by that code.
#pragma once

#include <cstdint>

#include "core/PixelBuffers.h"

class CX3Enlarge;

// Direction code fields.
constexpr uint16_t kDirectionMask = 0x000F;   // 0 horizontal, 4 rising, 8 vertical, 12 falling
constexpr uint16_t kDiagonalMask = 0x0300;    // 1 or 3: which diagonal through the lower-right corner
constexpr int kDiagonalShift = 8;
constexpr uint16_t kOrientationMask = 0x0C00; // 0 rising, 1 falling, 2 horizontal, 3 vertical
constexpr int kOrientationShift = 10;
constexpr int kDetailShift = 12;              // 0..15

// Fills the enlarger's map at the source's size. 0 when it cannot be made.
int BuildDirectionMap(CX3Enlarge& enlarger, const ImageBGRA16& source);

// Enlarges one colour plane three times with the map's corrections. The
// source plane is overwritten. 0 on an allocation failure.
int EnlargeChannel3x(Gray16& enlarged, CX3Enlarge& enlarger, Gray16& source);

// One direction sample between two pixels: B, G and R move percent of the way
// from a to b (truncated toward zero), alpha is a's.
Pixel16 BlendPixel(const Pixel16& a, const Pixel16& b, int32_t percent);
