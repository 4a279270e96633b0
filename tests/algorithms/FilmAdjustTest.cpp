/*
 * Checks the film adjustment at two levels: the lookup tables that BuildTables makes from a block,
 * and the pixels of a full run. Table points are given as numbers, while colour boost and
 * sharpening are rebuilt from plain library steps and must agree bit for bit. Runs with different
 * thread counts, and one in place, must give the same picture; grain is the exception, being
 * random, so it is tested by its bounds and by where it falls. Block, RunFilm, Tables and Table
 * are the shared helpers, and RunFilm makes a new filter each time.
 */
#include "algorithms/Convolution.h"
#include "algorithms/FilmAdjust.h"
#include "algorithms/ToneTables.h"
#include "core/ColorConvert.h"
#include "AlgorithmTestSupport.h"
#include "ColourTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

FilmAdjustParams Block(int32_t exposure, int32_t range, int32_t temperature, int32_t boost, int32_t grain,
                       int32_t sharpness)
{
    return FilmAdjustParams{28, 0, exposure, range, temperature, boost, grain, sharpness};
}

int RunFilm(const FilmAdjustParams& block, ImageBGRA16& src, ImageBGRA16& dst)
{
    CAFilmAdjust film;
    film.SetImages(&src, &dst, &block);
    return film.Run();
}

std::vector<uint16_t> Tables(const FilmAdjustParams& block)
{
    // BuildTables writes its tables one after another into memory the caller supplies, so the
    // buffer has to hold all kTableCount of them before the call.
    std::vector<uint16_t> t(size_t{CAFilmAdjust::kTableCount} * kToneLutSize);
    CAFilmAdjust::BuildTables(block, t.data());
    return t;
}

// Tables 0, 1 and 2 serve red, green and blue, and 3 and 4 the two chroma channels. The pointer
// looks into t and is valid only while t lives, so the result of Tables has to be kept in a
// variable first.
const uint16_t* Table(const std::vector<uint16_t>& t, int i) { return t.data() + size_t(i) * kToneLutSize; }

}  // namespace

TEST(FilmAdjust, AllZeroIsAnExactCopyWithProgress100)
{
    // The receiver has to exist before the run starts, or there would be no reports to read
    // afterwards.
    RecordingReceiver receiver;
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 33, 21, 5);
    ASSERT_EQ(RunFilm(Block(0, 0, 0, 0, 0, 0), *src, *dst), 1);
    EXPECT_TRUE(SamePixels(*src, *dst));
    const auto reports = receiver.Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().first, 100);
}

TEST(FilmAdjust, ExposureTablePoints)
{
    struct Point {
        uint16_t in, out;
    };
    struct Case {
        int32_t exposure;
        std::vector<Point> points;
    };
    // Exposure 10 multiplies by 2.69 and clips: 32768 would become about 88146, so it ends at
    // 65535. Exposure -10 scales the dark end by about 0.372 but bends back up to keep white
    // white: 32768 gives 19257, where plain scaling would give about 12180.
    const Case cases[] = {
        {10, {{1000, 2690}, {10000, 26900}, {32768, 65535}, {50000, 65535}, {65535, 65535}}},
        {-10, {{1000, 372}, {10000, 3717}, {32768, 19257}, {50000, 40183}, {65535, 65535}}},
    };
    for (const Case& c : cases) {
        const auto t = Tables(Block(c.exposure, 0, 0, 0, 0, 0));
        for (int ch = 0; ch < 3; ++ch)
            for (const Point& p : c.points) EXPECT_EQ(Table(t, ch)[p.in], p.out) << c.exposure << " " << p.in;
    }
    // The same numbers come out of a run, in every colour channel.
    ScopedImage<ImageBGRA16> src, dst;
    // Each colour channel carries a different test point, so one pixel checks three table entries
    // and also shows whether channels were swapped. Alpha 9 must come through unchanged.
    FillColour(*src, 4, 4, Pixel16{1000, 10000, 32768, 9});
    ASSERT_EQ(RunFilm(Block(-10, 0, 0, 0, 0, 0), *src, *dst), 1);
    EXPECT_EQ(dst->Pixels()[3].b, 372);
    EXPECT_EQ(dst->Pixels()[3].g, 3717);
    EXPECT_EQ(dst->Pixels()[3].r, 19257);
    EXPECT_EQ(dst->Pixels()[3].a, 9);
}

