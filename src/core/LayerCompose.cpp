/*
 * Combines 16-bit BGRA layers in two ways. Flatten paints the visible layers, first to last, onto
 * a canvas filled with a background, each through CompositeLayer, which clips the layer, turns its
 * opacity into a weight table and hands row ranges to the loop built for its blend mode. MergeDown
 * instead computes a new layer from two neighbours, pixel by pixel with full alpha arithmetic, and
 * puts it in the place of both. MergeDown holds the document's lock; Flatten takes none, so its
 * caller must keep the layers from changing meanwhile.
 */
#include "core/LayerCompose.h"

#include "core/BlendModes.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cstring>

namespace {

// The per-pixel loop is instantiated per mode so that the normal case stays a
// plain integer loop the compiler can vectorise.
template <uint8_t Mode>
void CompositeRows(const ImageBGRA16& image, int32_t offsetX, int32_t offsetY, int32_t x0, int32_t x1,
                   int32_t y0, int32_t y1, const int32_t* weights, ImageBGRA16& canvas)
{
    for (int32_t y = y0; y < y1; ++y) {
        const Pixel16* src = image.Row(y) + x0;
        // The bounds count in the layer's own pixels and are moved onto the canvas only here. The
        // loop checks nothing, so the caller must have clipped them.
        Pixel16* dst = canvas.Row(offsetY + y) + offsetX + x0;
        for (int32_t x = 0; x < x1 - x0; ++x) {
            const Pixel16 top = src[x];
            Pixel16& c = dst[x];
            const int32_t f = weights[top.a >> 8];
            if constexpr (Mode == kBlendNormal) {
                // f is at most 255, so an opaque layer closes 255/256 of the gap: 65535 over 0
                // gives 65535 * 255 >> 8 = 65279. The product fits 32 bits, and a negative
                // difference, though rounded down, cannot take the channel below 0.
                c.b = static_cast<uint16_t>(c.b + (((top.b - c.b) * f) >> 8));
                c.g = static_cast<uint16_t>(c.g + (((top.g - c.g) * f) >> 8));
                c.r = static_cast<uint16_t>(c.r + (((top.r - c.r) * f) >> 8));
            } else {
                // A zero weight would leave the colour as it is, so the costlier blend is skipped.
                if (f == 0) continue;
                const int32_t bb = BlendChannel16(Mode, top.b, c.b);
                const int32_t bg = BlendChannel16(Mode, top.g, c.g);
                const int32_t br = BlendChannel16(Mode, top.r, c.r);
                c.b = static_cast<uint16_t>(c.b + (((bb - c.b) * f) >> 8));
                c.g = static_cast<uint16_t>(c.g + (((bg - c.g) * f) >> 8));
                c.r = static_cast<uint16_t>(c.r + (((br - c.r) * f) >> 8));
            }
        }
    }
}

// Moves a rectangle from a layer's own coordinates to the document's.
LayerRect Offset(LayerRect r, int32_t dx, int32_t dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// An empty rectangle is left out, since its corners would otherwise stretch the result; two empty
// ones give an empty one.
LayerRect Union(const LayerRect& a, const LayerRect& b)
{
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// A layer pixel at a canvas position, or null when the layer does not cover it.
const Pixel16* Covering(const CBVLayer& layer, int32_t x, int32_t y)
{
    const int32_t lx = x - layer.m_x;
    const int32_t ly = y - layer.m_y;
    if (!layer.m_pixels.HasPixels() || lx < 0 || ly < 0 || lx >= layer.m_pixels.width ||
        ly >= layer.m_pixels.height) {
        return nullptr;
    }
    return layer.m_pixels.Row(ly) + lx;
}

// A layer's alpha with its opacity folded in, on the 16-bit scale.
uint32_t EffectiveAlpha(const Pixel16& p, uint8_t opacity)
{
    return static_cast<uint32_t>(uint64_t{p.a} * opacity / 255);
}

// One merged pixel with both opacities folded into its alpha. Where a single layer covers the
// position its colour is kept unblended; a null pointer means not covered.
Pixel16 MergePixel(const CBVLayer& upper, const CBVLayer& lower, const Pixel16* up, const Pixel16* low)
{
    if (!up && !low) return Pixel16{0, 0, 0, 0};
    if (!up) {
        Pixel16 p = *low;
        p.a = static_cast<uint16_t>(EffectiveAlpha(*low, lower.m_opacity));
        return p;
    }
    if (!low) {
        Pixel16 p = *up;
        p.a = static_cast<uint16_t>(EffectiveAlpha(*up, upper.m_opacity));
        return p;
    }
    const uint64_t i = EffectiveAlpha(*up, upper.m_opacity);
    const uint64_t l = EffectiveAlpha(*low, lower.m_opacity);
    // Keeps the lower pixel exactly, and keeps a from being 0 in the division below when both
    // alphas are 0.
    if (i == 0) {
        Pixel16 p = *low;
        p.a = static_cast<uint16_t>(l);
        return p;
    }
    // a is the joint coverage and w the upper layer's share of it, both on the 65535 scale. Two
    // pixels of effective alpha 32896 give a = 49279 and w = 43747, so about two thirds of the
    // colour is the blended one. a is never below i, so w cannot pass 65535.
    const uint64_t a = (i * 65535 + l * (65535 - i)) / 65535;
    const uint64_t w = i * 65535 / a;
    Pixel16 blended = *up;
    BlendPixel16(upper.m_blendMode, *up, *low, blended);
    auto mix = [&](uint16_t lowValue, uint16_t blendValue) {
        return static_cast<uint16_t>((lowValue * (65535 - w) + blendValue * w + 32767) / 65535);
    };
    return Pixel16{mix(low->b, blended.b), mix(low->g, blended.g), mix(low->r, blended.r),
                   static_cast<uint16_t>(a)};
}

}  // namespace

void CompositeLayer(const CBVLayer& layer, const CBVDoc& document, ImageBGRA16& canvas)
{
    const ImageBGRA16& image = layer.m_pixels;
    if (!image.HasPixels() || !canvas.HasPixels()) return;
    const int32_t width = std::min(document.m_width, canvas.width);
    const int32_t height = std::min(document.m_height, canvas.height);
    const int64_t ox = layer.m_x;
    const int64_t oy = layer.m_y;
    // The visible part in the layer's own coordinates. A layer at x = -10 starts at its column 10;
    // one 50 wide at x = 90 on a 100 wide canvas ends before its column 10.
    const int32_t x0 = static_cast<int32_t>(std::max<int64_t>(0, -ox));
    const int32_t y0 = static_cast<int32_t>(std::max<int64_t>(0, -oy));
    const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(image.width, width - ox));
    const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(image.height, height - oy));
    if (x0 >= x1 || y0 >= y1) return;

