// Camera-shake deblur: the kernel is found from isolated points and a known
// motion blur is undone; pictures without such points fail.
#include "algorithms/AntiShakeBlur.h"
#include "core/ColorConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint16_t Linear(double encoded)
{
    const int v = static_cast<int>(std::lround(std::clamp(encoded, 0.0, 255.0)));
    return SrgbDecodeTable[static_cast<size_t>(v)];
}

// A dark scene (encoded 40) with a faint fine texture and bright 3 x 3
// points every 66 pixels, placed where the 1/6 reduction keeps each inside
// one pixel; in encoded values, blurred, when asked, by a horizontal motion of
// `motion` pixels.
std::vector<double> Scene(int32_t w, int32_t h, int32_t motion)
{
    std::vector<double> sharp(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const bool point = std::abs(x % 66 - 36) <= 1 && std::abs(y % 66 - 36) <= 1;
            sharp[y * w + x] = point ? 230.0 : 40.0 + 6.0 * std::sin(2 * 3.14159265358979 * x / 10.0);
        }
    }
    if (motion <= 1) return sharp;
    std::vector<double> blurred(sharp.size());
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            double sum = 0.0;
            for (int32_t k = 0; k < motion; ++k) sum += sharp[y * w + std::clamp(x - motion / 2 + k, 0, w - 1)];
            blurred[y * w + x] = sum / motion;
        }
    }
    return blurred;
}

void ToImage(const std::vector<double>& v, int32_t w, int32_t h, ImageBGRA16& image)
{
    ASSERT_EQ(CreateImageBGRA16(image, w, h), 1);
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        image.Pixels()[i] = Pixel16{Linear(v[i]), Linear(v[i]), Linear(v[i]), 65535};
    }
}

double Encoded(const ImageBGRA16& image, int32_t x, int32_t y) { return SrgbEncodeTable[image.Row(y)[x].g]; }

// Mean |horizontal step| over rows y0..y1-1, away from the sides.
double Steps(const ImageBGRA16& image, int32_t y0, int32_t y1)
{
    double steps = 0.0, count = 0.0;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = 40; x < image.width - 40; ++x) {
            steps += std::fabs(Encoded(image, x + 1, y) - Encoded(image, x, y));
            count += 1.0;
        }
    }
    return steps / count;
}

// The mean brightest value around each point.
double PointPeaks(const ImageBGRA16& image)
{
    double sum = 0.0, count = 0.0;
    for (int32_t py = 36; py + 2 < image.height; py += 66) {
        for (int32_t px = 36; px + 5 < image.width; px += 66) {
            double peak = 0.0;
            for (int32_t y = py - 1; y <= py + 1; ++y) {
                for (int32_t x = px - 4; x <= px + 4; ++x) peak = std::max(peak, Encoded(image, x, y));
            }
            sum += peak;
            count += 1.0;
        }
    }
    return sum / count;
}

int RunDeblur(ImageBGRA16& source, ImageBGRA16& destination)
{
    CAntiShakeBlur deblur;
    deblur.SetImages(&source, &destination, nullptr);
    return deblur.Run();
}

}  // namespace

TEST(AntiShakeBlur, KnownMotionBlurIsUndone)
{
    const int32_t w = 462, h = 396;
    ScopedImage<ImageBGRA16> source, result;
    ToImage(Scene(w, h, 7), w, h, *source);
    ASSERT_EQ(RunDeblur(*source, *result), 1);
    const double stepsBefore = Steps(*source, 40, h - 40);
    const double stepsAfter = Steps(*result, 40, h - 40);
    EXPECT_GT(stepsAfter, stepsBefore * 1.2) << stepsBefore << " -> " << stepsAfter;
    // The magnitude-only filter cannot undo the smear's shape, but the
    // points' light gathers back toward their centres (sharp: 230).
    EXPECT_GT(PointPeaks(*result), PointPeaks(*source) + 30);
    // Strips give 96 rows each: the last 12 rows come from a short strip,
    // which is sharpened too rather than left as a blurred band.
    EXPECT_GT(Steps(*result, h - 12, h), Steps(*source, h - 12, h) * 1.2);
    // Grey stays grey: only the luminance is changed.
    for (int64_t i = 0; i < result->pixelCount; i += 97) {
        const Pixel16& p = result->Pixels()[i];
        ASSERT_NEAR(p.b, p.r, 300) << i;
        ASSERT_EQ(p.a, 65535);
    }
}

