// Smart erase: fills a marked region with texture copied from the rest of
// the picture. The region is tiled into square blocks, filled one at a time
// (the block with the most known pixels around it first), each from the
// square of known pixels that best matches its known surroundings, blended
// in with feathered edges. Large blocks are searched on a reduced copy first.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>
#include <vector>

// Passed by pointer; never stored in files.
struct InpaintParams {
    Gray8* mask;           // the image's size; >= 128 marks pixels to fill, any
                           // non-zero value scales the blend
    int32_t blockSize;     // P
    int32_t largeRegion;   // allows regions above a third of the image, fills
                           // only edge blocks, goes on past blocks without source
    int32_t unused;        // callers pass 1
    int32_t softenMask;    // blurs the caller's mask in place before filling
};

class CImageInpainting : public CAlgorithm {
public:
    static constexpr int32_t kMinBlock = 4;
    static constexpr int32_t kMaxBlock = 256;

    CImageInpainting();
    ~CImageInpainting() override;

    // 1 done (also when cancelled or nothing needs filling); 0 for bad sizes,
    // a region too large, an allocation failure, or (outside large-region
    // mode) a block without any source.
    int Run() override;

    // Block size 8..63 for a selection: about the width of its widest part.
    static int32_t EstimatePatchSize(const Gray8& mask);

    // Search scale for a block size: 1 below 12, 2 up to 24, else 3.
    static int32_t SearchScale(int32_t blockSize);

    struct Block {
        int32_t left, top, right, bottom;  // right and bottom exclusive
        bool done, skip;
        int32_t score;
    };

    // Read by tests after a run.
    std::vector<Block> m_blocks;
    bool m_paddedSolve = false;
    int32_t m_scale = 1;

private:
    int RunPadded(const InpaintParams& values);
    int PickBlock(bool recompute);
    int FillBlock(const Block& block);
    int64_t PatchDistance(int32_t x, int32_t y, int64_t limit) const;
    int64_t ScaledPatchDistance(int32_t x, int32_t y, int64_t limit) const;
    bool AllKnown(int32_t x, int32_t y) const;
    void BlendPatch(const Block& block, int32_t x, int32_t y);
    void ReduceArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    InpaintParams m_values{};
    int32_t m_margin = 2;
    int32_t m_side = 0;  // P + 2m
    int32_t m_boxLeft = 0, m_boxTop = 0, m_boxRight = -1, m_boxBottom = -1;
    int64_t m_count = 0;

    ScopedImage<Gray8> m_known;
    ScopedImage<Gray8> m_front;
    ScopedImage<ImageBGRA16> m_target;
    std::vector<uint8_t> m_feather;  // m_side x m_side
    ScopedImage<ImageBGRA16> m_reduced;
    ScopedImage<ImageBGRA16> m_reducedTarget;

    // Unknown-pixel counts of the current search area, as a summed-area
    // table: the "every pixel known" test of a candidate is O(1).
    std::vector<int32_t> m_unknownSums;
    int32_t m_sumLeft = 0, m_sumTop = 0, m_sumWidth = 0, m_sumHeight = 0;

    // The target cells that take part in the match (front pixels).
    struct Cell {
        int32_t dx, dy;
        int32_t b, g, r;
    };
    std::vector<Cell> m_cells;
    std::vector<Cell> m_reducedCells;
};
