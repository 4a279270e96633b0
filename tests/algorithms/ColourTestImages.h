// Images made in code for the colour adjustment tests.
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>
#include <cstring>

inline void FillColour(ImageBGRA16& image, int32_t w, int32_t h, Pixel16 p)
{
    CreateImageBGRA16(image, w, h);
    for (int64_t i = 0; i < image.pixelCount; ++i) image.Pixels()[i] = p;
}

inline bool SamePixels(const ImageBGRA16& a, const ImageBGRA16& b)
{
    return a.width == b.width && a.height == b.height && a.HasPixels() && b.HasPixels() &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.byteSize)) == 0;
}

// A smooth picture with every hue, saturation and brightness: good for
// strip-boundary and thread-count comparisons (noise would hide seams less).
inline void FillSmooth(ImageBGRA16& image, int32_t w, int32_t h)
{
    CreateImageBGRA16(image, w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t r = static_cast<uint32_t>(x) * 65535u / static_cast<uint32_t>(w);
            const uint32_t g = static_cast<uint32_t>(y) * 65535u / static_cast<uint32_t>(h);
            const uint32_t b = ((static_cast<uint32_t>(x + y) * 37u) % 65536u);
            image.Row(y)[x] = Pixel16{static_cast<uint16_t>(b), static_cast<uint16_t>(g), static_cast<uint16_t>(r),
                                      static_cast<uint16_t>(65535 - (x % 7))};
        }
    }
}
