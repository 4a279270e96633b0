// The faster 3x passes against their first, pixel-by-pixel version, on
// pictures chosen to reach every branch: noise over the whole range, flat
// areas with hard edges, odd sizes, one row, one column, and sizes at the
// borders of each pass's reach.
#include "X3FirstVersion.h"

#include "algorithms/EdgeAnalysis3x.h"
#include "algorithms/Enlarge3x.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// kind 0: independent noise in every channel over the whole range; 1: a few
// flat levels in blocks and stripes with small noise; 2: a smooth ramp with
// edges; 3: three exact levels in blocks, so that costs tie and windows are
// flat.
void FillPicture(ImageBGRA16& image, int32_t width, int32_t height, int kind, uint32_t seed)
{
    ASSERT_TRUE(CreateImageBGRA16(image, width, height));
    uint32_t s = seed;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            Pixel16& p = image.Row(y)[x];
            if (kind == 0) {
                p = Pixel16{static_cast<uint16_t>(next()), static_cast<uint16_t>(next()),
                            static_cast<uint16_t>(next()), static_cast<uint16_t>(next())};
            } else if (kind == 1) {
                const uint16_t level = static_cast<uint16_t>(((x / 3 + y / 2) % 3) * 30000 + (next() % 4));
                const uint16_t other = static_cast<uint16_t>((x + 2 * y) % 7 < 3 ? 65535 : 0);
                p = Pixel16{level, other, level, 65535};
            } else if (kind == 3) {
                const uint16_t level = static_cast<uint16_t>(((x / 4 + y / 5 + (x > y ? 1 : 0)) % 3) * 32767);
                p = Pixel16{level, level, static_cast<uint16_t>(65535 - level), 65535};
            } else {
                const int32_t ramp = (x * 700 + y * 300) % 60000 + static_cast<int32_t>(next() % 2000);
                const uint16_t edge = static_cast<uint16_t>((x * x + y * y) % 97 < 40 ? 20000 : 0);
                p = Pixel16{static_cast<uint16_t>(ramp), static_cast<uint16_t>(ramp / 2 + edge),
                            static_cast<uint16_t>(65535 - ramp), static_cast<uint16_t>(ramp)};
            }
        }
    }
}

struct Size {
    int32_t width, height;
};

// One pixel, one row, one column, the sizes where each pass first reaches
// inside (2 to 6), and odd larger ones.
const Size kSizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2},  {3, 7},   {5, 5},   {6, 4},
                       {4, 6}, {7, 7}, {9, 9}, {10, 3}, {37, 23}, {64, 33}, {101, 17}};

}  // namespace

TEST(Enlarge3xExact, DirectionMapMatchesTheFirstVersion)
{
    for (int kind = 0; kind < 4; ++kind) {
        for (const Size& size : kSizes) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << size.width << " x " << size.height);
            ScopedImage<ImageBGRA16> source;
            ScopedImage<Gray16> expected;
            FillPicture(*source, size.width, size.height, kind, 11u + static_cast<uint32_t>(size.width));
            ASSERT_EQ(firstversion::DirectionMap(*source, *expected), 1);
            CX3Enlarge enlarger;
            ASSERT_EQ(BuildDirectionMap(enlarger, *source), 1);
            ASSERT_EQ(enlarger.m_map.width, size.width);
            ASSERT_EQ(enlarger.m_map.height, size.height);
            for (int32_t y = 0; y < size.height; ++y) {
                for (int32_t x = 0; x < size.width; ++x) {
                    ASSERT_EQ(enlarger.m_map.Row(y)[x], expected->Row(y)[x]) << "at " << x << ", " << y;
                }
            }
        }
    }
}

TEST(Enlarge3xExact, PassesMatchTheFirstVersion)
{
    // Detail, texture contrast and soften each on and off; no deblur or grain.
    const X3EnlargeParams blocks[] = {
        {sizeof(X3EnlargeParams), 0, 0, 1, 1, 0},
        {sizeof(X3EnlargeParams), 0, 0, 0, 0, 0},
        {sizeof(X3EnlargeParams), 0, 0, 1, 0, 1},
        {sizeof(X3EnlargeParams), 0, 0, 0, 1, 1},
    };
    for (const X3EnlargeParams& block : blocks) {
        for (int kind = 0; kind < 4; ++kind) {
            for (const Size& size : kSizes) {
                SCOPED_TRACE(testing::Message() << "detail " << block.detail << ", texture " << block.textureContrast
                                                << ", smooth " << block.smooth << ", kind " << kind << ", "
                                                << size.width << " x " << size.height);
                ScopedImage<ImageBGRA16> source, expected, actual;
                FillPicture(*source, size.width, size.height, kind, 5u + static_cast<uint32_t>(size.height));
                ASSERT_EQ(firstversion::Enlarge(block, *source, *expected), 1);
                CX3Enlarge enlarger;
                enlarger.m_block = block;
                ASSERT_EQ(enlarger.Enlarge(*source, *actual), 1);
                ASSERT_EQ(actual->width, expected->width);
                ASSERT_EQ(actual->height, expected->height);
                EXPECT_EQ(std::memcmp(actual->data, expected->data, static_cast<size_t>(expected->byteSize)), 0);
            }
        }
    }
}

TEST(Enlarge3xExact, QuarterStepsTruncateAsPercentSteps)
{
    // A line sample moves d x percent / 100 from its nearer pixel, with
    // percent 25, 50 or 75; the vector lanes take d x quarters / 4. Both
    // depend on d alone: every d is tried.
    for (int32_t quarters = 0; quarters < 4; ++quarters) {
        for (int32_t d = -65535; d <= 65535; ++d) {
            const uint16_t a = static_cast<uint16_t>(d < 0 ? 65535 : 0);
            const uint16_t b = static_cast<uint16_t>(a + d);
            const Pixel16 blended = BlendPixel(Pixel16{a, a, a, 0}, Pixel16{b, b, b, 0}, 25 * quarters);
            ASSERT_EQ(int32_t{blended.b}, a + d * quarters / 4) << d << ", " << quarters;
        }
    }
}

TEST(Enlarge3xExact, SixthsInSinglePrecisionTruncateAsWholeNumbers)
{
    // The smoothing's (e + 2 o + d + c + f) / 6 of six values up to 65535,
    // taken in single precision lanes: every sum is tried.
    for (int32_t sum = 0; sum <= 6 * 65535; ++sum) {
        ASSERT_EQ(static_cast<int32_t>(static_cast<float>(sum) / 6.0f), sum / 6) << sum;
    }
}

TEST(Enlarge3xExact, GrainGeneratorFollowsTheMinimalStandardOne)
{
    // Seeds at and around the modulus and zero, and an ordinary one.
    for (uint64_t seed : {0ull, 1ull, 2147483646ull, 2147483647ull, 2147483648ull, 4294967295ull, 123456789ull}) {
        std::minstd_rand reference(seed);
        CGrainGenerator generator(seed);
        for (int i = 0; i < 200000; ++i) ASSERT_EQ(generator(), reference()) << "seed " << seed << ", draw " << i;
    }
}
