/*
 * Tests the tone curve and the hue-indexed HSL curve by running them on pattern images and
 * comparing with results computed here from the same lookup tables. Small helpers build the
 * tables, wire up one run and compare images. Where a colour space conversion is involved, the
 * expected value goes through that conversion too, or through Python's colorsys, because the round
 * trip alone changes pixels. The packed form of the curves is tested by packing, unpacking and
 * comparing at the sampled knots.
 */
#include "algorithms/Curve.h"
#include "algorithms/HSBCurve.h"
#include "algorithms/ToneTables.h"
#include "core/ColorConvert.h"
#include "AlgorithmTestSupport.h"
#include "support/RunPython.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// The tables lie back to back, so table t starts at t * kToneLutSize; the tests rely on this
// layout for their own offsets too.
std::vector<uint16_t> Identities(int32_t count)
{
    std::vector<uint16_t> tables(size_t(count) * kToneLutSize);
    for (int32_t t = 0; t < count; ++t) {
        BuildToneLut(tables.data() + int64_t{t} * kToneLutSize, kToneFromIdentity, 0, 0);
    }
    return tables;
}

int RunCurve(const ImageBGRA16& source, ImageBGRA16& destination, int32_t channel,
             const std::vector<uint16_t>& tables)
{
    // The block states the number of 16-bit entries, not bytes. It and the tables stay alive until
    // Run has returned.
    CurveParams block{sizeof(CurveParams), 0, channel, static_cast<uint32_t>(tables.size()),
                      tables.data()};
    CCurve curve;
    curve.SetImages(const_cast<ImageBGRA16*>(&source), &destination, &block);
    return curve.Run();
}

bool SameImage(const ImageBGRA16& a, const ImageBGRA16& b)
{
    // The size test comes first so that memcmp cannot read past the shorter buffer.
    return a.byteSize == b.byteSize &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.byteSize)) == 0;
}

TEST(Curve, IdentityTablesReproduceTheSource)
{
    ScopedImage<ImageBGRA16> source;
    FillPattern(*source, 70, 50);
    for (int32_t channel : {0, 1, 2, 3, 7, -1}) {
        ScopedImage<ImageBGRA16> out;
        // Channels 1 to 3 take three tables and the others one. The values 7 and -1 must also run
        // with a single table.
        ASSERT_EQ(RunCurve(*source, *out, channel, Identities(channel >= 1 && channel <= 3 ? 3 : 1)), 1);
        EXPECT_TRUE(SameImage(*source, *out)) << channel;
    }
    // Luma: only the rounding of the Y/Cb/Cr round trip remains.
    ScopedImage<ImageBGRA16> out;
    // Channel 4 goes through Y/Cb/Cr even with an identity table, so the result is compared with a
    // converted copy rather than with the source.
    ASSERT_EQ(RunCurve(*source, *out, 4, Identities(1)), 1);
    ScopedImage<ImageBGRA16> roundTrip;
    CopyImageBGRA16(*roundTrip, source.get());
    ImageToYCbCr16(*roundTrip);
    YCbCr16ToImage(*roundTrip);
    EXPECT_TRUE(SameImage(*roundTrip, *out));
}

TEST(Curve, ChannelTablesGoToRedGreenBlueInOrder)
{
    ScopedAlgorithmThread thread(4);
    ScopedImage<ImageBGRA16> source;
    FillPattern(*source, 1000, 1000);  // split into strips
    // Three different curves, so that swapped tables show up as wrong pixels.
    std::vector<uint16_t> tables(3 * kToneLutSize);
    BuildToneLut(tables.data(), kToneFromIdentity | kToneLevels, 0, 32768);         // red
    BuildToneLut(tables.data() + kToneLutSize, kToneFromIdentity | kToneGain, 0.5, 0);  // green
    BuildToneLut(tables.data() + 2 * kToneLutSize, kToneFromIdentity | kToneSineContrast, 0.05, 0);
    ScopedImage<ImageBGRA16> out;
    ASSERT_EQ(RunCurve(*source, *out, 2, tables), 1);
    int64_t wrong = 0;
    for (int64_t i = 0; i < source->pixelCount; ++i) {
        const Pixel16 s = source->Pixels()[i];
        const Pixel16 o = out->Pixels()[i];
        // Tables are ordered red, green, blue although a pixel stores blue first. Red indexes the
        // first table directly, green starts one table further on and blue two; alpha must pass
        // unchanged.
        wrong += o.r != tables[s.r] || o.g != tables[kToneLutSize + s.g] ||
                 o.b != tables[2 * kToneLutSize + s.b] || o.a != s.a;
    }
    EXPECT_EQ(wrong, 0);

    // Composite: one table for all three.
    std::vector<uint16_t> one(tables.begin(), tables.begin() + kToneLutSize);
    // The output image is reused with its old pixels, so this also shows that a second run
    // replaces them.
    ASSERT_EQ(RunCurve(*source, *out, 0, one), 1);
    const Pixel16 s = source->Pixels()[777];
    const Pixel16 o = out->Pixels()[777];
    EXPECT_TRUE(o.r == one[s.r] && o.g == one[s.g] && o.b == one[s.b]);
}

