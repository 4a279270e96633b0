/*
 * Checks how a list of print copies is spread over pages by cutting pages into halves. Each
 * packing test builds copies from sizes in inches, passes them to Arrange with the page size in
 * units of 1/254 inch, and reads the page number and rectangle that Arrange wrote back into the
 * same vector. The vector keeps its order even where placement follows size, so results are
 * checked by the original index. The last test checks PrintSizeFits by itself.
 */
#include "output/PagePacking.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// Printable letter page, 8 x 10.5 inches.
constexpr int32_t kPW = 2032;
constexpr int32_t kPH = 2667;

// Right and bottom are edges, not sizes, so neighbouring halves share a coordinate such as 1333.
struct Cell {
    int32_t page, left, top, right, bottom;
    bool operator==(const Cell&) const = default;
};

Cell CellOf(const PrintPlacement& p) { return {p.page, p.left, p.top, p.right, p.bottom}; }

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Cell to make
// failures readable.
void PrintTo(const Cell& c, std::ostream* os)
{
    *os << "page " << c.page << " (" << c.left << ", " << c.top << ", " << c.right << ", " << c.bottom << ")";
}

std::vector<PrintPlacement> Copies(std::initializer_list<std::pair<double, double>> sizes)
{
    std::vector<PrintPlacement> copies;
    for (const auto& [w, h] : sizes) copies.push_back(PrintPlacement{w, h});
    return copies;
}

}  // namespace

TEST(PrintPagePacking, FourBySixCopiesGoTwoToAPage)
{
    std::vector<PrintPlacement> copies = Copies({{4, 6}, {4, 6}, {4, 6}});
    CPagePacking packing;
    // Turned, a 4 x 6 copy needs 1524 x 1016 units and fits a 2032 x 1333 half. Halving again
    // gives 1016 x 1333 or 2032 x 666, neither of which holds it, so a page takes two.
    EXPECT_EQ(packing.Arrange(copies, kPW, kPH), 2);
    EXPECT_EQ(CellOf(copies[0]), (Cell{0, 0, 0, 2032, 1333}));
    EXPECT_EQ(CellOf(copies[1]), (Cell{0, 0, 1333, 2032, 2667}));
    EXPECT_EQ(CellOf(copies[2]), (Cell{1, 0, 0, 2032, 1333}));
    // What is left: the bottom half of the second page.
    ASSERT_EQ(packing.FreeAreas().size(), 1u);
    const PrintFreeRect& free = packing.FreeAreas()[0];
    EXPECT_EQ((Cell{free.page, free.left, free.top, free.right, free.bottom}), (Cell{1, 0, 1333, 2032, 2667}));
}

TEST(PrintPagePacking, FullPageCopyTakesAPageOfItsOwn)
{
    std::vector<PrintPlacement> copies = Copies({{7.99, 10.49}, {6, 4}, {7.99, 10.49}});
    CPagePacking packing;
    EXPECT_EQ(packing.Arrange(copies, kPW, kPH), 3);
    EXPECT_EQ(CellOf(copies[0]), (Cell{0, 0, 0, kPW, kPH}));
    EXPECT_EQ(CellOf(copies[2]), (Cell{1, 0, 0, kPW, kPH}));
    // The landscape 6 x 4 copy fits the page's top half turned.
    EXPECT_EQ(CellOf(copies[1]), (Cell{2, 0, 0, kPW, 1333}));
}

TEST(PrintPagePacking, LargerCopiesArePlacedFirstWhateverTheOrder)
{
    std::vector<PrintPlacement> copies = Copies({{4, 6}, {2, 3}, {8, 10}, {4, 6}});
    CPagePacking packing;
    EXPECT_EQ(packing.Arrange(copies, kPW, kPH), 3);
    EXPECT_EQ(CellOf(copies[2]), (Cell{0, 0, 0, kPW, kPH}));
    EXPECT_EQ(CellOf(copies[0]), (Cell{1, 0, 0, 2032, 1333}));
    EXPECT_EQ(CellOf(copies[3]), (Cell{1, 0, 1333, 2032, 2667}));
    // Ordered second, placed last: the two 4 x 6 copies left no room.
    EXPECT_EQ(CellOf(copies[1]), (Cell{2, 0, 0, 1016, 666}));
}

TEST(PrintPagePacking, SmallCopyUsesTheFreeHalfOfAnEarlierPage)
{
    std::vector<PrintPlacement> copies = Copies({{4, 6}, {2, 3}});
    CPagePacking packing;
    EXPECT_EQ(packing.Arrange(copies, kPW, kPH), 1);
    EXPECT_EQ(CellOf(copies[0]), (Cell{0, 0, 0, 2032, 1333}));
    // Bottom half -> its left half -> that one's top half; halving stops
    // where a half would no longer hold 2 x 3 inches (762 units, 5 spare).
    EXPECT_EQ(CellOf(copies[1]), (Cell{0, 0, 1333, 1016, 2000}));
}

TEST(PrintPagePacking, CopiesLargerThanThePageStayUnplaced)
{
    std::vector<PrintPlacement> copies = Copies({{8.5, 11}, {0, 4}, {4, 6}});
    copies[0].page = 7;  // stale values from an earlier arrangement are cleared
    copies[0].left = 9;
    CPagePacking packing;
    EXPECT_EQ(packing.Arrange(copies, kPW, kPH), 1);
    EXPECT_EQ(CellOf(copies[0]), (Cell{-1, 0, 0, 0, 0}));
    EXPECT_EQ(CellOf(copies[1]), (Cell{-1, 0, 0, 0, 0}));
    EXPECT_EQ(copies[2].page, 0);

    std::vector<PrintPlacement> none = Copies({{4, 6}});
    // A page without width yields no pages, and the copy is marked unplaced.
    EXPECT_EQ(packing.Arrange(none, 0, kPH), 0);
    EXPECT_EQ(none[0].page, -1);
}

TEST(PrintPagePacking, FitTestAcceptsEitherOrientationWithinTheTolerance)
{
    struct Case {
        double a, b, c, d, e;
        bool fits;
    };
    // The tolerance is inclusive: 1016 is 5 over 1011 and fits, but 6 over 1010 and does not.
    const Case cases[] = {
        {4, 6, 4, 6, 0, true},          {6, 4, 4, 6, 0, true},           {4, 6, 3.99, 6, 0, false},
        {1016, 1524, 1011, 1519, 5, true}, {1016, 1524, 1010, 1524, 5, false}, {8, 10.5, 8.00000012, 10.50000016, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintSizeFits(c.a, c.b, c.c, c.d, c.e), c.fits) << c.a << "x" << c.b << " in " << c.c << "x" << c.d;
    }
}
