/*
 * Fills masked pixels by copying the best matching square of known pixels over each block of a
 * grid. Run builds two planes that steer everything: m_known (usable as source) and m_front (known
 * pixels bordering the hole, used for matching). PickBlock chooses a block, FillBlock searches
 * around it and BlendPatch writes into m_destination and updates both planes, so filled pixels
 * serve later blocks as surroundings and source. For larger blocks ReduceArea keeps m_reduced in
 * step with the destination for the coarse search. RunPadded solves regions close to the border on
 * an enlarged copy.
 */
#include "algorithms/ImageInpainting.h"

#include "algorithms/ChannelOP.h"
#include "algorithms/ImageSize.h"
#include "algorithms/ParallelRows.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>

CImageInpainting::CImageInpainting() = default;
CImageInpainting::~CImageInpainting() = default;

// A scale s thins both the candidate positions and the compared cells by s * s, so scale 3 cuts
// the coarse search to roughly 1/81 of the work. FillBlock regains the lost precision by refining
// at full resolution.
int32_t CImageInpainting::SearchScale(int32_t blockSize)
{
    return blockSize < 12 ? 1 : blockSize <= 24 ? 2 : 3;
}

// Checks the input, then prepares in a fixed order: margin, masks, destination copy, reduced copy,
// feather, blocks. The helpers index rows without bounds checks, so they rely on the border test
// made here before anything is tiled.
int CImageInpainting::Run()
{
    if (!m_params || !m_source || !m_destination || !m_source->HasPixels()) return 0;
    m_values = *static_cast<const InpaintParams*>(m_params);
    Gray8* mask = m_values.mask;
    const int32_t width = m_source->width;
    const int32_t height = m_source->height;
    const int32_t P = m_values.blockSize;
    if (!mask || !mask->HasPixels() || mask->width != width || mask->height != height) return 0;
    if (P < kMinBlock || P > kMaxBlock) return 0;

    m_boxLeft = width;
    m_boxTop = height;
    m_boxRight = -1;
    m_boxBottom = -1;
    m_count = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = mask->Row(y);
        for (int32_t x = 0; x < width; ++x) {
            // Any non-zero value counts towards the box, because BlendPatch writes wherever the
            // mask is non-zero; the threshold of 128 matters later, for what is unknown.
            if (!row[x]) continue;
            ++m_count;
            m_boxLeft = std::min(m_boxLeft, x);
            m_boxRight = std::max(m_boxRight, x);
            m_boxTop = std::min(m_boxTop, y);
            m_boxBottom = std::max(m_boxBottom, y);
        }
    }
    // At most a third may be marked: in a 100 x 100 picture 3333 marked pixels pass, 3334 give
    // 10000 < 10002 and are refused.
    if (!m_values.largeRegion && int64_t{width} * height < 3 * m_count) return 0;
    if (m_count == 0) return CopyImageBGRA16(*m_destination, m_source);

    // The widened blocks reach P / 2 + m beyond the box; the margin is the
    // clamped one the patches use, so a block never leaves the picture.
    m_margin = std::clamp(P / 5, 2, 8);
    const int32_t m = m_margin;
    const int32_t a = P / 2 + m;
    // Centring the grid on the box makes it overhang by at most P / 2, and each block reads m
    // pixels more. For P = 20, m = 4 and a = 14, so a box starting at column 13 goes to the padded
    // run.
    if (m_boxLeft < a || m_boxTop < a || m_boxRight > width - a || m_boxBottom > height - a) {
        return RunPadded(m_values);
    }

    SetProgress(1);
    if (m_values.softenMask) {
        CChannelOP op;
        ScopedImage<Gray8> soft;
        if (!op.BlurMask(*soft, m * 0.25, *mask)) return 0;
        // Written back into the caller's mask, since BlendPatch reads its weights from there
        // through m_values.mask.
        std::copy(soft->data, soft->data + soft->byteSize, mask->data);
    }

    ScopedImage<Gray8> unknown;
    ScopedImage<Gray8> blurred;
    if (!CreateGray8(*m_known, width, height) || !CreateGray8(*unknown, width, height)) return 0;
    for (int64_t i = 0; i < m_known->byteSize; ++i) {
        const bool fill = mask->data[i] >= 128;
        m_known->data[i] = fill ? 0 : 255;
        unknown->data[i] = fill ? 255 : 0;
    }
    {
        CChannelOP op;
        if (!op.BlurMask(*blurred, m / 1.3, *unknown)) return 0;
    }
    if (!CreateGray8(*m_front, width, height)) return 0;
    for (int64_t i = 0; i < m_front->byteSize; ++i) {
        // Blurring the unknown plane spreads it a little over its surroundings; known pixels that
        // receive some of it form the ring of front pixels.
        m_front->data[i] = (m_known->data[i] && blurred->data[i] > 0) ? 255 : 0;
    }
    SetProgress(3);

    // From here on all matching and blending works on the destination. The copy must come before
    // ReduceArea, which averages the destination and not the source.
    if (!CopyImageBGRA16(*m_destination, m_source)) return 0;
    SetProgress(4);
    m_scale = SearchScale(P);
    const int32_t s = m_scale;
    if (s > 1) {
        if (!CreateImageBGRA16(*m_reduced, std::max(width / s, 1), std::max(height / s, 1))) return 0;
        ReduceArea(0, 0, m_reduced->width, m_reduced->height);
    }

    m_side = P + 2 * m;
    if (!CreateImageBGRA16(*m_target, m_side, m_side)) return 0;
    std::vector<int32_t> axis(m_side);
    for (int32_t i = 0; i < m_side; ++i) {
        // The weight ramps from 0 up to 255 across the margin, stays there for indices m to m + P
        // inclusive, then falls again. With P = 10 and m = 2 the 14 entries are 0, 127, eleven
        // times 255, 127. The two axes are multiplied, so a corner cell with 127 on both gets 63.
        axis[i] = i < m ? 255 * i / m : i > m + P ? (m_side - i) * 255 / m : 255;
    }
    m_feather.assign(size_t(m_side) * m_side, 0);
    for (int32_t i = 0; i < m_side; ++i) {
        for (int32_t j = 0; j < m_side; ++j) m_feather[size_t(i) * m_side + j] = uint8_t(axis[i] * axis[j] / 255);
    }

    // The span is the distance between the outermost marked columns, one less than their count;
    // the last column may therefore fall just past a block's core, where the feather still has
    // full weight. Example with P = 10 and a box from 100 to 124: span 24, 3 columns, x0 = 100 - 6
    // / 2 = 97, blocks covering 97 to 126.
    const int32_t spanX = m_boxRight - m_boxLeft;
    const int32_t spanY = m_boxBottom - m_boxTop;
    const int32_t cols = (P + spanX - 1) / P;
    const int32_t rows = (P + spanY - 1) / P;
    const int32_t x0 = m_boxLeft - (P * cols - spanX) / 2;
    const int32_t y0 = m_boxTop - (P * rows - spanY) / 2;
    m_blocks.clear();
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            m_blocks.push_back(Block{x0 + c * P, y0 + r * P, x0 + (c + 1) * P, y0 + (r + 1) * P,
                                     false, false, 0});
        }
    }

    SetProgress(5);
    int picked = PickBlock(true);
    if (picked < 0) return 1;
    if (m_values.largeRegion) {
        CChannelOP op;
        ScopedImage<Gray8> wide;
        if (!op.BlurMask(*wide, 8.0, *mask)) return 0;
        // A block qualifies when the widely blurred mask has an intermediate value inside it,
        // which means the outline runs through or near it. Blocks deep inside the region stay near
        // 255 and are skipped.
        for (Block& b : m_blocks) {
            if (b.done || b.skip) continue;
            bool edge = false;
            for (int32_t y = b.top; y < b.bottom && !edge; ++y) {
                const uint8_t* row = wide->Row(y);
                for (int32_t x = b.left; x < b.right; ++x) {
                    if (row[x] > 16 && row[x] < 250) {
                        edge = true;
                        break;
                    }
                }
            }
            if (!edge) b.skip = true;
        }
    }

    const int64_t blockCount = static_cast<int64_t>(m_blocks.size());
    int64_t handled = 0;
    // Each round marks one block done, so the loop ends after at most blockCount rounds. Scores
    // are reused until no scored block is left; then a recount finds the blocks that gained front
    // pixels from their filled neighbours. This works inwards in layers and saves scanning all
    // blocks every round.
    while (picked >= 0) {
        Block& b = m_blocks[size_t(picked)];
        const int filled = FillBlock(b);
        if (filled < 0) return 0;  // no memory
        if (filled == 0) {
            if (!m_values.largeRegion) return 0;
            b.skip = true;
        }
        b.done = true;
        ++handled;
        SetProgress(static_cast<int32_t>(5 + 95 * handled / blockCount));
        // A cancel leaves the blocks filled so far in the destination.
        if (IsCancelled()) return 1;
        picked = PickBlock(false);
        if (picked < 0) picked = PickBlock(true);
    }
    return 1;
}

