// The 6000 x 4000 picture the filter benchmarks share: a smooth diagonal
// gradient with a little noise, opaque, made once per process.
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>

constexpr int32_t kBenchWidth = 6000;
constexpr int32_t kBenchHeight = 4000;

inline const ImageBGRA16& BenchPicture()
{
    static ImageBGRA16 picture = [] {
        ImageBGRA16 image{};
        CreateImageBGRA16(image, kBenchWidth, kBenchHeight);
        uint32_t seed = 12345;
        for (int32_t y = 0; y < kBenchHeight; ++y) {
            Pixel16* row = image.Row(y);
            for (int32_t x = 0; x < kBenchWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const uint32_t base = static_cast<uint32_t>((x * 7 + y * 5) % 60000);
                const uint16_t noise = static_cast<uint16_t>(seed >> 22);
                row[x] = Pixel16{static_cast<uint16_t>(base + noise), static_cast<uint16_t>(60000 - base + noise),
                                 static_cast<uint16_t>((base * 3) % 60000 + noise), 65535};
            }
        }
        return image;
    }();
    return picture;
}
