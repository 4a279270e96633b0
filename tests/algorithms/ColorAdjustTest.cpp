/*
 * Checks the colour mixer, the colour adjustment and the colour contrast algorithm on small images
 * made in code. RunWith drives all three the same way, with a parameter block, a source and a
 * destination, and the tests then look at single pixels or compare whole images with SamePixels.
 * Expected values come from hand calculation, from a Python script fed through standard input, or
 * from a second run under other conditions such as more help threads or working in place.
 */
#include "algorithms/ColorAdjust.h"
#include "algorithms/ColorContrast.h"
#include "algorithms/ColorMixer.h"
#include "core/ColorConvert.h"
#include "AlgorithmTestSupport.h"
#include "ColourTestImages.h"
#include "support/RunPython.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Each row holds the red, green and blue weights and a constant, all in percent. The first three
// rows pass each channel through unchanged; the fourth is the luma row, which the Python reference
// reads only when the mode is not 0.
ColorMixerParams ResetMixer(int32_t mode)
{
    return ColorMixerParams{72, 0, mode, {100, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 100, 0}, {30, 60, 10, 0}};
}

// Builds a fresh algorithm for each run, so nothing carries over between calls. The block and both
// images are passed by address and must live until Run returns; src and dst may be the same image.
template <class Algorithm, class Block>
int RunWith(const Block& block, ImageBGRA16& src, ImageBGRA16& dst)
{
    Algorithm algorithm;
    algorithm.SetImages(&src, &dst, &block);
    return algorithm.Run();
}

// Everything not set here stays 0, which leaves the mode at 0 and the hue range off.
ColorAdjustParams Hsl(int32_t hue, int32_t saturation, int32_t lightness)
{
    ColorAdjustParams b{};
    b.size = 56;
    b.hue = hue;
    b.saturation = saturation;
    b.lightness = lightness;
    return b;
}

}  // namespace

TEST(ColorMixer, ResetValuesReproduceTheSource)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 37, 23, 8);
    ASSERT_EQ(RunWith<CColorMixer>(ResetMixer(0), *src, *dst), 1);
    EXPECT_TRUE(SamePixels(*src, *dst));
}

TEST(ColorMixer, ConstantsAndClamping)
{
    ColorMixerParams block = ResetMixer(0);
    block.redOut = {0, 0, 0, 100};        // 65535 whatever the input
    block.greenOut = {-100, -100, 0, 0};  // negative sums clamp to 0
    block.blueOut = {50, 50, 50, 0};      // above 65535 clamps
    ScopedImage<ImageBGRA16> src, dst;
    // Pixel16 lists blue first, so red is 40000, green 50000 and blue 60000. The green sum is then
    // -90000 and the blue sum 75000, and both have to clamp.
    FillColour(*src, 3, 3, Pixel16{60000, 50000, 40000, 12});
    ASSERT_EQ(RunWith<CColorMixer>(block, *src, *dst), 1);
    EXPECT_EQ(dst->Pixels()[4].r, 65535);
    EXPECT_EQ(dst->Pixels()[4].g, 0);
    EXPECT_EQ(dst->Pixels()[4].b, 65535);
    // The mixer carries alpha over from the source.
    EXPECT_EQ(dst->Pixels()[4].a, 12);
}

// An independent evaluation of both modes from their written rules: the
// weighted sums with divisions truncating toward zero, and for the luma mode
// the integer Y/Cb/Cr transforms with floor shifts and clamped chroma.
const char* kReferenceMixer = R"PY(
import sys
v = [int(t) for t in sys.stdin.read().split()]
mode, rows, pix = v[0], [v[1:5], v[5:9], v[9:13], v[13:17]], v[17:]
def tdiv(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q
def clamp(x): return max(0, min(65535, x))
def mix(row, r, g, b):
    wr, wg, wb, c = row
    return clamp(tdiv(c * 65535, 100) + tdiv(wr * r + wg * g + wb * b, 100))
out = []
for i in range(0, len(pix), 3):
    r, g, b = pix[i:i + 3]
    if mode == 0:
        out += [mix(rows[0], r, g, b), mix(rows[1], r, g, b), mix(rows[2], r, g, b)]
        continue
    y = (306 * r + 601 * g + 117 * b) >> 10
    cb = clamp(((b - y) * 579 >> 10) + 32768)
    cr = clamp(((r - y) * 730 >> 10) + 32768)
    y = mix(rows[3], r, g, b)
    out += [clamp(y + ((1437 * cr - 1437 * 32768) >> 10)),
            clamp(y - ((731 * cr + 352 * cb - 1083 * 32768) >> 10)),
            clamp(y + ((1812 * cb - 1812 * 32768) >> 10))]
print(" ".join(map(str, out)))
)PY";

