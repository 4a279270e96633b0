/*
 * Exercises the colour conversions between 8-bit BGRA, the 16-bit working space, linear sRGB,
 * YCbCr, HSL and Adobe RGB. The gamma tables are compared with long double formulas and with fixed
 * rows. Later tests then take their expected values from SrgbEncodeTable and SrgbDecodeTable, so
 * look at a table failure before any other. Whole-image conversions are compared with the
 * single-pixel forms, and the dithered conversion with a one-pass reference. Many conversions
 * overwrite their image, so the tests copy or save the input first when they need it again. Images
 * start value-initialised, are sized by a Create call and are released by hand.
 */
#include "core/ColorConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <vector>

namespace {

// Read by this file's own static initialisation, before main: the tables must
// already be built then.
const uint16_t kDecodeOfWhiteAtStaticInit = SrgbDecodeTable[255];
// Half scale: 1.055 x 0.5^(1/2.4) - 0.055 = 0.7354, and 0.7354 x 256 + 0.5 truncates to 188. The
// first test expects that number. A table filled in too late would leave some other value here for
// good, since the constant is read just once.
const uint8_t kEncodeAtStaticInit = SrgbEncodeTable[32768];

// Independent evaluations of the table formulas in long double.
long double Trunc(long double v) { return std::trunc(v); }
// The index is divided by 256, not 255, so code 255 stands for 0.996 and decodes to 64955 instead
// of 65535. No clamp is needed here because the largest result already fits 16 bits.
uint16_t RefSrgbDecode(int i)
{
    const long double b = i / 256.0L;
    // The linear segment ends between codes 10 and 11: 10 / 256 = 0.0391 is divided by 12.92 and
    // gives 198, while 11 / 256 = 0.0430 takes the power branch and gives 218.
    const long double c = b < 0.0404499L ? b / 12.92L : std::pow((b + 0.055L) / 1.055L, 2.4L);
    return static_cast<uint16_t>(Trunc(c * 65536 + 0.5L));
}
// A pure power curve with exponent 563 / 256 = 2.19921875 and no linear segment near black. It
// shares the division by 256 and the rounding with the sRGB reference, so code 255 gives 64974.
uint16_t RefAdobeDecode(int i)
{
    return static_cast<uint16_t>(Trunc(std::pow(i / 256.0L, 563.0L / 256) * 65536 + 0.5L));
}
uint8_t RefSrgbEncode(int i)
{
    const long double b = i / 65536.0L;
    const long double c = b < 0.0031308L ? b * 12.92L : 1.055L * std::pow(b, 1.0L / 2.4L) - 0.055L;
    // The clamp has to come before the cast. At index 65535 the rounded value is 256, which would
    // wrap to 0 in a uint8_t and turn the brightest input black.
    return static_cast<uint8_t>(std::min(255.0L, Trunc(c * 256 + 0.5L)));
}

// Alpha takes part in the comparison, so a test that uses this also pins how alpha is scaled or
// carried through.
bool SamePixel(const Pixel16& a, const Pixel16& b) { return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a; }
bool SamePixel(const Pixel8& a, const Pixel8& b) { return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a; }

// The image must have been created already, as the loop runs over pixelCount and allocates
// nothing. It treats the rows as one continuous run of pixels.
void Fill(ImageBGRA16& image, Pixel16 p)
{
    for (int64_t i = 0; i < image.pixelCount; ++i) image.Pixels()[i] = p;
}

}  // namespace

TEST(ColorConvert, TablesAreBuiltBeforeAnyStaticInitialiserReadsThem)
{
    EXPECT_EQ(kDecodeOfWhiteAtStaticInit, 64955);
    EXPECT_EQ(kEncodeAtStaticInit, 188);
    BuildGammaTables();  // callable again, changes nothing
    EXPECT_EQ(SrgbDecodeTable[255], 64955);
}

