// Layer blend modes on 16-bit pixels. The values are the layer's stored
// blend-mode byte; values without a mode of their own (3, 4, anything not
// listed) act as normal.
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>

enum BlendMode : uint8_t {
    kBlendNormal = 0,
    kBlendDarken = 1,
    kBlendLighten = 2,
    kBlendMultiply = 5,
    kBlendScreen = 6,
    kBlendOverlay = 7,
    kBlendHardLight = 8,
    kBlendSoftLight = 9,
    kBlendDifference = 10,
};

// String-table key of a mode for the layer panel ("bmnormal" for values
// without a mode of their own).
const char* BlendModeKey(uint8_t mode);

// True for the values that have a formula of their own.
bool IsOwnBlendMode(uint8_t mode);

// One colour channel: t the upper value, b the lower.
uint16_t BlendChannel16(uint8_t mode, uint16_t t, uint16_t b);

// Combines the upper pixel with the lower one. Normal (and the values without
// a mode) gives the upper pixel with its alpha; the other modes leave the
// result's alpha as it was.
void BlendPixel16(uint8_t mode, const Pixel16& upper, const Pixel16& lower, Pixel16& result);