TEST(Curve, InPlaceRunOverStripsMapsEveryPixelOnce)
{
    ScopedAlgorithmThread thread(4);
    ScopedImage<ImageBGRA16> image;
    FillPattern(*image, 1000, 1000);
    ScopedImage<ImageBGRA16> original;
    CopyImageBGRA16(*original, image.get());
    std::vector<uint16_t> table(kToneLutSize);
    BuildToneLut(table.data(), kToneFromIdentity | kToneGain, 0.75, 0);
    // Source and target are the same image. A pixel visited by two strips would go through the
    // table twice and differ from the expected image.
    ASSERT_EQ(RunCurve(*image, *image, 0, table), 1);
    ASSERT_EQ(RunCurve(*image, *image, 4, Identities(1)), 1);  // luma: copies onto itself
    ScopedImage<ImageBGRA16> expected;
    CopyImageBGRA16(*expected, original.get());
    for (int64_t i = 0; i < expected->pixelCount; ++i) {
        Pixel16& p = expected->Pixels()[i];
        // The initialiser order is b, g, r, a. The new pixel is complete before it is assigned, so
        // each lookup still reads the old value.
        p = Pixel16{table[p.b], table[p.g], table[p.r], p.a};
    }
    // The conversions follow the table step because the luma run above started from the already
    // mapped image.
    ImageToYCbCr16(*expected);
    YCbCr16ToImage(*expected);
    EXPECT_TRUE(SameImage(*expected, *image));
}

TEST(Curve, BlocksWithoutTheirTablesFail)
{
    ScopedImage<ImageBGRA16> source;
    FillPattern(*source, 8, 8);
    ScopedImage<ImageBGRA16> out;
    EXPECT_EQ(RunCurve(*source, *out, 1, Identities(1)), 0);  // three tables needed
    // The count claims a full table, but the pointer is null.
    CurveParams noTables{sizeof(CurveParams), 0, 0, 65536, nullptr};
    CCurve curve;
    curve.SetImages(source.get(), out.get(), &noTables);
    EXPECT_EQ(curve.Run(), 0);
    // The pointer lies past the 20 bytes a 32-bit record would state.
    const std::vector<uint16_t> one = Identities(1);
    CurveParams shortBlock{20, 0, 0, 65536, one.data()};
    curve.SetImages(source.get(), out.get(), &shortBlock);
    EXPECT_EQ(curve.Run(), 0);
    // None of the three refused runs may have created an image in the target.
    EXPECT_FALSE(out->HasPixels());
}