TEST(FilmAdjust, TemperatureLowersRedAndRaisesBlue)
{
    // k = 1500 / 4 + 1000 = 1375.
    auto t = Tables(Block(0, 0, 1500, 0, 0, 0));
    // The tables round to the nearest value: 10000 x 1000 / 1375 = 7272.7 becomes 7273.
    EXPECT_EQ(Table(t, 0)[10000], 7273);   // red x 1000 / 1375
    EXPECT_EQ(Table(t, 2)[10000], 13750);  // blue x 1.375
    EXPECT_EQ(Table(t, 1)[10000], 10000);
    t = Tables(Block(0, 0, -1500, 0, 0, 0));
    // The opposite sign swaps the factors of red and blue.
    EXPECT_EQ(Table(t, 2)[10000], 7273);
    EXPECT_EQ(Table(t, 0)[10000], 13750);
}

TEST(FilmAdjust, DynamicRangeSignSetsContrast)
{
    const auto more = Tables(Block(0, -70, 0, 0, 0, 0));
    const auto less = Tables(Block(0, 30, 0, 0, 0, 0));
    // A negative range steepens the curve around 32768, so darker values fall and brighter ones
    // rise; a positive range does the reverse. The midpoint itself stays fixed.
    EXPECT_LT(Table(more, 1)[20000], 20000);
    EXPECT_GT(Table(more, 1)[45000], 45000);
    EXPECT_GT(Table(less, 1)[20000], 20000);
    EXPECT_LT(Table(less, 1)[45000], 45000);
    EXPECT_EQ(Table(more, 1)[32768], 32768);
}

TEST(FilmAdjust, ColourBoostMatchesTheYCbCrRoute)
{
    // The fused pass against the plain steps: tables, ImageToYCbCr16, chroma
    // tables, YCbCr16ToImage.
    for (int32_t boost : {-50, -20, 35, 50}) {
        // Exposure, range and temperature are set as well, so that the colour tables are not
        // neutral and the order of tables before chroma matters.
        const FilmAdjustParams block = Block(3, -20, 400, boost, 0, 0);
        ScopedImage<ImageBGRA16> src, dst, expected;
        FillSmooth(*src, 64, 48);
        ASSERT_EQ(RunFilm(block, *src, *dst), 1);
        const auto t = Tables(block);
        // The tables are passed in the pixel's order, blue, green, red, which is the reverse of
        // their order in the buffer.
        ASSERT_EQ(MapImageThroughLuts(*src, *expected, Table(t, 2), Table(t, 1), Table(t, 0)), 1);
        ImageToYCbCr16(*expected);
        // After the conversion channels 0 and 1 hold chroma and take tables 4 and 3. Applied
        // before it, the same tables would alter blue and green instead.
        ApplyLutToChannel(nullptr, *expected, 0, Table(t, 4));
        ApplyLutToChannel(nullptr, *expected, 1, Table(t, 3));
        YCbCr16ToImage(*expected);
        EXPECT_TRUE(SamePixels(*dst, *expected)) << boost;
    }
    // Boost -50 collapses chroma: a coloured picture turns nearly grey.
    ScopedImage<ImageBGRA16> src, dst;
    FillColour(*src, 4, 4, Pixel16{10000, 20000, 40000, 65535});
    ASSERT_EQ(RunFilm(Block(0, 0, 0, -50, 0, 0), *src, *dst), 1);
    const Pixel16 p = dst->Pixels()[0];
    // The input channels lie 30000 apart. The 400 left over allows for chroma that is not exactly
    // neutral.
    EXPECT_LE(std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}), 400);
}