TEST(ColorConvert, EveryTableEntryMatchesItsFormula)
{
    for (int i = 0; i < 256; ++i) {
        // ASSERT stops at the first wrong entry, so a broken formula gives one message with its
        // index rather than a flood of them.
        ASSERT_EQ(SrgbDecodeTable[i], RefSrgbDecode(i)) << "sRGB decode " << i;
        ASSERT_EQ(AdobeDecodeTable[i], RefAdobeDecode(i)) << "Adobe decode " << i;
    }
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(SrgbEncodeTable[i], RefSrgbEncode(i)) << "encode " << i;

    // Rows the Part states, so a shared mistake in formula and reference shows.
    const std::pair<int, int> decodeRows[] = {{1, 20}, {10, 198}, {11, 218}, {64, 3334},
                                              {128, 14027}, {192, 34244}, {255, 64955}};
    // Rows 10 and 11 sit on either side of the switch from the linear segment to the power curve.
    for (auto [i, v] : decodeRows) EXPECT_EQ(SrgbDecodeTable[i], v) << i;
    EXPECT_EQ(AdobeDecodeTable[255], 64974);
    const std::pair<int, int> encodeRows[] = {{100, 5}, {3000, 61}, {10000, 109}, {32768, 188},
                                              {60000, 246}, {64665, 254}, {64666, 255}, {65535, 255}};
    // The pair 64665 and 64666 pins the exact step from 254 to 255, where a change in rounding
    // would show first.
    for (auto [i, v] : encodeRows) EXPECT_EQ(SrgbEncodeTable[i], v) << i;
    // Encoding undoes decoding for all 256 codes. The 8-bit round trip in the next test depends on
    // this, because the tables do the gamma part of both directions.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(SrgbEncodeTable[SrgbDecodeTable[i]], i) << i;
}

TEST(ColorConvert, EveryEightBitColourSurvivesTheWorkingSpace)
{
    // All 2^24 colours, 2^20 at a time: rows of 1024 pixels over (b, g), r per band.
    ImageBGRA8 source{}, back{};
    ImageBGRA16 working{};
    ASSERT_EQ(CreateImageBGRA8(source, 1024, 1024), 1);
    ASSERT_EQ(CreateImageBGRA16(working, 1024, 1024), 1);
    ASSERT_EQ(CreateImageBGRA8(back, 1024, 1024), 1);
    int64_t mismatches = 0;
    for (int band = 0; band < 16; ++band) {
        for (int64_t i = 0; i < source.pixelCount; ++i) {
            // Bits 0-7 become blue, 8-15 green and 16-23 red. A band holds 2^20 colours, which is
            // 16 values of red: band 3 starts at 0x300000 and covers red 48 to 63. Alpha repeats
            // the blue byte, so all 256 alpha values have to survive as well.
            const int64_t colour = band * source.pixelCount + i;
            source.Pixels()[i] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                                  static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour)};
        }
        ConvertImageFromSrgb(working, source);
        ConvertImageToBGRA8(working, back);
        for (int64_t i = 0; i < source.pixelCount; ++i) {
            // Mismatches are counted and checked once at the end, which keeps the loop over 16
            // million pixels cheap and a failure readable.
            mismatches += !SamePixel(source.Pixels()[i], back.Pixels()[i]);
        }
    }
    EXPECT_EQ(mismatches, 0);
    FreeImageBuffer(source);
    FreeImageBuffer(back);
    FreeImageBuffer(working);
}

TEST(ColorConvert, PixelConversionsMatchFormulaValues)
{
    // Expected values evaluated independently (Python doubles).
    struct From { Pixel8 in; Pixel16 out; } from[] = {
        {{0, 0, 255, 255}, {0, 0, 46452, 65535}},
        {{255, 0, 0, 255}, {62281, 0, 0, 65535}},
        {{0, 255, 0, 128}, {2673, 64955, 18502, 32768}},
        {{40, 120, 200, 7}, {1826, 12206, 30310, 1792}},
        {{255, 255, 255, 255}, {64955, 64955, 64955, 65535}},
    };
    // Red 255 decodes to 64955, and with green at 0 the working red is 64955 / 1.39832 = 46452.
    // Green alone leaks into the other two: red gets 64955 - 46452.2 = 18502. Equal channels stay
    // equal, so white is 64955 throughout. Alpha is scaled by 256 (128 gives 32768), except that
    // 255 gives the full 65535.
    for (const auto& c : from) {
        const Pixel16 p = ConvertPixelFromSrgb(c.in);
        EXPECT_TRUE(SamePixel(p, c.out)) << p.b << " " << p.g << " " << p.r << " " << p.a;
    }
    struct To { const char* name; Pixel16 in; Pixel8 out; } to[] = {
        {"mixed", {1000, 20000, 40000, 32767}, {9, 151, 223, 127}},
        {"bright blue", {60000, 100, 3000, 65535}, {251, 5, 71, 255}},
        {"red and blue below zero", {0, 65535, 0, 256}, {0, 255, 0, 1}},
        {"saturated red clamps", {12345, 12345, 65535, 0}, {121, 121, 255, 0}},
        {"working white", {64955, 64955, 64955, 65535}, {255, 255, 255, 255}},
    };
    // In the mixed case red becomes 40000 + 0.39832 x 20000 = 47966, which encodes to 223, and
    // blue becomes 1000 - 0.0429289 x 19000 = 184, which encodes to 9. Alpha keeps its high byte
    // without rounding: 32767 >> 8 = 127.
    for (const auto& c : to) {
        const Pixel8 p = ConvertPixelToBGRA8(c.in);
        EXPECT_TRUE(SamePixel(p, c.out)) << c.name << ": " << int(p.b) << " " << int(p.g) << " "
                                         << int(p.r) << " " << int(p.a);
    }
}

