// The brush of the paint tools and the mask brushes: size, softness and
// opacity, the square coverage mask built from them, the small picture of the
// brush shown on buttons and in the brush dialog, and the stroke plane every
// brush paints into (one 8-bit coverage value per document pixel, never
// lowered within a stroke).
#pragma once

#include <cstdint>

#include "core/BVLayer.h"
#include "core/PixelBuffers.h"

// Masks at least this wide are laid as whole stamps along a segment; narrower
// ones use the distance-to-segment profile.
constexpr int32_t kBrushStampMethodSide = 1024;
// Upper end of the size slider whatever the document.
constexpr int32_t kBrushMaxSize = 512;

struct PaintBrush {
    int32_t size = 1;        // diameter of the hard disc in document pixels
    int32_t softness = 50;   // 0..100: width of the soft rim and blur strength
    int32_t opacity = 100;   // 1..100
    ScopedImage<ImageBGRA8> stamp;  // the brush at a requested side
    ScopedImage<Gray8> mask;        // side N, 255 = full coverage
};

// Frees both images.
void DestroyBrush(PaintBrush& brush);
// The mask side N for a size and softness: trunc((f x 0.0125 + 1) x s + 1).
int32_t BrushMaskSide(int32_t size, int32_t softness);
// Rebuilds the mask from size and softness; the mask stays empty when it
// cannot be allocated.
void BuildBrushMask(PaintBrush& brush);
// Builds the stamp at side x side (grey 240, alpha from the mask and the
// opacity); a mask wider than the stamp is reduced and labelled with the
// size. The mask is built first when missing; a 1 x 1 stamp when it fails.
void GetBrushMask(PaintBrush& brush, int32_t side);

// Extends a stroke on the plane by the segment (x0, y0)-(x1, y1), document
// pixels. strokeRect (right, bottom exclusive; all 0 = empty) grows by what
// the segment covers; stampMethod is set when the wide-mask method ran.
// Returns the rectangle whose plane values may have changed (empty when none).
LayerRect StrokePlaneSegment(Gray8& plane, const PaintBrush& brush, int32_t x0, int32_t y0, int32_t x1,
                             int32_t y1, LayerRect& strokeRect, bool& stampMethod);

// Lays the whole mask (top-left at centre - side / 2) at every integer
// centre of the segment that lies on the plane, raising plane values to
// mask x opacity / 100. Returns the rectangle of plane pixels reached.
LayerRect StampPlaneSegment(Gray8& plane, const Gray8& mask, int32_t opacity, int32_t x0, int32_t y0, int32_t x1,
                            int32_t y1);

// The union of two rectangles; an empty one counts as nothing.
LayerRect UnionRect(const LayerRect& a, const LayerRect& b);

// The brush's outline cursor: the mask as white with its alpha, at the
// view's zoom.
void BuildBrushCursorImage(const Gray8& mask, double zoom, ImageBGRA8& cursor);
// Clears the overlay canvas and draws the cursor centred on the pointer, its
// alpha scaled by shade/256 (fainter while a stroke runs).
void DrawBrushCursor(ImageBGRA8& canvas, const ImageBGRA8& cursor, int32_t px, int32_t py, int32_t shade);
