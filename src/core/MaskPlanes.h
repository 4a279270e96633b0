// Operations on Gray8 planes (masks and selections: 0 outside, 255 inside):
// resizing with the image, and adding or removing one plane from another.
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>

// Creates the target at the new size (kept when it has it already) and fills
// it by area averaging when the plane shrinks in either direction, else by
// the bilinear resize of 8-bit images, which darkens slightly (255 becomes
// 252 or 253) even at an unchanged size. 0 when the source is empty, is the
// target itself, or the target cannot be created.
int ResizeGray8(const Gray8& source, Gray8& target, int32_t newWidth, int32_t newHeight);

// Adds the plane: where s > 0, m becomes m + (255 - m) x s / 255. A mask
// without pixels or of another size becomes a copy of the plane; an empty
// plane adds nothing.
void UnionMask(Gray8& mask, const Gray8& plane);

// Removes the plane: where s > 0, m becomes m - m x s / 255. A mask without
// pixels stays without pixels, and a plane that is empty or of another size
// removes nothing.
void SubtractMask(Gray8& mask, const Gray8& plane);
