/*
 * Hands out process-wide layer ids and manages a layer's pixels: copying, clearing, measuring the
 * opaque area and cropping to it. TrimToContent relies on GetLayerOpaqueBounds and moves the
 * layer's offset by what it cuts away. Ids come from one atomic counter, so layers may be
 * constructed on several threads.
 */
#include "core/BVLayer.h"

#include "core/TextLayer.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<int32_t> g_nextLayerId{0};

}  // namespace

int32_t NextLayerIdValue()
{
    return g_nextLayerId.load();
}

int32_t TakeNewLayerId()
{
    return g_nextLayerId.fetch_add(1);
}

void RaiseLayerIdCounter(int32_t storedId)
{
    // The upper limit also keeps storedId + 1 from overflowing.
    if (storedId < 0 || storedId > kMaxStoredLayerId) return;
    int32_t current = g_nextLayerId.load();
    // A failed exchange reloads current, so the loop ends once the counter is above the stored id:
    // 40 raises a counter of 12 to 41 and leaves one of 50 alone.
    while (current <= storedId && !g_nextLayerId.compare_exchange_weak(current, storedId + 1)) {
    }
}

CBVLayer::CBVLayer() : m_id(TakeNewLayerId())
{
}

CBVLayer::~CBVLayer()
{
    FreeImageBuffer(m_pixels);
    FreeGray8(m_mask);
}

void CBVLayer::Clear()
{
    std::lock_guard lock(m_lock);
    FreeGray8(m_mask);
    m_mask = Gray8{};
    FreeImageBuffer(m_pixels);
}

// Takes no lock. If the pixels can't be copied, the kind, offsets and name are still the old ones;
// if the mask can't, pixels, kind and visibility are already those of the source.
int CBVLayer::CopyFrom(const CBVLayer& other)
{
    if (other.m_pixels.HasPixels()) {
        if (!CopyImageBGRA16(m_pixels, &other.m_pixels)) return 0;
    } else {
        FreeImageBuffer(m_pixels);
    }
    m_kind = other.m_kind;
    m_visible = other.m_visible;
    if (other.m_mask.HasPixels()) {
        if (!CopyGray8(m_mask, other.m_mask)) return 0;
    } else {
        FreeGray8(m_mask);
        m_mask = Gray8{};
    }
    m_opacity = other.m_opacity;
    m_blendMode = other.m_blendMode;
    m_x = other.m_x;
    m_y = other.m_y;
    std::memcpy(m_name, other.m_name, sizeof(m_name));
    m_name[31] = 0;
    return 1;
}

std::unique_ptr<CBVLayer> CreateLayer(uint32_t type)
{
    if (type == 0) return std::make_unique<CBVLayer>();
    if (type == 1) return std::make_unique<CTextLayer>();
    return nullptr;
}

LayerRect GetLayerOpaqueBounds(const CBVLayer& layer)
{
    const ImageBGRA16& image = layer.m_pixels;
    // Starts inside out so that the first opaque pixel sets every edge; if none is found, IsEmpty
    // holds for the result.
    LayerRect bounds{image.width, image.height, 0, 0};
    if (!image.HasPixels()) return bounds;
    for (int32_t y = 0; y < image.height; ++y) {
        const Pixel16* row = image.Row(y);
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t x = 0; x < image.width; ++x) {
            if (row[x].a != 0) {
                first = x;
                break;
            }
        }
        if (first < 0) continue;
        // Stops at first at the latest, where the alpha is known not to be 0, so last is set.
        // Opaque pixels at 3 and 6 give left 3 and right 7.
        for (int32_t x = image.width - 1; x >= first; --x) {
            if (row[x].a != 0) {
                last = x;
                break;
            }
        }
        if (first < bounds.left) bounds.left = first;
        if (last + 1 > bounds.right) bounds.right = last + 1;
        if (y < bounds.top) bounds.top = y;
        // Rows run downwards, so the last row with content decides the bottom without a
        // comparison.
        bounds.bottom = y + 1;
    }
    return bounds;
}

int CBVLayer::TrimToContent()
{
    // The bottom layer fixed the canvas size and is left whole.
    if (m_kind == 0 || !m_pixels.HasPixels()) return 1;
    const LayerRect bounds = GetLayerOpaqueBounds(*this);
    // A fully transparent layer keeps its size, as there is no rectangle to crop to.
    if (bounds.IsEmpty()) return 1;
    if (bounds.left == 0 && bounds.top == 0 && bounds.right == m_pixels.width &&
        bounds.bottom == m_pixels.height) {
        return 1;
    }
    ScopedImage<ImageBGRA16> cropped;
    const int32_t width = bounds.right - bounds.left;
    const int32_t height = bounds.bottom - bounds.top;
    if (!CreateImageBGRA16(*cropped, width, height)) return 0;
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(cropped->Row(y), m_pixels.Row(bounds.top + y) + bounds.left,
                    static_cast<size_t>(width) * sizeof(Pixel16));
    }
    // Swapped in after the copy is complete, so a failed allocation leaves the layer intact; the
    // scoped holder takes over the old pixels.
    std::swap(m_pixels, *cropped);
    // The first kept column was at bounds.left, so a layer at 20 cropped from 3 moves to 23 and
    // its pixels stay in place on the canvas.
    m_x += bounds.left;
    m_y += bounds.top;
    return 1;
}
