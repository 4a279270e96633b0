/*
 * Mixes two 16-bit pixels channel by channel and maps a stored mode byte to its panel key.
 * BlendPixel16 asks IsOwnBlendMode first, then sends blue, green and red separately through
 * BlendChannel16, which uses integer arithmetic except for soft light, where SoftLight works in
 * doubles. No state is shared, but a new mode needs an entry in all three switches to behave
 * consistently.
 */
#include "core/BlendModes.h"

#include <cmath>
#include <cstdlib>

namespace {

uint16_t SoftLight(uint32_t t, uint32_t b)
{
    // Square root of the upper value, decision by the lower value.
    const double r = std::sqrt(t / 65535.0);
    const double s = b / 65535.0;
    double x;
    if (s <= 0.5) {
        x = r - (1 - 2 * s) * (1 - r) * r;
    } else {
        // From t = 4096 up, r exceeds 0.25 and d equals r, so x is simply the square root of the
        // upper value.
        const double d = r <= 0.25 ? ((16 * r - 12) * r + 4) * r : r;
        x = r + (2 * s - 1) * (d - r);
    }
    const double v = std::trunc(x * 65535);
    if (v <= 0) return 0;
    if (v >= 65535) return 65535;
    return static_cast<uint16_t>(v);
}

}  // namespace

const char* BlendModeKey(uint8_t mode)
{
    switch (mode) {
    case kBlendDarken: return "bmdarken";
    case kBlendLighten: return "bmlighten";
    case kBlendMultiply: return "bmmul";
    case kBlendScreen: return "bmscreen";
    case kBlendOverlay: return "bmoverlay";
    case kBlendHardLight: return "bmhardlight";
    case kBlendSoftLight: return "bmsoftlight";
    case kBlendDifference: return "bmdif";
    default: return "bmnormal";
    }
}

bool IsOwnBlendMode(uint8_t mode)
{
    switch (mode) {
    case kBlendDarken:
    case kBlendLighten:
    case kBlendMultiply:
    case kBlendScreen:
    case kBlendOverlay:
    case kBlendHardLight:
    case kBlendSoftLight:
    case kBlendDifference: return true;
    default: return false;
    }
}

uint16_t BlendChannel16(uint8_t mode, uint16_t top, uint16_t bottom)
{
    // Widened to unsigned 32 bits: the largest multiply sum, 65535 * 65535 + 32767 = 4294868992,
    // would overflow a signed int.
    const uint32_t t = top;
    const uint32_t b = bottom;
    switch (mode) {
    case kBlendDarken: return static_cast<uint16_t>(t < b ? t : b);
    case kBlendLighten: return static_cast<uint16_t>(t > b ? t : b);
    // A shift by 16: the product is divided by 65536, not 65535.
    case kBlendMultiply: return static_cast<uint16_t>((t * b + 32767) >> 16);
    case kBlendScreen:
        return static_cast<uint16_t>(65535 - ((65535 - t) * (65535 - b) + 32767) / 65535);
    case kBlendOverlay:
        // Branching at 32768 keeps the shifted product at 65533 or less, so the cast loses no
        // bits.
        if (b < 32768) return static_cast<uint16_t>((t * b) >> 15);
        return static_cast<uint16_t>(65535 - (((65535 - t) * (65535 - b)) >> 15));
    case kBlendHardLight:
        if (t < 32768) return static_cast<uint16_t>((t * b) >> 15);
        return static_cast<uint16_t>(65535 - (((65535 - t) * (65535 - b)) >> 15));
    case kBlendSoftLight: return SoftLight(t, b);
    case kBlendDifference: return static_cast<uint16_t>(t > b ? t - b : b - t);
    default: return top;
    }
}

void BlendPixel16(uint8_t mode, const Pixel16& upper, const Pixel16& lower, Pixel16& result)
{
    if (!IsOwnBlendMode(mode)) {
        result = upper;
        return;
    }
    // Each channel is read before it is written, so result may be the same object as upper or
    // lower.
    result.b = BlendChannel16(mode, upper.b, lower.b);
    result.g = BlendChannel16(mode, upper.g, lower.g);
    result.r = BlendChannel16(mode, upper.r, lower.r);
}
