#include "algorithms/BrightnessContrast.h"
#include "algorithms/ToneTables.h"
#include "algorithms/Visual.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// 256 x 256 pixels: pixel i holds i in B, G and R and 65535 - i in alpha.
void MakeRamp(ImageBGRA16& image)
{
    CreateImageBGRA16(image, 256, 256);
    for (int32_t i = 0; i < 65536; ++i) {
        const uint16_t v = static_cast<uint16_t>(i);
        image.Pixels()[i] = Pixel16{v, v, v, static_cast<uint16_t>(65535 - i)};
    }
}

int RunBricon(const ImageBGRA16& source, ImageBGRA16& destination, int32_t b, int32_t c)
{
    BrightnessContrastParams block{sizeof(BrightnessContrastParams), 0, b, c};
    CBrightnessContrast algorithm;
    algorithm.SetImages(const_cast<ImageBGRA16*>(&source), &destination, &block);
    return algorithm.Run();
}

struct BriconCase {
    const char* name;
    int32_t brightness, contrast;
    std::vector<std::pair<int32_t, int32_t>> points;
};

class BriconTest : public ::testing::TestWithParam<BriconCase> {};

TEST_P(BriconTest, MapsTheRamp)
{
    const BriconCase& c = GetParam();
    ScopedAlgorithmThread thread(4);
    ScopedImage<ImageBGRA16> ramp;
    ScopedImage<ImageBGRA16> out;
    MakeRamp(*ramp);
    ASSERT_EQ(RunBricon(*ramp, *out, c.brightness, c.contrast), 1);
    for (auto [in, expected] : c.points) {
        const Pixel16 p = out->Pixels()[in];
        EXPECT_EQ(p.b, expected) << "input " << in;
        EXPECT_TRUE(p.g == p.b && p.r == p.b) << "input " << in;
    }
    for (int32_t i = 0; i < 65536; ++i) ASSERT_EQ(out->Pixels()[i].a, 65535 - i);
}

