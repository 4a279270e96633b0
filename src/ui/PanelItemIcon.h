// Two small drawing helpers for pages that build panels and labels by hand:
// a tiled face for the last item added to a panel, and a text placed in a box
// by horizontal and vertical alignment.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/PixelBuffers.h"
#include "ui/Sprite.h"

class CPanelSprite;

// Gives the panel's most recently added item a face of (rect width - 2) x
// (rect height - 2): the panel tile of the control icon list as a nine-grid
// with icon (may be null) blended at full opacity in its centre. 0 when the
// panel has no item, the face cannot be made or the nine-grid fails, else 1.
int32_t SetLastPanelItemIcon(const SpriteRect& rect, CPanelSprite& panel, const ImageBGRA8* icon);

enum TextAlign : int32_t {
    kAlignStart = 0,   // left or top
    kAlignCentre = 1,
    kAlignEnd = 2,     // right or bottom
};

// Renders text at fontHeight (0: the default) at most right - left pixels
// wide and paints it in colour (0xRRGGBB) into target, clipped to the box.
// horizontal / vertical: 1 centres, 2 aligns right / bottom, anything else
// left / top. 0 when the text cannot be rendered, else 1; an empty box
// paints nothing.
int32_t DrawTextAligned(std::u16string_view text, ImageBGRA8& target, int32_t fontHeight,
                        uint32_t colour, int32_t horizontal, int32_t vertical, int32_t left,
                        int32_t top, int32_t right, int32_t bottom);