TEST(ColorConvert, WholeImageConversionsEqualThePixelForms)
{
    // The fixed seed repeats the same pixels on each run, and the braces below evaluate their
    // random() calls from left to right, so a failing index can be reproduced. A width of 257
    // leaves one pixel over after groups of 2, 4, 8 or 16.
    std::mt19937 random(5);
    ImageBGRA16 working{};
    ImageBGRA8 eight{}, back{};
    ASSERT_EQ(CreateImageBGRA16(working, 257, 300), 1);
    ASSERT_EQ(CreateImageBGRA8(eight, 257, 300), 1);
    for (int64_t i = 0; i < working.pixelCount; ++i) {
        working.Pixels()[i] = {static_cast<uint16_t>(random()), static_cast<uint16_t>(random()),
                               static_cast<uint16_t>(random()), static_cast<uint16_t>(random())};
        eight.Pixels()[i] = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                             static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
    }
    ASSERT_EQ(ConvertImageToBGRA8New(back, working), 1);
    ImageBGRA16 linear{};
    // ConvertToLinearSrgb16 works in place, so it gets a copy. The loop below still needs the
    // untouched working pixels.
    ASSERT_EQ(CopyImageBGRA16(linear, &working), 1);
    ConvertToLinearSrgb16(linear);
    for (int64_t i = 0; i < working.pixelCount; ++i) {
        const Pixel16 w = working.Pixels()[i];
        const Pixel8 p = ConvertPixelToBGRA8(w);
        ASSERT_TRUE(SamePixel(back.Pixels()[i], p)) << i;
        const Pixel16 l = linear.Pixels()[i];
        // The 8-bit conversion has to equal the linear step followed by the encode table. This
        // ties the two functions together, so changing the matrix or the truncation in one of them
        // fails here.
        ASSERT_TRUE(p.b == SrgbEncodeTable[l.b] && p.g == SrgbEncodeTable[l.g] && p.r == SrgbEncodeTable[l.r]) << i;
    }
    // This overwrites the random working pixels, so it has to follow the comparisons that read
    // them.
    ConvertImageFromSrgb(working, eight);
    for (int64_t i = 0; i < working.pixelCount; ++i) {
        ASSERT_TRUE(SamePixel(working.Pixels()[i], ConvertPixelFromSrgb(eight.Pixels()[i]))) << i;
    }
    FreeImageBuffer(working);
    FreeImageBuffer(linear);
    FreeImageBuffer(eight);
    FreeImageBuffer(back);
}