TEST(ColorMixer, BothModesMatchAnIndependentEvaluation)
{
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ColorMixerParams block = ResetMixer(mode);
        // Negative weights and constants make some sums negative, where truncating toward zero and
        // rounding down give different results.
        block.redOut = {80, 35, -20, 4};
        block.greenOut = {-15, 90, 40, -7};
        block.blueOut = {10, -60, 130, 0};
        block.lumaOut = {20, 90, -5, 3};
        ScopedImage<ImageBGRA16> src, dst;
        FillSmooth(*src, 23, 17);
        src->Pixels()[0] = Pixel16{65535, 0, 65535, 7};  // chroma that clamps
        src->Pixels()[1] = Pixel16{0, 65535, 0, 7};
        ASSERT_EQ(RunWith<CColorMixer>(block, *src, *dst), 1);
        std::ostringstream input;
        input << mode;
        // The script expects the mode, then the four rows in this order, then the pixels as red,
        // green, blue.
        for (const ColorMixerRow& row : {block.redOut, block.greenOut, block.blueOut, block.lumaOut})
            input << ' ' << row.red << ' ' << row.green << ' ' << row.blue << ' ' << row.constant;
        std::ostringstream ours;
        for (int64_t i = 0; i < src->pixelCount; ++i) {
            const Pixel16& p = src->Pixels()[i];
            input << ' ' << p.r << ' ' << p.g << ' ' << p.b;
            const Pixel16& q = dst->Pixels()[i];
            ours << (i ? " " : "") << q.r << ' ' << q.g << ' ' << q.b;
            // Alpha is not sent to the script, so it is checked here.
            ASSERT_EQ(q.a, p.a);
        }
        bool ok = false;
        const std::string expected = RunPython(kReferenceMixer, input.str(), ok);
        ASSERT_TRUE(ok);
        // Python's print ends the line with a newline, which the text built here lacks.
        EXPECT_EQ(ours.str() + "\n", expected);
    }
}

TEST(ColorAdjust, RgbBalanceGainsOnGrey)
{
    // Red 100: reference (58368, 32768, 32768) halved to (29184, 16384, 16384),
    // luma 20224: red x 0.693, green and blue x 1.234.
    ColorAdjustParams block{};
    block.size = 56;
    block.mode = 1;
    block.red = 100;
    ScopedImage<ImageBGRA16> src, dst;
    FillColour(*src, 10, 10, Pixel16{10000, 10000, 10000, 65535});
    ASSERT_EQ(RunWith<CColorAdjust>(block, *src, *dst), 1);
    // The luma is 0.3 x 29184 + 0.6 x 16384 + 0.1 x 16384 = 20224. The gains are 20224 / 29184 and
    // 20224 / 16384, so 10000 becomes 6929.8 and 12343.75, each rounded to the nearest integer.
    EXPECT_EQ(dst->Pixels()[50].r, 6930);
    EXPECT_EQ(dst->Pixels()[50].g, 12344);
    EXPECT_EQ(dst->Pixels()[50].b, 12344);
}

TEST(ColorAdjust, NeutralSettingsCopyExactly)
{
    ColorAdjustParams rgb{};
    rgb.size = 56;
    rgb.mode = 1;
    // Both modes have to give the source back bit for bit, without any rounding from a colour
    // conversion.
    for (const ColorAdjustParams& block : {rgb, Hsl(0, 0, 0)}) {
        ScopedImage<ImageBGRA16> src, dst;
        FillPattern(*src, 19, 11, 4);
        ASSERT_EQ(RunWith<CColorAdjust>(block, *src, *dst), 1);
        EXPECT_TRUE(SamePixels(*src, *dst));
    }
}

