// Content-aware scaling (seam carving) of the working image: narrows or lowers
// it by leaving out seams of low energy, so important content keeps its
// shape. An analysis at half resolution records, for every half-resolution
// pixel, the number of the seam that removes it (one table for vertical seams,
// one for horizontal seams); later runs with a target size only read the
// tables and assemble the result at full resolution, so the dialog can resize
// interactively. An optional protect mask raises the energy under it.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// In memory only. The dialog states size 24 (its 32-bit layout); any stated
// size that covers the mask pointer copies it whole.
struct ContentAwareScaleParams {
    uint16_t size;
    int32_t targetWidth;    // at most the source width
    int32_t targetHeight;   // at most the source height
    int32_t analyseOnly;    // nonzero: only build the seam order tables
    const Gray8* protectMask;  // source-sized, 255 protects fully; may be null
    int32_t reserved;
};

class CContentAwareScale : public CAlgorithm {
public:
    CContentAwareScale() { m_block.size = sizeof(ContentAwareScaleParams); }

    // Equal target and source copy; analyse only builds the tables; otherwise
    // assembles from the tables (analysing first when there are none, or
    // when they belong to a picture of another size). Only the width changes
    // when the target is narrower, else only the height. 0 when the block is
    // missing or out of range (target above the source, mask of another
    // size), the source is below 2 x 2 or above 131071 pixels a side, memory
    // runs out or the seam search is cancelled (its tables are then freed).
    // The destination must be another image than the source.
    // A cancel right after the energy map leaves no tables and returns 1 for
    // an analysis-only run; an assembly then analyses again.
    int Run() override;

    void FreeSeamOrders();
    bool HasSeamOrders() const { return !m_verticalOrder.empty() && !m_horizontalOrder.empty(); }
    // w2 x h2 (the source's halves), row-major; 0 never removed, otherwise the
    // 1-based number of the seam that removes the pixel.
    const std::vector<uint16_t>& VerticalOrder() const { return m_verticalOrder; }
    const std::vector<uint16_t>& HorizontalOrder() const { return m_horizontalOrder; }

    ContentAwareScaleParams m_block{};
    // Recomputes the whole cumulative cost map for every seam instead of the
    // part the last seam changed; the tables are the same either way (kept
    // to check that).
    bool m_fullCostPass = false;

private:
    int Analyse();
    int Assemble();
    // One direction of the seam search: the vertical seams of the planes, or
    // those of the transposed planes for the horizontal table. May run on a
    // help thread beside the other direction. 0 when stopped or out of memory.
    int CarveDirection(bool horizontal, const std::function<bool(int64_t seamsDone)>& progress);
    // Removes vertical seams from w x h planes while the width is above
    // keepWidth; the seam that removes plane position (c, y) writes its
    // number to order[y * orderRowStep + c * orderColumnStep]. protect
    // (w x h, may be null) is the mask at half resolution. After every seam
    // that leaves the width a multiple of 100, progress is told the seams
    // done; 0 when it says stop.
    int CarveSeams(const uint8_t* luma, const uint8_t* energy, const uint8_t* protect, int32_t w, int32_t h,
                   int32_t keepWidth, uint16_t* order, ptrdiff_t orderRowStep, ptrdiff_t orderColumnStep,
                   const std::function<bool(int64_t seamsDone)>& progress);

    std::vector<uint16_t> m_verticalOrder;
    std::vector<uint16_t> m_horizontalOrder;
    int32_t m_tableWidth = 0;   // w2 of the tables
    int32_t m_tableHeight = 0;  // h2 of the tables
    ScopedImage<Gray8> m_luma;
    ScopedImage<Gray8> m_energy;
};
