// The arrangement of batch-print copies on printer pages: every copy gets a
// cell of a page by halving the printable area, largest copies first. Pure
// computation; lengths are page units (tenths of a millimetre from the top
// left corner of the printable area).
#pragma once

#include <cstdint>
#include <vector>

// An empty rectangle of a page that can still take copies.
struct PrintFreeRect {
    int32_t page;
    int32_t left, top, right, bottom;
};

// One ordered copy: its size in inches (in), its page and cell (out; page -1
// and a zero cell when it does not fit the printable page).
struct PrintPlacement {
    double widthInches;
    double heightInches;
    int32_t page = -1;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The fit test of print sizes: a x b fits into c x d, in either orientation,
// when max(c, d) >= max(a, b) - e and min(c, d) >= min(a, b) - e.
bool PrintSizeFits(double a, double b, double c, double d, double tolerance);

class CPagePacking {
public:
    // Places the copies on pages of pageWidth x pageHeight page units. The
    // copies keep their order in the vector; the placing goes by area,
    // largest first, copies of equal area in their vector order. Returns the
    // page count.
    int32_t Arrange(std::vector<PrintPlacement>& copies, int32_t pageWidth, int32_t pageHeight);

    int32_t PageCount() const { return m_pageCount; }
    const std::vector<PrintFreeRect>& FreeAreas() const { return m_free; }

private:
    void Place(PrintPlacement& copy);

    int32_t m_pageWidth = 0;
    int32_t m_pageHeight = 0;
    int32_t m_pageCount = 0;
    std::vector<PrintFreeRect> m_free;
};
