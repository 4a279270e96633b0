/*
 * Turns a choice of hue, tones and edges into an 8-bit mask the size of the document, and draws a
 * preview of such a mask. BuildColorRangeMask weighs every covered pixel with ColorRangeValue and,
 * if edges are chosen, multiplies the result by the local edge strength. LimitMaskBySelection and
 * BuildColorRangePreview take a finished mask and use it only when its size matches. Both builders
 * hold the document's lock while they read the active layer, and the mask stays 0 where that layer
 * does not reach.
 */
#include "editor/ColorRangeMask.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "algorithms/ColorAdjust.h"
#include "core/BVDoc.h"
#include "core/ColorConvert.h"

namespace {

// Lies outside 0 to 255, so a tone weight of 0 stays distinct from no tone range being chosen.
constexpr int32_t kNoTone = -1;

// The part of the layer that lies on the document, in document coordinates.
struct Cover {
    int32_t left, top, right, bottom;  // right and bottom exclusive
    bool Empty() const { return right <= left || bottom <= top; }
};

// A layer 100 wide at x -20 on a document 200 wide covers 0 to 80. Without overlap right is not
// above left, or bottom not above top, and the callers' loops write nothing.
Cover LayerCover(const CBVDoc& doc, const CBVLayer& layer)
{
    return {std::max(layer.m_x, 0), std::max(layer.m_y, 0), std::min(layer.m_x + layer.m_pixels.width, doc.m_width),
            std::min(layer.m_y + layer.m_pixels.height, doc.m_height)};
}

}  // namespace

// Converts four 8-bit levels through the decode table so that they can be compared with the 16-bit
// brightness in ColorRangeValue.
ToneThresholds GetToneThresholds()
{
    const auto& decode = SrgbDecodeTable;
    return {decode[64], decode[100], decode[160], decode[192]};
}

// Rises from 0 at c to 255 at d, stays there up to b and falls to 0 at e. With c 1000 and d 2000,
// x 1500 gives 127. Equal c and d, or b and e, make a hard step and never reach the division.
int32_t TrapezoidWeight(int32_t x, int32_t c, int32_t d, int32_t b, int32_t e)
{
    if (x < c) return 0;
    if (x < d) return static_cast<int32_t>(static_cast<int64_t>(x - c) * 255 / (d - c));
    if (x < b) return 255;
    if (x < e) return 255 - static_cast<int32_t>(static_cast<int64_t>(x - b) * 255 / (e - b));
    return 0;
}

// Hue on a 16-bit circle with red at 0, green at 21760 and blue at 43520. Greys also return 0;
// ColorRangeValue gives them no saturation, so they are not picked as red.
uint16_t ColorRangeHue(const Pixel16& p)
{
    const int32_t r = p.r, g = p.g, b = p.b;
    const int32_t mx = std::max({r, g, b});
    const int32_t mn = std::min({r, g, b});
    if (mx == mn) return 0;
    const double d = mx - mn;
    double h = 0;
    if (r == mx) h = (g - b) * 10922.0 / d;
    else if (g == mx) h = (b - r) * 10922.0 / d + 21760;
    else h = (r - g) * 10922.0 / d + 43520;
    // The mask wraps negative hues: (60000, 0, 30000) gives -5461, which becomes 60075.
    return static_cast<uint16_t>(static_cast<int32_t>(h) & 0xFFFF);
}

int32_t ColorRangeLightness(const Pixel16& p)
{
    return (std::max({p.r, p.g, p.b}) + std::min({p.r, p.g, p.b})) / 2;
}

