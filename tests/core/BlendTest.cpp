/*
 * Checks the integer blend code against the same formulas evaluated by Python. Each grid test
 * writes one input line per case for the script and one result line from the C++ code, in the same
 * order, and then compares the two texts as a whole. A missing or extra line therefore fails as
 * well as a wrong value. The remaining tests pin single results that can be worked out by hand.
 */
#include "core/BVDoc.h"
#include "core/BlendModes.h"
#include "core/LayerCompose.h"
#include "support/RunPython.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The formulas as written, evaluated by Python (floor shifts, exact integers,
// IEEE doubles for soft light), as the reference for our integer code.
const char* kBlendReference = R"PY(
import math, sys
def blend(m, t, b):
    if m == 1: return min(t, b)
    if m == 2: return max(t, b)
    if m == 5: return (t * b + 32767) >> 16
    if m == 6: return 65535 - ((65535 - t) * (65535 - b) + 32767) // 65535
    if m == 7: return (t * b) >> 15 if b < 32768 else 65535 - (((65535 - t) * (65535 - b)) >> 15)
    if m == 8: return (t * b) >> 15 if t < 32768 else 65535 - (((65535 - t) * (65535 - b)) >> 15)
    if m == 9:
        r = math.sqrt(t / 65535.0); s = b / 65535.0
        if s <= 0.5: x = r - (1 - 2 * s) * (1 - r) * r
        else:
            d = ((16 * r - 12) * r + 4) * r if r <= 0.25 else r
            x = r + (2 * s - 1) * (d - r)
        return min(65535, max(0, int(x * 65535)))
    if m == 10: return abs(t - b)
    return t
for line in sys.stdin:
    f = line.split()
    if f[0] == 'B':
        m, t, b = map(int, f[1:])
        print(blend(m, t, b))
    else:
        m, op, a, t, c = map(int, f[1:])
        w = op * (a >> 8) // 255
        print(c + (((blend(m, t, c) - c) * w) >> 8))
)PY";

// 32767 and 32768 lie on either side of the point where overlay and hard light change formula. The
// others probe the ends of the range and its rounding.
const uint16_t kValues[] = {0, 1, 255, 32767, 32768, 40000, 65534, 65535};
// For 0, 3, 4, 11 and 200 the reference has no formula and returns the upper value, so unknown
// modes must do the same.
const uint8_t kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 200};

}  // namespace

TEST(BlendModes, EveryModeMatchesReferenceFormula)
{
    std::ostringstream cases;
    std::ostringstream ours;
    for (uint8_t mode : kModes) {
        for (uint16_t t : kValues) {
            for (uint16_t b : kValues) {
                cases << "B " << int(mode) << ' ' << t << ' ' << b << '\n';
                // Blue and red get the same pair, so they must agree. Green and alpha hold
                // different numbers, which makes a mixed-up channel visible.
                const Pixel16 upper{t, 7, t, 1234};
                const Pixel16 lower{b, 9, b, 4321};
                Pixel16 result{0, 0, 0, 999};
                BlendPixel16(mode, upper, lower, result);
                ASSERT_EQ(result.b, result.r);
                // A mode with its own formula leaves the result's alpha at 999, while the others
                // copy the whole upper pixel and bring 1234 with it.
                ASSERT_EQ(result.a, IsOwnBlendMode(mode) ? 999 : 1234) << "mode " << int(mode);
                ours << result.b << '\n';
            }
        }
    }
    bool ok = false;
    const std::string expected = RunPython(kBlendReference, cases.str(), ok);
    // Checked first, so a reference that failed to run is not reported as a blend mismatch.
    ASSERT_TRUE(ok);
    EXPECT_EQ(ours.str(), expected);
}