// Surrounds picture and mask with a frame of P pixels, runs a nested instance on them and cuts the
// middle out again. The smallest block, P = 4, has m = 2 and needs 4 pixels of room, exactly what
// the frame gives.
int CImageInpainting::RunPadded(const InpaintParams& values)
{
    // A nested run always fits after padding by one block, unless the block
    // is too small for its own margin: then there is nothing sound to do.
    if (m_paddedSolve) return 0;
    const int32_t width = m_source->width;
    const int32_t height = m_source->height;
    const int32_t P = values.blockSize;
    ScopedImage<ImageBGRA16> padded;
    ScopedImage<ImageBGRA16> result;
    ScopedImage<Gray8> paddedMask;
    if (!CreateImageBGRA16(*padded, width + 2 * P, height + 2 * P) ||
        !CreateGray8(*paddedMask, width + 2 * P, height + 2 * P)) {
        return 0;
    }
    // The frame is opaque black with mask 0, so the nested run treats it as known pixels.
    std::fill(padded->Pixels(), padded->Pixels() + padded->pixelCount, Pixel16{0, 0, 0, 65535});
    std::fill(paddedMask->data, paddedMask->data + paddedMask->byteSize, uint8_t{0});
    for (int32_t y = 0; y < height; ++y) {
        std::copy(m_source->Row(y), m_source->Row(y) + width, padded->Row(y + P) + P);
        std::copy(values.mask->Row(y), values.mask->Row(y) + width, paddedMask->Row(y + P) + P);
    }
    SetProgress(10);
    InpaintParams nestedValues = values;
    nestedValues.mask = paddedMask.get();
    CImageInpainting nested;
    // Stops the nested run from padding again: if it still does not fit, it fails instead of
    // recursing.
    nested.m_paddedSolve = true;
    nested.SetImages(padded.get(), result.get(), &nestedValues);
    nested.SetParent(this, 10, 100);
    const int ok = nested.Run();
    // These blocks stay in padded coordinates, shifted by P to the right and down from the
    // caller's picture.
    m_blocks = nested.m_blocks;
    m_scale = nested.m_scale;
    m_paddedSolve = true;
    if (!ok) return 0;
    // The nested run softened the padded mask, so its middle is copied back to give the caller the
    // same in-place result as an unpadded run.
    if (values.softenMask) {
        for (int32_t y = 0; y < height; ++y) {
            std::copy(paddedMask->Row(y + P) + P, paddedMask->Row(y + P) + P + width, values.mask->Row(y));
        }
    }
    if (!CopyImageBGRA16(*m_destination, m_source)) return 0;
    if (!result->HasPixels()) return 1;
    for (int32_t y = 0; y < height; ++y) {
        std::copy(result->Row(y + P) + P, result->Row(y + P) + P + width, m_destination->Row(y));
    }
    return 1;
}

