/*
 * Mixes a finished result with the image it started from, in place. The two narrower entry points
 * call FinishResultPixels with one half switched off. Each row is blended first and masked second,
 * so a partial mask mixes the already blended pixel with the old one. Tasks write only their own
 * rows of live and only read before and the mask.
 */
#include "app/FilterBlend.h"

#include <algorithm>

#include "algorithms/ParallelRows.h"
#include "core/BVDoc.h"
#include "core/BlendModes.h"

namespace {

// Rows per task: enough work to be worth a hand-over.
constexpr int32_t kMinRowsPerTask = 16;

// Compares the total only: 200 x 300 passes against 300 x 200. That keeps the indices into before
// in range, since rows are stepped by live's width.
bool SameShape(const ImageBGRA16& live, const ImageBGRA16& before)
{
    return live.HasPixels() && before.HasPixels() && live.pixelCount == before.pixelCount;
}

// The weights add up to 100, so a fade stays within 16 bits: old 1000, new 3000 and f 25 give
// (75000 + 75000) / 100 = 1500.
void BlendRow(Pixel16* n, const Pixel16* o, int32_t count, uint8_t mode, int32_t f)
{
    if (mode == kBlendNormal) {
        // The fade alone, without the blend step.
        const auto keep = static_cast<uint32_t>(100 - f);
        const auto take = static_cast<uint32_t>(f);
        for (int32_t i = 0; i < count; ++i) {
            n[i].b = static_cast<uint16_t>((o[i].b * keep + n[i].b * take) / 100);
            n[i].g = static_cast<uint16_t>((o[i].g * keep + n[i].g * take) / 100);
            n[i].r = static_cast<uint16_t>((o[i].r * keep + n[i].r * take) / 100);
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        Pixel16 b = n[i];
        // The result goes to a copy, so n[i] stays intact as the upper input; the copy's alpha is
        // not taken back.
        BlendPixel16(mode, n[i], o[i], b);
        if (f >= 100) {
            n[i].b = b.b;
            n[i].g = b.g;
            n[i].r = b.r;
        } else {
            const auto keep = static_cast<uint32_t>(100 - f);
            const auto take = static_cast<uint32_t>(f);
            n[i].b = static_cast<uint16_t>((o[i].b * keep + b.b * take) / 100);
            n[i].g = static_cast<uint16_t>((o[i].g * keep + b.g * take) / 100);
            n[i].r = static_cast<uint16_t>((o[i].r * keep + b.r * take) / 100);
        }
    }
}

// Row y of the image against the mask row it lies on, when it lies on one.
// Pixels with mask 255 cost nothing.
void MaskRow(Pixel16* n, const Pixel16* o, int32_t width, int32_t y, const Gray8& mask, int32_t x0, int32_t y0)
{
    const int64_t docY = int64_t{y0} + y;
    if (docY < 0 || docY >= mask.height) return;
    // Columns of the row that lie inside the document.
    const auto xFrom = static_cast<int32_t>(std::clamp<int64_t>(-int64_t{x0}, 0, width));
    // With x0 -30, width 100 and a mask 50 wide, x runs from 30 to 79 and reads mask columns 0 to
    // 49. A row wholly outside gives an empty range.
    const auto xTo = static_cast<int32_t>(std::clamp<int64_t>(int64_t{mask.width} - x0, 0, width));
    const uint8_t* m = mask.Row(static_cast<int32_t>(docY));
    for (int32_t x = xFrom; x < xTo; ++x) {
        const int32_t v = m[x0 + x];
        if (v == 255) continue;
        if (v == 0) {
            n[x] = o[x];
            continue;
        }
        // k is the old pixel's weight. New 3000, old 1000 and v 155 give k 100 and 3000 - 200000 /
        // 255 = 2216. The difference must be signed, as old may be below new.
        const int32_t k = 255 - v;
        n[x].b = static_cast<uint16_t>(n[x].b + (int32_t{o[x].b} - n[x].b) * k / 255);
        n[x].g = static_cast<uint16_t>(n[x].g + (int32_t{o[x].g} - n[x].g) * k / 255);
        n[x].r = static_cast<uint16_t>(n[x].r + (int32_t{o[x].r} - n[x].r) * k / 255);
    }
}

}  // namespace

void BlendResultPixels(ImageBGRA16& live, const ImageBGRA16& before, uint8_t mode, int32_t opacity)
{
    FinishResultPixels(live, before, mode, opacity, nullptr, 0, 0);
}

void ApplyMaskPixels(ImageBGRA16& live, const ImageBGRA16& before, const Gray8& mask, int32_t x0, int32_t y0)
{
    FinishResultPixels(live, before, kBlendNormal, 100, &mask, x0, y0);
}

void FinishResultPixels(ImageBGRA16& live, const ImageBGRA16& before, uint8_t mode, int32_t opacity,
                        const Gray8* mask, int32_t x0, int32_t y0)
{
    if (!SameShape(live, before)) return;
    const int32_t f = std::clamp(opacity, 0, 100);
    const bool blend = mode != kBlendNormal || f < 100;
    const bool masked = mask != nullptr && mask->HasPixels();
    if (!blend && !masked) return;
    // Rows of live; before is read at the same index, whatever its width.
    const int32_t width = live.width;
    RunRowsInParallel(live.height, kMinRowsPerTask, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            Pixel16* n = live.Pixels() + static_cast<int64_t>(y) * width;
            const Pixel16* o = before.Pixels() + static_cast<int64_t>(y) * width;
            if (blend) BlendRow(n, o, width, mode, f);
            if (masked) MaskRow(n, o, width, y, *mask, x0, y0);
        }
    });
}

void LayerOffsetOfImage(const CBVDoc* document, const ImageBGRA16* image, int32_t& x0, int32_t& y0)
{
    // Set before the lookups, so that every way out leaves a valid offset.
    x0 = 0;
    y0 = 0;
    if (document == nullptr || image == nullptr) return;
    const int index = document->FindLayerByImage(image);
    if (const CBVLayer* layer = index >= 0 ? document->GetLayer(index) : nullptr) {
        x0 = layer->m_x;
        y0 = layer->m_y;
    }
}
