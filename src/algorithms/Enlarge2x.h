// Exact 2x enlargement with the quality of the 3x one: each row strip is
// enlarged three times and area-averaged down to twice its size. Method 5 of
// the image size algorithm; no parameter block of its own.
//
// A strip is worked in column tiles spread over the processors, one strip
// after the other, so that at most two strips' 3x pictures are held at a time
// (the next strip is enlarged in the tile pass that shrinks the last one).
// Each tile reads enough columns beyond its own that every pass gives the
// values the whole strip would have; the deblur's two strip-wide figures
// (its edge threshold and the range of the ringing weights) are gathered over
// the whole strip between the tile passes. The result is the same, bit for
// bit, as enlarging each strip whole.
#pragma once

#include "algorithms/Algorithm.h"
#include "algorithms/Enlarge3x.h"

#include <vector>

class C2XEnlarge : public CAlgorithm {
public:
    // Rows a strip reads, and the margin that keeps the 3x filters from
    // seeing the strip's cut.
    static constexpr int32_t kStripRows = 128;
    static constexpr int32_t kStripMargin = 3;
    // The columns a tile reads beyond the ones it writes, on each side, in
    // source columns. A cut disturbs the columns next to it, and each pass
    // carries the disturbance further in by its reach: the 3x passes before
    // the deblur by at most 8 columns (direction map 2, detail 2, contrast
    // refinement 2, corners 1, smoothing 1) or by the texture window and its
    // blur (4 + at most 9 + 1); the deblur by 46 columns at 3x (the 5 x 5
    // kernel and its mirror: 1 + 2 x 3 + 2 x 8 convolutions of reach 2 on
    // the luma plane) and the ringing weights of the Cr plane by 27; the
    // shrink by 2 at 3x.
    static constexpr int32_t kEnlargeReach = 16;
    static constexpr int32_t kDeblurReach = 18;
    static constexpr int32_t kShrinkReach = 4;
    static constexpr int32_t kMinTileColumns = 128;

    C2XEnlarge() = default;
    ~C2XEnlarge() override;

    int Run() override;
    // Enlarges one strip of the plan into the destination's rows.
    int ProcessStrip(StripJob& strip) override;

    // The 3x enlargement's passes; grain 40, anti-blur 100, detail 1, texture
    // contrast 1, smooth 0.
    X3EnlargeParams m_enlargeBlock{sizeof(X3EnlargeParams), 40, 100, 1, 1, 0};
    // Tile width in source columns; 0: two tiles a processor, at least
    // kMinTileColumns wide (narrow tiles let checks cut small pictures many
    // times).
    int32_t m_tileColumns = 0;

private:
    // Source columns a tile writes (first, end) and reads (readFirst, readEnd).
    struct Tile {
        int32_t first, end, readFirst, readEnd;
    };
    static std::vector<Tile> PlanTiles(int32_t width, int32_t columns, int32_t reach);
    int32_t TileColumns() const;
    bool EnlargeTiles(const StripJob& strip, ImageBGRA16& big);
    bool EnlargeTile(const StripJob& strip, ImageBGRA16& big, const Tile& tile);
    bool DeblurStrip(ImageBGRA16& big);
    bool ShrinkTiles(const StripJob& strip, const ImageBGRA16& big);
    bool ShrinkTile(const StripJob& strip, const ImageBGRA16& big, const Tile& tile);

    // The strip's 3x picture (Y, Cb, Cr when deblurred), the next strip's
    // while this one is shrunk, and four planes of their size for the deblur,
    // kept for the whole run.
    ImageBGRA16 m_big{};
    ImageBGRA16 m_nextBig{};
    Gray16 m_observed{};
    Gray16 m_blueObserved{};
    Gray16 m_estimate{};
    Gray16 m_weights{};
};
