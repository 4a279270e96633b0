#include "matting/MattingColor.h"

#include "core/ColorConvert.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr Pixel16 kBlack{0, 0, 0, 65535};
constexpr Pixel16 kWhite{65535, 65535, 65535, 65535};
constexpr Pixel16 kRed{0, 0, 65535, 65535};

// The smallest 16-bit value that encodes to the given sRGB byte.
uint16_t EncodesTo(uint8_t byte)
{
    for (int32_t v = 0; v < 65536; ++v) {
        if (SrgbEncodeTable[static_cast<size_t>(v)] == byte) return static_cast<uint16_t>(v);
    }
    return 0;
}

TEST(MattingColor, OpponentDistanceOfKnownColours)
{
    EXPECT_EQ(OpponentColorDistance(kRed, kRed), 0.0);
    // Black to white lies on the luma axis only, which counts half: 255 / 2.
    EXPECT_DOUBLE_EQ(OpponentColorDistance(kBlack, kWhite), 127.5);
    // Red to black: 0.5 x 0.2126 x 255, 0.33 x 255 and 0.12 x 255 on the axes.
    EXPECT_NEAR(OpponentColorDistance(kRed, kBlack), 93.5539675, 1e-6);
    // Alpha plays no part.
    EXPECT_EQ(OpponentColorDistance(Pixel16{0, 0, 65535, 0}, kRed), 0.0);
}

TEST(MattingColor, AlphaEstimateCases)
{
    const MattingColorPair pair = MakeMattingColorPair(kWhite, kBlack);
    double confidence = -1;
    // The pixel equal to the foreground: 0.5 + 1.3 x 0.5 = 1.15, clamped to 1.
    EXPECT_EQ(EstimateMattingAlpha(pair, kWhite, &confidence), 1.0);
    EXPECT_DOUBLE_EQ(confidence, 1.0);
    confidence = -1;
    EXPECT_EQ(EstimateMattingAlpha(pair, kBlack, &confidence), 0.0);
    EXPECT_EQ(confidence, -1);  // left alone

    // Grey encoding to 128, on the way from black (0) to white (255):
    // c = 64, d = 63.5, k = 1, y = 64 / 127.5.
    const uint16_t g = EncodesTo(128);
    const Pixel16 grey{g, g, g, 65535};
    EXPECT_NEAR(EstimateMattingAlpha(pair, grey, &confidence), 0.5 + 1.3 * (64 / 127.5 - 0.5),
                1e-12);
    EXPECT_NEAR(confidence, 1.0, 1e-12);
    // Off the way between them: less confidence.
    EstimateMattingAlpha(pair, kRed, &confidence);
    EXPECT_LT(confidence, 0.9);
    EXPECT_NO_FATAL_FAILURE(EstimateMattingAlpha(pair, kRed, nullptr));
}

TEST(MattingColor, PairCloserThanAHundredthGivesZero)
{
    const Pixel16 a{30000, 20000, 10000, 65535};
    const MattingColorPair same = MakeMattingColorPair(a, a);
    double confidence = -1;
    EXPECT_EQ(EstimateMattingAlpha(same, kWhite, &confidence), 0.0);
    EXPECT_EQ(EstimateMattingAlpha(same, kBlack, &confidence), 0.0);
    EXPECT_EQ(confidence, -1);
}

TEST(MattingColor, ForegroundRecoveryCases)
{
    struct Case {
        const char* name;
        Pixel16 background;
        Pixel16 pixel;
        double x;
        Pixel16 expected;
    };
    const Case cases[] = {
        // Half red over blue: the un-mixed colour is pure red (o = 3.8 > 1).
        {"unmixed", {60000, 0, 0, 65535}, {30000, 0, 20000, 1234}, 0.5, {0, 0, 40000, 32767}},
        // Over black, the un-mixing would only brighten the pixel: o < 0
        // keeps its colour.
        {"kept", {0, 0, 0, 65535}, {1000, 2000, 3000, 77}, 0.5, {1000, 2000, 3000, 32767}},
        // o = 4/9: the pixel moves part of the way.
        {"partway", {30000, 10000, 10000, 65535}, {14000, 10000, 10000, 5}, 0.9,
         {13209, 10000, 10000, 58981}},
        // A grey pixel has no chroma: zero denominator, the un-mixed colour.
        {"grey", {20000, 10000, 10000, 65535}, {10000, 10000, 10000, 5}, 0.5,
         {0, 10000, 10000, 32767}},
        // The un-mixed blue would be negative: clamped.
        {"clamped", {60000, 0, 0, 65535}, {25000, 0, 20000, 5}, 0.5, {0, 0, 40000, 32767}},
        {"below 0.05", {60000, 0, 0, 65535}, {30000, 0, 20000, 9}, 0.04, {30000, 0, 20000, 2621}},
        // 0.95 exactly still un-mixes (o = 0.2); above it the pixel comes back
        // whole.
        {"0.95", {60000, 0, 0, 65535}, {30000, 0, 20000, 9}, 0.95, {29684, 0, 20210, 62258}},
        {"1", {60000, 0, 0, 65535}, {30000, 0, 20000, 9}, 1.0, {30000, 0, 20000, 9}},
    };
    for (const Case& c : cases) {
        const MattingColorPair pair = MakeMattingColorPair(kRed, c.background);
        const Pixel16 got = RecoverForegroundColor(pair, c.pixel, c.x);
        EXPECT_EQ(got.b, c.expected.b) << c.name;
        EXPECT_EQ(got.g, c.expected.g) << c.name;
        EXPECT_EQ(got.r, c.expected.r) << c.name;
        EXPECT_EQ(got.a, c.expected.a) << c.name;
    }
}

}  // namespace