// Takes its rectangle in reduced pixels, ends exclusive, and clips it, so callers may pass ranges
// beyond the picture. Each channel becomes the truncated mean of s x s destination pixels.
void CImageInpainting::ReduceArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int32_t s = m_scale;
    const ImageBGRA16& full = *m_destination;
    ImageBGRA16& red = *m_reduced;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, red.width);
    y1 = std::min(y1, red.height);
    const uint32_t n = uint32_t(s) * uint32_t(s);
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            uint32_t sb = 0, sg = 0, sr = 0, sa = 0;
            for (int32_t j = 0; j < s; ++j) {
                const Pixel16* row = full.Row(std::min(y * s + j, full.height - 1));
                for (int32_t i = 0; i < s; ++i) {
                    const Pixel16& p = row[std::min(x * s + i, full.width - 1)];
                    sb += p.b;
                    sg += p.g;
                    sr += p.r;
                    sa += p.a;
                }
            }
            red.Row(y)[x] = Pixel16{uint16_t(sb / n), uint16_t(sg / n), uint16_t(sr / n), uint16_t(sa / n)};
        }
    }
}

// Returns the index of the open block with the highest score, or -1. The score is the number of
// front pixels in the block plus its margin. A score of 0 is never picked, as there would be
// nothing to match, and ties go to the lower index.
int CImageInpainting::PickBlock(bool recompute)
{
    const int32_t m = m_margin;
    int best = -1;
    int32_t bestScore = 0;
    for (size_t k = 0; k < m_blocks.size(); ++k) {
        Block& b = m_blocks[k];
        if (b.done) continue;
        if (recompute) {
            int32_t front = 0;
            bool allKnown = true;
            for (int32_t y = b.top - m; y < b.bottom + m; ++y) {
                const uint8_t* f = m_front->Row(y);
                const uint8_t* kn = m_known->Row(y);
                for (int32_t x = b.left - m; x < b.right + m; ++x) {
                    front += f[x] ? 1 : 0;
                    if (!kn[x]) allKnown = false;
                }
            }
            b.score = front;
            // Nothing left to fill here, for example because the margins of neighbouring patches
            // covered it.
            if (allKnown) {
                b.done = true;
                b.score = 0;
                continue;
            }
        }
        if (!b.skip && b.score > bestScore) {
            bestScore = b.score;
            best = static_cast<int>(k);
        }
    }
    return best;
}