int32_t ColorRangeValue(const Pixel16& p, const uint8_t* weights, const ColorRangeSettings& s,
                        const ToneThresholds& t)
{
    int32_t hueValue = 0;
    if (s.hue) {
        const int32_t l = ColorRangeLightness(p);
        // The divisor shrinks towards black and white, from 32769 at mid lightness to 1 at black.
        // Below 32 the saturation is left at 0 instead of being divided by a tiny number.
        const int32_t e = 32769 - std::abs(l - 32768);
        int32_t sat = 0;
        if (e >= 32) {
            const int64_t spread = std::abs(p.r - l) + std::abs(p.g - l) + std::abs(p.b - l);
            sat = static_cast<int32_t>(std::min<int64_t>(256, spread * 256 / e));
        }
        // Fades the hue weight out near both ends of the lightness range. Between 256 and 60000
        // the factor is a full 256; at 62768 it is 125, about half. With saturation also at 256,
        // the hue value equals the table weight.
        const int32_t lw = l < 256 ? l : l <= 60000 ? 256 : (65536 - l) / 22;
        hueValue = static_cast<int32_t>(static_cast<int64_t>(lw) * sat * weights[ColorRangeHue(p)] / 65536);
    }
    const int32_t w = (p.b + 3 * p.r + 6 * p.g) / 10;
    int32_t tone = kNoTone;
    // Joins two weights so that the result is at least the larger one and never exceeds 255: 128
    // and 128 give 191. The first chosen range is taken as it is.
    auto unite = [&tone](int32_t v) { tone = tone == kNoTone ? v : (v * 255 + (255 - v) * tone) / 255; };
    // The upper limit of 65536 is above any brightness, so highlights never fall off. Neighbouring
    // ranges share their slopes: where highlights rise, midtones fall by the same amount and the
    // two add up to 255.
    if (s.highlight) unite(w < t.t160 ? 0 : TrapezoidWeight(w, t.t160, t.t192, 65536, 65536));
    if (s.midtone) unite(w < t.t64 ? 0 : TrapezoidWeight(w, t.t64, t.t100, t.t160, t.t192));
    if (s.shadow) unite(TrapezoidWeight(w, 0, 0, t.t64, t.t100));
    // Tones scale the hue value when both are chosen. With only edges chosen every pixel starts at
    // 255, so the edge filter's strength becomes the mask itself.
    if (s.hue) return tone == kNoTone ? hueValue : tone * hueValue / 255;
    if (tone != kNoTone) return tone;
    return s.edge ? 255 : 0;
}

int32_t BuildColorRangeMask(const CBVDoc& doc, const ColorRangeSettings& settings, Gray8& out)
{
    std::lock_guard<std::recursive_mutex> guard(doc.m_lock);
    const CBVLayer* layer = doc.GetActiveLayer();
    if (layer == nullptr || !layer->m_pixels.HasPixels()) return 0;
    if (!CreateGray8(out, doc.m_width, doc.m_height)) return 0;
    // The loop below writes only where the layer lies on the document; the rest must already be 0.
    std::fill_n(out.data, out.byteSize, uint8_t{0});
    // One weight for each possible 16-bit hue, computed once so that each pixel needs only a
    // lookup.
    std::vector<uint8_t> weights(65536);
    BuildHueRangeWeights(weights.data(), settings.band[0], settings.band[1], settings.band[2], settings.band[3],
                         settings.shift);
    const ToneThresholds thresholds = GetToneThresholds();
    const Cover c = LayerCover(doc, *layer);
    for (int32_t y = c.top; y < c.bottom; ++y) {
        const Pixel16* src = layer->m_pixels.Row(y - layer->m_y);
        uint8_t* dst = out.Row(y);
        for (int32_t x = c.left; x < c.right; ++x) {
            dst[x] = static_cast<uint8_t>(ColorRangeValue(src[x - layer->m_x], weights.data(), settings, thresholds));
        }
    }
    // Runs last because it multiplies the finished values in place.
    if (settings.edge) EdgeFilterMask(out, layer->m_pixels, layer->m_x, layer->m_y);
    return 1;
}

