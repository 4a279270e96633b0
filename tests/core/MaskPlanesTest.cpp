/*
 * Checks resizing, union and subtraction of 8-bit mask planes against values worked out
 * beforehand. Planes are filled from short value lists, passed to the operation, and read back as
 * byte vectors for comparison. Resizing writes into a separate target, while union and subtraction
 * change their first argument in place. The planes hold memory that must be released by hand, so
 * each test ends by freeing what it created.
 */
#include "core/MaskPlanes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A single value fills the whole plane; otherwise the list must hold one value per pixel, row by
// row. The caller owns the result and frees it with FreeGray8.
Gray8 Plane(int32_t w, int32_t h, const std::vector<uint8_t>& values)
{
    Gray8 plane{};
    EXPECT_EQ(CreateGray8(plane, w, h), 1);
    for (int64_t i = 0; i < plane.byteSize; ++i) plane.data[i] = values.size() == 1 ? values[0] : values[i];
    return plane;
}

std::vector<uint8_t> Bytes(const Gray8& plane) { return {plane.data, plane.data + plane.byteSize}; }

}  // namespace

TEST(MaskPlanes, ShrinkAveragesTheCoveredArea)
{
    // Expected values evaluated independently from the formulas (Python).
    const std::vector<uint8_t> grid7x5 = {240, 126, 194, 52, 127, 6, 110, 208, 143, 93, 199, 81, 36, 71,
                                          227, 64, 67, 0, 2, 107, 110, 84, 85, 148, 160, 101, 104, 93,
                                          100, 196, 152, 11, 184, 212, 84};
    // Averages are cut, not rounded: the block 1, 2, 3, 5 sums to 11, and 11 / 4 = 2.75 gives 2.
    // In the 3 x 2 case a target pixel covers 7/3 columns and 2.5 rows, so cut pixels count by
    // their covered share: 969.33 / 5.83 = 166.17 gives 166.
    struct Case {
        const char* name;
        int32_t w, h;
        std::vector<uint8_t> source;
        int32_t newW, newH;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"4x4 to 2x2: block means", 4, 4, {1, 2, 10, 20, 3, 5, 30, 41, 100, 101, 7, 7, 102, 104, 7, 8}, 2, 2,
         {2, 25, 101, 7}},
        {"7x5 to 3x2: pixels cut by boundaries", 7, 5, grid7x5, 3, 2, {166, 103, 68, 123, 100, 119}},
        {"7x5 to 2x8: narrower but taller", 7, 5, grid7x5, 2, 8,
         {167, 76, 162, 78, 155, 82, 112, 66, 104, 71, 113, 108, 123, 126, 129, 138}},
    };
    for (const auto& c : cases) {
        Gray8 source = Plane(c.w, c.h, c.source);
        Gray8 target{};
        ASSERT_EQ(ResizeGray8(source, target, c.newW, c.newH), 1) << c.name;
        EXPECT_EQ(target.width, c.newW);
        EXPECT_EQ(Bytes(target), c.expected) << c.name;
        FreeGray8(source);
        FreeGray8(target);
    }
}

TEST(MaskPlanes, LargeShrinkFactorsKeepFullSelection)
{
    // 1000 x 1000 down to 10 x 4: each sum is far beyond 32 bits.
    Gray8 source = Plane(1000, 1000, {255});
    Gray8 target{};
    ASSERT_EQ(ResizeGray8(source, target, 10, 4), 1);
    // Since fractions are dropped, any small loss in the weights would turn a full 255 into 254
    // here.
    EXPECT_EQ(Bytes(target), std::vector<uint8_t>(40, 255));
    // i / 1000 is the row, so the split at row 500 falls exactly on the border between the two
    // target pixels and nothing mixes.
    for (int64_t i = 0; i < source.byteSize; ++i) source.data[i] = (i / 1000) < 500 ? 0 : 200;
    // The target still holds the 10 x 4 result and has to take the new size.
    ASSERT_EQ(ResizeGray8(source, target, 1, 2), 1);
    EXPECT_EQ(Bytes(target), (std::vector<uint8_t>{0, 200}));
    Gray8 empty{};
    EXPECT_EQ(ResizeGray8(empty, target, 3, 3), 0);
    FreeGray8(source);
    FreeGray8(target);
}

TEST(MaskPlanes, UnionAndSubtract)
{
    // Union adds the plane's share of what is missing to 255, and subtraction takes away the
    // plane's share of the mask. For mask 200 and plane 128 that is 200 + 55 * 128 / 255 = 227,
    // and 200 - 200 * 128 / 255 = 200 - 100 = 100, with both quotients cut to integers.
    struct Case {
        const char* name;
        uint8_t mask, plane;
        uint8_t afterUnion, afterSubtract;
    } cases[] = {
        {"full plane", 100, 255, 255, 0},
        {"half plane", 200, 128, 200 + 55 * 128 / 255, 100},
        {"zero plane keeps the mask", 77, 0, 77, 77},
        {"empty mask byte", 0, 90, 90, 0},
    };
    for (const auto& c : cases) {
        Gray8 plane = Plane(2, 1, {c.plane});
        Gray8 unionMask = Plane(2, 1, {c.mask});
        Gray8 subtractMask = Plane(2, 1, {c.mask});
        UnionMask(unionMask, plane);
        SubtractMask(subtractMask, plane);
        EXPECT_EQ(Bytes(unionMask), std::vector<uint8_t>(2, c.afterUnion)) << c.name;
        EXPECT_EQ(Bytes(subtractMask), std::vector<uint8_t>(2, c.afterSubtract)) << c.name;
        FreeGray8(plane);
        FreeGray8(unionMask);
        FreeGray8(subtractMask);
    }
}

TEST(MaskPlanes, MasksWithoutPixelsOrOfAnotherSize)
{
    Gray8 plane = Plane(3, 2, {1, 2, 3, 4, 5, 6});
    // Adding to no mask (or to one of another size) gives the plane itself.
    Gray8 mask{};
    UnionMask(mask, plane);
    EXPECT_EQ(Bytes(mask), Bytes(plane));
    Gray8 other = Plane(2, 2, {50});
    UnionMask(other, plane);
    EXPECT_EQ(other.width, 3);
    EXPECT_EQ(Bytes(other), Bytes(plane));

    // Removing from no mask leaves no mask; another size removes nothing.
    Gray8 none{};
    SubtractMask(none, plane);
    EXPECT_FALSE(none.HasPixels());
    Gray8 small = Plane(2, 2, {50});
    SubtractMask(small, plane);
    EXPECT_EQ(Bytes(small), std::vector<uint8_t>(4, 50));

    // An empty plane changes nothing either way.
    Gray8 emptyPlane{};
    // The mask of 50s survived the mismatched subtraction above, so it can serve again as the
    // unchanged value.
    UnionMask(small, emptyPlane);
    SubtractMask(small, emptyPlane);
    EXPECT_EQ(Bytes(small), std::vector<uint8_t>(4, 50));
    FreeGray8(plane);
    FreeGray8(mask);
    FreeGray8(other);
    FreeGray8(small);
}
