// Combining layers: compositing one layer onto a canvas. The document-level
// operations built on it (CBVDoc::Flatten, CBVDoc::MergeDown) live in
// LayerCompose.cpp too.
#pragma once

#include "core/BVDoc.h"
#include "core/BVLayer.h"
#include "core/PixelBuffers.h"

// Blends the layer onto a canvas of the document's size: each covered canvas
// colour moves towards the blended colour by opacity x alpha-high-byte / 255
// out of 256. The canvas alpha is not changed. Takes no lock.
void CompositeLayer(const CBVLayer& layer, const CBVDoc& document, ImageBGRA16& canvas);