TEST(ColorAdjust, HueTurnsHalfACircleEitherWay)
{
    ScopedImage<ImageBGRA16> src, plus, minus;
    FillSmooth(*src, 40, 30);
    // 100 and -100 stand for half a turn in opposite directions, so they end on the same hue. The
    // last check rules out that both runs merely copied.
    ASSERT_EQ(RunWith<CColorAdjust>(Hsl(100, 0, 0), *src, *plus), 1);
    ASSERT_EQ(RunWith<CColorAdjust>(Hsl(-100, 0, 0), *src, *minus), 1);
    EXPECT_TRUE(SamePixels(*plus, *minus));
    EXPECT_FALSE(SamePixels(*plus, *src));
}

TEST(ColorAdjust, HueRangeWeights)
{
    std::vector<uint8_t> t(65536);
    // The weight rises from p0 to p1, stays at 255 up to p2 and falls to 0 at p3. Divisions
    // truncate: 1500 gives 500 x 255 / 1000 = 127, and on the falling side 127 is taken from 255,
    // leaving 128.
    BuildHueRangeWeights(t.data(), 1000, 2000, 3000, 5000, 0);
    EXPECT_EQ(t[999], 0);
    EXPECT_EQ(t[1500], 127);
    EXPECT_EQ(t[2000], 255);
    EXPECT_EQ(t[4000], 128);  // 255 - 1000 x 255 / 2000
    EXPECT_EQ(t[5000], 0);
    // p0 = p1: the ramp is empty and the weight starts at 255.
    BuildHueRangeWeights(t.data(), 1000, 1000, 3000, 3000, 0);
    EXPECT_EQ(t[999], 0);
    EXPECT_EQ(t[1000], 255);
    // With p2 = p3 the fall is empty as well, and the end point itself is already outside.
    EXPECT_EQ(t[3000], 0);
    // The shift moves the scale; a negative sum falls below p0.
    BuildHueRangeWeights(t.data(), 0, 0, 100, 100, -50);
    // 49 - 50 is -1, below p0, while 50 lands exactly on 0.
    EXPECT_EQ(t[49], 0);
    EXPECT_EQ(t[50], 255);
    BuildHueRangeWeights(t.data(), 0, 0, 100, 100, 65500);
    EXPECT_EQ(t[36], 255);  // (36 + 65500) mod 65536 = 0
    EXPECT_EQ(t[35], 0);
}

TEST(ColorAdjust, HueRangeLeavesOtherHuesAndGreysAlone)
{
    // Range around red only; green pixels and greys keep their source values.
    ColorAdjustParams block = Hsl(40, 30, 10);
    block.hueRangeOn = 1;
    block.p0 = 0;
    block.p1 = 0;
    block.p2 = 4000;
    block.p3 = 8000;
    ScopedImage<ImageBGRA16> src, dst;
    CreateImageBGRA16(*src, 3, 1);
    src->Row(0)[0] = Pixel16{5000, 5000, 50000, 65535};   // red, saturated
    src->Row(0)[1] = Pixel16{5000, 50000, 5000, 65535};   // green
    src->Row(0)[2] = Pixel16{30000, 30000, 30000, 65535};  // grey
    ASSERT_EQ(RunWith<CColorAdjust>(block, *src, *dst), 1);
    EXPECT_NE(std::memcmp(&dst->Row(0)[0], &src->Row(0)[0], 8), 0);
    EXPECT_EQ(std::memcmp(&dst->Row(0)[1], &src->Row(0)[1], 8), 0);
    // The lightness of 10 would show on a grey pixel if it were treated as part of the range.
    EXPECT_EQ(std::memcmp(&dst->Row(0)[2], &src->Row(0)[2], 8), 0);
}

TEST(ColorAdjust, SplitRunsMatchAndInPlaceWorks)
{
    ColorAdjustParams block = Hsl(-30, 45, -20);
    block.hueRangeOn = 1;
    block.p0 = 2000;
    block.p1 = 9000;
    block.p2 = 30000;
    block.p3 = 50000;
    block.shift = 1000;
    ScopedImage<ImageBGRA16> src, none, eight;
    FillSmooth(*src, 1200, 800);
    // Has to run before the thread object below exists, as this is the result without help
    // threads.
    ASSERT_EQ(RunWith<CColorAdjust>(block, *src, *none), 1);
    ScopedAlgorithmThread thread(8);
    ASSERT_EQ(RunWith<CColorAdjust>(block, *src, *eight), 1);
    EXPECT_TRUE(SamePixels(*none, *eight));
    // Comes last because it overwrites the source that both earlier runs read.
    ASSERT_EQ(RunWith<CColorAdjust>(block, *src, *src), 1);
    EXPECT_TRUE(SamePixels(*none, *src));
}

