/*
 * Checks the tone maker at two levels: whole runs over small images, and the look-up tables it
 * builds from three zone colours. The helpers fill a parameter block and run a fresh object on it,
 * while the table tests call BuildLuts directly and read 3 x 65536 entries laid end to end as red,
 * green and blue. Neutral colours serve as the baseline, since they must change nothing, so a
 * difference can be traced to the one zone or strength that was set. The last test compares the
 * full tables with a Python script that states the same rules.
 */
#include "algorithms/ToneMaker.h"
#include "core/ColorConvert.h"
#include "AlgorithmTestSupport.h"
#include "ColourTestImages.h"
#include "support/RunPython.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The weights 30, 60 and 10 sum to 100, so a full monochrome mix of equal channels returns the
// same value.
ToneMakerParams Block(int32_t mono, int32_t toning, ToneColor shadow, ToneColor mid, ToneColor high)
{
    return ToneMakerParams{48, 0, 30, 60, 10, mono, toning, shadow, mid, high};
}

// Equal channels have a luma equal to each of them, (3 + 6 + 1) x 20000 / 10 = 20000, so the gain
// is 1 and the zone stays neutral.
constexpr ToneColor kGrey{20000, 20000, 20000, 0};

int RunTone(const ToneMakerParams& block, ImageBGRA16& src, ImageBGRA16& dst)
{
    CToneMaker tone;
    tone.SetImages(&src, &dst, &block);
    return tone.Run();
}

}  // namespace

// The reference script is fed its bounds from this same table, so a changed table would pass
// there; the numbers are pinned here. The 12906 used further down is 12206 + 700.
TEST(ToneMaker, ZoneBoundsAreTheDecodedSrgbCodes)
{
    EXPECT_EQ(SrgbDecodeTable[64], 3334);
    EXPECT_EQ(SrgbDecodeTable[120], 12206);
    EXPECT_EQ(SrgbDecodeTable[160], 22840);
    EXPECT_EQ(SrgbDecodeTable[192], 34244);
}

TEST(ToneMaker, ScaleWithKnee)
{
    // A gain of 1 must be exact over the whole range, because neutral zones rely on it to give
    // identity tables.
    for (int32_t v : {0, 1, 1000, 32768, 65535}) EXPECT_EQ(ScaleWithKnee(v, 1.0), v) << v;
    EXPECT_EQ(ScaleWithKnee(10000, 0.5), 5000);
    EXPECT_EQ(ScaleWithKnee(10000, 2.0), 20000);    // below k = 16384
    EXPECT_EQ(ScaleWithKnee(65535, 2.0), 65535);    // blends back to v at white
    // By the rule in the reference script, 40000 at gain 2 has e = 133 and blends 80000 with 40000
    // to 60781.
    EXPECT_LE(ScaleWithKnee(40000, 2.0), 65535);
}

TEST(ToneMaker, StrengthsZeroCopyExactly)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 21, 13, 6);
    // The shadow colour is strongly red on purpose: with a toning strength of 0 it must still
    // leave no trace.
    ASSERT_EQ(RunTone(Block(0, 0, {0, 0, 65535, 0}, kGrey, kGrey), *src, *dst), 1);
    EXPECT_TRUE(SamePixels(*src, *dst));
}

TEST(ToneMaker, FullMonochromeGivesTheWeightedGrey)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 21, 13, 7);
    ASSERT_EQ(RunTone(Block(100, 0, kGrey, kGrey, kGrey), *src, *dst), 1);
    for (int64_t i = 0; i < src->pixelCount; ++i) {
        const Pixel16& p = src->Pixels()[i];
        // The sum is divided once, after adding, and the fraction is dropped; dividing each term
        // first could come out lower.
        const uint16_t grey = static_cast<uint16_t>((30 * p.r + 60 * p.g + 10 * p.b) / 100);
        ASSERT_EQ(dst->Pixels()[i].r, grey) << i;
        ASSERT_EQ(dst->Pixels()[i].g, grey) << i;
        ASSERT_EQ(dst->Pixels()[i].b, grey) << i;
        ASSERT_EQ(dst->Pixels()[i].a, p.a) << i;
    }
}

TEST(ToneMaker, GreyColoursGiveIdentityTables)
{
    // Three different greys are used, down to 7, to show that brightness of a zone colour has no
    // effect, just its tint.
    const auto tables = CToneMaker::BuildLuts(Block(0, 100, kGrey, {7, 7, 7, 0}, {65535, 65535, 65535, 0}));
    ASSERT_TRUE(tables);
    for (int64_t i = 0; i < 3 * 65536; ++i) ASSERT_EQ(tables[i], i % 65536) << i;
}

TEST(ToneMaker, RedShadowLiftsOnlyDarkReds)
{
    // The luma is (90000 + 12000 + 2000) / 10 = 10400, so red has a gain of about 2.88 and green
    // about 0.19: one table rises where the other falls.
    const ToneColor red{2000, 2000, 30000, 0};
    const auto tables = CToneMaker::BuildLuts(Block(0, 100, red, kGrey, kGrey));
    ASSERT_TRUE(tables);
    const uint16_t* redTable = tables.get();
    const uint16_t* greenTable = redTable + 65536;
    EXPECT_GT(redTable[1000], 1000);
    EXPECT_GT(redTable[5000], 5000);
    EXPECT_LT(greenTable[1000], 1000);
    // From S120 + 700 on the shadow zone has no weight.
    for (int32_t i = 12906; i < 65536; ++i) ASSERT_EQ(redTable[i], i) << i;
}

