/*
 * Tests haze removal on synthetic low-contrast pictures and checks its helper functions on exact
 * values. Most runs go through RunDefog, which builds the parameter block and returns the result
 * of Run, 1 for success and 0 for refused parameters. The pictures show that strength 0 is nearly
 * neutral, that haze gains contrast, and that pure white and alpha survive.
 */
#include "algorithms/Defog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int RunDefog(ImageBGRA16& source, ImageBGRA16& destination, int32_t strength, int32_t window = 40)
{
    DefogParams block{sizeof(DefogParams), 0, window, strength};
    CDefog defog;
    defog.SetImages(&source, &destination, &block);
    return defog.Run();
}

// A low-contrast scene: values between lo and hi varying across the picture.
void MakeHazy(ImageBGRA16& image, int32_t w, int32_t h, uint16_t lo, uint16_t hi)
{
    ASSERT_TRUE(CreateImageBGRA16(image, w, h));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The remainder runs from 0 to 63, so dividing by 63 reaches both ends: with 20000 and
            // 30000, remainder 0 gives 20000 and 63 gives 30000. Green gets only half that
            // contrast.
            const uint16_t v = static_cast<uint16_t>(lo + (hi - lo) * ((x * 7 + y * 3) % 64) / 63);
            image.Row(y)[x] = Pixel16{v, static_cast<uint16_t>(v / 2 + lo / 2), v, 1234};
        }
    }
}

TEST(Defog, StrengthZeroChangesNothingButRounding)
{
    ScopedImage<ImageBGRA16> source, out;
    MakeHazy(*source, 300, 170, 100, 60000);
    ASSERT_EQ(RunDefog(*source, *out, 0), 1);
    int32_t worst = 0;
    for (int64_t i = 0; i < source->pixelCount; ++i) {
        const Pixel16 a = source->Pixels()[i], b = out->Pixels()[i];
        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        ASSERT_EQ(a.a, b.a);
    }
    EXPECT_LE(worst, 1);
}

TEST(Defog, StretchesHazeAndLeavesWhiteAlone)
{
    ScopedImage<ImageBGRA16> hazy, out, white, whiteOut;
    MakeHazy(*hazy, 320, 240, 20000, 30000);
    ASSERT_EQ(RunDefog(*hazy, *out, 70), 1);
    uint16_t inLo = 65535, inHi = 0, outLo = 65535, outHi = 0;
    for (int64_t i = 0; i < hazy->pixelCount; ++i) {
        inLo = std::min(inLo, hazy->Pixels()[i].r);
        inHi = std::max(inHi, hazy->Pixels()[i].r);
        outLo = std::min(outLo, out->Pixels()[i].r);
        outHi = std::max(outHi, out->Pixels()[i].r);
    }
    EXPECT_LT(outLo, inLo);
    // The input spans 10000 levels, so the output must span more than 13000.
    EXPECT_GT(outHi - outLo, 13 * (inHi - inLo) / 10);

    // lo = hi = 65535: o = 200, bp = wp = 65535, so the colour is kept.
    ASSERT_TRUE(CreateImageBGRA16(*white, 64, 48));
    for (int64_t i = 0; i < white->pixelCount; ++i) white->Pixels()[i] = Pixel16{65535, 65535, 65535, 7};
    ASSERT_EQ(RunDefog(*white, *whiteOut, 100), 1);
    EXPECT_EQ(std::memcmp(white->data, whiteOut->data, static_cast<size_t>(white->byteSize)), 0);
}

TEST(Defog, ProxyKeepsTheAspectAndNeverASideOfZero)
{
    struct Case {
        int32_t w, h, pw, ph;
    };
    // The longer side becomes 200 and the other follows in proportion, but not below 1: 100000 x
    // 10 would give 200 x 0.02.
    for (const Case& c : {Case{1000, 500, 200, 100}, Case{500, 1000, 100, 200}, Case{300, 300, 200, 200},
                          Case{100000, 10, 200, 1}, Case{3, 5000, 1, 200}}) {
        int32_t pw = 0, ph = 0;
        CDefog::ProxySize(c.w, c.h, pw, ph);
        EXPECT_EQ(pw, c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(ph, c.ph) << c.w << "x" << c.h;
    }
    ScopedImage<ImageBGRA16> strip, out;
    MakeHazy(*strip, 2000, 3, 20000, 30000);
    EXPECT_EQ(RunDefog(*strip, *out, 50), 1);
}

TEST(Defog, DivisorAndLevels)
{
    EXPECT_EQ(CDefog::Divisor(9999), 100);
    EXPECT_EQ(CDefog::Divisor(10000), 100);
    EXPECT_EQ(CDefog::Divisor(20000), 150);
    // The values from 10000 to 30000 fit 100 + (n - 10000) / 200 cut to an integer: 19999 / 200
    // gives 99, hence 199. Below 10000 the result stays at 100.
    EXPECT_EQ(CDefog::Divisor(29999), 199);
    EXPECT_EQ(CDefog::Divisor(30000), 200);
    EXPECT_EQ(CDefog::LevelsInSrgb(1000, 2000, 60000), 0);
    EXPECT_EQ(CDefog::LevelsInSrgb(60000, 2000, 60000), 65535);
    EXPECT_EQ(CDefog::LevelsInSrgb(65535, 2000, 60000), 65535);
    const uint16_t mid = CDefog::LevelsInSrgb(20000, 10000, 40000);
    EXPECT_GT(mid, 10000);
    EXPECT_LT(mid, 20000);  // stretching about 10000 darkens the middle
}

TEST(Defog, StoredBlockAndRangeChecks)
{
    DefogParams block{sizeof(DefogParams), 0xAAAA, 40, 70};
    uint8_t bytes[12];
    std::memcpy(bytes, &block, 12);
    // Little-endian layout: two bytes of size (12), the two filler bytes 0xAA, then 40 and 70 as
    // 32-bit values. A changed field size or order would break the stored form.
    const uint8_t expected[12] = {0x0C, 0x00, 0xAA, 0xAA, 0x28, 0, 0, 0, 0x46, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 12), 0);

    ScopedImage<ImageBGRA16> source, out;
    MakeHazy(*source, 40, 30, 0, 65535);
    EXPECT_EQ(RunDefog(*source, *out, 101), 0);
    EXPECT_EQ(RunDefog(*source, *out, -1), 0);
    EXPECT_EQ(RunDefog(*source, *out, 50, 0), 0);
    // All three refused runs share this destination, so none of them may have created pixels in
    // it.
    EXPECT_FALSE(out->HasPixels());
}

}  // namespace
