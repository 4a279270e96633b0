/*
 * Frees a mask's two buffers in its destructor, which DeleteMaskChannel triggers.
 */
#include "core/DocMask.h"

DocMask::~DocMask()
{
    FreeImageBuffer(thumbnail);
    FreeGray8(plane);
}

void DeleteMaskChannel(std::unique_ptr<DocMask> mask)
{
    mask.reset();
}