TEST(ColorAdjust, DamagedBlocksAreRefused)
{
    ColorAdjustParams outOfRange = Hsl(101, 0, 0);
    ColorAdjustParams unordered = Hsl(10, 0, 0);
    // p0 lies above p1, so the four points do not rise in order. The other block fails on its hue
    // alone, one step past the 100 used in the half-turn test.
    unordered.hueRangeOn = 1;
    unordered.p0 = 500;
    unordered.p1 = 100;
    unordered.p2 = 600;
    unordered.p3 = 700;
    for (const ColorAdjustParams& block : {outOfRange, unordered}) {
        ScopedImage<ImageBGRA16> src, dst;
        FillPattern(*src, 8, 8);
        EXPECT_EQ(RunWith<CColorAdjust>(block, *src, *dst), 0);
    }
}

TEST(ColorContrast, UniformSaturationKeepsOnlyTheConversionRounding)
{
    ScopedImage<ImageBGRA16> src, dst, expected;
    // In a flat picture every pixel equals its surroundings, so there is no contrast to raise and
    // only the trip to HSL and back can change values.
    FillColour(*src, 120, 90, Pixel16{12000, 20000, 41000, 65535});
    ASSERT_EQ(RunWith<CColorContrast>(ColorContrastParams{8, 0, 80}, *src, *dst), 1);
    CopyImageBGRA16(*expected, src.get());
    RgbToHsl16(expected->Pixels(), expected->pixelCount);
    HslToRgb16(expected->Pixels(), expected->pixelCount);
    EXPECT_TRUE(SamePixels(*dst, *expected));
}

TEST(ColorContrast, SaturatedPatchStandsOutMore)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillColour(*src, 200, 200, Pixel16{20000, 24000, 28000, 65535});
    for (int y = 90; y < 110; ++y)
        for (int x = 90; x < 110; ++x) src->Row(y)[x] = Pixel16{12000, 20000, 36000, 65535};
    ASSERT_EQ(RunWith<CColorContrast>(ColorContrastParams{8, 0, 100}, *src, *dst), 1);
    // At the patch's edge the surroundings are less saturated: the patch
    // gains, the grey side just outside loses.
    Pixel16 before[2] = {src->Row(100)[90], src->Row(100)[88]};
    // Column 90 is the first column of the patch and column 88 lies two pixels outside it. After
    // the conversion the saturation is read from the g field.
    Pixel16 after[2] = {dst->Row(100)[90], dst->Row(100)[88]};
    RgbToHsl16(before, 2);
    RgbToHsl16(after, 2);
    // The margin of 1000 keeps mere conversion rounding from passing as a gain.
    EXPECT_GT(after[0].g, before[0].g + 1000);
    EXPECT_LT(after[1].g, before[1].g);

    // Strength 0 copies.
    ASSERT_EQ(RunWith<CColorContrast>(ColorContrastParams{8, 0, 0}, *src, *dst), 1);
    EXPECT_TRUE(SamePixels(*src, *dst));
}

TEST(ColorContrast, SameResultWithOneOrEightHelpThreads)
{
    // Split plans depend only on there being help threads, not on their
    // number; the reduced blur inside each strip then sees the same rows.
    const ColorContrastParams block{8, 0, 60};
    ScopedImage<ImageBGRA16> src, one, eight;
    FillSmooth(*src, 1200, 800);
    {
        // The inner scope ends the single-thread setup before the one with eight threads starts.
        ScopedAlgorithmThread thread(1);
        ASSERT_EQ(RunWith<CColorContrast>(block, *src, *one), 1);
    }
    ScopedAlgorithmThread thread(8);
    ASSERT_EQ(RunWith<CColorContrast>(block, *src, *eight), 1);
    EXPECT_TRUE(SamePixels(*one, *eight));
}
