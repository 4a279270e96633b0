/*
 * Runs the level and contrast functions on small images built in code and compares the output with
 * exact numbers, then feeds the black and white point search a hand-filled histogram. The expected
 * values rest on two limits: the black point stays at or below 30000 and the white point at or
 * above 40000. Calls return 1 on success and 0 on refusal, so the tests assert the result before
 * they read output pixels. Each test builds its own images and shares no state with the others.
 */
#include "algorithms/AutoLevel.h"
#include "algorithms/ToneTables.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

void Flat(ImageBGRA16& image, int32_t w, int32_t h, Pixel16 value)
{
    CreateImageBGRA16(image, w, h);
    for (int64_t i = 0; i < image.pixelCount; ++i) image.Pixels()[i] = value;
}

TEST(AutoLevel, FlatGreyStretchesBetweenTheLimits)
{
    ScopedImage<ImageBGRA16> grey;
    Flat(*grey, 10, 10, Pixel16{32768, 32768, 32768, 1234});
    // Lambdas without captures convert to plain function pointers, which gives the four functions
    // one signature although AutoContrastLumaLinear takes no clip argument.
    struct Case { const char* name; int (*run)(const ImageBGRA16*, ImageBGRA16&); uint16_t expected; };
    // With one value in the image both points fall back to the limits, so the linear cases give
    // (32768 - 30000) * 65535 / 10000 = 18140.09, cut to 18140.
    const Case cases[] = {
        {"srgb", [](const ImageBGRA16* s, ImageBGRA16& d) { return AutoLevelsPerChannel(s, d, 0); }, 4612},
        {"linear", [](const ImageBGRA16* s, ImageBGRA16& d) { return AutoLevelsPerChannelLinear(s, d, 0); }, 18140},
        {"luma", [](const ImageBGRA16* s, ImageBGRA16& d) { return AutoContrastLuma(s, d, 0); }, 4612},
        {"lumaLinear", [](const ImageBGRA16* s, ImageBGRA16& d) { return AutoContrastLumaLinear(s, d); }, 18140},
    };
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> out;
        ASSERT_EQ(c.run(grey.get(), *out), 1) << c.name;
        // All pixels are equal, so any index would do; alpha 1234 must come through unstretched.
        const Pixel16 p = out->Pixels()[42];
        EXPECT_EQ(p.b, c.expected) << c.name;
        EXPECT_EQ(p.g, c.expected) << c.name;
        EXPECT_EQ(p.r, c.expected) << c.name;
        EXPECT_EQ(p.a, 1234) << c.name;
    }
}

TEST(AutoLevel, FullSpanWithoutClipIsUnchanged)
{
    ScopedImage<ImageBGRA16> ramp;
    CreateImageBGRA16(*ramp, 256, 256);
    // 256 x 256 pixels hold each 16-bit value once per colour channel, so with clip 0 the points
    // are 0 and 65535 and the stretch is the identity.
    for (int32_t i = 0; i < 65536; ++i) {
        const uint16_t v = static_cast<uint16_t>(i);
        ramp->Pixels()[i] = Pixel16{v, static_cast<uint16_t>(65535 - i), v, 7};
    }
    ScopedImage<ImageBGRA16> out;
    ASSERT_EQ(AutoLevelsPerChannel(ramp.get(), *out, 0), 1);
    EXPECT_EQ(std::memcmp(out->data, ramp->data, static_cast<size_t>(ramp->byteSize)), 0);
    ASSERT_EQ(AutoLevelsPerChannelLinear(ramp.get(), *out, 0), 1);
    EXPECT_EQ(std::memcmp(out->data, ramp->data, static_cast<size_t>(ramp->byteSize)), 0);
}