// The weight is opacity times the high byte of alpha, divided by 255. Opacity 128 with alpha 32768
// gives 128 * 128 / 255 = 64, so the canvas moves 64/256 of the way to the blended value.
TEST(BlendModes, CompositingMatchesReferenceForOpacityAndAlpha)
{
    // 255 and 256 differ by one, but their high bytes are 0 and 1, so alpha 255 still counts as
    // fully transparent.
    const uint16_t alphas[] = {0, 255, 256, 32768, 65535};
    const uint8_t opacities[] = {0, 1, 128, 254, 255};
    std::ostringstream cases;
    std::ostringstream ours;
    CBVDoc doc;
    doc.m_width = 1;
    doc.m_height = 1;
    CBVLayer layer;
    ASSERT_EQ(CreateImageBGRA16(layer.m_pixels, 1, 1), 1);
    ScopedImage<ImageBGRA16> canvas;
    ASSERT_EQ(CreateImageBGRA16(*canvas, 1, 1), 1);
    for (uint8_t mode : kModes) {
        for (uint8_t opacity : opacities) {
            for (uint16_t alpha : alphas) {
                for (uint16_t t : {uint16_t{0}, uint16_t{32768}, uint16_t{65535}}) {
                    for (uint16_t c : {uint16_t{0}, uint16_t{32767}, uint16_t{65535}}) {
                        layer.m_blendMode = mode;
                        layer.m_opacity = opacity;
                        layer.m_pixels.Pixels()[0] = Pixel16{t, t, t, alpha};
                        canvas->Pixels()[0] = Pixel16{c, c, c, 4321};
                        CompositeLayer(layer, doc, *canvas);
                        // Compositing changes colour only, and the canvas keeps its own alpha.
                        ASSERT_EQ(canvas->Pixels()[0].a, 4321);
                        cases << "C " << int(mode) << ' ' << int(opacity) << ' ' << alpha << ' ' << t << ' ' << c
                              << '\n';
                        ours << canvas->Pixels()[0].g << '\n';
                    }
                }
            }
        }
    }
    bool ok = false;
    const std::string expected = RunPython(kBlendReference, cases.str(), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ours.str(), expected);
}

// Multiply computes (65535 * 65535 + 32767) >> 16 = 65534, so white on white loses one step.
// Overlay of 0 on 32768 takes the upper formula, 65535 - ((65535 * 32767) >> 15) = 65535 - 65533 =
// 2.
TEST(BlendModes, KnownValues)
{
    struct Case {
        const char* name;
        uint8_t mode;
        uint16_t t, b, expected;
    } cases[] = {
        {"multiply divides by 65536", kBlendMultiply, 65535, 65535, 65534},
        {"screen of black", kBlendScreen, 0, 0, 0},
        {"difference", kBlendDifference, 100, 300, 200},
        {"difference reversed", kBlendDifference, 300, 100, 200},
        {"overlay decides by lower, upper half", kBlendOverlay, 0, 32768, 2},
        {"overlay decides by lower, lower half", kBlendOverlay, 0, 32767, 0},
        {"hard light decides by upper, lower half", kBlendHardLight, 32768, 0, 2},
        {"hard light decides by upper, upper half", kBlendHardLight, 32767, 0, 0},
        {"soft light of white on white", kBlendSoftLight, 65535, 65535, 65535},
        {"darken", kBlendDarken, 10, 20, 10},
        {"lighten", kBlendLighten, 10, 20, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlendChannel16(c.mode, c.t, c.b), c.expected) << c.name;
    }
}

// The largest weight is 255 but the shift divides by 256, so white over black gives (65535 * 255)
// >> 8 = 65279. The first half relies on a new layer starting at full opacity.
TEST(BlendModes, OpaquePixelMovesCanvas255Of256)
{
    CBVDoc doc;
    doc.m_width = 1;
    doc.m_height = 1;
    CBVLayer layer;
    ASSERT_EQ(CreateImageBGRA16(layer.m_pixels, 1, 1), 1);
    layer.m_pixels.Pixels()[0] = Pixel16{65535, 65535, 65535, 65535};
    ScopedImage<ImageBGRA16> canvas;
    ASSERT_EQ(CreateImageBGRA16(*canvas, 1, 1), 1);
    canvas->Pixels()[0] = Pixel16{0, 0, 0, 65535};
    CompositeLayer(layer, doc, *canvas);
    EXPECT_EQ(canvas->Pixels()[0].r, 65279);

    // Opacity 0 makes the weight 0, so the canvas colours must come back unchanged.
    layer.m_opacity = 0;
    canvas->Pixels()[0] = Pixel16{100, 200, 300, 65535};
    CompositeLayer(layer, doc, *canvas);
    EXPECT_EQ(canvas->Pixels()[0].b, 100);
    EXPECT_EQ(canvas->Pixels()[0].r, 300);
}