// Combines four corners of the table; its extra zero row and column spare a special case at the
// edges. The square must lie inside the area FillBlock last summed.
bool CImageInpainting::AllKnown(int32_t x, int32_t y) const
{
    const int32_t w1 = m_sumWidth + 1;
    const int32_t lx = x - m_sumLeft, ty = y - m_sumTop;
    const int32_t rx = lx + m_side, by = ty + m_side;
    const int64_t sum = int64_t{m_unknownSums[size_t(by) * w1 + rx]} - m_unknownSums[size_t(ty) * w1 + rx] -
                        m_unknownSums[size_t(by) * w1 + lx] + m_unknownSums[size_t(ty) * w1 + lx];
    return sum == 0;
}

// Sums the channel differences over the front cells for the square at x, y. A result of 0 marks a
// square with unknown pixels, which is why callers accept only d > 0.
int64_t CImageInpainting::PatchDistance(int32_t x, int32_t y, int64_t limit) const
{
    if (!AllKnown(x, y)) return 0;
    const ImageBGRA16& img = *m_destination;
    int64_t sum = 0;
    for (const Cell& c : m_cells) {
        const Pixel16& p = img.Row(y + c.dy)[x + c.dx];
        // Integer division drops small differences: a cell total of 99 adds 0, one of 250 adds 2.
        sum += (std::abs(c.b - p.b) + std::abs(c.g - p.g) + std::abs(c.r - p.r)) / 100;
        // Once the sum passes the limit the candidate cannot win; twice the limit is certain to
        // fail the caller's d < best test.
        if (sum > limit) return 2 * limit;
    }
    return sum;
}

// Tests for unknown pixels at full resolution but compares reduced ones. Rounding x / s and side /
// s down keeps the reduced square inside the reduced picture.
int64_t CImageInpainting::ScaledPatchDistance(int32_t x, int32_t y, int64_t limit) const
{
    if (!AllKnown(x, y)) return 0;
    const ImageBGRA16& red = *m_reduced;
    const int32_t rx = x / m_scale, ry = y / m_scale;
    int64_t sum = 0;
    for (const Cell& c : m_reducedCells) {
        const Pixel16& p = red.Row(ry + c.dy)[rx + c.dx];
        sum += (std::abs(c.b - p.b) + std::abs(c.g - p.g) + std::abs(c.r - p.r)) / 100;
        if (sum > limit) return 2 * limit;
    }
    return sum;
}