TEST(Curve, StepFormRoundTripsThroughPackedCurves)
{
    std::vector<uint16_t> tables(3 * kToneLutSize);
    for (int32_t c = 0; c < 3; ++c) {
        // Each curve starts from a different level (0, 1000, 2000), so mixing them up would be
        // noticed.
        BuildToneLut(tables.data() + int64_t{c} * kToneLutSize, kToneFromIdentity | kToneLevels,
                     1000.0 * c, 60000);
    }
    std::vector<uint8_t> block;
    ASSERT_EQ(PackCurveStep(kCurveGreen, tables.data(), block), 1);
    // One channel byte, then three curves of 264 bytes each, 793 in total.
    ASSERT_EQ(block.size(), 1u + 3 * 264);
    // Samples take two bytes, so sample 6 starts at 1 + 6 * 2 = 13.
    EXPECT_EQ(block[0], kCurveGreen);
    // Sample 6 of the first table (knot 1536) little-endian at byte 13.
    EXPECT_EQ(block[13] | (block[14] << 8), tables[1536]);
    int32_t channel = -1;
    std::vector<uint16_t> expanded;
    ASSERT_EQ(UnpackCurveStep(block.data(), block.size(), channel, expanded), 1);
    EXPECT_EQ(channel, kCurveGreen);
    ASSERT_EQ(expanded.size(), tables.size());
    for (int32_t k = 0; k < kPackedCurveSamples; ++k) {
        for (int32_t c = 0; c < 3; ++c) {
            // Only the knots are compared: the packed form keeps samples, so entries between them
            // need not come back exactly.
            const int64_t at = int64_t{c} * kToneLutSize + PackedCurveKnot(k);
            EXPECT_EQ(expanded[at], tables[at]);
        }
    }
    // Length and channel must agree; the hue form is three curves exactly.
    EXPECT_EQ(UnpackCurveStep(block.data(), block.size() - 1, channel, expanded), 0);
    // The composite channel takes one curve, so a block with three is too long for it.
    block[0] = kCurveComposite;
    EXPECT_EQ(UnpackCurveStep(block.data(), block.size(), channel, expanded), 0);
    block[0] = 9;
    EXPECT_EQ(UnpackCurveStep(block.data(), block.size(), channel, expanded), 0);
    // The hue form has no channel byte: skipping it leaves 3 * 264 = 792 bytes, and one byte fewer
    // must fail.
    EXPECT_EQ(UnpackHueCurveStep(block.data() + 1, 792, expanded), 1);
    EXPECT_EQ(expanded.size(), 3u * kToneLutSize);
    EXPECT_EQ(UnpackHueCurveStep(block.data(), 791, expanded), 0);
}

// Pixels made from HSL values, so their hue and saturation are known.
Pixel16 FromHsl(uint16_t h, uint16_t s, uint16_t l)
{
    // HSL values travel in a colour pixel: lightness in b, saturation in g, hue in r.
    Pixel16 p{l, s, h, 65535};
    HslToRgb16(&p, 1);
    return p;
}

std::vector<uint16_t> ConstantTables(uint16_t hue, uint16_t saturation, uint16_t lightness)
{
    // Here 32768 is neutral for all three: no hue turn, and saturation and lightness unchanged.
    std::vector<uint16_t> tables(3 * kToneLutSize);
    std::fill(tables.begin(), tables.begin() + kToneLutSize, hue);
    std::fill(tables.begin() + kToneLutSize, tables.begin() + 2 * kToneLutSize, saturation);
    std::fill(tables.begin() + 2 * kToneLutSize, tables.end(), lightness);
    return tables;
}

int RunHsb(const ImageBGRA16& source, ImageBGRA16& destination, const std::vector<uint16_t>& tables)
{
    CHSBCurve curve;
    // No length is passed along, so the vector must hold all three tables.
    curve.SetImages(const_cast<ImageBGRA16*>(&source), &destination, tables.data());
    return curve.Run();
}

Pixel16 RoundTrip(Pixel16 p)
{
    RgbToHsl16(&p, 1);
    HslToRgb16(&p, 1);
    return p;
}

// The HSL round trip by Python's own colour conversions, each value cut to
// 16 bits on the way as the stored HSL pixel cuts it.
const char* kReferenceHslRoundTrip = R"PY(
import colorsys, math, sys
v = [int(t) for t in sys.stdin.read().split()]
cut = lambda x: math.trunc(x * 65535)
out = []
for i in range(0, len(v), 3):
    r, g, b = (c / 65535 for c in v[i:i + 3])
    h, l, s = colorsys.rgb_to_hls(r, g, b)
    h, l, s = cut(h) / 65535, cut(l) / 65535, cut(s) / 65535
    out += [cut(c) for c in colorsys.hls_to_rgb(h, l, s)]
print(" ".join(map(str, out)))
)PY";