TEST(FilmAdjust, SharpnessIsTheUnsharpStepOfTheDiamondBlur)
{
    // Against ConvolveImageBGRA16 with the 5 x 5 kernel, on pictures of 1 to
    // 4 rows too (their edge rows repeat outward like a larger picture's).
    static const int32_t kernel[25] = {0, 0, 1, 0, 0, 0, 1, 2, 1, 0, 1, 2, 4, 2, 1, 0, 1, 2, 1, 0, 0, 0, 1, 0, 0};
    // The weights of the diamond add up to 20, the divisor, so a flat area keeps its value. The
    // kernel's centre is at column 2, row 2.
    const ConvKernel k{kernel, 20, 5, 5, 2, 2};
    for (int32_t s : {-50, 17, 50}) {
        for (int32_t h : {1, 2, 3, 4, 9}) {
            ScopedImage<ImageBGRA16> src, dst, blurred;
            FillPattern(*src, 13, h, static_cast<uint32_t>(h));
            // Keep off 0, which the neutral contrast stage moves to 1.
            for (int64_t i = 0; i < src->pixelCount; ++i) {
                Pixel16& p = src->Pixels()[i];
                p.b = std::max<uint16_t>(p.b, 1);
                p.g = std::max<uint16_t>(p.g, 1);
                p.r = std::max<uint16_t>(p.r, 1);
            }
            ASSERT_EQ(RunFilm(Block(0, 0, 0, 0, 0, s), *src, *dst), 1);
            ASSERT_EQ(ConvolveImageBGRA16(k, *src, *blurred), 1);
            for (int64_t i = 0; i < src->pixelCount; ++i) {
                // A pixel is read as four consecutive 16-bit values starting at b, so index 3 is
                // alpha.
                const uint16_t* o = &src->Pixels()[i].b;
                const uint16_t* b = &blurred->Pixels()[i].b;
                const uint16_t* q = &dst->Pixels()[i].b;
                for (int c = 0; c < 3; ++c) {
                    // A positive s pushes the value away from the blur and a negative one pulls it
                    // toward the blur. With o 1000 and b 900, s 50 adds 100 x 50 / 30 = 166 and s
                    // -50 takes 166 off. The product is taken before the division, so truncation
                    // happens once, toward zero.
                    const int want = std::clamp(o[c] + (o[c] - b[c]) * s / 30, 0, 65535);
                    ASSERT_EQ(q[c], want) << "s " << s << " h " << h << " i " << i << " c " << c;
                }
                ASSERT_EQ(q[3], o[3]);
            }
        }
    }
}

TEST(FilmAdjust, SplitRunsMatchTheWholeImageAndThreadCounts)
{
    // 1200 x 800 is split with help threads; the sharpening reads across the
    // strip seams, so any margin fault shows.
    const FilmAdjustParams block = Block(4, -30, -700, 25, 0, 40);
    ScopedImage<ImageBGRA16> src, one, none, eight;
    FillSmooth(*src, 1200, 800);
    {
        // The braces end the help threads before the next count is set up, and leave none for the
        // run into none further down.
        ScopedAlgorithmThread thread(1);
        ASSERT_EQ(RunFilm(block, *src, *one), 1);
    }
    {
        ScopedAlgorithmThread thread(8);
        ASSERT_EQ(RunFilm(block, *src, *eight), 1);
    }
    ASSERT_EQ(RunFilm(block, *src, *none), 1);  // no help threads: one strip
    EXPECT_TRUE(SamePixels(*one, *none));
    EXPECT_TRUE(SamePixels(*eight, *none));

    // In place gives the same result.
    ScopedAlgorithmThread thread(8);
    // This run overwrites the source, so it has to come after the runs that read it.
    ASSERT_EQ(RunFilm(block, *src, *src), 1);
    EXPECT_TRUE(SamePixels(*src, *none));
}

