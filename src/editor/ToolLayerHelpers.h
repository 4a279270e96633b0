// Small layer and mask functions that several editing tools share: a
// document-sized mask cut to a layer, a layer spread over the document and
// grown back around what a tool painted, and a document rectangle clipped to
// a layer. Each returns 1 done or 0 when a buffer cannot be made.
#pragma once

#include <cstdint>

#include "core/BVLayer.h"
#include "core/PixelBuffers.h"

class CTool;

// out becomes the layer's size: for each layer pixel the value of the
// document-sized mask at its document position (layer offset added), 0 where
// that lies outside the mask or the mask has no pixels.
int32_t ExtractLayerMask(Gray8& out, const CBVLayer& layer, const Gray8& mask);

// out becomes document-sized, all 0, with the layer's pixels copied to their
// document position (parts outside the document dropped). 0 when the tool's
// view has no document, the layer is not one of its layers, or out cannot be
// made.
int32_t ExpandLayerOverDocument(const CTool& tool, const CBVLayer& layer, ImageBGRA16& out);

// The layer grows to the rectangle holding both its own rectangle and every
// pixel of the document-sized image whose alpha is not 0, and takes its
// pixels from that image (0 where the rectangle leaves the image); its offset
// becomes the rectangle's top-left. The layer is unchanged on failure.
int32_t GrowLayerToMask(CBVLayer& layer, const ImageBGRA16& document);

// A document rectangle in the layer's coordinates, cut to the layer (an empty
// result has right = left or bottom = top).
LayerRect ClipRectToLayer(const LayerRect& rect, const CBVLayer& layer);