TEST(HSBCurve, NeutralTablesGiveTheHslRoundTrip)
{
    ScopedImage<ImageBGRA16> source;
    FillPattern(*source, 40, 30);
    ScopedImage<ImageBGRA16> out;
    ASSERT_EQ(RunHsb(*source, *out, ConstantTables(32768, 32768, 32768)), 1);
    std::ostringstream input;
    for (int64_t i = 0; i < source->pixelCount; ++i) {
        const Pixel16& p = source->Pixels()[i];
        input << p.r << ' ' << p.g << ' ' << p.b << ' ';
    }
    bool ok = false;
    std::istringstream expected(RunPython(kReferenceHslRoundTrip, input.str(), ok));
    ASSERT_TRUE(ok);
    // Float rounding may move a cut value by one unit, which the way back
    // can widen to a few units; anything more is a different conversion.
    int worst = 0;
    for (int64_t i = 0; i < out->pixelCount; ++i) {
        const Pixel16& p = out->Pixels()[i];
        // Red, green, blue is the order in which the numbers were sent to Python and come back;
        // another order would compare unrelated values.
        for (int channel : {p.r, p.g, p.b}) {
            int reference = -1;
            expected >> reference;
            worst = std::max(worst, std::abs(channel - reference));
        }
        ASSERT_EQ(p.a, source->Pixels()[i].a);
    }
    EXPECT_LE(worst, 6);
    // Without tables the run must fail, even though both images are usable.
    CHSBCurve none;
    none.SetImages(source.get(), out.get(), nullptr);
    EXPECT_EQ(none.Run(), 0);
}

TEST(HSBCurve, TablesActOnTheirOwnHueOnly)
{
    ScopedImage<ImageBGRA16> source;
    CreateImageBGRA16(*source, 4, 1);
    source->Pixels()[0] = FromHsl(20000, 50000, 30000);
    source->Pixels()[1] = FromHsl(30000, 50000, 30000);
    source->Pixels()[2] = FromHsl(30000, 3000, 20000);
    source->Pixels()[3] = FromHsl(30000, 50000, 20000);
    // The hue each pixel really has after the conversion.
    Pixel16 hsl[4];
    for (int32_t i = 0; i < 4; ++i) {
        // The tables are indexed by the hue found in the RGB pixel, which rounding can move away
        // from the 20000 or 30000 it was made from.
        hsl[i] = source->Pixels()[i];
        RgbToHsl16(&hsl[i], 1);
    }
    // If both hues were equal, the entry zeroed below would grey the second pixel as well.
    ASSERT_NE(hsl[0].r, hsl[1].r);

    std::vector<uint16_t> tables = ConstantTables(32768, 32768, 32768);
    tables[kToneLutSize + hsl[0].r] = 0;  // saturation 0 at the first pixel's hue
    ScopedImage<ImageBGRA16> out;
    ASSERT_EQ(RunHsb(*source, *out, tables), 1);
    const Pixel16 grey = out->Pixels()[0];
    EXPECT_TRUE(grey.r == grey.g && grey.g == grey.b);
    // An untouched pixel still passes through HSL and back, so it is compared with its round trip
    // and not with the source.
    const Pixel16 kept = RoundTrip(source->Pixels()[1]);
    EXPECT_EQ(out->Pixels()[1].r, kept.r);
    EXPECT_EQ(out->Pixels()[1].g, kept.g);

    // Lightness table 65535 (199 percent): no change at saturation 3000, the
    // full change at saturation 50000.
    tables = ConstantTables(32768, 32768, 65535);
    ASSERT_EQ(RunHsb(*source, *out, tables), 1);
    const Pixel16 pale = RoundTrip(source->Pixels()[2]);
    EXPECT_EQ(out->Pixels()[2].r, pale.r);
    EXPECT_EQ(out->Pixels()[2].b, pale.b);
    Pixel16 bright = out->Pixels()[3];
    RgbToHsl16(&bright, 1);
    // 65535 * 100 / 32768 is 199 in whole numbers, so a lightness of 20000 should become about
    // 39800. The margin of 3 absorbs conversion rounding.
    EXPECT_NEAR(bright.b, hsl[3].b * 199 / 100, 3);

    // A hue table of 32768 + 1000 turns the hue by 1000.
    tables = ConstantTables(33768, 32768, 32768);
    ASSERT_EQ(RunHsb(*source, *out, tables), 1);
    Pixel16 turned = out->Pixels()[1];
    RgbToHsl16(&turned, 1);
    // The hue is near 30000, so adding 1000 stays far from the 16-bit end and needs no wrap.
    EXPECT_NEAR(turned.r, hsl[1].r + 1000, 3);
}

}  // namespace
