// Descreen: the screen's spectral peak goes, the coarse picture stays, and
// blocks never read outside narrow or low pictures.
#include "algorithms/Descreen.h"
#include "core/ColorConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

uint16_t Linear(double encoded)
{
    const int v = static_cast<int>(std::lround(std::clamp(encoded, 0.0, 255.0)));
    return SrgbDecodeTable[static_cast<size_t>(v)];
}

int RunDescreen(const ImageBGRA16& source, ImageBGRA16& destination, int32_t pattern, int32_t strength,
                int32_t lumaOnly)
{
    DescreenParams params{16, 0, pattern, strength, lumaOnly};
    CDescreen descreen;
    descreen.SetImages(const_cast<ImageBGRA16*>(&source), &destination, &params);
    return descreen.Run();
}

// A soft horizontal ramp with a printing screen (cos x cos, period 5 pixels,
// amplitude 40 encoded levels) in the given channels.
void MakeScreened(ImageBGRA16& image, int32_t w, int32_t h, bool b, bool g, bool r)
{
    ASSERT_EQ(CreateImageBGRA16(image, w, h), 1);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const double base = 90.0 + 60.0 * x / w;
            const double screen = 40.0 * std::cos(2 * kPi * x / 5.0) * std::cos(2 * kPi * y / 5.0);
            const uint16_t plain = Linear(base);
            const uint16_t screened = Linear(base + screen);
            image.Row(y)[x] = Pixel16{b ? screened : plain, g ? screened : plain, r ? screened : plain, 65535};
        }
    }
}

// |sum of v e^(-2 pi i (fx x + fy y))| / count over the picture's middle, on
// the encoded values of one channel: a plain DFT at one frequency.
double ScreenPeak(const ImageBGRA16& image, int channel)
{
    double re = 0.0, im = 0.0, count = 0.0;
    for (int32_t y = 32; y < image.height - 32; ++y) {
        for (int32_t x = 32; x < image.width - 32; ++x) {
            const Pixel16& p = image.Row(y)[x];
            const double v = SrgbEncodeTable[channel == 0 ? p.b : (channel == 1 ? p.g : p.r)];
            const double a = 2 * kPi * (x / 5.0 + y / 5.0);
            re += v * std::cos(a);
            im -= v * std::sin(a);
            count += 1.0;
        }
    }
    return std::hypot(re, im) / count;
}

double MeanEncoded(const ImageBGRA16& image, int channel)
{
    double sum = 0.0;
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        const Pixel16& p = image.Pixels()[i];
        sum += SrgbEncodeTable[channel == 0 ? p.b : (channel == 1 ? p.g : p.r)];
    }
    return sum / static_cast<double>(image.pixelCount);
}

}  // namespace

TEST(Descreen, ScreenPeakIsRemoved)
{
    struct Row {
        const char* name;
        int32_t lumaOnly;
        bool b, g, r;
        int channel;  // the one to measure
    } rows[] = {
        {"grey screen, luminance only", 1, true, true, true, 2},
        {"blue-only screen, each channel", 0, true, false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedImage<ImageBGRA16> source, result;
        MakeScreened(*source, 600, 520, row.b, row.g, row.r);
        ASSERT_EQ(RunDescreen(*source, *result, 1, 50, row.lumaOnly), 1);
        const double before = ScreenPeak(*source, row.channel);
        const double after = ScreenPeak(*result, row.channel);
        EXPECT_GT(before, 5.0);
        EXPECT_LT(after, before / 10) << before << " -> " << after;
        EXPECT_NEAR(MeanEncoded(*result, row.channel), MeanEncoded(*source, row.channel), 2.0);
    }
}

TEST(Descreen, PatternSizeOutsideTheChoicesOnlyRoundTrips)
{
    std::mt19937 rng(5);
    ScopedImage<ImageBGRA16> source, result;
    ASSERT_EQ(CreateImageBGRA16(*source, 300, 290), 1);
    for (int64_t i = 0; i < source->pixelCount; ++i) {
        source->Pixels()[i] = Pixel16{static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()),
                                      static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng())};
    }
    ASSERT_EQ(RunDescreen(*source, *result, 3, 50, 0), 1);
    for (int64_t i = 0; i < source->pixelCount; ++i) {
        const Pixel16& s = source->Pixels()[i];
        const Pixel16& d = result->Pixels()[i];
        ASSERT_EQ(d.b, SrgbDecodeTable[SrgbEncodeTable[s.b]]) << i;
        ASSERT_EQ(d.g, SrgbDecodeTable[SrgbEncodeTable[s.g]]) << i;
        ASSERT_EQ(d.r, SrgbDecodeTable[SrgbEncodeTable[s.r]]) << i;
        ASSERT_EQ(d.a, s.a);
    }
}