TEST(ColorConvert, LinearSrgbAndColourSpaceChoice)
{
    ImageBGRA16 image{};
    ASSERT_EQ(CreateImageBGRA16(image, 1, 1), 1);
    image.Pixels()[0] = {60000, 100, 3000, 65535};
    ConvertToLinearSrgb16(image);
    const Pixel16 p = image.Pixels()[0];
    EXPECT_EQ(p.b, 62571);  // trunc(60000 + 0.0429289 x 59900)
    EXPECT_EQ(p.g, 100);
    EXPECT_EQ(p.r, 4155);   // trunc(3000 + 0.39832 x 2900)
    image.Pixels()[0] = {65535, 0, 0, 65535};
    ConvertToLinearSrgb16(image);
    EXPECT_EQ(image.Pixels()[0].b, 65535);  // clamped

    ImageBGRA8 source{};
    ASSERT_EQ(CreateImageBGRA8(source, 1, 1), 1);
    source.Pixels()[0] = {0, 0, 255, 255};
    ImageBGRA16 target{};
    // A null source and a source without pixels are both refused with 0.
    EXPECT_EQ(ConvertImageByColorSpace(target, nullptr, 1), 0);
    ImageBGRA8 empty{};
    EXPECT_EQ(ConvertImageByColorSpace(target, &empty, 1), 0);
    ASSERT_EQ(ConvertImageByColorSpace(target, &source, 2), 1);
    EXPECT_TRUE(SamePixel(target.Pixels()[0], Pixel16{0, 0, 64955, 65535}));  // decode only
    // The same red pixel as above, now with the change of primaries after the decode: 64955 /
    // 1.39832 = 46452.
    ASSERT_EQ(ConvertImageByColorSpace(target, &source, 1), 1);
    EXPECT_TRUE(SamePixel(target.Pixels()[0], Pixel16{0, 0, 46452, 65535}));
    FreeImageBuffer(image);
    FreeImageBuffer(source);
    FreeImageBuffer(target);
}

TEST(ColorConvert, DitherOfOneRowOrColumnEqualsPlainConversion)
{
    std::mt19937 random(7);
    // Pixels in the last row or last column pass no error on. In an image one pixel high or wide
    // that covers all of them, so dithering must change nothing.
    for (auto [w, h] : {std::pair{37, 1}, std::pair{1, 37}}) {
        ImageBGRA16 source{};
        ASSERT_EQ(CreateImageBGRA16(source, w, h), 1);
        for (int64_t i = 0; i < source.pixelCount; ++i) {
            source.Pixels()[i] = {static_cast<uint16_t>(random()), static_cast<uint16_t>(random()),
                                  static_cast<uint16_t>(random()), static_cast<uint16_t>(random())};
        }
        ImageBGRA8 plain{}, dithered{};
        ASSERT_EQ(ConvertImageToBGRA8New(plain, source), 1);
        ASSERT_EQ(ConvertImageToBGRA8Dithered(dithered, source), 1);
        for (int64_t i = 0; i < source.pixelCount; ++i) {
            EXPECT_TRUE(SamePixel(plain.Pixels()[i], dithered.Pixels()[i])) << w << "x" << h << " at " << i;
        }
        FreeImageBuffer(source);
        FreeImageBuffer(plain);
        FreeImageBuffer(dithered);
    }
}

TEST(ColorConvert, DitherSpreadsTheErrorOfTheFirstPixel)
{
    // In a 2 x 2 image only the top-left pixel spreads: 2/5 right and below,
    // 1/5 below-right. Grey keeps its value through the change of primaries.
    ImageBGRA16 source{};
    ASSERT_EQ(CreateImageBGRA16(source, 2, 2), 1);
    const uint16_t v = 5000;
    Fill(source, {v, v, v, 65535});
    ImageBGRA8 out{};
    ASSERT_EQ(ConvertImageToBGRA8Dithered(out, source), 1);
    // 5000 encodes to 78, which decodes to 4953, so e is 47. The right and lower neighbours then
    // get 2 x 47 / 5 = 18 and the corner gets 47 / 5 = 9. Multiplying before dividing matters:
    // twice the truncated 9 would also be 18 here, but not for other errors such as 48 (19 against
    // 18).
    const int e = v - SrgbDecodeTable[SrgbEncodeTable[v]];
    ASSERT_NE(e / 5, 0);  // the fixture must show the spread
    const uint8_t side = SrgbEncodeTable[v + 2 * e / 5];
    const uint8_t corner = SrgbEncodeTable[v + e / 5];
    const Pixel8 expected[4] = {{SrgbEncodeTable[v], SrgbEncodeTable[v], SrgbEncodeTable[v], 255},
                                {side, side, side, 255}, {side, side, side, 255}, {corner, corner, corner, 255}};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SamePixel(out.Pixels()[i], expected[i])) << i;

    // A flat colour between two levels comes out as a mixture whose mean is
    // closer to the value than the plain conversion's single level.
    ASSERT_EQ(CreateImageBGRA16(source, 64, 64), 1);
    Fill(source, {v, v, v, 65535});
    ASSERT_EQ(ConvertImageToBGRA8Dithered(out, source), 1);
    double sum = 0;
    // The last row and column are left out of the mean, as they take in error but pass none on.
    for (int32_t y = 0; y < 63; ++y) {
        for (int32_t x = 0; x < 63; ++x) sum += SrgbDecodeTable[out.Row(y)[x].g];
    }
    // The plain conversion is off by the whole e, 47 levels of 16-bit light. The dithered mean has
    // to land within half of that, 23.5.
    EXPECT_LT(std::abs(sum / (63 * 63) - v), std::abs(e) / 2.0);
    FreeImageBuffer(source);
    FreeImageBuffer(out);
}

