// Selection by colour range: the mask of the active layer's pixels whose hue
// lies in a soft hue band and/or whose luma lies in the highlights, midtones
// or shadows, optionally kept only on edges, and the dialog's preview
// picture of such a mask.
//
// Integer divisions truncate throughout; only the hue uses a floating
// division. The hue band is read from a 65536-entry weight table, so a pixel
// costs one lookup for it.
#pragma once

#include <cstdint>

#include "core/PixelBuffers.h"

class CBVDoc;

// What the dialog's check boxes and range selector say.
struct ColorRangeSettings {
    int32_t hue = 0;
    int32_t highlight = 0;
    int32_t midtone = 0;
    int32_t shadow = 0;
    int32_t edge = 0;
    int32_t band[4] = {35000, 39000, 43000, 46000};  // p0 <= p1 <= p2 <= p3
    int32_t shift = 0;                               // added to the hue before the band is read

    bool AnyChecked() const { return hue || highlight || midtone || shadow || edge; }
};

// The linear 16-bit values of sRGB levels 64, 100, 160 and 192.
struct ToneThresholds {
    int32_t t64, t100, t160, t192;
};
ToneThresholds GetToneThresholds();

// 0 below c, rising to 255 at d, 255 up to b, falling to 0 at e, 0 from e
// on. A ramp of no width is never divided by.
int32_t TrapezoidWeight(int32_t x, int32_t c, int32_t d, int32_t b, int32_t e);

// The hue of a 16-bit pixel on 0..65535 (red 0, green 21760, blue 43520;
// just below red wraps to near 65535) and its lightness (max + min) / 2.
uint16_t ColorRangeHue(const Pixel16& p);
int32_t ColorRangeLightness(const Pixel16& p);

// The mask value 0..255 of one pixel; weights is the table of
// BuildHueRangeWeights for the settings' band.
int32_t ColorRangeValue(const Pixel16& p, const uint8_t* weights, const ColorRangeSettings& settings,
                        const ToneThresholds& thresholds);

// The mask of the document's active layer at the document's size, 0 outside
// the layer, with the edge pass when edge is checked. 0 when the document has
// no active layer or the plane cannot be created.
int32_t BuildColorRangeMask(const CBVDoc& doc, const ColorRangeSettings& settings, Gray8& out);

// The edge pass: the sRGB-encoded luma of the layer where it covers the
// document, 0 elsewhere; inside the covered box (at least 3 x 3) the box's
// border becomes 0 and every other pixel m becomes m x e / 255, e the larger
// of the vertical and horizontal 3 x 3 differences (at most 255).
void EdgeFilterMask(Gray8& mask, const ImageBGRA16& layer, int32_t layerX, int32_t layerY);

// Limits the mask by the selection (m x s / 255) when both have the same size.
void LimitMaskBySelection(Gray8& mask, const Gray8& selection);

enum ColorRangePreviewMode : int32_t {
    kColorRangePreviewMask = 1,
    kColorRangePreviewTransparent = 2,
};

// The preview: the active layer as 8-bit where it covers the document
// (transparent elsewhere), then grey = mask (mode 1) or alpha x mask / 255
// (mode 2), composed over a checkerboard of 8 x 8 cells (240 and 160 grey)
// where not opaque. 0 when there is no active layer or no picture.
int32_t BuildColorRangePreview(const CBVDoc& doc, const Gray8& mask, int32_t mode, ImageBGRA8& out);
