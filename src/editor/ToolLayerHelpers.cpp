/*
 * Moves pixels and masks between layer and document coordinates, where a layer's offset is the
 * document position of its top-left pixel. The copying functions find the common rectangle with
 * Overlap, clear the target and then copy row by row, so whatever lies outside the overlap stays
 * 0. A tool can spread a layer with ExpandLayerOverDocument, paint on the result and hand it to
 * GrowLayerToMask, which makes it the layer's new content.
 */
#include "editor/ToolLayerHelpers.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "core/BVDoc.h"
#include "editor/EditView.h"
#include "editor/Tool.h"

namespace {

// Intersection of a w x h source placed at (sx, sy) with a dw x dh target,
// in target coordinates; empty when they do not meet.
LayerRect Overlap(int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dw, int32_t dh)
{
    // Sums are made in 64 bits so that a large offset plus a size cannot overflow. A 100 x 50
    // source at (-20, 10) on a 60 x 40 target gives left 0, top 10, right 60, bottom 40.
    const int64_t left = std::max<int64_t>(sx, 0), top = std::max<int64_t>(sy, 0);
    const int64_t right = std::min<int64_t>(int64_t{sx} + w, dw), bottom = std::min<int64_t>(int64_t{sy} + h, dh);
    if (left >= right || top >= bottom) return LayerRect{0, 0, 0, 0};
    return LayerRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                     static_cast<int32_t>(bottom)};
}

}  // namespace

int32_t ExtractLayerMask(Gray8& out, const CBVLayer& layer, const Gray8& mask)
{
    const ImageBGRA16& pixels = layer.m_pixels;
    if (!CreateGray8(out, pixels.width, pixels.height)) return 0;
    std::memset(out.data, 0, static_cast<size_t>(out.byteSize));
    if (!mask.HasPixels()) return 1;
    // The mask's part under the layer, in mask coordinates.
    const LayerRect r = Overlap(layer.m_x, layer.m_y, pixels.width, pixels.height, mask.width, mask.height);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // Subtracting the layer offset turns a mask position into a layer position: with the layer
        // at x = -20, mask column 0 lands in column 20 of out.
        std::memcpy(out.Row(y - layer.m_y) + (r.left - layer.m_x), mask.Row(y) + r.left,
                    static_cast<size_t>(r.right - r.left));
    }
    return 1;
}

int32_t ExpandLayerOverDocument(const CTool& tool, const CBVLayer& layer, ImageBGRA16& out)
{
    CBVDoc* doc = tool.m_view != nullptr ? tool.m_view->Document() : nullptr;
    if (doc == nullptr) return 0;
    int32_t width = 0, height = 0;
    {
        // The lookup and the size are read under one hold of the lock, so both describe the same
        // state of the document.
        std::lock_guard<std::recursive_mutex> guard(doc->m_lock);
        if (doc->FindLayerByImage(&layer.m_pixels) < 0) return 0;
        width = doc->m_width;
        height = doc->m_height;
    }
    if (!CreateImageBGRA16(out, width, height)) return 0;
    std::memset(out.data, 0, static_cast<size_t>(out.byteSize));
    const ImageBGRA16& pixels = layer.m_pixels;
    if (!pixels.HasPixels()) return 1;
    const LayerRect r = Overlap(layer.m_x, layer.m_y, pixels.width, pixels.height, width, height);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        std::memcpy(out.Row(y) + r.left, pixels.Row(y - layer.m_y) + (r.left - layer.m_x),
                    static_cast<size_t>(r.right - r.left) * sizeof(Pixel16));
    }
    return 1;
}

int32_t GrowLayerToMask(CBVLayer& layer, const ImageBGRA16& document)
{
    std::lock_guard<std::recursive_mutex> guard(layer.m_lock);
    const ImageBGRA16& pixels = layer.m_pixels;
    // The search starts from the layer's own rectangle, so the layer can grow but not shrink.
    // Right and bottom are exclusive: a 20 x 20 layer at (10, 10) with a painted pixel at (40, 5)
    // becomes 31 x 25 at (10, 5).
    int64_t left = layer.m_x, top = layer.m_y;
    int64_t right = left + pixels.width, bottom = top + pixels.height;
    if (document.HasPixels()) {
        for (int32_t y = 0; y < document.height; ++y) {
            const Pixel16* row = document.Row(y);
            for (int32_t x = 0; x < document.width; ++x) {
                if (row[x].a == 0) continue;
                left = std::min<int64_t>(left, x);
                right = std::max<int64_t>(right, x + 1);
                top = std::min<int64_t>(top, y);
                bottom = std::max<int64_t>(bottom, y + 1);
            }
        }
    }
    // The size is tested in 64 bits before it is narrowed for the allocation.
    if (!IsSaneImageSize(right - left, bottom - top)) return 0;
    ScopedImage<ImageBGRA16> grown;
    if (!CreateImageBGRA16(*grown, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top))) return 0;
    std::memset(grown->data, 0, static_cast<size_t>(grown->byteSize));
    const auto x0 = static_cast<int32_t>(left), y0 = static_cast<int32_t>(top);
    if (document.HasPixels()) {
        // The document's part inside the new rectangle, in document coordinates.
        const LayerRect r = Overlap(x0, y0, grown->width, grown->height, document.width, document.height);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            std::memcpy(grown->Row(y - y0) + (r.left - x0), document.Row(y) + r.left,
                        static_cast<size_t>(r.right - r.left) * sizeof(Pixel16));
        }
    }
    // Nothing in the layer changes before this point, so the earlier failures leave it intact. The
    // old pixels go into grown and are released with it, and the offset follows under the same
    // lock.
    std::swap(layer.m_pixels, *grown);
    layer.m_x = x0;
    layer.m_y = y0;
    return 1;
}

LayerRect ClipRectToLayer(const LayerRect& rect, const CBVLayer& layer)
{
    LayerRect r{rect.left - layer.m_x, rect.top - layer.m_y, rect.right - layer.m_x, rect.bottom - layer.m_y};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, layer.m_pixels.width);
    r.bottom = std::min(r.bottom, layer.m_pixels.height);
    // A rectangle beyond the layer would come out reversed: for a layer 100 wide at x = 0, 150 to
    // 200 gives left 150 and right 100. Raising right to 150 makes it empty, so its width is 0 and
    // not negative.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}