void EdgeFilterMask(Gray8& mask, const ImageBGRA16& layer, int32_t layerX, int32_t layerY)
{
    if (!mask.HasPixels() || !layer.HasPixels()) return;
    const Cover c{std::max(layerX, 0), std::max(layerY, 0), std::min(layerX + layer.width, mask.width),
                  std::min(layerY + layer.height, mask.height)};
    // A neighbourhood needs three pixels each way; a smaller box leaves the mask unchanged.
    if (c.right - c.left < 3 || c.bottom - c.top < 3) return;
    // The grey plane of the box only: outside it nothing is read.
    const int32_t bw = c.right - c.left, bh = c.bottom - c.top;
    std::vector<uint8_t> grey(static_cast<size_t>(bw) * static_cast<size_t>(bh));
    for (int32_t y = 0; y < bh; ++y) {
        const Pixel16* src = layer.Row(c.top + y - layerY) + (c.left - layerX);
        uint8_t* row = &grey[static_cast<size_t>(y) * static_cast<size_t>(bw)];
        for (int32_t x = 0; x < bw; ++x) {
            row[x] = SrgbEncodeTable[(3 * src[x].r + 6 * src[x].g + src[x].b) / 10];
        }
    }
    auto g = [&grey, bw](int32_t x, int32_t y) -> int32_t {
        return grey[static_cast<size_t>(y) * static_cast<size_t>(bw) + static_cast<size_t>(x)];
    };
    for (int32_t y = 0; y < bh; ++y) {
        uint8_t* row = mask.Row(c.top + y) + c.left;
        // The outermost rows and columns of the box lack neighbours and are set to 0.
        if (y == 0 || y == bh - 1) {
            std::fill_n(row, bw, uint8_t{0});
            continue;
        }
        row[0] = 0;
        row[bw - 1] = 0;
        for (int32_t x = 1; x < bw - 1; ++x) {
            // Row above minus row below, then left column minus right column. Each can reach 765,
            // hence the limit of 255. Grey 100 above and 150 below gives strength 150, which turns
            // a mask value of 200 into 117.
            const int32_t gv = g(x - 1, y - 1) + g(x, y - 1) + g(x + 1, y - 1) - g(x - 1, y + 1) - g(x, y + 1) -
                               g(x + 1, y + 1);
            const int32_t gh = g(x - 1, y - 1) + g(x - 1, y) + g(x - 1, y + 1) - g(x + 1, y - 1) - g(x + 1, y) -
                               g(x + 1, y + 1);
            const int32_t e = std::min(255, std::max(std::abs(gv), std::abs(gh)));
            row[x] = static_cast<uint8_t>(row[x] * e / 255);
        }
    }
}

// Multiplies the two masks, so 200 under a selection of 128 becomes 100. One index walks both
// buffers, which is why differing sizes return early.
void LimitMaskBySelection(Gray8& mask, const Gray8& selection)
{
    if (!mask.HasPixels() || !selection.HasPixels() || mask.width != selection.width ||
        mask.height != selection.height) {
        return;
    }
    for (int64_t i = 0; i < mask.byteSize; ++i) mask.data[i] = static_cast<uint8_t>(mask.data[i] * selection.data[i] / 255);
}

int32_t BuildColorRangePreview(const CBVDoc& doc, const Gray8& mask, int32_t mode, ImageBGRA8& out)
{
    std::lock_guard<std::recursive_mutex> guard(doc.m_lock);
    const CBVLayer* layer = doc.GetActiveLayer();
    if (layer == nullptr || !layer->m_pixels.HasPixels()) return 0;
    if (!CreateImageBGRA8(out, doc.m_width, doc.m_height)) return 0;
    std::fill_n(out.data, out.byteSize, uint8_t{0});
    const Cover c = LayerCover(doc, *layer);
    for (int32_t y = c.top; y < c.bottom; ++y) {
        const Pixel16* src = layer->m_pixels.Row(y - layer->m_y);
        Pixel8* dst = out.Row(y);
        for (int32_t x = c.left; x < c.right; ++x) dst[x] = ConvertPixelToBGRA8(src[x - layer->m_x]);
    }
    // A mask of another size counts as all 0: mask mode then shows the layer black, and the other
    // mode shows only the chequerboard.
    const bool hasMask = mask.HasPixels() && mask.width == out.width && mask.height == out.height;
    for (int32_t y = 0; y < out.height; ++y) {
        Pixel8* row = out.Row(y);
        const uint8_t* m = hasMask ? mask.Row(y) : nullptr;
        for (int32_t x = 0; x < out.width; ++x) {
            Pixel8& p = row[x];
            const int32_t v = m != nullptr ? m[x] : 0;
            if (mode == kColorRangePreviewMask) {
                p.r = p.g = p.b = static_cast<uint8_t>(v);
            } else {
                // The layer's own alpha is scaled by the mask, so unselected parts let the
                // chequerboard through.
                p.a = static_cast<uint8_t>(p.a * v / 255);
            }
            if (p.a == 255) continue;
            // Squares of 8 pixels alternate between 240 and 160. A value of 40 with alpha 128 over
            // a light square becomes 139; a pixel outside the layer has alpha 0 and takes the
            // square's value entirely.
            const int32_t cell = ((x / 8 + y / 8) % 2 == 0) ? 240 : 160;
            const int32_t keep = 255 - p.a;
            p.b = static_cast<uint8_t>(p.b + (cell - p.b) * keep / 255);
            p.g = static_cast<uint8_t>(p.g + (cell - p.g) * keep / 255);
            p.r = static_cast<uint8_t>(p.r + (cell - p.r) * keep / 255);
            p.a = 255;
        }
    }
    return 1;
}