// The error diffusion as a single pass over a whole linear copy.
std::vector<Pixel8> ReferenceDither(const ImageBGRA16& source)
{
    const int32_t w = source.width, h = source.height;
    // Three int32_t per pixel, in b, g, r order. The wider type lets a sum go below 0 or above
    // 65535 for a moment before it is clamped. Casting to size_t first keeps the size calculation
    // out of 32-bit arithmetic.
    std::vector<int32_t> copy(static_cast<size_t>(w) * h * 3);
    for (int64_t i = 0; i < source.pixelCount; ++i) {
        const Pixel16 p = source.Pixels()[i];
        // The change from the working primaries to linear sRGB leaves green alone. The result is
        // truncated and then clamped, in step with the values the linear sRGB test expects.
        const double r = p.r + 0.39832 * (p.r - p.g), b = p.b + 0.0429289 * (p.b - p.g);
        copy[i * 3 + 0] = static_cast<int32_t>(std::clamp(std::trunc(b), 0.0, 65535.0));
        copy[i * 3 + 1] = p.g;
        copy[i * 3 + 2] = static_cast<int32_t>(std::clamp(std::trunc(r), 0.0, 65535.0));
    }
    std::vector<Pixel8> out(source.pixelCount);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int64_t i = int64_t{y} * w + x;
            uint8_t encoded[3];
            for (int c = 0; c < 3; ++c) {
                const int32_t v = copy[i * 3 + c];
                encoded[c] = SrgbEncodeTable[v];
                // Skipping the last column and row keeps i + 1 within the row and i + w within the
                // image. The pixel is still encoded, with whatever error it has received.
                if (x == w - 1 || y == h - 1) continue;
                const int32_t e = v - SrgbDecodeTable[encoded[c]];
                // Clamping after each addition makes the order count. From 65530, adding 20 and
                // then -20 gives 65515, while -20 and then 20 gives 65530. In this scan a pixel
                // receives from its upper left, then from above, then from the left.
                auto add = [&](int64_t j, int32_t d) { copy[j * 3 + c] = std::clamp(copy[j * 3 + c] + d, 0, 65535); };
                // The shares are 2/5, 2/5 and 1/5, each truncated towards zero, so a few units get
                // lost: an error of 47 passes on 18 + 18 + 9 = 45.
                add(i + 1, 2 * e / 5);
                add(i + w, 2 * e / 5);
                add(i + w + 1, e / 5);
            }
            // Alpha is not diffused; it is cut to its high byte, as in the plain conversion.
            out[i] = {encoded[0], encoded[1], encoded[2], static_cast<uint8_t>(source.Pixels()[i].a >> 8)};
        }
    }
    return out;
}

TEST(ColorConvert, DitherOfLargeImagesEqualsOnePassInOrder)
{
    // Large enough to run on several threads; extreme values make the clamped
    // sums depend on their order.
    std::mt19937 random(9);
    ImageBGRA16 source{};
    ASSERT_EQ(CreateImageBGRA16(source, 1100, 241), 1);
    for (int64_t i = 0; i < source.pixelCount; ++i) {
        // About a third of the values are exactly 0 or 65535, so the clamp in the diffusion is hit
        // often. Uniform random values would seldom show a wrong order.
        auto value = [&] { return static_cast<uint16_t>(random() % 3 == 0 ? (random() % 2) * 65535 : random()); };
        source.Pixels()[i] = {value(), value(), value(), value()};
    }
    ImageBGRA8 out{};
    // Repeated because a fault in the order between threads may appear in one run and not in
    // another. The source does not change, so the expected pixels are the same each time.
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(ConvertImageToBGRA8Dithered(out, source), 1);
        const std::vector<Pixel8> expected = ReferenceDither(source);
        int64_t mismatches = 0;
        for (int64_t i = 0; i < source.pixelCount; ++i) mismatches += !SamePixel(out.Pixels()[i], expected[i]);
        EXPECT_EQ(mismatches, 0) << "run " << run;
    }
    ImageBGRA16 empty{};
    EXPECT_EQ(ConvertImageToBGRA8Dithered(out, empty), 0);
    FreeImageBuffer(source);
    FreeImageBuffer(out);
}

