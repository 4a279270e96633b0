// Repair of photos whose chroma was decoded at half resolution (repeated over
// 2 x 2 cells): the chroma of the cell's other three pixels is interpolated
// from the neighbouring cells. Run on every JPEG photo opened into a document.
#pragma once

#include "core/PixelBuffers.h"

// Detects doubled chroma (fewer than one cell in ten pixels whose Cb differs
// by more than 2 inside the cell) and interpolates it. Luma never changes;
// an image without doubled chroma is left exactly as it was, and so are the
// pixels the interpolation does not write.
void SmoothPixelDoubledImage(ImageBGRA8& image);