// Returns 1 when filled, 0 when no source square was found, -1 when the target could not be
// reduced. Run treats the last two differently.
int CImageInpainting::FillBlock(const Block& block)
{
    const ImageBGRA16& img = *m_destination;
    const int32_t width = img.width;
    const int32_t height = img.height;
    const int32_t P = m_values.blockSize;
    const int32_t m = m_margin;
    const int32_t side = m_side;
    const int32_t s = m_scale;

    ImageBGRA16& t = *m_target;
    m_cells.clear();
    for (int32_t i = 0; i < side; ++i) {
        const int32_t y = block.top - m + i;
        for (int32_t j = 0; j < side; ++j) {
            const int32_t x = block.left - m + j;
            Pixel16 p = img.Row(y)[x];
            // In this scratch copy alpha serves as a marker: 255 for front, 128 for unknown, the
            // picture's own alpha elsewhere.
            if (m_front->Row(y)[x]) {
                p.a = 255;
                m_cells.push_back(Cell{j, i, p.b, p.g, p.r});
            } else if (!m_known->Row(y)[x]) {
                p.a = 128;
            }
            t.Row(i)[j] = p;
        }
    }
    if (s > 1) {
        CImageSize sizer;
        const int32_t rs = std::max(side / s, 1);
        if (!CImageSize::ResizeBilinear(sizer, t, *m_reducedTarget, rs, rs)) return -1;
        m_reducedCells.clear();
        for (int32_t i = 0; i < rs; ++i) {
            for (int32_t j = 0; j < rs; ++j) {
                const Pixel16& p = m_reducedTarget->Row(i)[j];
                // Nine samples of 255 average to 255 again, while mixing in unknown cells lowers
                // the value, so this picks reduced cells made from front pixels.
                if (p.a == 255) m_reducedCells.push_back(Cell{j, i, p.b, p.g, p.r});
            }
        }
    }

    // Candidates are top-left corners up to four blocks away, and subtracting the side keeps the
    // whole square in the picture. With P = 10, side 14 and a block from 97 to 107, columns 57 to
    // 132 are tried.
    const int32_t rowFirst = std::max(0, block.top - 4 * P);
    const int32_t rowEnd = std::min(height, block.bottom + 4 * P) - side;  // exclusive
    const int32_t colFirst = std::max(0, block.left - 4 * P);
    const int32_t colEnd = std::min(width, block.right + 4 * P) - side;
    if (rowEnd <= rowFirst || colEnd <= colFirst) return 0;

    // Unknown counts over everything a candidate square of the area (and
    // of the refinement around it) covers.
    m_sumLeft = std::max(0, colFirst - s);
    // Widened by s on each side because the refinement may step that far from the coarse hit. The
    // table is rebuilt for each block, since m_known changes with every patch.
    m_sumTop = std::max(0, rowFirst - s);
    m_sumWidth = std::min(width, colEnd - 1 + s + side) - m_sumLeft;
    m_sumHeight = std::min(height, rowEnd - 1 + s + side) - m_sumTop;
    const int32_t w1 = m_sumWidth + 1;
    m_unknownSums.assign(size_t(w1) * (m_sumHeight + 1), 0);
    for (int32_t y = 0; y < m_sumHeight; ++y) {
        const uint8_t* kn = m_known->Row(m_sumTop + y) + m_sumLeft;
        int32_t rowSum = 0;
        int32_t* out = &m_unknownSums[size_t(y + 1) * w1];
        const int32_t* above = &m_unknownSums[size_t(y) * w1];
        for (int32_t x = 0; x < m_sumWidth; ++x) {
            rowSum += kn[x] ? 0 : 1;
            out[x + 1] = above[x + 1] + rowSum;
        }
    }

    // Coarse search, rows shared by the threads; each range keeps its first
    // smallest distance and the ranges are merged by (distance, row, column),
    // which is the order a single pass would find.
    struct Best {
        int64_t d = std::numeric_limits<int32_t>::max();
        int32_t x = -1, y = -1;
    };
    const int32_t coarseRows = (rowEnd - rowFirst + s - 1) / s;
    std::mutex lock;
    Best coarse;
    auto better = [](const Best& a, const Best& b) {
        if (a.d != b.d) return a.d < b.d;
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    };
    // The threads only read the planes and images; the shared best is merged under the lock.
    // Breaking ties by position makes the result independent of how the rows are split and which
    // thread finishes first.
    RunRowsInParallel(coarseRows, 4, [&](int32_t first, int32_t end) {
        Best local;
        for (int32_t r = first; r < end; ++r) {
            const int32_t y = rowFirst + r * s;
            for (int32_t x = colFirst; x < colEnd; x += s) {
                const int64_t d = s == 1 ? PatchDistance(x, y, local.d) : ScaledPatchDistance(x, y, local.d);
                if (d > 0 && d < local.d) local = Best{d, x, y};
            }
        }
        if (local.x < 0) return;
        std::lock_guard<std::mutex> guard(lock);
        if (coarse.x < 0 || better(local, coarse)) coarse = local;
    });
    if (coarse.x < 0) return 0;

    // Compares every position within s of the coarse hit at full resolution, 49 of them for s = 3.
    // If none qualifies, the coarse position is used.
    Best fine;
    for (int32_t y = std::max(0, coarse.y - s); y <= std::min(coarse.y + s, height - side); ++y) {
        for (int32_t x = std::max(0, coarse.x - s); x <= std::min(coarse.x + s, width - side); ++x) {
            const int64_t d = PatchDistance(x, y, fine.d);
            if (d > 0 && d < fine.d) fine = Best{d, x, y};
        }
    }
    const int32_t bx = fine.x >= 0 ? fine.x : coarse.x;
    const int32_t by = fine.x >= 0 ? fine.y : coarse.y;
    BlendPatch(block, bx, by);
    return 1;
}