TEST(ColorConvert, LumaAndAlphaFromLuma)
{
    // The weights 3, 6 and 1 add up to 10, so white keeps its full value. The sum before the
    // division reaches 655350 and needs more than 16 bits.
    EXPECT_EQ(Luminance16(Pixel16{65535, 65535, 65535, 0}), 65535);
    EXPECT_EQ(Luminance16(Pixel16{7, 11, 13, 0}), (3 * 13 + 6 * 11 + 7) / 10);
    ImageBGRA16 image{};
    ASSERT_EQ(CreateImageBGRA16(image, 2, 1), 1);
    image.Pixels()[0] = {0, 0, 32768, 65535};      // luma 9830
    image.Pixels()[1] = {65535, 32768, 0, 0};      // luma 26214
    Gray8 plane{};
    ASSERT_EQ(ImageToLumaGray8(plane, image), 1);
    // The plane holds the gamma-encoded luma, not its high byte. 3 x 32768 / 10 = 9830 for the red
    // pixel, and (6 x 32768 + 65535) / 10 = 26214 for the other.
    EXPECT_EQ(plane.data[0], SrgbEncodeTable[9830]);
    EXPECT_EQ(plane.data[1], SrgbEncodeTable[26214]);
    ImageBGRA16 empty{};
    EXPECT_EQ(ImageToLumaGray8(plane, empty), 0);

    ImageBGRA8 eight{};
    ASSERT_EQ(CreateImageBGRA8(eight, 1, 1), 1);
    eight.Pixels()[0] = {10, 200, 100, 0};
    SetAlphaFromLuma(eight);
    // The 8-bit form weights the stored bytes directly, without a table: (300 + 1200 + 10) / 10 =
    // 151.
    EXPECT_EQ(eight.Pixels()[0].a, (3 * 100 + 6 * 200 + 10) / 10);
    FreeImageBuffer(image);
    FreeImageBuffer(eight);
    FreeGray8(plane);
}

TEST(ColorConvert, YCbCr16)
{
    // For pure blue Y is 7487, so Cb would be 32768 + (58048 x 579 >> 10) = 65590, just past the
    // range, and is clamped. Alpha passes through untouched.
    struct Case { const char* name; Pixel16 in; Pixel16 out; } cases[] = {
        // Stored as B = Cr, G = Cb, R = Y.
        {"grey", {40000, 40000, 40000, 9}, {32768, 32768, 40000, 9}},
        {"blue: Cb clamps at 65535", {65535, 0, 0, 1}, {27430, 65535, 7487, 1}},
        // Y 38463: Cb = 32768 + floor(-38463 x 579 / 1024) = 32768 - 21749 (a
        // truncating division would give 11020), Cr = 32768 - 27420.
        {"green: shifts floor negative values", {0, 65535, 0, 2}, {5348, 11019, 38463, 2}},
    };
    for (const auto& c : cases) {
        ImageBGRA16 image{};
        ASSERT_EQ(CreateImageBGRA16(image, 1, 1), 1);
        image.Pixels()[0] = c.in;
        ImageToYCbCr16(image);
        const Pixel16 p = image.Pixels()[0];
        EXPECT_TRUE(SamePixel(p, c.out)) << c.name << ": " << p.b << " " << p.g << " " << p.r;
        FreeImageBuffer(image);
    }

    // Back: grey returns exactly, colours come back within the weights' rounding.
    std::mt19937 random(3);
    ImageBGRA16 image{};
    ASSERT_EQ(CreateImageBGRA16(image, 200, 1), 1);
    image.Pixels()[0] = {1234, 1234, 1234, 77};
    // Channels between 8000 and 57999 keep Cb and Cr away from their limits. A clamped chroma
    // value could not be turned back to within the tolerance, as the pure blue case above shows.
    for (int i = 1; i < 200; ++i) {
        image.Pixels()[i] = {static_cast<uint16_t>(8000 + random() % 50000), static_cast<uint16_t>(8000 + random() % 50000),
                             static_cast<uint16_t>(8000 + random() % 50000), 5};
    }
    ImageBGRA16 original{};
    ASSERT_EQ(CopyImageBGRA16(original, &image), 1);
    ImageToYCbCr16(image);
    YCbCr16ToImage(image);
    EXPECT_TRUE(SamePixel(image.Pixels()[0], original.Pixels()[0]));
    for (int i = 1; i < 200; ++i) {
        const Pixel16 a = image.Pixels()[i], b = original.Pixels()[i];
        EXPECT_NEAR(a.r, b.r, 200) << i;
        EXPECT_NEAR(a.g, b.g, 200) << i;
        EXPECT_NEAR(a.b, b.b, 200) << i;
        EXPECT_EQ(a.a, b.a);
    }
    FreeImageBuffer(image);
    FreeImageBuffer(original);
}

