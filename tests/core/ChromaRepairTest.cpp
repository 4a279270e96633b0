/*
 * Checks SmoothPixelDoubledImage from both sides: a picture whose colour repeats in 2 x 2 blocks
 * must be interpolated to known values, and one whose colour varies from pixel to pixel must come
 * back byte for byte. The function works in place, so the second test copies the buffer before the
 * call.
 */
#include "core/ChromaRepair.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Alpha is compared as well, since smoothing must leave it alone.
bool Same(const Pixel8& a, const Pixel8& b) { return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a; }

}  // namespace

TEST(ChromaRepair, InterpolatesChromaRepeatedOverCells)
{
    // 7 x 6 picture of 2 x 2 colour blocks (B, G, R), alpha 200 + x + y.
    const uint8_t blocks[12][3] = {{237, 191, 136}, {70, 95, 3}, {173, 237, 41}, {171, 20, 194},
                                   {86, 231, 216}, {80, 86, 121}, {26, 56, 67}, {32, 196, 52},
                                   {149, 104, 114}, {215, 44, 136}, {107, 203, 143}, {174, 22, 102}};
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(CreateImageBGRA8(*image, 7, 6), 1);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
            // Seven columns need four blocks per row, the last only one pixel wide. The pixel at x
            // = 6, y = 4 uses block 2 * 4 + 3 = 11.
            const uint8_t* c = blocks[(y / 2) * 4 + x / 2];
            image->Row(y)[x] = {c[0], c[1], c[2], static_cast<uint8_t>(200 + x + y)};
        }
    }
    // Evaluated independently from the formulas (Python): the interpolated
    // pixels of cells at x = 0, 2 and y = 0, 2; the last column and the last
    // two rows are outside every cell.
    const Pixel8 expected[42] = {
        {237, 191, 136, 200}, {209, 201, 125, 201}, {70, 95, 3, 202}, {67, 113, 0, 203}, {173, 237, 41, 204},
        {211, 171, 156, 205}, {171, 20, 194, 206}, {145, 196, 159, 201}, {159, 193, 159, 202}, {58, 75, 45, 203},
        {53, 87, 24, 204}, {156, 205, 110, 205}, {158, 187, 145, 206}, {171, 20, 194, 207}, {86, 231, 216, 202},
        {138, 215, 224, 203}, {80, 86, 121, 204}, {71, 91, 113, 205}, {26, 56, 67, 206}, {0, 87, 18, 207},
        {32, 196, 52, 208}, {164, 217, 211, 203}, {212, 200, 227, 204}, {148, 67, 130, 205}, {96, 89, 106, 206},
        {5, 71, 43, 207}, {31, 69, 38, 208}, {32, 196, 52, 209}, {149, 104, 114, 204}, {149, 104, 114, 205},
        {215, 44, 136, 206}, {215, 44, 136, 207}, {107, 203, 143, 208}, {107, 203, 143, 209}, {174, 22, 102, 210},
        {149, 104, 114, 205}, {149, 104, 114, 206}, {215, 44, 136, 207}, {215, 44, 136, 208}, {107, 203, 143, 209},
        {107, 203, 143, 210}, {174, 22, 102, 211}};
    // In the expected table only columns 0 to 5 of rows 0 to 3 change, and there the pixels with
    // even x and even y keep their input colour.
    SmoothPixelDoubledImage(*image);
    for (int i = 0; i < 42; ++i) {
        // Pixels are counted row by row, so a failure at pixel 15 means x = 1, y = 2.
        const Pixel8 p = image->Pixels()[i];
        EXPECT_TRUE(Same(p, expected[i])) << "pixel " << i << ": " << int(p.b) << " " << int(p.g) << " " << int(p.r);
    }
}

TEST(ChromaRepair, FullResolutionChromaIsLeftExactlyAsItWas)
{
    // The fixed seed gives the same pictures on every run.
    std::mt19937 random(4);
    // Besides an ordinary size, this covers a picture of a single block and one too narrow to hold
    // any.
    for (auto [w, h] : {std::pair{64, 48}, std::pair{2, 2}, std::pair{1, 30}}) {
        ScopedImage<ImageBGRA8> image;
        ASSERT_EQ(CreateImageBGRA8(*image, w, h), 1);
        for (int64_t i = 0; i < image->pixelCount; ++i) {
            image->Pixels()[i] = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                  static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
        }
        const std::vector<uint8_t> before(image->data, image->data + image->byteSize);
        SmoothPixelDoubledImage(*image);
        EXPECT_EQ(std::vector<uint8_t>(image->data, image->data + image->byteSize), before) << w << "x" << h;
    }
}