TEST(FilmAdjust, GrainIsMonochromeBoundedAndNotRepeated)
{
    const int32_t w = 1200, h = 800;
    ScopedImage<ImageBGRA16> src, a, b;
    FillColour(*src, w, h, Pixel16{30000, 30000, 30000, 65535});
    ScopedAlgorithmThread thread(8);
    ASSERT_EQ(RunFilm(Block(0, 0, 0, 0, 50, 0), *src, *a), 1);
    ASSERT_EQ(RunFilm(Block(0, 0, 0, 0, 50, 0), *src, *b), 1);
    // The neutral contrast stage keeps 30000; grain adds the same delta to
    // all three channels, at most 128 x (65535 - 15000) / 255 either way.
    int64_t changed = 0;
    for (int64_t i = 0; i < a->pixelCount; ++i) {
        const Pixel16& p = a->Pixels()[i];
        ASSERT_TRUE(p.r == p.g && p.g == p.b) << i;
        // The bound works out at 128 x 50535 / 255 = 25366, so no value can reach 0 or 65535 and
        // clipping cannot hide a delta that is too large.
        ASSERT_LE(std::abs(p.r - 30000), 128 * (65535 - 15000) / 255) << i;
        changed += p.r != 30000;
    }
    // Without this a run that added no grain would pass the checks in the loop.
    EXPECT_GT(changed, a->pixelCount / 2);
    EXPECT_FALSE(SamePixels(*a, *b)) << "grain is drawn anew every run";
    // Strips are 250 rows here: no strip repeats the pattern of the one before.
    for (int32_t y : {10, 100, 200}) {
        // A row is w pixels of 8 bytes. Rows 250 apart hold the same position in neighbouring
        // strips, so equal rows would mean that both strips drew the same random sequence.
        EXPECT_NE(std::memcmp(a->Row(y), a->Row(y + 250), size_t(w) * 8), 0) << y;
    }
}

TEST(FilmAdjust, GrainSparesTheOuterPixelsOfAWholeImage)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillColour(*src, 40, 30, Pixel16{20000, 20000, 20000, 65535});
    // Grain 100 is twice the strength of the test above, so a border pixel that was touched would
    // be likely to show it.
    ASSERT_EQ(RunFilm(Block(0, 0, 0, 0, 100, 0), *src, *dst), 1);
    for (int32_t x = 0; x < 40; ++x) {
        EXPECT_EQ(dst->Row(0)[x].r, 20000);
        EXPECT_EQ(dst->Row(29)[x].r, 20000);
    }
    for (int32_t y = 0; y < 30; ++y) {
        EXPECT_EQ(dst->Row(y)[0].g, 20000);
        EXPECT_EQ(dst->Row(y)[39].g, 20000);
    }
}

TEST(FilmAdjust, DamagedBlocksAreRefused)
{
    // Each block breaks one limit and leaves the other fields at zero, so a refusal can only come
    // from that field. Temperature 1501 and boost 51 are one step past values that other tests
    // use.
    const FilmAdjustParams cases[] = {
        Block(101, 0, 0, 0, 0, 0), Block(0, 0, 1501, 0, 0, 0), Block(0, 0, 0, 51, 0, 0),
        Block(0, 0, 0, 0, -1, 0),  Block(0, 0, 0, 0, 0, 60),
    };
    for (const FilmAdjustParams& block : cases) {
        ScopedImage<ImageBGRA16> src, dst;
        FillPattern(*src, 8, 8);
        EXPECT_EQ(RunFilm(block, *src, *dst), 0);
        // The refusal has to come before the destination is allocated, so a caller finds it still
        // empty.
        EXPECT_FALSE(dst->HasPixels());
    }
}
