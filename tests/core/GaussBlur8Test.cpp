/*
 * Blurs a small 9 x 6 image at two strengths and compares each byte with stored results, then
 * covers the plain copy for strength 0 and the refusal of an empty image. The comparison is exact,
 * so a change in rounding or edge handling shows up at once.
 */
#include "core/GaussBlur8.h"

#include <gtest/gtest.h>

#include <vector>

TEST(GaussBlur8, MatchesTheFormulasOnAFixture)
{
    // Expected values evaluated independently from the formulas (Python).
    const std::vector<uint8_t> source = {
        74, 135, 33, 169, 154, 1, 173, 33, 158, 181, 156, 246, 161, 94, 246, 241, 90, 29,
        131, 11, 183, 206, 9, 214, 187, 192, 4, 231, 23, 92, 100, 60, 125, 236, 176, 181,
        128, 236, 55, 188, 151, 18, 221, 46, 106, 174, 185, 75, 174, 141, 47, 159, 162, 156};
    struct Case {
        int32_t sigma;
        std::vector<uint8_t> expected;
    } cases[] = {
        {1, {46, 52, 47, 66, 48, 40, 78, 25, 40, 56, 41, 65, 68, 33, 66, 83, 41, 25, 65, 27, 63, 65, 22, 70, 84, 57, 26,
             69, 34, 44, 61, 29, 48, 86, 56, 43, 66, 61, 30, 64, 46, 25, 82, 46, 52, 64, 74, 27, 68, 54, 16, 74, 48, 55}},
        {2, {123, 69, 74, 73, 71, 78, 81, 70, 93, 127, 70, 74, 72, 70, 79, 84, 73, 99, 132, 70, 72, 70, 69, 77, 86, 76, 106,
             139, 71, 71, 68, 67, 75, 84, 79, 113, 147, 72, 71, 67, 66, 72, 80, 81, 120, 156, 74, 72, 68, 65, 70, 76, 82, 125}},
    };
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(CreateImageBGRA8(*image, 9, 6), 1);
    for (int i = 0; i < 54; ++i) {
        const uint8_t v = source[i];
        // The same value goes into all four channels, so one table of results serves for each of
        // them and the equality check below exposes a channel, alpha included, that is treated
        // differently.
        image->Pixels()[i] = {v, v, v, v};
    }
    for (const auto& c : cases) {
        ImageBGRA8 target{};
        ASSERT_EQ(GaussBlurImageBGRA8(*image, target, c.sigma), 1);
        for (int i = 0; i < 54; ++i) {
            const Pixel8 p = target.Pixels()[i];
            EXPECT_EQ(p.b, c.expected[i]) << "sigma " << c.sigma << " pixel " << i;
            EXPECT_TRUE(p.g == p.b && p.r == p.b && p.a == p.b) << "sigma " << c.sigma << " pixel " << i;
        }
        // The blur allocates the target and the caller owns it, so it is freed before the next
        // strength.
        FreeImageBuffer(target);
    }
    // Below 1 the target is the copy.
    ImageBGRA8 copy{};
    ASSERT_EQ(GaussBlurImageBGRA8(*image, copy, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(copy.data, copy.data + copy.byteSize),
              std::vector<uint8_t>(image->data, image->data + image->byteSize));
    FreeImageBuffer(copy);
    ImageBGRA8 empty{};
    // A source without pixels gives 0.
    EXPECT_EQ(GaussBlurImageBGRA8(empty, copy, 2), 0);
}
