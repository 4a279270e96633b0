// A synthetic studio photo for the chroma-key tests: a subject (a head with a
// soft edge, a body, thin hair strands) on a noisy backdrop of one colour,
// with the true coverage of every pixel.
#pragma once

#include "core/ColorConvert.h"
#include "core/PixelBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

struct ScreenPhoto {
    ScopedImage<ImageBGRA16> image;
    std::vector<double> coverage;  // 1 subject, 0 backdrop, between: mixed
    double At(int32_t x, int32_t y) const
    {
        return coverage[static_cast<size_t>(y) * static_cast<size_t>(image->width) + x];
    }
};

namespace screen_photo_detail {

inline double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Distance of (px, py) to the segment (ax, ay)-(bx, by).
inline double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double t = Clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace screen_photo_detail

// backdrop: the 8-bit sRGB colour of the screen. Noise of +-noise levels on
// each 8-bit channel of the backdrop and of the subject's skin.
inline void MakeScreenPhoto(ScreenPhoto& photo, int32_t width, int32_t height, Pixel8 backdrop,
                            int32_t noise = 8, uint32_t seed = 7)
{
    using namespace screen_photo_detail;
    CreateImageBGRA16(*photo.image, width, height);
    photo.coverage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> jitter(-noise, noise);
    const auto noisy = [&](Pixel8 c) {
        const auto j = [&](uint8_t v) {
            return static_cast<uint8_t>(std::clamp(v + jitter(rng), 0, 255));
        };
        return ConvertPixelFromSrgb(Pixel8{j(c.b), j(c.g), j(c.r), 255});
    };
    const double cx = width * 0.5, cy = height * 0.42, radius = std::min(width, height) * 0.22;
    const double soft = 3.0;  // width of the head's soft edge, pixels
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Head: a disc whose edge ramps over `soft` pixels.
            const double head = Clamp01((radius - std::hypot(px - cx, py - cy)) / soft + 0.5);
            // Body: a box with a hard, pixel-exact edge.
            const bool body = py > cy + radius * 0.9 && std::abs(px - cx) < radius * 1.3;
            // Hair: strands about a pixel wide leaving the head upwards.
            double hair = 0;
            for (int32_t s = -3; s <= 3; ++s) {
                const double a = -1.5708 + s * 0.22;
                const double ax = cx + std::cos(a) * radius * 0.9;
                const double ay = cy + std::sin(a) * radius * 0.9;
                const double bx = cx + std::cos(a) * radius * 1.35;
                const double by = cy + std::sin(a) * radius * 1.35;
                hair = std::max(hair, Clamp01(1.0 - SegmentDistance(px, py, ax, ay, bx, by)));
            }
            Pixel8 colour{};
            double cover = 0;
            if (body) {
                colour = Pixel8{40, 30, 150, 255};  // a red shirt
                cover = 1;
            } else if (head > 0 || hair > 0) {
                colour = head >= hair ? Pixel8{140, 170, 220, 255}   // skin
                                      : Pixel8{30, 45, 70, 255};     // dark hair
                cover = std::max(head, hair);
            }
            const Pixel16 back = noisy(backdrop);
            const Pixel16 front = cover > 0 ? noisy(colour) : back;
            // Mixed in linear light, as a camera sensor sees a partly covered pixel.
            const auto mix = [&](uint16_t f, uint16_t b) {
                return static_cast<uint16_t>(std::lround(cover * f + (1 - cover) * b));
            };
            photo.image->Row(y)[x] = Pixel16{mix(front.b, back.b), mix(front.g, back.g),
                                             mix(front.r, back.r), 65535};
            photo.coverage[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = cover;
        }
    }
}

// The mean colour of the backdrop where the coverage is 0, as a picker
// sample of a patch would give it.
inline Pixel16 SampleBackdrop(const ScreenPhoto& photo)
{
    int64_t sum[3] = {0, 0, 0}, n = 0;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const Pixel16 p = photo.image->Row(y)[x];
            sum[0] += p.b;
            sum[1] += p.g;
            sum[2] += p.r;
            ++n;
        }
    }
    return Pixel16{static_cast<uint16_t>(sum[0] / n), static_cast<uint16_t>(sum[1] / n),
                   static_cast<uint16_t>(sum[2] / n), 65535};
}