TEST(AutoLevel, DarkChannelsStopAtTheWhiteLimit)
{
    // B from 1000 to 20000, G constant 5000, R from 0 to 30000: the white
    // point never goes below 40000, the black point is each channel's minimum.
    ScopedImage<ImageBGRA16> image;
    CreateImageBGRA16(*image, 100, 1);
    for (int32_t x = 0; x < 100; ++x) {
        image->Pixels()[x] = Pixel16{static_cast<uint16_t>(1000 + x * 19000 / 99), 5000,
                                     static_cast<uint16_t>(x * 30000 / 99), 65535};
    }
    ScopedImage<ImageBGRA16> out;
    ASSERT_EQ(AutoLevelsPerChannelLinear(image.get(), *out, 0), 1);
    for (int32_t x = 0; x < 100; ++x) {
        const Pixel16 in = image->Pixels()[x];
        const Pixel16 o = out->Pixels()[x];
        // The cast truncates: at x = 99, B is 20000 and gives 19000 * 65535 / 39000 = 31927.3, so
        // 31927.
        EXPECT_EQ(o.b, static_cast<int32_t>((in.b - 1000) * 65535.0 / 39000)) << x;
        EXPECT_EQ(o.g, 0) << x;  // black point 5000 itself
        EXPECT_EQ(o.r, static_cast<int32_t>(in.r * 65535.0 / 40000)) << x;
    }
}

TEST(AutoLevel, ClipSkipsTheStatedShareAtBothEnds)
{
    std::vector<uint32_t> histogram(kToneLutSize, 0);
    histogram[10] = 2;
    histogram[20] = 1;
    histogram[30] = 5;
    histogram[65535] = 3;
    histogram[50000] = 1;
    int32_t black = -1;
    int32_t white = -1;
    FindLevelPoints(histogram.data(), 2, black, white);
    EXPECT_EQ(black, 20);    // 2 at 10 does not exceed the clip; 3 at 20 does
    EXPECT_EQ(white, 65535); // 3 at the top already exceeds it
    // The count must exceed the clip, not just reach it: from below 2, 3, then 8 at 30; from above
    // 3, then 4 at 50000.
    FindLevelPoints(histogram.data(), 3, black, white);
    EXPECT_EQ(black, 30);
    EXPECT_EQ(white, 50000);
    // The histogram holds only 12 counts, so 100 is never exceeded and the limits are returned.
    FindLevelPoints(histogram.data(), 100, black, white);
    EXPECT_EQ(black, 30000);
    EXPECT_EQ(white, 40000);
}

TEST(AutoLevel, LumaContrastKeepsGreysGrey)
{
    ScopedImage<ImageBGRA16> image;
    FillPattern(*image, 64, 64);
    for (int32_t i = 0; i < 64; ++i) {
        const uint16_t v = static_cast<uint16_t>(8000 + i * 500);
        // Step 65 in a 64-wide image walks the diagonal, putting greys from 8000 to 39500 among
        // the coloured pixels.
        image->Pixels()[i * 65] = Pixel16{v, v, v, 65535};
    }
    ScopedImage<ImageBGRA16> out;
    ASSERT_EQ(AutoContrastLuma(image.get(), *out, 2), 1);
    for (int32_t i = 0; i < 64; ++i) {
        const Pixel16 p = out->Pixels()[i * 65];
        EXPECT_TRUE(p.b == p.g && p.g == p.r) << i;
    }
    // In place gives the same result.
    ASSERT_EQ(AutoContrastLuma(image.get(), *image, 2), 1);
    // The in-place call overwrites its source, so it has to follow the run that filled out.
    EXPECT_EQ(std::memcmp(out->data, image->data, static_cast<size_t>(out->byteSize)), 0);
}

TEST(AutoLevel, BadArgumentsFail)
{
    ScopedImage<ImageBGRA16> image;
    FillPattern(*image, 4, 4);
    ScopedImage<ImageBGRA16> out;
    EXPECT_EQ(AutoLevelsPerChannel(nullptr, *out, 2), 0);
    // NaN compares false with everything, so a plain test for too small or too large would let it
    // through.
    EXPECT_EQ(AutoLevelsPerChannel(image.get(), *out, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(AutoLevelsPerChannelLinear(image.get(), *out, -1), 0);
    EXPECT_EQ(AutoContrastLuma(image.get(), *out, 1001), 0);
    EXPECT_EQ(AutoContrastLumaLinear(nullptr, *out), 0);
    // The same out went through all the refused calls, so this shows that none of them left an
    // image behind.
    EXPECT_FALSE(out->HasPixels());
}

}  // namespace