    int32_t weights[256];
    // Indexed by the high byte of a pixel's alpha: opacity 128 gives 128 for alpha byte 255 and 50
    // for 100.
    for (int32_t a = 0; a < 256; ++a) weights[a] = layer.m_opacity * a / 255;
    if (layer.m_opacity == 0) return;

    using RowsFn = void (*)(const ImageBGRA16&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const int32_t*,
                            ImageBGRA16&);
    // Normal is the fallback for a mode that IsOwnBlendMode rejects or that has no case below.
    RowsFn rows = &CompositeRows<kBlendNormal>;
    switch (IsOwnBlendMode(layer.m_blendMode) ? layer.m_blendMode : uint8_t{kBlendNormal}) {
    case kBlendDarken: rows = &CompositeRows<kBlendDarken>; break;
    case kBlendLighten: rows = &CompositeRows<kBlendLighten>; break;
    case kBlendMultiply: rows = &CompositeRows<kBlendMultiply>; break;
    case kBlendScreen: rows = &CompositeRows<kBlendScreen>; break;
    case kBlendOverlay: rows = &CompositeRows<kBlendOverlay>; break;
    case kBlendHardLight: rows = &CompositeRows<kBlendHardLight>; break;
    case kBlendSoftLight: rows = &CompositeRows<kBlendSoftLight>; break;
    case kBlendDifference: rows = &CompositeRows<kBlendDifference>; break;
    default: break;
    }
    // Rows are independent, so splitting them gives the same canvas.
    const int32_t x = layer.m_x;
    const int32_t y = layer.m_y;
    // Ranges count from 0, hence the added y0. The lambda refers to the weights on this stack
    // frame, so the rows must be finished before the function returns.
    platform::ParallelForRows(y1 - y0, 64, [&](int32_t begin, int32_t end) {
        rows(image, x, y, x0, x1, y0 + begin, y0 + end, weights, canvas);
    });
}

