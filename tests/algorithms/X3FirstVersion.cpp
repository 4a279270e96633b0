// The 3x enlargement's passes before the deblur as they were first written,
// one pixel at a time: the reference the faster passes must match bit for
// bit.
#include "X3FirstVersion.h"

#include "algorithms/Convolution.h"
#include "algorithms/EdgeAnalysis3x.h"
#include "algorithms/GaussBlur.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace firstversion {

namespace {

// Channels are interleaved four to a pixel, hence the stride of 4 from the channel's own offset.
// The plane must have as many pixels as the image, as its size is not checked here.
void StoreChannel(ImageBGRA16& image, const Gray16& plane, int channel)
{
    uint16_t* out = image.data + channel;
    for (int64_t i = 0; i < image.pixelCount; ++i) out[i * 4] = plane.data[i];
}

// The division drops the fraction toward zero, so the result leans toward the first pixel: from 10
// to 7 at 25 percent, -75 / 100 is 0 and 10 stays. Alpha is taken from the first pixel.
Pixel16 FirstBlend(const Pixel16& a, const Pixel16& b, int32_t percent)
{
    auto mix = [percent](int32_t p, int32_t q) { return static_cast<uint16_t>(p + (q - p) * percent / 100); };
    return Pixel16{mix(a.b, b.b), mix(a.g, b.g), mix(a.r, b.r), a.a};
}

// Alpha is left out. The largest value is 3 x 65535 = 196605, so the sums of a few costs made
// below fit 32 bits.
inline int32_t Cost(const Pixel16& a, const Pixel16& b)
{
    return std::abs(int32_t{a.b} - b.b) + std::abs(int32_t{a.g} - b.g) + std::abs(int32_t{a.r} - b.r);
}

// The sixteen candidate lines through a pixel, four samples each, as pixel
// offsets in an image of a given width: the nearer pixel, the farther one
// and the percent of the way toward it (0: the nearer pixel alone).
struct LineSamples {
    struct Sample {
        int64_t nearer, farther;
        int32_t percent;
    };
    Sample samples[16][4];