TEST(AntiShakeBlur, PictureWithoutIsolatedPointsFails)
{
    ScopedImage<ImageBGRA16> source, result;
    ASSERT_EQ(CreateImageBGRA16(*source, 300, 260), 1);
    for (int32_t y = 0; y < 260; ++y) {
        for (int32_t x = 0; x < 300; ++x) source->Row(y)[x] = Pixel16{Linear(x * 0.8), Linear(y * 0.9), 20000, 65535};
    }
    EXPECT_EQ(RunDeblur(*source, *result), 0);
    ScopedImage<ImageBGRA16> tiny;
    ASSERT_EQ(CreateImageBGRA16(*tiny, 5, 5), 1);
    EXPECT_EQ(RunDeblur(*tiny, *result), 0);
}

TEST(AntiShakeBlur, PictureLowerThanABlockComesBackUnchanged)
{
    const int32_t w = 462, h = 120;
    ScopedImage<ImageBGRA16> source, result;
    ToImage(Scene(w, h, 7), w, h, *source);
    ASSERT_EQ(RunDeblur(*source, *result), 1);
    ASSERT_EQ(result->height, h);
    EXPECT_EQ(std::memcmp(result->data, source->data, static_cast<size_t>(source->byteSize)), 0);
}

// Refined points sit at odd full-size positions (2 x column + 1); they need
// 27 pixels to the left and top and 26 to the right and bottom.
TEST(AntiShakeBlur, RefinedPointsKeepClearOfTheBorder)
{
    struct Row {
        const char* name;
        int32_t fullWidth, fullHeight;
        int32_t column, row;  // of the point in the half plane
        bool kept;
    } rows[] = {
        {"x 25 dropped", 200, 200, 12, 50, false},
        {"x 27 kept", 200, 200, 13, 50, true},
        {"y 27 kept", 200, 200, 50, 13, true},
        {"x = width - 27 kept", 200, 200, 86, 50, true},
        {"x = width - 26 dropped", 199, 200, 86, 50, false},
        {"y = height - 26 dropped", 200, 199, 50, 86, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedImage<Gray8> half;
        ASSERT_EQ(CreateGray8(*half, r.fullWidth / 2, r.fullHeight / 2), 1);
        std::fill(half->data, half->data + half->byteSize, uint8_t{10});
        half->Row(r.row)[r.column] = 250;
        std::vector<ShakeCandidate> list{{2 * r.column + 1, 2 * r.row + 1, true}};
        CAntiShakeBlur::RefineShakeCandidates(*half, r.fullWidth, r.fullHeight, list);
        ASSERT_EQ(list.size(), r.kept ? 1u : 0u);
        if (r.kept) {
            EXPECT_EQ(list[0].x, 2 * r.column + 1);
            EXPECT_EQ(list[0].y, 2 * r.row + 1);
            EXPECT_TRUE(list[0].bright);
        }
    }
}

TEST(AntiShakeBlur, WeakKernelFrequenciesPassUnchanged)
{
    // The spectrum of a kernel of 48 x 48 equal cells is 0 at the highest
    // frequency, so a fine checkerboard passes untouched.
    CAntiShakeBlur deblur;
    std::vector<double> kernel(48 * 48, 1.0 / (48 * 48));
    ASSERT_EQ(deblur.SetKernel(kernel), 1);
    ScopedFrequencyBuffer block;
    ASSERT_EQ(AllocFrequencyBuffer(*block, 7), 1);
    for (int i = 0; i < 128 * 128; ++i) block->data[i] = ((i / 128 + i % 128) % 2) ? 20.0 : -20.0;
    deblur.DeconvolveBlock(*block);
    for (int i = 0; i < 128 * 128; ++i) ASSERT_NEAR(block->data[i], ((i / 128 + i % 128) % 2) ? 20.0 : -20.0, 1e-6);
}

// Blocks are 128 wide: a narrower picture folds each block back into itself
// (the sanitizer catches any read outside).
TEST(AntiShakeBlur, NarrowPictureFoldsBlocksInside)
{
    for (int32_t w : {66, 100}) {
        SCOPED_TRACE(w);
        const int32_t h = 300;
        ScopedImage<ImageBGRA16> source, result;
        ToImage(Scene(w, h, 5), w, h, *source);
        ASSERT_EQ(RunDeblur(*source, *result), 1);
        ASSERT_EQ(result->width, w);
        EXPECT_GT(PointPeaks(*result), PointPeaks(*source));
    }
}