int CBVDoc::Flatten(ImageBGRA16& canvas, const Pixel16& background) const
{
    if (!CreateImageBGRA16(canvas, m_width, m_height)) return 0;
    Pixel16* pixels = canvas.Pixels();
    std::fill(pixels, pixels + canvas.pixelCount, background);
    // Index 0 is the bottom of the stack: each layer blends with what the earlier ones left.
    for (const auto& layer : m_layers) {
        if (layer->m_visible) CompositeLayer(*layer, *this, canvas);
    }
    return 1;
}

// The merged layer keeps its look: both opacities are folded into the merged
// alpha and the merged layer is fully opaque, so the lower opacity is not
// applied twice, and an area only the upper layer covers keeps its opacity.
int CBVDoc::MergeDown(int index)
{
    std::lock_guard lock(m_lock);
    // With no layer below, or no such layer, nothing is changed and the call still counts as done.
    if (index < 1 || index >= LayerCount()) return 1;
    const CBVLayer& upper = *m_layers[static_cast<size_t>(index)];
    const CBVLayer& lower = *m_layers[static_cast<size_t>(index - 1)];

    LayerRect rect;
    // Merging into the bottom layer keeps that layer's rectangle, so parts of the upper layer
    // outside it are cut off. Elsewhere the result covers the opaque bounds of both layers, in
    // document coordinates.
    if (index == 1) {
        rect = {lower.m_x, lower.m_y, lower.m_x + lower.m_pixels.width, lower.m_y + lower.m_pixels.height};
    } else {
        rect = Union(Offset(GetLayerOpaqueBounds(upper), upper.m_x, upper.m_y),
                     Offset(GetLayerOpaqueBounds(lower), lower.m_x, lower.m_y));
    }

    auto merged = std::make_unique<CBVLayer>();
    merged->m_kind = lower.m_kind;
    merged->m_visible = lower.m_visible;
    if (lower.m_mask.HasPixels() && !CopyGray8(merged->m_mask, lower.m_mask)) return 0;
    merged->m_opacity = 255;
    merged->m_blendMode = lower.m_blendMode;
    std::memcpy(merged->m_name, lower.m_name, sizeof(merged->m_name));
    merged->m_id = lower.m_id;
    // With nothing opaque in either layer the merged one has no pixels and stays at the lower
    // layer's position.
    merged->m_x = rect.IsEmpty() ? lower.m_x : rect.left;
    merged->m_y = rect.IsEmpty() ? lower.m_y : rect.top;
    if (!rect.IsEmpty()) {
        if (!CreateImageBGRA16(merged->m_pixels, rect.right - rect.left, rect.bottom - rect.top)) return 0;
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            Pixel16* row = merged->m_pixels.Row(y - rect.top);
            for (int32_t x = rect.left; x < rect.right; ++x) {
                row[x - rect.left] = MergePixel(upper, lower, Covering(upper, x, y), Covering(lower, x, y));
            }
        }
    }

    // The failure returns lie above, so a failed merge leaves the layer list untouched. The erase
    // destroys both layers, after which upper and lower must not be used. Index 3 removes entries
    // 2 and 3 and puts the merged layer at 2.
    m_layers.erase(m_layers.begin() + (index - 1), m_layers.begin() + (index + 1));
    m_layers.insert(m_layers.begin() + (index - 1), std::move(merged));
    SetActiveLayer(index - 1);
    return 1;
}
