#include "algorithms/Enlarge2x.h"

#include "algorithms/Enlarge3x.h"
#include "algorithms/ImageSize.h"

#include <cstring>

int C2XEnlarge::Run()
{
    if (!m_source || !m_source->HasPixels() || !m_destination) return 0;
    const int64_t w = int64_t{2} * m_source->width;
    const int64_t h = int64_t{2} * m_source->height;
    if (!IsSaneImageSize(w, h)) return 0;
    if (!CreateImageBGRA16(*m_destination, static_cast<int32_t>(w), static_cast<int32_t>(h))) return 0;
    if (!PlanStrips(kStripRows, kStripMargin)) return 0;
    return RunStrips();
}

int C2XEnlarge::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.sourceStrip->HasPixels()) return 0;
    const ImageBGRA16& buffer = *strip.sourceStrip;
    int ok = 1;
    {
        // The 3x image of a strip is the largest working set; it goes before
        // the rows are copied.
        ScopedImage<ImageBGRA16> twice;
        {
            ScopedImage<ImageBGRA16> big;
            CX3Enlarge enlarger;
            enlarger.m_block = X3EnlargeParams{sizeof(X3EnlargeParams), 40, 100, 1, 1, 0};
            enlarger.SetParent(this, 0, 0);
            if (!enlarger.Enlarge(buffer, *big)) return 0;
            CImageSize shrink;
            shrink.m_block.detail = 100;
            shrink.m_block.sharpen = 50;
            if (!CImageSize::ShrinkArea(shrink, *big, *twice, 2 * buffer.width, 2 * buffer.height)) return 0;
        }
        ImageBGRA16& destination = *m_destination;
        const size_t rowBytes = static_cast<size_t>(twice->width) * sizeof(Pixel16);
        for (int64_t d = int64_t{2} * strip.firstOutputRow; d < int64_t{2} * strip.endOutputRow; ++d) {
            if (d < 0 || d >= destination.height) continue;
            const int64_t from = d - int64_t{2} * strip.firstSourceRow;
            if (from < 0 || from >= twice->height || twice->width != destination.width) {
                ok = 0;
                continue;
            }
            std::memcpy(destination.Row(static_cast<int32_t>(d)), twice->Row(static_cast<int32_t>(from)), rowBytes);
        }
    }
    // The strip wrote its rows itself: an emptied buffer makes the
    // framework's store copy nothing.
    if (strip.outputStrip && strip.outputStrip != m_destination) FreeImageBuffer(*strip.outputStrip);
    return ok;
}
