/*
 * Checks the builder of 65536-entry tone tables, the packed form of such a table and its
 * application to one image channel. Most tests go through a helper that prefills a table, lets the
 * builder run one stage on it and returns the result for comparison with listed entries, a formula
 * or another table. The order of stages matters, since a stage may work on what the table already
 * holds, and the tests cover both starting from identity and starting from other contents.
 */
#include "algorithms/ToneTables.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The pattern start is a scramble: 7919 is odd, so multiplying by it modulo 65536 gives each value
// once. A stage that wrongly reset or touched the table would show at once, which an identity
// start could hide.
std::vector<uint16_t> Table(uint16_t type, double a, double b, bool fromPattern = false)
{
    std::vector<uint16_t> table(kToneLutSize);
    for (int32_t i = 0; i < kToneLutSize; ++i) {
        table[i] = static_cast<uint16_t>(fromPattern ? (i * 7919) & 0xFFFF : i);
    }
    BuildToneLut(table.data(), type, a, b);
    return table;
}

struct Point {
    int32_t in, out;
};

struct TableCase {
    const char* name;
    uint16_t type;
    double a, b;
    std::vector<Point> points;
    bool elseIdentity;  // every entry not listed equals its index
};

class ToneLutTest : public ::testing::TestWithParam<TableCase> {};

// The identity flag is added to each case's type, so the prefill does not matter and the points
// describe one stage alone.
TEST_P(ToneLutTest, GivesTheListedEntries)
{
    const TableCase& c = GetParam();
    const std::vector<uint16_t> table = Table(c.type | kToneFromIdentity, c.a, c.b);
    std::vector<bool> listed(kToneLutSize, false);
    for (const Point& p : c.points) {
        EXPECT_EQ(table[p.in], p.out) << "entry " << p.in;
        listed[p.in] = true;
    }
    if (c.elseIdentity) {
        int32_t differing = 0;
        // Differences are counted rather than asserted one by one, so a broken table gives one
        // failure and not thousands.
        for (int32_t i = 0; i < kToneLutSize; ++i) differing += !listed[i] && table[i] != i;
        EXPECT_EQ(differing, 0);
    }
}