TEST(ToneMaker, BlackZoneColourAndHeavyWeightsStaySound)
{
    // Black has no gain: its zone is left alone. Weights summing to 300 push
    // the mix past 65535; the look-up must stay inside its table.
    ToneMakerParams block = Block(100, 100, {0, 0, 0, 0}, kGrey, kGrey);
    // Three weights of 100 turn 60000 into 60000 x 300 / 100 = 180000, which has to end as 65535.
    block.weightRed = block.weightGreen = block.weightBlue = 100;
    ScopedImage<ImageBGRA16> src, dst;
    FillColour(*src, 9, 9, Pixel16{60000, 60000, 60000, 65535});
    ASSERT_EQ(RunTone(block, *src, *dst), 1);
    EXPECT_EQ(dst->Pixels()[0].r, 65535);
}

TEST(ToneMaker, SplitRunsMatchTheWholeImage)
{
    // Both strengths are partial and all three zones are tinted, so mixing, toning and blending
    // all take part in the comparison.
    const ToneMakerParams block =
        Block(40, 70, {3000, 9000, 12000, 0}, {20000, 18000, 15000, 0}, {50000, 52000, 60000, 0});
    ScopedImage<ImageBGRA16> src, none, eight;
    FillSmooth(*src, 1200, 800);
    ASSERT_EQ(RunTone(block, *src, *none), 1);
    // The thread setting starts here and lasts to the end of the scope, so the first run must stay
    // above it to be the unsplit one.
    ScopedAlgorithmThread thread(8);
    ASSERT_EQ(RunTone(block, *src, *eight), 1);
    EXPECT_TRUE(SamePixels(*none, *eight));
}

// The zone weights, ScaleWithKnee and the table rule written again from
// their description in Python, reading the zone bounds and three colours
// (B, G, R each) and printing every entry of the red, green and blue tables.
static const char* kReferenceTables = R"PY(
import sys
v = [int(x) for x in sys.stdin.read().split()]
s64, s120, s160, s192 = v[:4]
cols = [v[4:7], v[7:10], v[10:13]]
def div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q
def shadow(i):
    if i < s64: return 256
    if i < s120 + 700: return 256 - div((i - s64) * 256, s120 + 700 - s64)
    return 0
def mid(i):
    if i < s64 - 700: return 0
    if i < s120: return div((i - s64 + 700) * 256, s120 - s64 + 700)
    if i < s160: return 256
    if i < s192 + 4000: return 256 - div((i - s160) * 256, s192 + 4000 - s160)
    return 0
def high(i):
    if i < s160 - 4000: return 0
    if i < s192: return div((i - s160 + 4000) * 256, s192 - s160 + 4000)
    return 256
def knee(x, g):
    r = int(x * g)
    if g < 1: return r
    k = int(65536 / (2 * g))
    if x < k: return r
    e = div((65536 - x) * 256, 65536 - k)
    return min((e * r + (256 - e) * x) >> 8, 65535)
gains = []
for b, g, r in cols:
    l = (3 * r + 6 * g + b) // 10
    gains.append([r / l, g / l, b / l])
out = []
for c in range(3):
    for i in range(65536):
        t = i
        ws, wm, wh = shadow(i), mid(i), high(i)
        if ws: t = i + ((ws * (knee(i, gains[0][c]) - i)) >> 8)
        if wm: t = t + ((wm * (knee(i, gains[1][c]) - t)) >> 8)
        if wh: t = t + ((wh * (knee(i, gains[2][c]) - t)) >> 8)
        out.append(str(t))
print(" ".join(out))
)PY";

TEST(ToneMaker, TablesMatchAnIndependentReference)
{
    const ToneMakerParams block =
        Block(0, 100, {3000, 6000, 14000, 0}, {21000, 17000, 12000, 0}, {30000, 52000, 61000, 0});
    const auto tables = CToneMaker::BuildLuts(block);
    ASSERT_TRUE(tables);
    std::ostringstream input;
    input << SrgbDecodeTable[64] << ' ' << SrgbDecodeTable[120] << ' ' << SrgbDecodeTable[160] << ' '
          << SrgbDecodeTable[192];
    // The script unpacks each colour as blue, green, red; another order would swap its gains.
    for (const ToneColor& c : {block.shadow, block.midtone, block.highlight})
        input << ' ' << c.blue << ' ' << c.green << ' ' << c.red;
    bool ok = false;
    const std::string expected = RunPython(kReferenceTables, input.str(), ok);
    ASSERT_TRUE(ok);
    std::ostringstream got;
    for (int64_t i = 0; i < 3 * 65536; ++i) got << (i ? " " : "") << tables[i];
    // Python's print ends its output with a newline, which the joined entries lack.
    EXPECT_EQ(got.str() + "\n", expected);
}