// Mixes the square at x, y over the widened block. The weight is feather times mask: 127 and 128
// give 127 * 128 / 255 = 63, so 63 parts source to 192 parts old pixel. Destination alpha is left
// alone.
void CImageInpainting::BlendPatch(const Block& block, int32_t x, int32_t y)
{
    ImageBGRA16& img = *m_destination;
    const Gray8& mask = *m_values.mask;
    const int32_t m = m_margin;
    for (int32_t i = 0; i < m_side; ++i) {
        const int32_t ty = block.top - m + i;
        for (int32_t j = 0; j < m_side; ++j) {
            const int32_t tx = block.left - m + j;
            const uint32_t o = mask.Row(ty)[tx];
            // The test is on the mask and not on m_known, so where two widened blocks overlap the
            // later patch blends over the earlier one and hides the seam.
            if (!o) continue;
            const uint32_t u = m_feather[size_t(i) * m_side + j] * o / 255;
            if (!u) continue;
            const Pixel16 src = img.Row(y + i)[x + j];
            Pixel16& dst = img.Row(ty)[tx];
            dst.b = uint16_t((u * src.b + (255 - u) * dst.b) / 255);
            dst.g = uint16_t((u * src.g + (255 - u) * dst.g) / 255);
            dst.r = uint16_t((u * src.r + (255 - u) * dst.r) / 255);
            // Marking the pixel in both planes lets it count towards neighbours' scores, join
            // their match and be copied from.
            m_known->Row(ty)[tx] = 255;
            m_front->Row(ty)[tx] = 255;
        }
    }
    // Without this the coarse search would go on comparing the old content of the hole.
    if (m_scale > 1) {
        const int32_t s = m_scale;
        ReduceArea(block.left / s - 1, block.top / s - 1, block.right / s + 2, block.bottom / s + 2);
    }
}

// Looks for the largest blur radius that still leaves a value of 230 or more in the thresholded
// mask; a wider selection survives a stronger blur. An empty mask gives 8, and a failed blur
// returns the radius being tried, capped at 63.
int32_t CImageInpainting::EstimatePatchSize(const Gray8& mask)
{
    if (!mask.HasPixels()) return 8;
    ScopedImage<Gray8> binary;
    ScopedImage<Gray8> blur;
    if (!CopyGray8(*binary, mask)) return 8;
    for (int64_t i = 0; i < binary->byteSize; ++i) binary->data[i] = binary->data[i] >= 128 ? 255 : 0;
    CChannelOP op;
    // 1 when the blur of the radius still has a core of 230 or more, 0 when
    // not, -1 when it cannot be made.
    auto hasCore = [&](int32_t r) {
        if (!op.BlurMask(*blur, r, *binary)) return -1;
        for (int64_t i = 0; i < blur->byteSize; ++i) {
            if (blur->data[i] >= 230) return 1;
        }
        return 0;
    };
    int32_t r = 8;
    // Doubles the radius until the core vanishes or 64 is reached, which brackets the answer
    // between r / 2 and r.
    while (r < 63) {
        const int core = hasCore(r);
        if (core < 0) return r;
        if (!core) break;
        r *= 2;
    }
    if (r == 8) return 8;
    int32_t lo = r / 2, hi = r;
    // Keeps lo at a radius with a core. If the core lasts up to 20, the bracket 16..32 tries 24,
    // 20, 22 and 21 and ends with lo = 20, hi = 21, giving 20.
    while (hi - lo > 1) {
        const int32_t t = (lo + hi) / 2;
        const int core = hasCore(t);
        if (core < 0) return std::min(t, 63);
        if (core) lo = t;
        else hi = t;
    }
    return std::min((lo + hi) / 2, 63);
}
