// CColorBlender: the colour pair of the graduated filter. The bar of the RGB
// blender drawn as the transition it sets: the "from" colour up to the first
// handle, a blend from there to the second, the "to" colour after it. The
// first weight is where the transition starts, the first two together where
// it ends (percent). Dragging and the message at the end of a drag are the
// RGB blender's.
#pragma once

#include "core/PixelBuffers.h"
#include "dialogs/RGBBlender.h"

class CColorBlender : public CRGBBlender {
public:
    CColorBlender();

    int32_t Draw(uint32_t tick) override;

    Pixel16 m_from{0, 0, 0, 65535};
    Pixel16 m_to{65525, 65525, 65525, 65535};
};
