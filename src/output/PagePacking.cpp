/*
 * Assigns print copies to page cells by repeatedly halving free rectangles. Arrange clears the
 * earlier result, sorts indexes instead of the copies themselves, and calls Place for each. Place
 * takes a rectangle from m_free, cuts it down while the copy still fits and returns the unused
 * halves to the list. That list spans all pages of the run, so a later, smaller copy can fill a
 * gap on an earlier page, and a page is added only when no free rectangle fits.
 */
#include "output/PagePacking.h"

#include <algorithm>
#include <numeric>

#include "output/PrintManage.h"

namespace {

// A cell may be up to this many page units smaller than the copy it takes.
constexpr int32_t kCellTolerance = 5;
// Halves whose smaller side is below this are not made, nor kept free.
constexpr int32_t kSmallestSide = 50;

int32_t SmallerSide(const PrintFreeRect& r) { return std::min(r.right - r.left, r.bottom - r.top); }

bool FitsRect(int32_t cw, int32_t ch, const PrintFreeRect& r, int32_t tolerance)
{
    return PrintSizeFits(cw, ch, r.right - r.left, r.bottom - r.top, tolerance);
}

}  // namespace

bool PrintSizeFits(double a, double b, double c, double d, double tolerance)
{
    // Comparing long side with long side and short with short covers both orientations: 1524 x
    // 1016 fits a 1014 x 1520 cell at tolerance 5, since 1520 >= 1519 and 1014 >= 1011.
    return std::max(c, d) >= std::max(a, b) - tolerance && std::min(c, d) >= std::min(a, b) - tolerance;
}

int32_t CPagePacking::Arrange(std::vector<PrintPlacement>& copies, int32_t pageWidth, int32_t pageHeight)
{
    m_pageWidth = pageWidth;
    m_pageHeight = pageHeight;
    m_pageCount = 0;
    m_free.clear();
    for (PrintPlacement& copy : copies) {
        copy.page = -1;
        copy.left = copy.top = copy.right = copy.bottom = 0;
    }
    if (pageWidth <= 0 || pageHeight <= 0) return 0;

    // Largest first; equal areas keep the order of ordering.
    std::vector<size_t> order(copies.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return copies[a].widthInches * copies[a].heightInches > copies[b].widthInches * copies[b].heightInches;
    });
    for (size_t index : order) Place(copies[index]);
    return m_pageCount;
}

void CPagePacking::Place(PrintPlacement& copy)
{
    const double pageWidthInches = CPrintManage::PageUnitsToInches(m_pageWidth);
    const double pageHeightInches = CPrintManage::PageUnitsToInches(m_pageHeight);
    // The negated comparisons also turn away NaN sizes. A copy rejected here keeps the page -1 and
    // zero cell Arrange gave it.
    if (!(copy.widthInches > 0) || !(copy.heightInches > 0) ||
        !PrintSizeFits(copy.widthInches, copy.heightInches, pageWidthInches, pageHeightInches, 0)) {
        return;
    }
    const int32_t cw = CPrintManage::InchesToPageUnits(copy.widthInches);
    const int32_t ch = CPrintManage::InchesToPageUnits(copy.heightInches);

    // With the narrowest rectangles first, the first fit spares the wider ones for other copies.
    std::stable_sort(m_free.begin(), m_free.end(),
                     [](const PrintFreeRect& a, const PrintFreeRect& b) { return SmallerSide(a) < SmallerSide(b); });
    size_t chosen = m_free.size();
    for (size_t i = 0; i < m_free.size(); ++i) {
        if (FitsRect(cw, ch, m_free[i], kCellTolerance)) {
            chosen = i;
            break;
        }
    }
    // The new page goes to the end of the list, which is exactly the index chosen already holds.
    if (chosen == m_free.size()) {
        m_free.push_back(PrintFreeRect{m_pageCount, 0, 0, m_pageWidth, m_pageHeight});
        ++m_pageCount;
    }

    PrintFreeRect cell = m_free[chosen];
    // Each round cuts the longer side in half. A 700 x 900 copy on a 2000 x 2800 page goes through
    // 2000 x 1400 and 1000 x 1400 to 1000 x 700, where 700 >= 695 still passes; 500 x 700 is too
    // small.
    for (;;) {
        PrintFreeRect first = cell;
        PrintFreeRect second = cell;
        if (cell.right - cell.left > cell.bottom - cell.top) {
            first.right = second.left = (cell.left + cell.right) / 2;
        } else {
            first.bottom = second.top = (cell.top + cell.bottom) / 2;
        }
        // The smallest side also ends the loop for tiny copies: one of at most 5 units would fit
        // even an empty rectangle because of the tolerance.
        if (!FitsRect(cw, ch, first, kCellTolerance) || SmallerSide(first) < kSmallestSide) break;
        cell = first;
        if (SmallerSide(second) > kSmallestSide) m_free.push_back(second);
    }
    copy.page = cell.page;
    copy.left = cell.left;
    copy.top = cell.top;
    copy.right = cell.right;
    copy.bottom = cell.bottom;
    // The halves were appended behind it, so chosen still points at the rectangle that was used
    // up.
    m_free.erase(m_free.begin() + static_cast<std::ptrdiff_t>(chosen));
}
