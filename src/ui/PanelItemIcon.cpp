/*
 * Offers two drawing helpers: one composes a tile with a centred icon for the last item of a
 * panel, the other paints text aligned within a box. Each works in a temporary image buffer that
 * must be freed on every path, unless it is handed on to the panel item.
 */
#include "ui/PanelItemIcon.h"

#include "ui/DrawPrimitives.h"
#include "ui/PanelSprite.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

int32_t SetLastPanelItemIcon(const SpriteRect& rect, CPanelSprite& panel, const ImageBGRA8* icon)
{
    // The tile is two pixels smaller than the rectangle each way: 34 by 34 gives 32 by 32.
    const int32_t w = (rect.right - rect.left) - 2;
    const int32_t h = (rect.bottom - rect.top) - 2;
    if (panel.ItemCount() == 0 || w <= 0 || h <= 0) return 0;
    ImageBGRA8 face{};
    if (!CreateImageBGRA8(face, w, h)) return 0;
    const ImageList& icons = GetUIResources().kit.controlIcons;
    if (icons.Count() <= ControlIcon::kPanelTile ||
        !DrawNineGrid(face, icons[ControlIcon::kPanelTile], 0, 0)) {
        FreeImageBuffer(face);
        return 0;
    }
    if (icon != nullptr && icon->HasPixels()) {
        // A 24 pixel icon on a 32 pixel face starts at 4; one of 40 starts at -4 and overhangs
        // equally on both sides.
        AlphaBlendImage(face, *icon, (face.width - icon->width) >> 1, (face.height - icon->height) >> 1,
                        true, 256);
    }
    // Not through SetItemImage: that reaches the first item with the id, and
    // ids may repeat; the last item is meant.
    platform::CSingleLock guard(panel.m_lock);
    PanelItem* last = panel.ItemAt(panel.ItemCount() - 1);
    FreeImageBuffer(last->icon);
    // The item now owns the pixels, so face is not freed here.
    last->icon = face;
    panel.MarkDirty();
    return 1;
}

int32_t DrawTextAligned(std::u16string_view text, ImageBGRA8& target, int32_t fontHeight,
                        uint32_t colour, int32_t horizontal, int32_t vertical, int32_t left,
                        int32_t top, int32_t right, int32_t bottom)
{
    ImageBGRA8 mask{};
    int cut = 0;
    if (!RenderText(GetUIResources().kit, text, mask, nullptr, fontHeight, right - left, cut)) {
        FreeImageBuffer(mask);
        return 0;
    }
    // An empty box would read as "no clip" to the painter: paint nothing.
    if (right > left && bottom > top && mask.HasPixels()) {
        // Any alignment other than centre or end means start. In a box from 10 to 110, a mask 40
        // wide is centred at 40 and end-aligned at 70.
        int32_t x = left, y = top;
        if (horizontal == kAlignCentre) x = left + ((right - mask.width - left) >> 1);
        else if (horizontal == kAlignEnd) x = right - mask.width;
        if (vertical == kAlignCentre) y = top + ((bottom - mask.height - top) >> 1);
        else if (vertical == kAlignEnd) y = bottom - mask.height;
        DrawTextMask(target, mask, x, y, colour, left, top, right, bottom);
    }
    FreeImageBuffer(mask);
    return 1;
}
