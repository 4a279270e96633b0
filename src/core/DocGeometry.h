// Geometry of a whole document: quarter turns and mirrors of every layer, the
// selection and the named masks; cropping to a rectangle; the free crop of a
// quadrilateral of the active layer to an upright picture; and changing the
// canvas around the bottom layer. Layers, masks and selection stay in
// register; the caller records the history step.
//
// The plane operations build the result in a new block and replace the old
// one; they answer 0 (plane untouched) when the new block cannot be made. The
// document operations answer 1 done, 0 failed; an allocation failure halfway
// leaves the document partly changed, so the editor works on a copy where it
// must be able to restore it.
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>

class CBVDoc;

// Quarter turns: clockwise, new pixel (c, r) = old (r, h - 1 - c); counter-
// clockwise, new (c, r) = old (w - 1 - r, c). The size becomes h x w.
int RotatePlaneRight(ImageBGRA16& image);
int RotatePlaneRightGray8(Gray8& plane);
int RotatePlaneLeft(ImageBGRA16& image);
int RotatePlaneLeftGray8(Gray8& plane);
int FlipPlaneHorizontal(ImageBGRA16& image);
int FlipPlaneHorizontalGray8(Gray8& plane);
int FlipPlaneVertical(ImageBGRA16& image);
int FlipPlaneVerticalGray8(Gray8& plane);

// The inclusive rectangle, corners in any order. 0 as well when the rectangle
// does not lie inside the plane.
int CropImageBGRA16(ImageBGRA16& image, int32_t left, int32_t top, int32_t right, int32_t bottom);
int CropGray8(Gray8& plane, int32_t left, int32_t top, int32_t right, int32_t bottom);

int RotateDocumentRight(CBVDoc& doc);
int RotateDocumentLeft(CBVDoc& doc);
int FlipDocumentHorizontal(CBVDoc& doc);
int FlipDocumentVertical(CBVDoc& doc);

// Crops to an inclusive rectangle (corners in any order). The rectangle is
// first clipped to the canvas; a layer or mask that keeps at least one pixel
// is kept, the others are dropped. 0 with the document unchanged when nothing
// of the rectangle lies on the canvas or no layer would keep a pixel.
int CropDocument(CBVDoc& doc, int32_t left, int32_t top, int32_t right, int32_t bottom);

// The free-crop input: corners in canvas pixels.
struct CropQuad {
    int32_t topLeftX, topLeftY;
    int32_t topRightX, topRightY;
    int32_t bottomLeftX, bottomLeftY;
    int32_t bottomRightX, bottomRightY;
};

// The bilinear mapping of the unit square onto the quadrilateral (its four
// corners) and the upright output size.
struct QuadPatch {
    double x00, y00;  // top-left
    double x10, y10;  // top-right
    double x01, y01;  // bottom-left
    double x11, y11;  // bottom-right
    int32_t width;
    int32_t height;
};

// Output width: the mean of the top and bottom edge lengths, rounded; height:
// the mean of the left and right edges. 0 when either is below 5.
int MakeQuadPatch(const CropQuad& quad, QuadPatch& patch);

// Replaces the active layer with its quadrilateral turned upright; the
// document takes the patch's size, and loses its selection and masks. 0 with
// nothing changed when the output would be below 5 pixels on a side, the
// document has no active layer of at least 2 x 2, or memory runs out.
int PerspectiveCropDocument(const CropQuad& quad, QuadPatch& patch, CBVDoc& doc);

// Changes the canvas around the bottom layer: the old picture lands at
// (xOffset, yOffset), the rest is the fill colour, given as two words
// (B | G << 16, R | A << 16); upper layers and masks move by the offsets; the
// selection is padded with 0. 0 with nothing changed for a document without
// layers or a size that cannot be allocated.
int ResizeDocumentCanvas(CBVDoc& doc, int32_t newWidth, int32_t newHeight, int32_t xOffset,
                         int32_t yOffset, uint32_t fillBlueGreen, uint32_t fillRedAlpha);
