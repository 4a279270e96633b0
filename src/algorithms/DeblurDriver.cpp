/*
 * Deblurs a rectangle of an image in tiles, after copying the whole source so that pixels outside
 * the rectangle are already in place. Run settles the rectangle and plans the tiles; each tile is
 * then deconvolved by its own object on a bordered buffer, and only the inner part is written
 * back. The jobs' source-row fields hold a tile's rows, and their output-row fields hold its
 * columns.
 */
#include "algorithms/DeblurDriver.h"

#include <algorithm>
#include <cstring>

int CDeblurForDlg::Run()
{
    if (!CopyParamBlock(m_block, m_params)) return 0;
    if (!m_source || !m_source->HasPixels() || !m_destination) return 0;
    if (!CopyImageBGRA16(*m_destination, m_source)) return 0;
    if (m_source->width < 100 || m_destination->height < 100) return 1;
    const int32_t w = m_source->width;
    const int32_t h = m_source->height;
    // One bad bound resets all four: a right edge of 900 in an image 800 wide selects the whole
    // image, as do the default zeros. This must precede PlanTiles, which reads the members.
    if (!(m_left >= 0 && m_top >= 0 && m_right <= w && m_bottom <= h && m_left < m_right && m_top < m_bottom)) {
        m_left = 0;
        m_top = 0;
        m_right = w;
        m_bottom = h;
    }
    SetPlan(PlanTiles());
    return RunStrips();
}

std::vector<StripJob> CDeblurForDlg::PlanTiles() const
{
    std::vector<StripJob> tiles;
    const int32_t w = m_right - m_left;
    const int32_t h = m_bottom - m_top;
    if (w <= 0 || h <= 0) return tiles;
    // The count is rounded up and the size down: a width of 1000 gives 3 and 333, so tiles start
    // at 0, 333, 666 and 999, the last cut to 1 column.
    const int32_t tw = w / ((w + kMaxTile - 1) / kMaxTile);
    const int32_t th = h / ((h + kMaxTile - 1) / kMaxTile);
    for (int32_t row = m_top; row < m_bottom; row += th) {
        for (int32_t column = m_left; column < m_right; column += tw) {
            tiles.push_back(StripJob{row, std::min(row + th, m_bottom), column, std::min(column + tw, m_right),
                                     nullptr, nullptr, kStripPending, const_cast<CDeblurForDlg*>(this)});
        }
    }
    return tiles;
}

int CDeblurForDlg::BuildTileSource(const StripJob& tile, ImageBGRA16& buffer) const
{
    const ImageBGRA16& source = *m_source;
    const int32_t kw = m_block.kernelWidth;
    const int32_t kh = m_block.kernelHeight;
    // Computed in 64 bits so that the size check sees the true value; 400 columns and a kernel
    // width of 5 give 420.
    const int64_t bw = int64_t{tile.endOutputRow - tile.firstOutputRow} + 4 * int64_t{kw};
    const int64_t bh = int64_t{tile.endSourceRow - tile.firstSourceRow} + 4 * int64_t{kh};
    if (kw < 0 || kh < 0 || !IsSaneImageSize(bw, bh)) return 0;
    if (!CreateImageBGRA16(buffer, static_cast<int32_t>(bw), static_cast<int32_t>(bh))) return 0;
    for (int32_t i = 0; i < buffer.height; ++i) {
        const Pixel16* in = source.Row(std::clamp(tile.firstSourceRow + i - 2 * kh, 0, source.height - 1));
        Pixel16* out = buffer.Row(i);
        for (int32_t j = 0; j < buffer.width; ++j) {
            // Within the image the border holds the real neighbours beyond the tile; past the
            // image edge it repeats the edge pixel.
            out[j] = in[std::clamp(tile.firstOutputRow + j - 2 * kw, 0, source.width - 1)];
        }
    }
    return 1;
}

int CDeblurForDlg::PrepareStrip(StripJob& tile, ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer)
{
    // A tile whose buffer cannot be made is left without a source, which the
    // framework turns into a failed run instead of a wait.
    tile.sourceStrip = BuildTileSource(tile, sourceBuffer) ? &sourceBuffer : nullptr;
    tile.outputStrip = &outputBuffer;
    return 1;
}

int CDeblurForDlg::ProcessStrip(StripJob& tile)
{
    // A one-tile plan is run straight away, without PrepareStrip.
    ScopedImage<ImageBGRA16> ownSource;
    ScopedImage<ImageBGRA16> ownOutput;
    if (!tile.sourceStrip) {
        if (!BuildTileSource(tile, *ownSource)) return 0;
        tile.sourceStrip = ownSource.get();
        tile.outputStrip = ownOutput.get();
    }
    DeblurParams params = m_block;
    // Without the split, the inner run plans the full tile height with no margin; limit mode 2
    // allows corrections up to the full local bounds.
    params.split = 0;
    params.limitMode = 2;
    CIterAntiBlur deconvolution;
    deconvolution.SetParent(this, 0, 0);
    deconvolution.SetImages(tile.sourceStrip, tile.outputStrip, &params);
    // A cancelled tile reports success, and its rectangle keeps the pixels that Run copied.
    if (IsCancelled()) return 1;
    const int ok = deconvolution.Run();
    const ImageBGRA16& out = *tile.outputStrip;
    const int32_t kw = m_block.kernelWidth;
    const int32_t kh = m_block.kernelHeight;
    const int32_t columns = tile.endOutputRow - tile.firstOutputRow;
    const int32_t rows = tile.endSourceRow - tile.firstSourceRow;
    int result = ok;
    // The copy below relies on this size, since it skips 2 x kh rows and 2 x kw columns of border.
    if (ok && (out.width != columns + 4 * kw || out.height != rows + 4 * kh)) result = 0;
    if (result) {
        for (int32_t r = 0; r < rows; ++r) {
            std::memcpy(m_destination->Row(tile.firstSourceRow + r) + tile.firstOutputRow,
                        out.Row(2 * kh + r) + 2 * kw, static_cast<size_t>(columns) * sizeof(Pixel16));
        }
    }
    // The local images end with this call, so the job must not keep pointers to them.
    if (tile.sourceStrip == ownSource.get()) {
        tile.sourceStrip = nullptr;
        tile.outputStrip = nullptr;
    }
    return result;
}