INSTANTIATE_TEST_SUITE_P(
    BrightnessContrast, BriconTest,
    ::testing::Values(
        BriconCase{"Brighter", 100, 0, {{0, 1}, {100, 200}, {32767, 65534}, {32768, 65535}, {65535, 65535}}},
        BriconCase{"Darker", -100, 0, {{0, 1}, {100, 50}, {101, 51}, {65535, 32768}}},
        BriconCase{"LessContrast", 0, -100,
                   {{0, 1}, {1, 129}, {100, 356}, {32767, 32768}, {40000, 32768}, {65534, 65406}, {65535, 65407}}},
        BriconCase{"Neutral", 0, 0, {{0, 0}, {1, 1}, {32768, 32768}, {65535, 65535}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two stages written out from their rules: gain g with a white knee of
// 20000 levels, then contrast f about 32768 with a knee of 20000.
int64_t TwoStages(int64_t v, double g, double f)
{
    int64_t r = static_cast<int64_t>(g * v + 0.5);
    if (v > 45535) {
        const int64_t d = (v - 45535) * 256 / 20000;
        r = (v * d + (256 - d) * r) >> 8;
    }
    r = std::min<int64_t>(r, 65535);
    const int64_t dev = std::abs(r - 32768);
    int64_t q = static_cast<int64_t>(f * dev + 0.5);
    if (dev > 12768) {
        const int64_t e = (dev - 12768) * 256 / 20000;
        q = (dev * e + (256 - e) * q) >> 8;
    }
    q = std::min<int64_t>(q, 32767);
    return r >= 32768 ? 32768 + q : 32768 - q;
}

TEST(BrightnessContrast, WholeRampMatchesTheTwoStagesEvaluatedApart)
{
    struct Case {
        int32_t brightness, contrast;
        double gain, factor;
    };
    // Contrast 0 still runs the contrast stage with factor 1: its knee lifts 0 to 1.
    for (const Case& c : {Case{30, 40, 1.3, 1.4}, Case{37, 0, 1.37, 1.0}}) {
        SCOPED_TRACE(c.brightness);
        ScopedImage<ImageBGRA16> ramp;
        ScopedImage<ImageBGRA16> out;
        MakeRamp(*ramp);
        ASSERT_EQ(RunBricon(*ramp, *out, c.brightness, c.contrast), 1);
        int32_t wrong = 0;
        for (int64_t v = 0; v < 65536; ++v) {
            const int64_t expected = TwoStages(v, c.gain, c.factor);
            const Pixel16 p = out->Pixels()[v];
            wrong += p.b != expected || p.g != expected || p.r != expected;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(BrightnessContrast, BadBlocksFailAndLeaveTheDestination)
{
    ScopedImage<ImageBGRA16> ramp;
    ScopedImage<ImageBGRA16> out;
    MakeRamp(*ramp);
    FillPattern(*out, 4, 4);
    const Pixel16 before = out->Pixels()[3];
    EXPECT_EQ(RunBricon(*ramp, *out, 101, 0), 0);
    EXPECT_EQ(RunBricon(*ramp, *out, 0, -101), 0);
    CBrightnessContrast algorithm;
    algorithm.SetImages(ramp.get(), out.get(), nullptr);
    EXPECT_EQ(algorithm.Run(), 0);
    uint8_t zeroSize[12] = {};
    algorithm.SetImages(ramp.get(), out.get(), zeroSize);
    EXPECT_EQ(algorithm.Run(), 0);
    EXPECT_EQ(out->width, 4);
    EXPECT_EQ(out->Pixels()[3].b, before.b);
}

VisualParams Variation(int32_t contrast, int32_t brightness, int32_t r, int32_t g, int32_t b,
                       int32_t strength)
{
    return VisualParams{sizeof(VisualParams), 0, contrast, brightness, r, g, b, strength};
}

TEST(Visual, ColourStepShiftsGreyTowardTheColour)
{
    const VisualParams block = Variation(0, 0, 1, 0, 0, 10);
    std::vector<uint16_t> tables(3 * kToneLutSize);
    CVisual::BuildTables(block, tables.data());
    // mR = 33468, mG = mB = 32768, t = 32978.
    const double red = 33468.0 / 32978;
    const double other = 32768.0 / 32978;
    EXPECT_NEAR(red, 1.01486, 1e-5);
    EXPECT_NEAR(other, 0.99363, 1e-5);
    for (int32_t v : {1000, 10000, 30000}) {
        EXPECT_EQ(tables[v], static_cast<int32_t>(red * v + 0.5)) << v;
        EXPECT_EQ(tables[kToneLutSize + v], static_cast<int32_t>(other * v + 0.5)) << v;
        EXPECT_EQ(tables[2 * kToneLutSize + v], static_cast<int32_t>(other * v + 0.5)) << v;
    }
    EXPECT_EQ(tables[65535], 65535);  // the red knee returns to the input at white
}

TEST(Visual, BrightnessAndContrastStepsFollowTheirGains)
{
    std::vector<uint16_t> tables(3 * kToneLutSize);
    // Two darker steps of 50: gain 0.75^2, knee 5000; contrast factor 1.
    CVisual::BuildTables(Variation(0, -2, 0, 0, 0, 50), tables.data());
    EXPECT_EQ(tables[40000], static_cast<int32_t>(0.5625 * 40000 + 0.5));
    EXPECT_EQ(tables[0], 1);
    // One step of 60 brighter: gain 1.6, knee 20000 (trunc(1.6) x 20000).
    CVisual::BuildTables(Variation(0, 1, 0, 0, 0, 60), tables.data());
    EXPECT_EQ(tables[10000], 16000);
    EXPECT_EQ(tables[65535], 65535);
}

TEST(Visual, StripsMatchTheWholeImageAndZeroStepsCopy)
{
    ScopedAlgorithmThread thread(3);
    ScopedImage<ImageBGRA16> source;
    FillPattern(*source, 1000, 1000);
    VisualParams block = Variation(1, -1, 0, 2, -1, 70);
    ScopedImage<ImageBGRA16> split;
    CVisual visual;
    visual.SetImages(source.get(), split.get(), &block);
    ASSERT_EQ(visual.Run(), 1);
    ScopedImage<ImageBGRA16> whole;
    CVisual grid;
    grid.m_params = &block;
    ASSERT_EQ(grid.ApplyToImage(*whole, *source), 1);
    EXPECT_EQ(std::memcmp(split->data, whole->data, static_cast<size_t>(split->byteSize)), 0);

    VisualParams none = Variation(0, 0, 0, 0, 0, 70);
    ScopedImage<ImageBGRA16> copy;
    CVisual plain;
    plain.SetImages(source.get(), copy.get(), &none);
    ASSERT_EQ(plain.Run(), 1);
    EXPECT_EQ(std::memcmp(copy->data, source->data, static_cast<size_t>(copy->byteSize)), 0);
}

// Every colour step the grid offers (-7..7 at any strength) gives a picture;
// below a quarter of the neutral weight the weight keeps falling smoothly,
// so red -5 at strength 100 (a straight-line weight of -2232) still works
// and each further step takes more red away than the one before.
TEST(Visual, EveryGridColourStepGivesAPicture)
{
    EXPECT_DOUBLE_EQ(CVisual::ColourWeight(100, -3), 11768);  // still the straight line
    EXPECT_DOUBLE_EQ(CVisual::ColourWeight(50, 7), 57268);
    double last = CVisual::ColourWeight(100, -3);
    for (int32_t steps = -4; steps >= -7; --steps) {
        const double w = CVisual::ColourWeight(100, steps);
        EXPECT_GT(w, 0) << steps;
        EXPECT_LT(w, last) << steps;
        last = w;
    }
    // Where the two pieces meet the weight is continuous.
    EXPECT_NEAR(CVisual::ColourWeight(1, -351), 8198, 1e-9);
    EXPECT_NEAR(CVisual::ColourWeight(1, -352), 8192 * std::exp(-64.0 / 8192), 1e-9);

    ScopedImage<ImageBGRA16> source;
    ASSERT_EQ(CreateImageBGRA16(*source, 8, 4), 1);
    for (int64_t i = 0; i < source->pixelCount; ++i) source->Pixels()[i] = Pixel16{30000, 30000, 30000, 65535};
    int32_t lastRed = 30000;
    for (int32_t red = -4; red >= -7; --red) {
        VisualParams block = Variation(0, 0, red, 0, 0, 100);
        ScopedImage<ImageBGRA16> out;
        CVisual visual;
        visual.SetImages(source.get(), out.get(), &block);
        ASSERT_EQ(visual.Run(), 1) << red;
        const Pixel16 p = out->Pixels()[0];
        EXPECT_LT(p.r, lastRed) << red;  // less red each step
        EXPECT_GT(p.g, 30000) << red;    // the others make up the luma
        EXPECT_EQ(p.g, p.b) << red;
        lastRed = p.r;
    }
    // Far outside the grid, all three weights tiny: still a picture.
    VisualParams extreme = Variation(0, 0, -100, -100, -100, 100);
    ScopedImage<ImageBGRA16> out;
    CVisual visual;
    visual.SetImages(source.get(), out.get(), &extreme);
    EXPECT_EQ(visual.Run(), 1);
}

}  // namespace
