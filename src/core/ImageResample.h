// Resizing and turning 8-bit images for thumbnails, previews, skin images and
// user-interface effects: box resampling (nearest sample or k x k average),
// a bilinear resize with 8-bit fixed-point weights, and a quarter turn.
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>

// Resamples the source rectangle left..right x top..bottom (exclusive ends)
// into a target of newWidth x newHeight. factor 1 takes the nearest sample,
// factor k > 1 averages k x k samples (alpha too). A new size of 0 counts as
// 1; left == right means the whole source; a target of the source's own size
// is a plain copy of the whole source. 0 when the source is empty or the
// target cannot be created.
int ResampleImageBGRA8(const ImageBGRA8& source, ImageBGRA8& target, int32_t newWidth,
                       int32_t newHeight, int32_t factor, int32_t left, int32_t top,
                       int32_t right, int32_t bottom);
// The same sampling on 16-bit values, converted to 8-bit sRGB at the end.
int ResampleImageBGRA16(const ImageBGRA16& source, ImageBGRA8& target, int32_t newWidth,
                        int32_t newHeight, int32_t factor, int32_t left, int32_t top,
                        int32_t right, int32_t bottom);

// Bilinear resize of the top-left sourceWidth x sourceHeight part of the
// source (-1: the source's own) into a target that already has the new size.
// Weights are out of 255 and the sums are shifted by 16, so flat areas come
// out slightly darker (255 becomes 252 or 253), and the last row blends with
// a zero row below it. 0 only when the target does not have the new size.
int ResizeImageBGRA8Bilinear(const ImageBGRA8& source, ImageBGRA8& target, int32_t newWidth,
                             int32_t newHeight, int32_t sourceWidth, int32_t sourceHeight);

// The bilinear resize over interleaved bytes (channels a pixel), shared with
// the plane resize. Source and target rows are width x channels bytes.
void ResizeBytesBilinear(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                         int64_t sourceStride, uint8_t* target, int32_t newWidth,
                         int32_t newHeight, int channels);

// The target becomes the source turned a quarter turn clockwise: target
// (column c, row r) = source (column r, row source height - 1 - c). 0 when the
// source is empty or the target cannot be created.
int RotateImageBGRA8QuarterTurn(ImageBGRA8& target, const ImageBGRA8& source);
