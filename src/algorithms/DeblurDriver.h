// Runs the iterative deconvolution for the deblur dialog over a rectangle of
// the image, cut into tiles of at most 400 x 400 pixels that the help threads
// process in parallel. Each tile reads a bordered copy of its source and
// writes its own rectangle of the destination.
#pragma once

#include <cstdint>
#include <vector>

#include "algorithms/Algorithm.h"
#include "algorithms/Deconvolution.h"

class CDeblurForDlg : public CAlgorithm {
public:
    static constexpr int32_t kMaxTile = 400;

    // 1 done (also for images under 100 pixels, which are only copied), 0 failed.
    int Run() override;
    int PrepareStrip(StripJob& tile, ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer) override;
    int ProcessStrip(StripJob& tile) override;
    // Tiles write into the destination themselves.
    void StoreStrip(const ImageBGRA16&, int32_t, int32_t, int32_t) override {}

    // Tiles of the region: row, end row, column, end column in the four row
    // fields of each job.
    std::vector<StripJob> PlanTiles() const;
    // The tile's source with borders of two kernel sizes, coordinates clamped
    // into the image. 0 when it cannot be allocated.
    int BuildTileSource(const StripJob& tile, ImageBGRA16& buffer) const;

    // Right and bottom exclusive; an unusable rectangle means the whole image.
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    DeblurParams m_block{};
};
