// The 3x enlargement's passes before the deblur as they were first written,
// one pixel at a time: the reference the faster passes must match bit for
// bit.
#pragma once

#include "algorithms/Enlarge3x.h"

namespace firstversion {

// The direction code of every source pixel.
int DirectionMap(const ImageBGRA16& source, Gray16& map);

// The enlargement with the block's detail, smooth and texture contrast
// passes; anti-blur and grain are left out.
int Enlarge(const X3EnlargeParams& block, const ImageBGRA16& source, ImageBGRA16& destination);

}  // namespace firstversion
