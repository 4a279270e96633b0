// CColorPicker: the key-colour picker of the chroma-key page. A left press
// over the view reports the image point under it to the page (message 10133,
// x in the low and y in the high 16 bits of the second value), which samples
// the backdrop colour there. While it is active the view shows the source
// image; on deactivation the mode the parameter page saved comes back.
#pragma once

#include <cstdint>

#include "matting/MaskTool.h"

// The second value of message 10133 for an image point, and back (each half
// a signed 16-bit number: a point left of or above the image stays negative).
intptr_t PackPickPoint(int32_t x, int32_t y);
MaskPoint UnpackPickPoint(intptr_t value);

class CColorPicker : public CMaskTool {
public:
    int32_t OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMouseMove(int32_t buttons, int32_t px, int32_t py, int32_t x, int32_t y) override;
    void Deactivate() override;

    // Where the parameter page keeps the display mode to restore.
    const int32_t* m_savedMode = nullptr;
};