    explicit LineSamples(int32_t width)
    {
        for (int32_t k = 0; k < 16; ++k) {
            int32_t n = 0;
            for (int32_t step : {-2, -1, 1, 2}) {
                bool alongColumns = true;
                int32_t q = 0;
                int32_t lineStep = step;
                if (k <= 4) {
                    q = -step * k;  // k/4 rows up a column
                } else if (k >= 12) {
                    q = step * (16 - k);
                } else {
                    // A step is a row upward; the line moves (8 - k)/4 columns right.
                    alongColumns = false;
                    lineStep = -step;
                    q = step * (8 - k);
                }
                const int32_t whole = q / 4;
                const int32_t quarters = std::abs(q) % 4;
                const int32_t farther = whole + (q < 0 ? -1 : 1);
                Sample& sample = samples[k][n++];
                if (alongColumns) {
                    sample.nearer = int64_t{whole} * width + lineStep;
                    sample.farther = int64_t{farther} * width + lineStep;
                } else {
                    sample.nearer = int64_t{lineStep} * width + whole;
                    sample.farther = int64_t{lineStep} * width + farther;
                }
                sample.percent = quarters * 25;
            }
        }
    }
};

// The pixel needs a margin of two on each side. The four samples of each line are compared with
// the centre and the cheapest line wins; on a tie the lowest number is kept, so a flat area gives
// 0.
int32_t Direction(const ImageBGRA16& image, const LineSamples& lines, int32_t x, int32_t y)
{
    const Pixel16* at = image.Row(y) + x;
    const Pixel16& centre = *at;
    int32_t best = 0;
    int32_t bestCost = 0;
    for (int32_t k = 0; k < 16; ++k) {
        int32_t cost = 0;
        for (const LineSamples::Sample& sample : lines.samples[k]) {
            const Pixel16& a = at[sample.nearer];
            cost += Cost(sample.percent == 0 ? a : FirstBlend(a, at[sample.farther], sample.percent), centre);
        }
        if (k == 0 || cost < bestCost) {
            best = k;
            bestCost = cost;
        }
    }
    return best;
}

struct Pair {
    int8_t r0, c0, r1, c1;
};

// The pairs lie around the 2 x 2 block whose upper-left pixel is (x, y), not around the pixel
// itself. Each rising pair joins a pixel with its lower-left neighbour, each falling one with its
// lower-right. Together they reach from one before to two after in both axes, which sets the
// margins in DirectionMap.
constexpr Pair kRising[7] = {{-1, 1, 0, 0}, {0, 0, 1, -1}, {-1, 2, 0, 1}, {0, 1, 1, 0},
                             {0, 2, 1, 1},  {1, 1, 2, 0},  {1, 0, 2, -1}};
constexpr Pair kFalling[7] = {{-1, -1, 0, 0}, {0, 0, 1, 1},  {-1, 0, 0, 1}, {0, 1, 1, 2},
                              {0, -1, 1, 0},  {1, 0, 2, 1}, {1, 1, 2, 2}};
constexpr Pair kHorizontal[6] = {{0, -1, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 2},
                                 {1, -1, 1, 0}, {1, 0, 1, 1}, {1, 1, 1, 2}};
constexpr Pair kVertical[6] = {{-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 2, 0},
                               {-1, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 2, 1}};

// Returns a plain sum, so tables of different length must be divided by their own count, 7 or 6,
// before they are compared.
template <size_t N>
int32_t PairCost(const ImageBGRA16& image, int32_t x, int32_t y, const Pair (&pairs)[N])
{
    int32_t sum = 0;
    for (const Pair& p : pairs) {
        sum += Cost(image.Row(y + p.r0)[x + p.c0], image.Row(y + p.r1)[x + p.c1]);
    }
    return sum;
}

// Measures how far the pixel stands out from opposite neighbours, from 0 to 15. With the centre at
// 1000, left and right at 400 and the rest at 1000, one line gives 600 and the result is 600 x 8 /
// 600 = 8; with all eight at 400 it is 32, held at 15 to fit four bits.
int32_t Detail(const ImageBGRA16& image, int32_t x, int32_t y)
{
    int32_t luma[3][3];
    int32_t lo = 65535;
    int32_t hi = 0;
    for (int32_t j = 0; j < 3; ++j) {
        for (int32_t i = 0; i < 3; ++i) {
            luma[j][i] = Luminance16(image.Row(y + j - 1)[x + i - 1]);
            lo = std::min(lo, luma[j][i]);
            hi = std::max(hi, luma[j][i]);
        }
    }
    // Low contrast counts as no detail; the early return also keeps the divisor below from being
    // zero.
    if (hi - lo < 501) return 0;
    const int64_t c = luma[1][1];
    // The products reach past 32 bits.
    auto line = [&](int64_t a, int64_t b) {
        const int64_t product = (c - a) * (c - b);
        // The product is positive when the centre is above both ends or below both. On a slope it
        // is negative or zero, so an edge passing through adds nothing for that line.
        return product > 0 ? static_cast<int64_t>(std::sqrt(static_cast<double>(product))) : int64_t{0};
    };
    const int64_t d = line(luma[1][0], luma[1][2]) + line(luma[0][1], luma[2][1]) +
                      line(luma[0][0], luma[2][2]) + line(luma[0][2], luma[2][0]);
    return static_cast<int32_t>(std::min<int64_t>(15, d * 8 / (hi - lo)));
}

// Needs a margin of one pixel. The sum is at most 9 x 65535, and the fraction is dropped.
inline int32_t Mean3x3(const Gray16& plane, int32_t x, int32_t y)
{
    int32_t sum = 0;
    for (int32_t j = -1; j <= 1; ++j) {
        const uint16_t* row = plane.Row(y + j);
        sum += row[x - 1] + row[x] + row[x + 1];
    }
    return sum / 9;
}

// Samples of the directional smoothing: a single pixel, (a + b) >> 1 or
// (a + 3b) >> 2, offsets (row, column).
struct Tap {
    int8_t r0, c0, r1, c1, mode;  // mode 0: a; 1: (a + b) >> 1; 2: (a + 3b) >> 2
};
struct DirectionTaps {
    Tap c, f, d, e;
};
// Indexed by the line number that Direction returns, so the order of the rows must match
// LineSamples. In each row c and f are the samples next to the pixel on either side, d and e the
// outer ones; in rows 4 and 12 d and e repeat f and c. No offset goes beyond two pixels.
constexpr DirectionTaps kTaps[16] = {
    {{0, 1, 0, 0, 0}, {0, -1, 0, 0, 0}, {0, -2, 0, 0, 0}, {0, 2, 0, 0, 0}},
    {{-1, 1, 0, 1, 2}, {1, -1, 0, -1, 2}, {0, -2, 1, -2, 1}, {-1, 2, 0, 2, 1}},
    {{0, 1, -1, 1, 1}, {0, -1, 1, -1, 1}, {1, -2, 0, 0, 0}, {-1, 2, 0, 0, 0}},
    {{0, 1, -1, 1, 2}, {0, -1, 1, -1, 2}, {1, -2, 2, -2, 1}, {-2, 2, -1, 2, 1}},
    {{-1, 1, 0, 0, 0}, {1, -1, 0, 0, 0}, {1, -1, 0, 0, 0}, {-1, 1, 0, 0, 0}},
    {{-1, 0, -1, 1, 2}, {1, 0, 1, -1, 2}, {-2, 2, -2, 1, 1}, {2, -2, 2, -1, 1}},
    {{-1, 1, -1, 0, 1}, {1, 0, 1, -1, 1}, {-2, 1, 0, 0, 0}, {2, -1, 0, 0, 0}},
    {{-1, 1, -1, 0, 2}, {1, -1, 1, 0, 2}, {-2, 1, -2, 0, 1}, {2, -1, 2, 0, 1}},
    {{1, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}, {-2, 0, 0, 0, 0}, {2, 0, 0, 0, 0}},
    {{1, 1, 1, 0, 2}, {-1, -1, -1, 0, 2}, {-2, -1, -2, 0, 1}, {2, 1, 2, 0, 1}},
    {{1, 0, 1, 1, 1}, {-1, -1, -1, 0, 1}, {-2, -1, 0, 0, 0}, {2, 1, 0, 0, 0}},
    {{1, 0, 1, 1, 2}, {-1, 0, -1, -1, 2}, {-2, -1, -2, -2, 1}, {2, 2, 2, 1, 1}},
    {{1, 1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {1, 1, 0, 0, 0}},
    {{0, 1, 1, 1, 2}, {0, -1, -1, -1, 2}, {-1, -2, -2, -2, 1}, {1, 2, 2, 2, 1}},
    {{0, 1, 1, 1, 1}, {-1, -1, 0, -1, 1}, {-1, -2, 0, 0, 0}, {1, 2, 0, 0, 0}},
    {{1, 1, 0, 1, 2}, {-1, -1, 0, -1, 2}, {-1, -2, 0, -2, 1}, {1, 2, 0, 2, 1}},
};

inline uint16_t ClampTo16(double v)
{
    // Written as a negated test so that a NaN also becomes 0. Both limits come before the cast,
    // because converting a double outside the target's range is undefined.
    if (!(v > 0.0)) return 0;
    if (v >= 65535.0) return 65535;
    return static_cast<uint16_t>(v);
}

// Sharpens the plain 3x plane from its cell centres in three passes: a ratio for each source
// pixel, new values for each 3 x 3 cell, then corners along diagonal edges. The source plane is
// overwritten on the way, so callers must not expect it back unchanged. Returns 0 when memory runs
// out.
int ContrastRefinement(Gray16& big, const Gray16& map, Gray16& source)
{
    const int32_t w = source.width;
    const int32_t h = source.height;
    std::vector<float> ratio;
    try {
        // The start value of 0.01 stays in the border cells and is also the lower limit elsewhere,
        // so the divisions by a ratio below never meet zero.
        ratio.assign(static_cast<size_t>(source.pixelCount), 0.01f);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    auto centre = [&](int32_t x, int32_t y) -> int32_t { return big.Row(3 * y + 1)[3 * x + 1]; };
    for (int32_t y = 1; y + 1 < h; ++y) {
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int32_t a = Mean3x3(source, x, y);
            const int32_t b = source.Row(y)[x];
            int32_t c = 0;
            int32_t d = 65535;
            for (int32_t j = -1; j <= 1; ++j) {
                for (int32_t i = -1; i <= 1; ++i) {
                    c = std::max(c, centre(x + i, y + j));
                    d = std::min(d, centre(x + i, y + j));
                }
            }
            float r = 0.01f;
            // These tests keep both divisors from being zero. With mean 1000, value 1200 and
            // greatest centre 1400 the ratio is 200 / 400 = 0.5; a value close to the extreme on
            // its side gets a small one. The clamp matters because the detail step may have moved
            // the centres past the source values.
            if (c != a && d != a && c != d) {
                r = a < b ? static_cast<float>(c - b) / static_cast<float>(c - a)
                          : static_cast<float>(b - d) / static_cast<float>(a - d);
                r = std::clamp(r, 0.01f, 1.0f);
            }
            ratio[static_cast<size_t>(y) * w + x] = r;
        }
    }
    // Must follow the ratio loop, which compares the old source values with the centres. The
    // bottom row and left column are skipped without loss: the detail step stays two pixels
    // inside, so the centres there still equal the source.
    for (int32_t y = 0; y + 1 < h; ++y) {
        for (int32_t x = 1; x < w; ++x) source.Row(y)[x] = static_cast<uint16_t>(centre(x, y));
    }
    // The 3 x 3 means of the centres, read up to nine times each below.
    ScopedImage<Gray16> means;
    if (!CreateGray16(*means, w, h)) return 0;
    for (int32_t y = 1; y + 1 < h; ++y) {
        for (int32_t x = 1; x + 1 < w; ++x) means->Row(y)[x] = static_cast<uint16_t>(Mean3x3(source, x, y));
    }

    auto diagonal = [&](int32_t x, int32_t y) { return (map.Row(y)[x] & kDiagonalMask) >> kDiagonalShift; };
    // A margin of two, because the neighbours' means and ratios are read and these exist from one
    // pixel inside the border.
    for (int32_t y = 2; y + 2 < h; ++y) {
        for (int32_t x = 2; x + 2 < w; ++x) {
            int32_t win[3][3];
            int32_t lo = 65535;
            int32_t hi = 0;
            for (int32_t j = 0; j < 3; ++j) {
                for (int32_t i = 0; i < 3; ++i) {
                    win[j][i] = source.Row(y + j - 1)[x + i - 1];
                    lo = std::min(lo, win[j][i]);
                    hi = std::max(hi, win[j][i]);
                }
            }
            const int32_t m = means->Row(y)[x];
            const int32_t t = win[1][1];
            const float rc = ratio[static_cast<size_t>(y) * w + x];
            float factor[3][3]{};
            for (int32_t j = 0; j < 3; ++j) {
                for (int32_t i = 0; i < 3; ++i) {
                    if (i == 1 && j == 1) continue;
                    const int32_t tn = win[j][i];
                    const float rn = ratio[static_cast<size_t>(y + j - 1) * w + (x + i - 1)];
                    // Used when the neighbour equals the centre or the estimate below is too
                    // small; with equal ratios it gives about 0.33.
                    float k = 0.667f * rc / (rc + rn);
                    if (tn != t) {
                        const int32_t mn = means->Row(y + j - 1)[x + i - 1];
                        const float l = static_cast<float>(tn - t);
                        // The steps of both means are measured against the step between the two
                        // pixels. With t = 1000, tn = 1300, m = 1100, mn = 1200 and equal ratios
                        // of 0.5, r is 1.167 + 1.167 = 2.333 and the factor 1 / r = 0.429, below
                        // the cap of 0.5. The new value is then 1000 + 200 x 0.429, about 1085.
                        const float r = rn * (static_cast<float>(mn - t) / l + 0.5f) / rc +
                                        (static_cast<float>(tn - m) / l + 0.5f);
                        if (r >= 0.01f) {
                            float kk = rn >= rc ? 1.0f / r : 1.4f / r;
                            if (rc < kk) kk = rc;
                            k = std::clamp(kk, 0.01f, 1.0f);
                        }
                    }
                    factor[j][i] = k;
                }
            }
            // Each corner looks up the block of four cells that meets there, whose code is stored
            // at its upper-left cell. A kept corner holds its interpolated value when the block's
            // diagonal (1 rising, 3 falling) runs across that corner rather than through it.
            const bool keep[3][3] = {
                {diagonal(x - 1, y - 1) == 1, false, diagonal(x, y - 1) == 3},
                {false, false, false},
                {diagonal(x - 1, y) == 3, false, diagonal(x, y) == 1},
            };
            for (int32_t j = 0; j < 3; ++j) {
                uint16_t* row = big.Row(3 * y + j);
                for (int32_t i = 0; i < 3; ++i) {
                    int32_t v = row[3 * x + i];
                    if (!keep[j][i]) {
                        double value;
                        if (i == 1 && j == 1) {
                            // The centre has no neighbour of its own, so it takes the average of
                            // its four side factors and moves away from the local mean by that
                            // share.
                            const float mean = (factor[0][1] + factor[1][0] + factor[1][2] + factor[2][1]) / 4.0f;
                            value = t + static_cast<double>(static_cast<float>(t - m) * mean);
                        } else {
                            value = t + static_cast<double>(static_cast<float>(win[j][i] - m) * factor[j][i]);
                        }
                        v = ClampTo16(value);
                    }
                    // Kept corners pass through this too, so no pixel of the cell leaves the range
                    // of the 3 x 3 centres around it and the sharpening cannot overshoot.
                    row[3 * x + i] = static_cast<uint16_t>(std::clamp(v, lo, hi));
                }
            }
        }
    }

    // Corners along diagonal edges, on the four pixels around each inner
    // cell's lower-right corner; right-hand values are read first.
    for (int32_t y = 1; y + 2 < h; ++y) {
        for (int32_t x = 1; x + 2 < w; ++x) {
            const uint16_t code = map.Row(y)[x];
            const int32_t delta = (code & kDiagonalMask) >> kDiagonalShift;
            if (delta == 0) continue;
            const int32_t o = (code & kOrientationMask) >> kOrientationShift;
            const int32_t py = 3 * y + 2;
            const int32_t px = 3 * x + 2;
            auto at = [&](int32_t r, int32_t c) -> uint16_t& { return big.Row(py + r)[px + c]; };
            // P, Q, S and H belong to four different cells that meet at this corner. They are
            // copied before the writes, so the cases below work from the old values.
            const int32_t P = at(0, 0), Q = at(0, 1), S = at(1, 0), H = at(1, 1);
            switch (o) {
            // The edge rises, so P and H are each replaced by the mean of their two neighbours on
            // the rising diagonal.
            case 0: {
                const int32_t np = (at(-1, 1) + at(1, -1)) >> 1;
                const int32_t nh = (at(0, 2) + at(2, 0)) >> 1;
                at(0, 0) = static_cast<uint16_t>(np);
                at(1, 1) = static_cast<uint16_t>(nh);
                break;
            }
            // The same for a falling edge, where Q and S are averaged along the falling diagonal.
            case 1: {
                const int32_t nq = (at(1, 2) + at(-1, 0)) >> 1;
                const int32_t ns = (at(2, 1) + at(0, -1)) >> 1;
                at(0, 1) = static_cast<uint16_t>(nq);
                at(1, 0) = static_cast<uint16_t>(ns);
                break;
            }
            // A horizontal edge averages along the row, a vertical one (the default) along the
            // column. The diagonal code picks the two pixels to change: P and H for rising, Q and
            // S for falling.
            case 2:
                if (delta == 1) {
                    const int32_t np = (Q + at(0, -1)) >> 1;
                    const int32_t nh = (S + at(1, 2)) >> 1;
                    at(0, 0) = static_cast<uint16_t>(np);
                    at(1, 1) = static_cast<uint16_t>(nh);
                } else {
                    const int32_t nq = (P + at(0, 2)) >> 1;
                    const int32_t ns = (H + at(1, -1)) >> 1;
                    at(0, 1) = static_cast<uint16_t>(nq);
                    at(1, 0) = static_cast<uint16_t>(ns);
                }
                break;
            default:
                if (delta == 1) {
                    const int32_t np = (S + at(-1, 0)) >> 1;
                    const int32_t nh = (Q + at(2, 1)) >> 1;
                    at(0, 0) = static_cast<uint16_t>(np);
                    at(1, 1) = static_cast<uint16_t>(nh);
                } else {
                    const int32_t nq = (H + at(-1, 1)) >> 1;
                    const int32_t ns = (at(2, 0) + P) >> 1;
                    at(0, 1) = static_cast<uint16_t>(nq);
                    at(1, 0) = static_cast<uint16_t>(ns);
                }
                break;
            }
        }
    }
    return 1;
}

// Smooths each pixel along the line found for its source cell. Input is read from the copy, which
// must hold the plane as it was before the call, so results do not depend on the order of the
// pixels.
void DirectionalSmoothing(Gray16& big, const Gray16& copy, const Gray16& map)
{
    const int32_t bw = big.width;
    const int32_t bh = big.height;
    // The taps as offsets from the pixel in the copy, without branches:
    // (a + weight b) >> shift, with weight 0 and shift 0 for a single pixel
    // (b then reads a again), 1 and 1 for (a + b) >> 1, 3 and 2 for
    // (a + 3b) >> 2.
    struct FlatTap {
        int64_t a, b;
        int32_t weight, shift;
    };
    struct FlatTaps {
        FlatTap c, f, d, e;
    };
    FlatTaps flat[16];
    auto flatten = [bw](const Tap& t) {
        const int64_t a = int64_t{t.r0} * bw + t.c0;
        if (t.mode == 0) return FlatTap{a, a, 0, 0};
        return FlatTap{a, int64_t{t.r1} * bw + t.c1, t.mode == 1 ? 1 : 3, t.mode == 1 ? 1 : 2};
    };
    for (int32_t k = 0; k < 16; ++k) {
        flat[k] = FlatTaps{flatten(kTaps[k].c), flatten(kTaps[k].f), flatten(kTaps[k].d), flatten(kTaps[k].e)};
    }
    [&](int32_t begin, int32_t end) {
        for (int32_t y = begin + 4; y < end + 4; ++y) {
            uint16_t* out = big.Row(y);
            const uint16_t* in = copy.Row(y);
            const uint16_t* codes = map.Row(y / 3);
            const bool middleRow = y % 3 == 1;
            auto tap = [in](int32_t x, const FlatTap& t) -> int32_t {
                return (int32_t{in[x + t.a]} + t.weight * in[x + t.b]) >> t.shift;
            };
            for (int32_t x = 4; x + 4 < bw; ++x) {
                const FlatTaps& t = flat[codes[x / 3] & kDirectionMask];
                const int32_t c = tap(x, t.c);
                const int32_t f = tap(x, t.f);
                // The pixel is first held between its two neighbours on the line, which removes
                // spikes. With c = 100, f = 200 and a pixel of 260, o is 200 and the result (100 +
                // 400 + 200) >> 2 = 175.
                const int32_t o = std::clamp<int32_t>(in[x], std::min(c, f), std::max(c, f));
                // Pixels in the middle row or column of a cell use three samples with weights
                // summing to 4. The four corner pixels add the outer samples d and e, and their
                // weights sum to 6.
                if (middleRow || x % 3 == 1) {
                    out[x] = static_cast<uint16_t>((c + 2 * o + f) >> 2);
                } else {
                    const int32_t d = tap(x, t.d);
                    const int32_t e = tap(x, t.e);
                    out[x] = static_cast<uint16_t>((e + 2 * o + d + c + f) / 6);
                }
            }
        }
    }(0, std::max(0, bh - 8));
}




// Enlarges one plane by linear interpolation at thirds. The centre of each cell is exactly the
// source value, which ContrastRefinement depends on.
int PlainPlane(const Gray16& plane, Gray16& enlarged)
{
    const int32_t w = plane.width;
    const int32_t h = plane.height;
    // The size is tested in 64 bits before the 32-bit products on the next line are formed.
    if (!plane.HasPixels() || !IsSaneImageSize(int64_t{3} * w, int64_t{3} * h)) return 0;
    if (!CreateGray16(enlarged, 3 * w, 3 * h)) return 0;
    for (int32_t y = 0; y < h; ++y) {
        uint16_t* out0 = enlarged.Row(3 * y);
        uint16_t* out1 = enlarged.Row(3 * y + 1);
        uint16_t* out2 = enlarged.Row(3 * y + 2);
        const uint16_t* row = plane.Row(y);
        const bool borderRow = y == 0 || y == h - 1;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t p = row[x];
            uint16_t* b0 = out0 + 3 * x;
            uint16_t* b1 = out1 + 3 * x;
            uint16_t* b2 = out2 + 3 * x;
            // Border pixels are repeated over their cell, so the neighbour rows and columns read
            // below are always inside the plane.
            if (borderRow || x == 0 || x == w - 1) {
                for (int32_t i = 0; i < 3; ++i) b0[i] = b1[i] = b2[i] = static_cast<uint16_t>(p);
                continue;
            }
            const uint16_t* up = plane.Row(y - 1);
            const uint16_t* down = plane.Row(y + 1);
            const int32_t u = up[x], d = down[x], l = row[x - 1], r = row[x + 1];
            const int32_t ul = up[x - 1], ur = up[x + 1], dl = down[x - 1], dr = down[x + 1];
            // Each corner lies a third of the way toward two neighbours, so the weights are
            // products of 2/3 and 1/3: 4, 2, 2 and 1 ninths. The sides use 2 and 1 thirds: p = 900
            // beside l = 0 gives 600.
            b0[0] = static_cast<uint16_t>((ul + 2 * u + 4 * p + 2 * l) / 9);
            b0[1] = static_cast<uint16_t>((u + 2 * p) / 3);
            b0[2] = static_cast<uint16_t>((ur + 2 * r + 4 * p + 2 * u) / 9);
            b1[0] = static_cast<uint16_t>((l + 2 * p) / 3);
            b1[1] = static_cast<uint16_t>(p);
            b1[2] = static_cast<uint16_t>((r + 2 * p) / 3);
            b2[0] = static_cast<uint16_t>((dl + 2 * d + 4 * p + 2 * l) / 9);
            b2[1] = static_cast<uint16_t>((d + 2 * p) / 3);
            b2[2] = static_cast<uint16_t>((dr + 2 * d + 4 * p + 2 * r) / 9);
        }
    }
    return 1;
}

// Runs the passes for one colour channel: plain enlargement, optional boost of the centres,
// contrast refinement, then smoothing. The order is fixed, as each pass reads what the one before
// wrote. The source plane is changed, and a failure can leave the output half done.
int EnlargeChannel(Gray16& enlarged, const Gray16& map, bool detail, Gray16& source)
{
    if (!PlainPlane(source, enlarged)) return 0;
    const int32_t w = source.width;
    const int32_t h = source.height;
    if (map.width != w || map.height != h) return 0;

    if (detail) {
        for (int32_t y = 2; y + 2 < h; ++y) {
            for (int32_t x = 2; x + 2 < w; ++x) {
                const int32_t code = map.Row(y)[x];
                // Values up to 4095 have their top four bits clear, which means no detail was
                // found.
                if (code <= 4095) continue;
                const int64_t s = code >> 12;
                const int64_t f = source.Row(y)[x];
                // Starting at -f takes the centre out of the 5 x 5 sum, which leaves 24 neighbours
                // to average.
                int64_t sum = -f;
                for (int32_t j = -2; j <= 2; ++j) {
                    for (int32_t i = -2; i <= 2; ++i) sum += source.Row(y + j)[x + i];
                }
                const int64_t m = sum / 24;
                // This equals f + 2s(f - m) / 100: with s = 15, f = 1100 and m = 1000 the centre
                // becomes 1130. It is read from the source and written to the enlarged plane, so a
                // boosted pixel does not affect its neighbours.
                const int64_t v = (s * (3 * f - 2 * m) + (100 - s) * f) / 100;
                enlarged.Row(3 * y + 1)[3 * x + 1] = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
            }
        }
    }

    if (!ContrastRefinement(enlarged, map, source)) return 0;

    ScopedImage<Gray16> copy;
    if (!CreateGray16(*copy, enlarged.width, enlarged.height)) return 0;
    std::memcpy(copy->data, enlarged.data, static_cast<size_t>(enlarged.byteSize));
    DirectionalSmoothing(enlarged, *copy, map);
    return 1;
}

int Soften(ImageBGRA16& destination)
{
    // The nine weights add up to 12, the figure passed along with them. The input is a copy
    // because the result is written to the image it came from.
    static const int32_t kSoften[9] = {1, 1, 1, 1, 4, 1, 1, 1, 1};
    ScopedImage<ImageBGRA16> copy;
    if (!CopyImageBGRA16(*copy, &destination)) return 0;
    return ConvolveImageBGRA16(ConvKernel{kSoften, 12, 3, 3, 1, 1}, *copy, destination);
}

// Pulls each enlarged pixel toward the least or greatest of its close neighbours, depending on
// whether its source pixel lies in mostly darker or mostly lighter surroundings. The surroundings
// are judged on the small source image, the pull is applied to the 3x image.
int TextureContrast(const ImageBGRA16& source, ImageBGRA16& destination)
{
    const int32_t w = source.width;
    const int32_t h = source.height;
    ScopedImage<Gray8> luma;
    ScopedImage<Gray8> texture;
    ScopedImage<Gray8> blurred;
    if (!ImageToLumaGray8(*luma, source)) return 0;
    if (!CreateGray8(*texture, w, h)) return 0;
    // 128 is the neutral value: it gives f = 0, hence no pull. It stays where the 9 x 9 window
    // does not fit and where the window is flat.
    std::memset(texture->data, 128, static_cast<size_t>(texture->byteSize));
    // Least, greatest and sum of the 9 x 9 windows, separably: first over
    // nine columns of each row, then over nine of those rows.
    std::vector<uint8_t> rowLeast, rowGreatest;
    std::vector<int32_t> rowSum;
    try {
        rowLeast.assign(static_cast<size_t>(w) * h, 0);
        rowGreatest.assign(static_cast<size_t>(w) * h, 0);
        rowSum.assign(static_cast<size_t>(w) * h, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = luma->Row(y);
        const size_t base = static_cast<size_t>(y) * w;
        for (int32_t x = 4; x + 4 < w; ++x) {
            int32_t n = 255, mx = 0, sum = 0;
            for (int32_t i = -4; i <= 4; ++i) {
                n = std::min<int32_t>(n, row[x + i]);
                mx = std::max<int32_t>(mx, row[x + i]);
                sum += row[x + i];
            }
            rowLeast[base + x] = static_cast<uint8_t>(n);
            rowGreatest[base + x] = static_cast<uint8_t>(mx);
            rowSum[base + x] = sum;
        }
    }
    for (int32_t y = 4; y + 4 < h; ++y) {
        for (int32_t x = 4; x + 4 < w; ++x) {
            int32_t n = 255, mx = 0, sum = 0;
            for (int32_t j = -4; j <= 4; ++j) {
                const size_t i = static_cast<size_t>(y + j) * w + x;
                n = std::min<int32_t>(n, rowLeast[i]);
                mx = std::max<int32_t>(mx, rowGreatest[i]);
                sum += rowSum[i];
            }
            if (n >= mx) continue;
            // The threshold is the average of the mid-range and the mean, so a few extreme pixels
            // cannot set it alone.
            const int32_t t = ((n + mx) / 2 + sum / 81) / 2;
            int32_t below = 0, above = 0;
            for (int32_t j = -4; j <= 4; ++j) {
                const uint8_t* row = luma->Row(y + j);
                for (int32_t i = -4; i <= 4; ++i) {
                    below += row[x + i] < t ? 1 : 0;
                    above += row[x + i] > t ? 1 : 0;
                }
            }
            // With 20 pixels above and 60 below the threshold, (61 x 255 / 81 + 60 x 255 / 81) / 2
            // = (192 + 188) / 2 = 190. Mostly darker windows thus go above 128, mostly lighter
            // ones below.
            texture->Row(y)[x] = static_cast<uint8_t>(((81 - above) * 255 / 81 + below * 255 / 81) / 2);
        }
    }
    CGaussBlur blur;
    if (!blur.BlurGray8(*texture, *blurred, 1.0)) return 0;

    // 257 entries: a texture value of 0 gives F = 128 and the index 256.
    double pull[257];
    for (int32_t i = 0; i < 257; ++i) pull[i] = std::pow(i / 256.0, 1.5) * 200.0;

    ScopedImage<Gray16> copy;
    for (int channel = 0; channel < 3; ++channel) {
        if (!ExtractChannelGray16(*copy, destination, channel)) return 0;
        for (int32_t y = 1; y + 1 < h; ++y) {
            for (int32_t x = 1; x + 1 < w; ++x) {
                const int32_t e = blurred->Row(y)[x];
                const int32_t f = e < 128 ? 128 - e : e - 128;
                // For e = 64, f is 64, w0 is 128 and the weight about 70.7, so a pixel of 1000
                // with a greatest neighbour of 2000 becomes about 1355. The divisor is never zero:
                // at f = 128 w0 vanishes but the weight is 200.
                const double w0 = 256 - 2 * f;
                const double weight = pull[2 * f];
                const bool toMax = e <= 128;
                const double divisor = weight + w0;
                for (int32_t j = 0; j < 3; ++j) {
                    const int32_t py = 3 * y + j;
                    for (int32_t i = 0; i < 3; ++i) {
                        const int32_t px = 3 * x + i;
                        const int32_t c = copy->Row(py)[px];
                        const int32_t l = copy->Row(py)[px - 1], r = copy->Row(py)[px + 1];
                        const int32_t u = copy->Row(py - 1)[px], d = copy->Row(py + 1)[px];
                        // All five values come from the channel's copy, since the destination is
                        // being overwritten. Cells one inside the border always have these
                        // neighbours.
                        const int32_t extreme = toMax ? std::max({c, l, r, u, d}) : std::min({c, l, r, u, d});
                        const double v = (c * w0 + extreme * weight) / divisor;
                        destination.Row(py)[px].*(channel == 0 ? &Pixel16::b : channel == 1 ? &Pixel16::g : &Pixel16::r) =
                            static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
                    }
                }
            }
        }
    }
    return 1;
}


// Blends each pixel with its 3 x 3 blur, weights 1-2-1 both ways over 16, by s fifteenths. With s
// = 5, a pixel of 900 and a blur of 600 give (3000 + 9000) / 15 = 800. Alpha is not touched.
int DetailSmoothing(const Gray16& map, ImageBGRA16& destination)
{
    ScopedImage<ImageBGRA16> copy;
    if (!CopyImageBGRA16(*copy, &destination)) return 0;
    const int32_t w = map.width;
    const int32_t h = map.height;
    for (int32_t y = 1; y + 1 < h; ++y) {
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int32_t code = map.Row(y)[x];
            if (code <= 4095) continue;
            const int32_t s = code >> 12;
            for (int32_t j = 0; j < 3; ++j) {
                const int32_t py = 3 * y + j;
                for (int32_t i = 0; i < 3; ++i) {
                    const int32_t px = 3 * x + i;
                    Pixel16& out = destination.Row(py)[px];
                    const Pixel16* up = copy->Row(py - 1) + px;
                    const Pixel16* mid = copy->Row(py) + px;
                    const Pixel16* down = copy->Row(py + 1) + px;
                    auto blur = [&](uint16_t Pixel16::*c) {
                        return ((up[-1].*c) + 2 * (up[0].*c) + (up[1].*c) + 2 * (mid[-1].*c) + 4 * (mid[0].*c) +
                                2 * (mid[1].*c) + (down[-1].*c) + 2 * (down[0].*c) + (down[1].*c)) / 16;
                    };
                    out.b = static_cast<uint16_t>((s * blur(&Pixel16::b) + (15 - s) * int32_t{out.b}) / 15);
                    out.g = static_cast<uint16_t>((s * blur(&Pixel16::g) + (15 - s) * int32_t{out.g}) / 15);
                    out.r = static_cast<uint16_t>((s * blur(&Pixel16::r) + (15 - s) * int32_t{out.r}) / 15);
                }
            }
        }
    }
    return 1;
}

}  // namespace

