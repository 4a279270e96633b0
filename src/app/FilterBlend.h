// The pixel rules that soften an algorithm's result before the user commits
// it: a blend mode and an opacity against the image the run started from, and
// a mask (the selection or a named mask) that limits the change. Shared by
// the filter dialogs and the progress dialog. Both passes spread their rows
// over the help threads; the result does not depend on the split.
#pragma once

#include <cstdint>

#include "core/PixelBuffers.h"

class CBVDoc;

// live := blend(mode, upper = live, lower = before), then faded toward before
// by opacity percent (0..100); alpha stays live's. Nothing unless the two
// images have the same pixel count.
void BlendResultPixels(ImageBGRA16& live, const ImageBGRA16& before, uint8_t mode, int32_t opacity);

// Limits the change of live (against before) to a document-sized mask; the
// image's pixel (x, y) lies at document position (x0 + x, y0 + y). Mask 255
// keeps the new pixel, 0 copies the whole old pixel back, values between mix
// B, G and R (alpha stays live's). Pixels outside the mask keep the new value.
// Nothing unless the images have the same pixel count.
void ApplyMaskPixels(ImageBGRA16& live, const ImageBGRA16& before, const Gray8& mask, int32_t x0, int32_t y0);

// Both in one pass over the rows: blend (when mode or opacity ask for it),
// then the mask (when one is given).
void FinishResultPixels(ImageBGRA16& live, const ImageBGRA16& before, uint8_t mode, int32_t opacity,
                        const Gray8* mask, int32_t x0, int32_t y0);

// The offset of the document layer whose pixels are image; (0, 0) when no
// layer has them.
void LayerOffsetOfImage(const CBVDoc* document, const ImageBGRA16* image, int32_t& x0, int32_t& y0);