// Pictures narrower than a block (and lower than one) fold the block back
// into themselves; the sanitizer catches any read outside. A flat picture
// stays flat.
TEST(Descreen, NarrowAndLowPictures)
{
    const std::pair<int32_t, int32_t> sizes[] = {{1, 300}, {2, 300}, {3, 40}, {57, 300},
                                                 {112, 20}, {200, 1}, {700, 3}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        ScopedImage<ImageBGRA16> source, result;
        ASSERT_EQ(CreateImageBGRA16(*source, w, h), 1);
        const Pixel16 grey{Linear(120), Linear(130), Linear(140), 65535};
        for (int64_t i = 0; i < source->pixelCount; ++i) source->Pixels()[i] = grey;
        ASSERT_EQ(RunDescreen(*source, *result, 1, 50, 0), 1);
        ASSERT_EQ(result->width, w);
        ASSERT_EQ(result->height, h);
        for (int64_t i = 0; i < result->pixelCount; ++i) {
            ASSERT_EQ(result->Pixels()[i].g, grey.g) << i;
        }
    }
    EXPECT_EQ(FoldColumn(-1, 1), 0);
    EXPECT_EQ(FoldColumn(-32, 2), 0);
    EXPECT_EQ(FoldColumn(223, 2), 1);
    EXPECT_EQ(FoldColumn(-5, 3), 1);
    EXPECT_EQ(FoldColumn(10, 4), 2);
}

TEST(Descreen, DampingByBandProfile)
{
    // Every cell of a few bands holds 1, so each band's profile is 1 (a test
    // cell four times the band's mean or more is left out of its profile);
    // one test cell a band.
    ScopedFrequencyBuffer block;
    ASSERT_EQ(AllocFrequencyBuffer(*block, 8), 1);
    double* c = block->data;
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
            const int r = (i + j) / 2;
            c[i * 256 + j] = (r == 40 || r == 60 || r == 100 || r == 110 || r == 120) ? 1.0 : 0.0;
        }
    }
    struct Cell {
        const char* name;
        int i, j;
        double value, expected;
    } cells[] = {
        {"exactly g: divided by 10", 100, 100, 4.05, 0.405},
        {"negative, sign kept", 120, 100, -4.05, -0.405},
        {"above g: removed", 60, 61, 6.0, 0.0},
        {"at most f: kept", 130, 110, 2.2, 2.2},
        {"band at the cutoff: kept", 20, 82, 50.0, 50.0},
        {"below the cutoff: kept", 40, 40, 50.0, 50.0},
    };
    for (const Cell& cell : cells) c[cell.i * 256 + cell.j] = cell.value;
    CDescreen::DampPeaks(*block, 51, 50);
    for (const Cell& cell : cells) EXPECT_NEAR(c[cell.i * 256 + cell.j], cell.expected, 1e-9) << cell.name;
    EXPECT_EQ(c[100 * 256 + 101], 1.0);
}

TEST(Descreen, RefusesStrengthOutsideTheDialogRange)
{
    ScopedImage<ImageBGRA16> source, result;
    ASSERT_EQ(CreateImageBGRA16(*source, 8, 8), 1);
    for (int32_t strength : {-1, 101}) EXPECT_EQ(RunDescreen(*source, *result, 1, strength, 1), 0);
    CDescreen descreen;
    descreen.SetImages(source.get(), result.get(), nullptr);
    EXPECT_EQ(descreen.Run(), 0);
}