int DirectionMap(const ImageBGRA16& source, Gray16& map)
{
    const int32_t w = source.width;
    const int32_t h = source.height;
    if (!CreateGray16(map, w, h)) return 0;
    std::memset(map.data, 0, static_cast<size_t>(map.byteSize));
    const LineSamples lines(w);
    [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            uint16_t* codes = map.Row(y);
            for (int32_t x = 0; x < w; ++x) {
                int32_t code = 0;
                if (x >= 2 && y >= 2 && x + 2 < w && y + 2 < h) code = Direction(source, lines, x, y);
                if (x >= 1 && y >= 1 && x + 3 <= w && y + 3 <= h) {
                    const int32_t rising = PairCost(source, x, y, kRising) / 7;
                    const int32_t falling = PairCost(source, x, y, kFalling) / 7;
                    const int32_t horizontal = PairCost(source, x, y, kHorizontal) / 6;
                    const int32_t vertical = PairCost(source, x, y, kVertical) / 6;
                    // On a tie the diagonal is taken as rising, so the value is 1 or 3 and a 0
                    // means the block was not examined.
                    const int32_t diagonal = falling < rising ? 3 : 1;
                    int32_t orientation = 0;
                    int32_t least = rising;
                    const int32_t costs[4] = {rising, falling, horizontal, vertical};
                    for (int32_t i = 1; i < 4; ++i) {
                        // The strict comparison keeps the earlier entry on a tie, with rising
                        // first, so a flat block is stored as orientation 0.
                        if (costs[i] < least) {
                            least = costs[i];
                            orientation = i;
                        }
                    }
                    code += (orientation * 4 + diagonal) << 8;
                }
                if (x >= 1 && y >= 1 && x + 1 < w && y + 1 < h) code |= Detail(source, x, y) << kDetailShift;
                codes[x] = static_cast<uint16_t>(code);
            }
        }
    }(0, h);
    return 1;
}