// Points sit where rounding or a limit decides. Gain 0.5 takes 65535 to 32767.5, listed as 32768,
// and 1 to 1, so halves go up. Levels 1000 to 3000 take 2000 to 1000 x 65535 / 2000 = 32767.5,
// listed as 32767, so there the fraction is dropped. Equal level points must give a clean step at
// 1000 and not a division by zero.
INSTANTIATE_TEST_SUITE_P(
    ToneTables, ToneLutTest,
    ::testing::Values(
        TableCase{"IdentityOnly", kToneNone, 5, 9, {}, true},
        TableCase{"GainOneAnyKnee", kToneGain, 1, 20000, {}, true},
        TableCase{"GainTwoKnee", kToneGain, 2, 20000,
                  {{65535, 65535}, {45535, 65535}, {100, 200}, {32767, 65534}, {0, 0}}, false},
        // Inside the knee the result blends back to the input: at 60000,
        // d = 185 and r = (60000 x 185 + 71 x 72000) >> 8.
        TableCase{"GainKneeBlend", kToneGain, 1.2, 20000, {{60000, 63328}}, false},
        TableCase{"GainHalf", kToneGain, 0.5, 0, {{100, 50}, {65535, 32768}, {1, 1}}, false},
        TableCase{"ContrastOne", kToneContrast, 1, 0, {{0, 1}}, true},
        TableCase{"ContrastFlat", kToneContrast, 0, 20000,
                  {{0, 1}, {32768, 32768}, {65535, 65407}, {1, 129}, {100, 356}, {32767, 32768}},
                  false},
        TableCase{"SineZero", kToneSineContrast, 0, 0, {}, true},
        TableCase{"Sine", kToneSineContrast, 0.1, 0, {{16384, 22937}, {0, 0}}, false},
        TableCase{"LevelsEqualPoints", kToneLevels, 1000, 1000,
                  {{0, 0}, {999, 0}, {1000, 65535}, {65535, 65535}}, false},
        TableCase{"Levels", kToneLevels, 1000, 3000,
                  {{999, 0}, {1000, 0}, {2000, 32767}, {2999, 65502}, {3000, 65535}}, false},
        TableCase{"SrgbLevelsFullRange", kToneSrgbLevels, 0, 65535, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToneTables, UnknownTypesLeaveTheTable)
{
    const std::vector<uint16_t> before = Table(kToneNone, 0, 0, true);
    for (uint16_t type : {2, 7, 0x42}) EXPECT_EQ(Table(type, 3, 4, true), before) << type;
    // The identity flag takes effect even when the type beside it is unknown: the scrambled start
    // is replaced and no stage follows.
    EXPECT_EQ(Table(kToneFromIdentity | 2, 3, 4, true), Table(kToneFromIdentity, 0, 0));
}

// Entry 1000 goes to 2000 and back to 1000, but 40000 would reach 80000, is held at 65535 and
// halves to 32768: what the first stage clips, the second cannot restore.
TEST(ToneTables, StagesComposeOnTheCurrentEntries)
{
    std::vector<uint16_t> table = Table(kToneFromIdentity | kToneGain, 2, 0);
    BuildToneLut(table.data(), kToneGain, 0.5, 0);
    EXPECT_EQ(table[1000], 1000);
    EXPECT_EQ(table[40000], 32768);  // clamped at the first stage
    // Levels ignore what the table held.
    BuildToneLut(table.data(), kToneLevels, 0, 65535);
    EXPECT_EQ(table, Table(kToneFromIdentity, 0, 0));
}

// The expected value is worked out in floating point: encode the input and both points, stretch
// linearly between them, decode again. A difference of up to 1 is accepted, which leaves room for
// rounding.
TEST(ToneTables, LevelsInSrgbSpaceMatchTheirFormula)
{
    // Black 4000, white 50000: a point in the middle of the encoded range.
    const std::vector<uint16_t> table = Table(kToneFromIdentity | kToneSrgbLevels, 4000, 50000);
    auto encode = [](double x) { return x < 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; };
    auto decode = [](double y) { return y < 0.04045 ? y / 12.92 : std::pow((y + 0.055) / 1.055, 2.4); };
    const double lb = encode(4000 / 65535.0);
    const double lw = encode(50000 / 65535.0);
    int32_t far = 0;
    for (int32_t i = 0; i < kToneLutSize; ++i) {
        const double g = encode(i / 65535.0);
        const double expected = g <= lb ? 0 : g >= lw ? 65535 : decode((g - lb) / (lw - lb)) * 65535;
        far += std::abs(table[i] - expected) > 1;
    }
    EXPECT_EQ(far, 0);
    EXPECT_EQ(table[3999], 0);
    EXPECT_EQ(table[50000], 65535);
}

TEST(ToneTables, PackedCurveKnotsAndRoundTrip)
{
    const int32_t expectedKnots[] = {0, 128, 300, 512, 700, 1024, 1536, 2048};
    // The first knots are irregular; from 1024 on they are 512 apart, so knot 130 is 1024 + 125 x
    // 512 = 65024. The last one is 65535, which makes the final segment 511 long instead of 512.
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(PackedCurveKnot(k), expectedKnots[k]);
    EXPECT_EQ(PackedCurveKnot(130), 65024);
    EXPECT_EQ(PackedCurveKnot(131), 65535);

    const std::vector<uint16_t> identity = Table(kToneFromIdentity, 0, 0);
    PackedCurve packed{};
    LutToCurvePoints(identity.data(), packed.samples);
    // Filled with 7 so that an entry the expansion failed to write would differ from the identity.
    std::vector<uint16_t> expanded(kToneLutSize, 7);
    CurvePointsToLut(packed.samples, expanded.data());
    EXPECT_EQ(expanded, identity);

    // A table bent above the last regular knot keeps only the knots there.
    std::vector<uint16_t> bent = identity;
    // The bend lies strictly between the last two knots, where nothing is sampled. The packed form
    // therefore loses it, and expansion draws a straight line from 65024 to 65535.
    for (int32_t i = 65025; i < 65535; ++i) bent[i] = 100;
    LutToCurvePoints(bent.data(), packed.samples);
    CurvePointsToLut(packed.samples, expanded.data());
    for (int32_t i = 0; i <= 65024; ++i) ASSERT_EQ(expanded[i], i);
    EXPECT_EQ(expanded[65535], 65535);
    EXPECT_EQ(expanded[65280], 65024 + (256 * 511) / 511);

    // A falling segment rounds toward its first sample.
    PackedCurve falling{};
    for (int32_t k = 0; k < kPackedCurveSamples; ++k) falling.samples[k] = static_cast<uint16_t>(k < 1 ? 10 : 0);
    CurvePointsToLut(falling.samples, expanded.data());
    EXPECT_EQ(expanded[0], 10);
    EXPECT_EQ(expanded[64], 5);    // 10 - 640/128 = 5
    EXPECT_EQ(expanded[100], 3);   // 10 + (100 x -10) / 128 = 10 - 7
    EXPECT_EQ(expanded[128], 0);
}

TEST(ToneTables, ApplyMapsOneChannelOnly)
{
    ScopedAlgorithmThread thread(4);  // large enough to be shared by the help threads
    ScopedImage<ImageBGRA16> source;
    ScopedImage<ImageBGRA16> destination;
    FillPattern(*source, 1000, 600);
    FillPattern(*destination, 1000, 600, 99);
    const std::vector<uint16_t> half = Table(kToneFromIdentity | kToneGain, 0.5, 0);
    // Channel 1 is green. The untouched image below is filled with the same size and seed as the
    // destination, so it stands for its state before this call.
    ApplyLutToChannel(source.get(), *destination, 1, half.data());
    ScopedImage<ImageBGRA16> untouched;
    FillPattern(*untouched, 1000, 600, 99);
    for (int64_t i = 0; i < source->pixelCount; ++i) {
        const Pixel16 s = source->Pixels()[i];
        const Pixel16 d = destination->Pixels()[i];
        const Pixel16 u = untouched->Pixels()[i];
        ASSERT_EQ(d.g, half[s.g]) << i;
        ASSERT_TRUE(d.b == u.b && d.r == u.r && d.a == u.a) << i;
    }
    // In place, and a mismatched pair that is left alone.
    ApplyLutToChannel(nullptr, *destination, 3, half.data());
    EXPECT_EQ(destination->Pixels()[5].a, half[untouched->Pixels()[5].a]);
    ScopedImage<ImageBGRA16> small;
    FillPattern(*small, 3, 3);
    const Pixel16 before = small->Pixels()[0];
    // The sizes differ, so the call must write nothing; one pixel is compared with its earlier
    // value.
    ApplyLutToChannel(source.get(), *small, 0, half.data());
    EXPECT_EQ(small->Pixels()[0].b, before.b);
}

}  // namespace
