// Draws the shape strips of the lens blur and starlight dialogs into the skin
// folder: "aperture.png" (12 aperture shapes) and "starlight.png" (6 star
// shapes), each a row of 128 x 128 frames, white on black. The algorithms
// read the green channel.
//
//   shapegen <resources folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/WindowPng.h"

namespace {

constexpr int kFrame = 128;
constexpr double kPi = std::numbers::pi;

// Inside test on centred coordinates (-1..1 across the frame, y down).
using Inside = std::function<bool(double x, double y)>;
// Brightness 0..1 on the same coordinates.
using Level = std::function<double(double x, double y)>;

// Regular polygon of n corners and circumradius r, one corner at the top.
Inside Polygon(int n, double r, double turn = 0.0)
{
    return [=](double x, double y) {
        const double apothem = r * std::cos(kPi / n);
        for (int i = 0; i < n; ++i) {
            const double a = turn - kPi / 2 + (2 * i + 1) * kPi / n;  // edge normal
            if (x * std::cos(a) + y * std::sin(a) > apothem) return false;
        }
        return true;
    };
}

Inside Star(int n, double outer, double inner)
{
    return [=](double x, double y) {
        double a = std::atan2(y, x) + kPi / 2;
        const double sector = 2 * kPi / n;
        a = std::fmod(std::fmod(a, sector) + sector, sector);
        const double t = std::fabs(a - sector / 2) / (sector / 2);  // 1 at a point, 0 between
        const double limit = inner + (outer - inner) * t;
        return std::hypot(x, y) <= limit;
    };
}

// 4 x 4 samples a pixel.
void DrawFrame(std::vector<uint8_t>& bgra, int width, int frame, const Level& level)
{
    for (int py = 0; py < kFrame; ++py) {
        for (int px = 0; px < kFrame; ++px) {
            double sum = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double x = (px + (sx + 0.5) / 4) / (kFrame / 2.0) - 1;
                    const double y = (py + (sy + 0.5) / 4) / (kFrame / 2.0) - 1;
                    sum += std::clamp(level(x, y), 0.0, 1.0);
                }
            const auto v = static_cast<uint8_t>(std::lround(sum / 16 * 255));
            uint8_t* p = &bgra[(static_cast<size_t>(py) * width + frame * kFrame + px) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
}

Level Solid(Inside inside)
{
    return [inside](double x, double y) { return inside(x, y) ? 1.0 : 0.0; };
}

// Rays of a star glint: n rays (lengths alternating long and short when
// asked), thin, fading toward their ends, around a small soft core.
Level Rays(int n, double width, double shortRatio, double turn = 0.0)
{
    return [=](double x, double y) {
        const double r = std::hypot(x, y);
        double v = std::exp(-r * r / 0.006);
        for (int i = 0; i < n; ++i) {
            const double a = turn - kPi / 2 + 2 * kPi * i / n;
            const double along = x * std::cos(a) + y * std::sin(a);
            const double across = -x * std::sin(a) + y * std::cos(a);
            const double length = (i % 2 && shortRatio > 0) ? shortRatio : 0.97;
            if (along < 0 || along > length) continue;
            const double fade = 1 - along / length;
            const double w = width * (0.3 + 0.7 * fade);
            v = std::max(v, fade * fade * std::exp(-across * across / (w * w)));
        }
        return v;
    };
}

bool Save(const std::string& path, const std::vector<Level>& frames)
{
    const int width = kFrame * static_cast<int>(frames.size());
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * kFrame * 4, 0);
    for (size_t i = 0; i < frames.size(); ++i) DrawFrame(bgra, width, static_cast<int>(i), frames[i]);
    if (platform::WriteFramePng(path, bgra.data(), width, kFrame, width * 4)) return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: shapegen <resources folder>\n");
        return 2;
    }
    const std::string skin = std::string(argv[1]) + "/skin/";
    const double r = 0.96;
    const std::vector<Level> apertures = {
        Solid([=](double x, double y) { return std::hypot(x, y) <= r; }),
        Polygon(6, r),
        Polygon(5, r),
        Polygon(8, r, kPi / 8),
        Polygon(7, r),
        Polygon(3, r),
        Polygon(4, r * 0.9, kPi / 4),
        Polygon(4, r),
        Star(5, r, r * 0.45),
        Star(6, r, r * 0.6),
        Solid([=](double x, double y) { const double d = std::hypot(x, y); return d <= r && d >= r * 0.55; }),
        Solid([=](double x, double y) {
            // A heart: two lobes over a point.
            const double hx = x / r * 1.25, hy = -(y / r) * 1.25 + 0.25;
            const double q = hx * hx + hy * hy - 1;
            return q * q * q - hx * hx * hy * hy * hy <= 0;
        }),
    };
    const std::vector<Level> stars = {
        Rays(4, 0.035, 0.0),
        Rays(6, 0.03, 0.0),
        Rays(8, 0.03, 0.55),
        Rays(4, 0.035, 0.0, kPi / 4),
        Rays(5, 0.035, 0.0),
        Rays(16, 0.02, 0.45),
    };
    const bool ok = Save(skin + "aperture.png", apertures) && Save(skin + "starlight.png", stars);
    return ok ? 0 : 1;
}