// Builds the 3x image channel by channel, then runs the optional passes on all channels together.
// Each of those reads the destination as the previous one left it, so their order affects the
// result. On failure it returns 0, and the destination may already be allocated and partly filled.
int Enlarge(const X3EnlargeParams& block, const ImageBGRA16& source, ImageBGRA16& destination)
{
    if (!source.HasPixels()) return 0;
    const int64_t w = source.width;
    const int64_t h = source.height;
    if (!IsSaneImageSize(3 * w, 3 * h)) return 0;
    if (!CreateImageBGRA16(destination, static_cast<int32_t>(3 * w), static_cast<int32_t>(3 * h))) return 0;
    ScopedImage<Gray16> plane;
    ScopedImage<Gray16> big;
    if (!CreateGray16(*plane, source.width, source.height)) return 0;
    if (!CreateGray16(*big, destination.width, destination.height)) return 0;
    ScopedImage<Gray16> map;
    // The map is made once from the full-colour source and shared by blue, green and red, so all
    // three follow the same edges.
    if (!DirectionMap(source, *map)) return 0;
    for (int channel = 0; channel < 4; ++channel) {
        // The plane has to be extracted anew for each channel, because EnlargeChannel overwrites
        // it. Alpha gets the plain enlargement alone.
        if (!ExtractChannelGray16(*plane, source, channel)) return 0;
        const int ok = channel < 3 ? EnlargeChannel(*big, *map, block.detail != 0, *plane) : PlainPlane(*plane, *big);
        if (!ok) return 0;
        StoreChannel(destination, *big, channel);
    }
    // The planes are done with here, and freeing them early makes room for the full-size copies
    // the next passes allocate.
    FreeImageBuffer(*big);
    FreeImageBuffer(*plane);
    if (block.detail && !DetailSmoothing(*map, destination)) return 0;
    if (block.smooth && !Soften(destination)) return 0;
    if (block.textureContrast && !TextureContrast(source, destination)) return 0;
    return 1;
}

}  // namespace firstversion