TEST(ColorConvert, YCbCr16RowsConvertAsSinglePixels)
{
    // Wide rows run in vector lanes, a lone pixel one at a time: both ways
    // and back, over the whole range (clamped Cb and Cr included).
    std::mt19937 random(11);
    ImageBGRA16 row{}, pixel{};
    // 67 is 64 + 3, so groups of 4, 8 or 16 pixels leave a remainder and both the wide and the
    // leftover path run within one row.
    ASSERT_EQ(CreateImageBGRA16(row, 67, 1), 1);
    ASSERT_EQ(CreateImageBGRA16(pixel, 1, 1), 1);
    for (int x = 0; x < 67; ++x) {
        row.Pixels()[x] = {static_cast<uint16_t>(random()), static_cast<uint16_t>(random()),
                           static_cast<uint16_t>(random()), static_cast<uint16_t>(random())};
    }
    // Round 0 converts to YCbCr and round 1 converts that result back, so the second round starts
    // from values the first one really produces.
    for (int round = 0; round < 2; ++round) {
        // The row is converted in place, so its input is saved first and then fed to the lone
        // pixel column by column.
        ImageBGRA16 before{};
        ASSERT_EQ(CopyImageBGRA16(before, &row), 1);
        if (round == 0) ImageToYCbCr16(row);
        else YCbCr16ToImage(row);
        for (int x = 0; x < 67; ++x) {
            pixel.Pixels()[0] = before.Pixels()[x];
            if (round == 0) ImageToYCbCr16(pixel);
            else YCbCr16ToImage(pixel);
            EXPECT_TRUE(SamePixel(row.Pixels()[x], pixel.Pixels()[0])) << "round " << round << ", column " << x;
        }
        FreeImageBuffer(before);
    }
    FreeImageBuffer(row);
    FreeImageBuffer(pixel);
}

TEST(ColorConvert, YCbCr8)
{
    ImageBGRA8 image{};
    ASSERT_EQ(CreateImageBGRA8(image, 3, 1), 1);
    image.Pixels()[0] = {128, 128, 128, 1};
    image.Pixels()[1] = {0, 255, 0, 2};   // pure green: Y 149, Cb = (-149 x 579 >> 10) + 128 = 43
    image.Pixels()[2] = {255, 0, 0, 3};   // pure blue: Y 29, Cb 255
    ImageToYCbCr8(image);
    EXPECT_TRUE(SamePixel(image.Pixels()[0], Pixel8{128, 128, 128, 1}));
    EXPECT_TRUE(SamePixel(image.Pixels()[1], Pixel8{21, 43, 149, 2}));
    EXPECT_TRUE(SamePixel(image.Pixels()[2], Pixel8{107, 255, 29, 3}));
    YCbCr8ToImage(image);
    EXPECT_TRUE(SamePixel(image.Pixels()[0], Pixel8{128, 128, 128, 1}));
    // R = 149 + ((1437 x 21 - 183936) >> 10) = -2 clamps at 0; G = 149 - (-108137 >> 10) = 255.
    EXPECT_TRUE(SamePixel(image.Pixels()[1], Pixel8{0, 255, 0, 2}));
    // Blue comes back as 29 + 224 = 253, not 255. On the way in 226 x 579 / 1024 = 127.79 was
    // floored to 127, and the lost fraction is worth about two levels here.
    EXPECT_EQ(image.Pixels()[2].b, 29 + ((127 * 1812) >> 10));
    FreeImageBuffer(image);
}

