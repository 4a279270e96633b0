// The shipped aperture and star strips load and drive the two algorithms.
#include "algorithms/LensBlur.h"
#include "algorithms/Starlight.h"
#include "core/ImageCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Green channel of frame i of a strip of 128-pixel frames.
void Frame(const ImageBGRA8& strip, int32_t i, Gray8& shape)
{
    CreateGray8(shape, 128, 128);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x) shape.Row(y)[x] = strip.Row(y)[i * 128 + x].g;
}

}  // namespace

TEST(LensShapes, StripsLoadAndEveryFrameHasAShape)
{
    struct Case {
        const char* file;
        int32_t frames;
    } cases[] = {{"aperture.png", 12}, {"starlight.png", 6}};
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA8> strip;
        ASSERT_TRUE(LoadImageFile(std::string(BREVANT_SOURCE_DIR) + "/resources/skin/" + c.file, *strip)) << c.file;
        EXPECT_EQ(strip->width, 128 * c.frames) << c.file;
        EXPECT_EQ(strip->height, 128) << c.file;
        for (int32_t i = 0; i < c.frames; ++i) {
            ScopedImage<Gray8> shape;
            Frame(*strip, i, *shape);
            EXPECT_EQ(shape->Row(0)[0], 0) << c.file << " frame " << i;
            int32_t lit = 0;
            for (int64_t k = 0; k < shape->byteSize; ++k) lit += shape->data[k] > 200 ? 1 : 0;
            EXPECT_GT(lit, 20) << c.file << " frame " << i;
        }
    }
}

TEST(LensShapes, HexagonApertureBlursAPoint)
{
    ScopedImage<ImageBGRA8> strip;
    ASSERT_TRUE(LoadImageFile(std::string(BREVANT_SOURCE_DIR) + "/resources/skin/aperture.png", *strip));
    ScopedImage<Gray8> shape;
    Frame(*strip, 1, *shape);
    ScopedImage<ImageBGRA16> src, dst;
    CreateImageBGRA16(*src, 31, 31);
    for (int64_t i = 0; i < src->pixelCount; ++i) src->Pixels()[i] = Pixel16{0, 0, 0, 65535};
    src->Row(15)[15] = Pixel16{65535, 65535, 65535, 65535};
    const LensBlurParams block{nullptr, shape.get(), 6.0, 0.0, 0};
    CLensBlur lens;
    lens.SetImages(src.get(), dst.get(), &block);
    ASSERT_TRUE(lens.Run());
    // A hexagon with a corner at the top: the light reaches further up and
    // down than sideways at the window's edge rows.
    EXPECT_GT(dst->Row(15)[15].g, 0);
    EXPECT_GT(dst->Row(15 - 5)[15].g, 0);
    EXPECT_EQ(dst->Row(15 - 5)[15 - 5].g, 0);
    EXPECT_EQ(dst->Row(0)[0].g, 0);
}
