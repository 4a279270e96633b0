#include "matting/MattingColor.h"

#include "core/ColorConvert.h"

#include <algorithm>
#include <cmath>

namespace {

struct Encoded {
    double r, g, b;
};

Encoded Encode(const Pixel16& p)
{
    return Encoded{static_cast<double>(SrgbEncodeTable[p.r]),
                   static_cast<double>(SrgbEncodeTable[p.g]),
                   static_cast<double>(SrgbEncodeTable[p.b])};
}

uint16_t ClampTrunc16(double v)
{
    // NaN counts as 0 so the conversion is always defined.
    if (!(v > 0.0)) return 0;
    if (v >= 65535.0) return 65535;
    return static_cast<uint16_t>(v);
}

}  // namespace

double OpponentColorDistance(const Pixel16& first, const Pixel16& second)
{
    const Encoded a = Encode(first);
    const Encoded b = Encode(second);
    // Each term is written out in full, offsets included, so that the
    // floating-point result is the same wherever it is computed.
    const double d1 = ((0.2126 * a.r + 0.7152 * a.g + 0.0722 * a.b) -
                       (0.2126 * b.r + 0.7152 * b.g + 0.0722 * b.b)) *
                      0.5;
    const double d2 = (0.33 * a.r - 0.5 * a.g + 0.17 * a.b + 128) -
                      (0.33 * b.r - 0.5 * b.g + 0.17 * b.b + 128);
    const double d3 = (0.12 * a.r + 0.38 * a.g - 0.5 * a.b + 128) -
                      (0.12 * b.r + 0.38 * b.g - 0.5 * b.b + 128);
    return std::sqrt(d1 * d1 + d2 * d2 + d3 * d3);
}

MattingColorPair MakeMattingColorPair(const Pixel16& foreground, const Pixel16& background)
{
    return MattingColorPair{OpponentColorDistance(foreground, background), foreground, background};
}

double EstimateMattingAlpha(const MattingColorPair& pair, const Pixel16& pixel, double* confidence)
{
    const double e = pair.distance;
    if (!(e >= 0.01)) return 0.0;
    const double c = OpponentColorDistance(pixel, pair.background);
    const double d = OpponentColorDistance(pixel, pair.foreground);
    if (c == 0.0) return 0.0;
    if (confidence) *confidence = e / (c + d);
    // k: cosine of the angle at the background between the ways to the pixel
    // and to the foreground.
    const double k = (e * e + c * c - d * d) / (2 * e * c);
    const double y = (c / e) * (k * k + 1 - k);
    const double alpha = 0.5 + 1.3 * (y - 0.5);
    return std::clamp(alpha, 0.0, 1.0);
}

Pixel16 RecoverForegroundColor(const MattingColorPair& pair, const Pixel16& pixel, double x)
{
    const uint16_t a = ClampTrunc16(x * 65535);
    if (!(x >= 0.05)) return Pixel16{pixel.b, pixel.g, pixel.r, a};
    if (x > 0.95) return pixel;

    const Pixel16& k = pair.background;
    const double pb = pixel.b, pg = pixel.g, pr = pixel.r;
    const double ub = (pb - k.b) / x + k.b;
    const double ug = (pg - k.g) / x + k.g;
    const double ur = (pr - k.r) / x + k.r;
    const double db = ub - pb, dg = ug - pg, dr = ur - pr;
    // Chroma vectors (B - R, R - G, G - B): o is how far along the way to the
    // un-mixed colour the pixel's chroma stops shrinking.
    const double vd0 = db - dr, vd1 = dr - dg, vd2 = dg - db;
    const double vp0 = pb - pr, vp1 = pr - pg, vp2 = pg - pb;
    const double numerator = vd0 * vd0 + vd1 * vd1 + vd2 * vd2;
    const double denominator = -(vp0 * vd0 + vp1 * vd1 + vp2 * vd2);
    const Pixel16 unmixed{ClampTrunc16(ub), ClampTrunc16(ug), ClampTrunc16(ur), a};
    if (denominator == 0.0) return unmixed;
    const double o = numerator / denominator;
    if (o < 0) return Pixel16{pixel.b, pixel.g, pixel.r, a};
    if (o > 1) return unmixed;
    return Pixel16{ClampTrunc16(pb + o * db), ClampTrunc16(pg + o * dg), ClampTrunc16(pr + o * dr),
                   a};
}