TEST(ColorConvert, Hsl)
{
    // L is (max + min) / 2, so a pure colour gives 32767. Hue spreads the circle over 65535,
    // putting green at a third and blue at two thirds. For light cyan S is 32767 / (131070 -
    // 98303) = 1, which is stored as 65535.
    struct Case { const char* name; Pixel16 rgb; Pixel16 hsl; } cases[] = {
        // Stored as B = L, G = S, R = H.
        {"black", {0, 0, 0, 5}, {0, 0, 0, 5}},
        {"red", {0, 0, 65535, 6}, {32767, 65535, 0, 6}},
        {"green", {0, 65535, 0, 7}, {32767, 65535, 21844}},
        {"blue", {65535, 0, 0, 8}, {32767, 65535, 43690, 8}},
        {"grey", {30000, 30000, 30000, 9}, {30000, 0, 0, 9}},
        {"light cyan: S uses 2 - max - min, green wins a tie", {65535, 65535, 32768, 0}, {49151, 65535, 32767, 0}},
    };
    for (auto c : cases) {
        Pixel16 p = c.rgb;
        RgbToHsl16(&p, 1);
        EXPECT_NEAR(p.b, c.hsl.b, 1) << c.name;
        EXPECT_NEAR(p.g, c.hsl.g, 1) << c.name;
        EXPECT_NEAR(p.r, c.hsl.r, 1) << c.name;
        // Alpha is compared with the input pixel; the alpha in the hsl column takes no part.
        EXPECT_EQ(p.a, c.rgb.a) << c.name;
    }
    // The loop allows a difference of 1. Red is repeated here to pin the truncated values exactly.
    Pixel16 red{0, 0, 65535, 6};
    RgbToHsl16(&red, 1);
    EXPECT_TRUE(SamePixel(red, Pixel16{32767, 65535, 0, 6}));

    std::mt19937 random(11);
    Pixel16 pixels[300];
    for (auto& p : pixels) {
        p = {static_cast<uint16_t>(random()), static_cast<uint16_t>(random()), static_cast<uint16_t>(random()), 42};
    }
    Pixel16 copy[300];
    std::copy(std::begin(pixels), std::end(pixels), copy);
    RgbToHsl16(pixels, 300);
    HslToRgb16(pixels, 300);
    // Each of H, S, L loses up to one unit to truncation, and a hue unit moves
    // a channel by up to 6: the way back is close, not exact.
    for (int i = 0; i < 300; ++i) {
        EXPECT_NEAR(pixels[i].r, copy[i].r, 8) << i;
        EXPECT_NEAR(pixels[i].g, copy[i].g, 8) << i;
        EXPECT_NEAR(pixels[i].b, copy[i].b, 8) << i;
        EXPECT_EQ(pixels[i].a, 42);
    }
    Pixel16 grey{0, 0, 0, 1};
    // With S at 0 the hue has no effect, and L is written unchanged to all three channels.
    grey.b = 1234;  // L with S = 0
    HslToRgb16(&grey, 1);
    EXPECT_TRUE(SamePixel(grey, Pixel16{1234, 1234, 1234, 1}));
}

TEST(ColorConvert, AdobeToSrgb)
{
    // Expected values evaluated independently (Python doubles).
    struct Case { Pixel8 in, out; } cases[] = {
        {{255, 255, 255, 9}, {255, 255, 255, 9}},
        {{0, 255, 0, 8}, {0, 255, 0, 8}},  // outside sRGB: red and blue clamp at 0
        {{30, 60, 200, 7}, {21, 57, 232, 7}},
        {{128, 128, 128, 6}, {129, 129, 129, 6}},
    };
    ImageBGRA8 image{};
    ASSERT_EQ(CreateImageBGRA8(image, 4, 1), 1);
    for (int i = 0; i < 4; ++i) image.Pixels()[i] = cases[i].in;
    // Grey shows the change of curve by itself, since equal channels are not affected by the
    // primaries: 128 decodes to 0.5^2.199 = 0.2178, which the sRGB curve encodes as 129. Alpha
    // stays as it was.
    ConvertAdobeRgb8ToSrgb8(image);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SamePixel(image.Pixels()[i], cases[i].out)) << i;
    FreeImageBuffer(image);
}
