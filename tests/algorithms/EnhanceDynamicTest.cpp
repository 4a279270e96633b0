/*
 * Checks both methods of the shadow and highlight adjustment. The curve test reads the table
 * straight from BuildCurve, while the others send a parameter block through RunEnhance and look at
 * the pixels. For the local method the expected values are rebuilt from the shared tone tables and
 * mask blur, then compared at the centres of three flat zones, where neighbouring zones have no
 * influence.
 */
#include "algorithms/EnhanceDynamic.h"
#include "algorithms/ChannelOP.h"
#include "algorithms/ToneTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

int RunEnhance(ImageBGRA16& source, ImageBGRA16& destination, int32_t method, int32_t s, int32_t h)
{
    EnhanceDynamicParams block{sizeof(EnhanceDynamicParams), 0, method, s, h};
    CEnhanceDynamic enhance;
    enhance.SetImages(&source, &destination, &block);
    return enhance.Run();
}

TEST(EnhanceDynamic, CurveThroughTheKnots)
{
    std::vector<uint16_t> table(65536);
    CEnhanceDynamic::BuildCurve(table.data(), 50, 0);
    EXPECT_EQ(table[0], 0);
    // Shadow strength 50 lifts this knot by 5000, from 8000 to 13000, and leaves the middle and
    // both ends where they were.
    EXPECT_EQ(table[8000], 13000);
    EXPECT_EQ(table[32768], 32768);
    EXPECT_EQ(table[57355], 57536);
    EXPECT_EQ(table[65535], 65535);
    for (int32_t i = 1; i < 65536; ++i) ASSERT_GE(table[i], table[i - 1]) << i;

    CEnhanceDynamic::BuildCurve(table.data(), 0, 100);
    EXPECT_EQ(table[8000], 8000);
    // Highlight strength 100 takes 10000 off the 57536 that this entry has at strength 0, giving
    // 47536, while the shadow knot stays put.
    EXPECT_EQ(table[57355], 57536 - 10000);
}

// Left half dark (luma 4000), right half bright (50000), middle band grey.
void MakeZones(ImageBGRA16& image)
{
    // A fatal assertion leaves only this helper, not the test that called it, and it needs a
    // function returning void.
    ASSERT_TRUE(CreateImageBGRA16(image, 600, 300));
    for (int32_t y = 0; y < 300; ++y) {
        for (int32_t x = 0; x < 600; ++x) {
            const uint16_t v = x < 200 ? 4000 : x < 400 ? 20000 : 50000;
            image.Row(y)[x] = Pixel16{v, v, v, 99};
        }
    }
}

TEST(EnhanceDynamic, BothStrengthsZeroCopyWhateverTheMethod)
{
    ScopedImage<ImageBGRA16> source;
    MakeZones(*source);
    // Zero strengths must copy even for method 7, which no other test here uses, so a block that
    // changes nothing does not depend on its method.
    for (int32_t method : {0, 1, 7}) {
        ScopedImage<ImageBGRA16> out;
        ASSERT_EQ(RunEnhance(*source, *out, method, 0, 0), 1);
        EXPECT_EQ(std::memcmp(source->data, out->data, static_cast<size_t>(source->byteSize)), 0);
    }
}

TEST(EnhanceDynamic, LocalMethodWorksByArea)
{
    ScopedImage<ImageBGRA16> source, out;
    MakeZones(*source);
    std::vector<uint16_t> shadow(65536), highlight(65536);
    BuildToneLut(shadow.data(), kToneFromIdentity, 0, 0);
    // The gain works on the identity table filled just before, so the order of the two calls
    // matters. The divisor is written 20.0 to get 2.5; whole-number division would give 2.
    BuildToneLut(shadow.data(), kToneGain, 50 / 20.0, 50000);
    BuildToneLut(highlight.data(), kToneFromIdentity, 0, 0);
    BuildToneLut(highlight.data(), kToneGain, 0.5, 32768);

    // The mask blur keeps a flat 255 at a little under 255; the weights
    // inside a large zone are that value.
    ScopedImage<Gray8> flat, blurred;
    ASSERT_TRUE(CreateGray8(*flat, 600, 300));
    std::memset(flat->data, 255, static_cast<size_t>(flat->byteSize));
    CChannelOP op;
    ASSERT_TRUE(op.BlurMask(*blurred, 20.0, *flat));
    const int32_t full = blurred->Row(150)[300];
    ASSERT_GE(full, 250);
    // Moves c toward its target by full / 255, truncating toward zero, so both lifts and cuts stop
    // short rather than overshoot. With c 4000, target 6500 and full 250: 2500 x 250 / 255 = 2450,
    // giving 6450.
    auto blend = [&](int32_t c, int32_t target) { return c + (target - c) * full / 255; };

    ASSERT_EQ(RunEnhance(*source, *out, 1, 50, 25), 1);
    // Five blur radii (20) from every border of their zone.
    const Pixel16 dark = out->Row(150)[100], grey = out->Row(150)[300], bright = out->Row(150)[500];
    EXPECT_EQ(dark.g, blend(4000, shadow[4000]));
    EXPECT_GT(dark.g, 4000);
    EXPECT_EQ(grey.g, 20000);
    EXPECT_EQ(bright.g, blend(50000, highlight[50000]));
    EXPECT_LT(bright.g, 50000);
    EXPECT_EQ(bright.a, 99);

    // Shadow 0 leaves the shadows alone while the highlights still change.
    ASSERT_EQ(RunEnhance(*source, *out, 1, 0, 25), 1);
    EXPECT_EQ(out->Row(150)[100].g, 4000);
    EXPECT_EQ(out->Row(150)[500].g, blend(50000, highlight[50000]));
}

TEST(EnhanceDynamic, OutOfRangeBlocksFail)
{
    ScopedImage<ImageBGRA16> source, out;
    MakeZones(*source);
    EXPECT_EQ(RunEnhance(*source, *out, 0, 101, 0), 0);
    EXPECT_EQ(RunEnhance(*source, *out, 1, 0, -5), 0);
    CEnhanceDynamic enhance;
    // RunEnhance always passes a block, so the null block has to be set on the filter directly.
    enhance.SetImages(source.get(), out.get(), nullptr);
    EXPECT_EQ(enhance.Run(), 0);
}

}  // namespace
