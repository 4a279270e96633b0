/*
 * Builds a grid of picture buttons from an image strip, keeps one of them checked and hands out a
 * frame's channel as a mask. The caller owns the panel and both lists; the full-size frames stay
 * in one list for ShapePlane, while the reduced copies in the other serve as button images.
 */
#include "dialogs/ShapePanel.h"

#include <algorithm>
#include <mutex>

#include "core/ImageResample.h"
#include "ui/DialogSprite.h"
#include "ui/UIResources.h"

int32_t BuildShapePanel(CDialogSprite& dialog, CPanelSprite& panel, int32_t frameId, const char16_t* file,
                        int32_t count, int32_t rows, ImageList& frames, ImageList& icons)
{
    CDialogControl* frame = dialog.GetControl(frameId);
    // With count at least rows, columns below is at least 1 and can be divided by.
    if (frame == nullptr || rows < 1 || count < rows) return 0;
    const int32_t l = frame->m_left, t = frame->m_top, w = frame->Width(), h = frame->Height();
    frame->Show(0);
    if (!panel.Create(dialog.m_window, &dialog, kShapePanelId, l, t, l + w, t + h, 2)) return 0;
    panel.m_background = 0;
    dialog.AddChild(&panel);
    frames.Clear();
    icons.Clear();
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(file)), frames, kShapeCell) || frames.Count() < count)
        return 0;
    const int32_t columns = count / rows;
    // Cells are square, so the tighter direction decides: 6 shapes in 1 row on a 300 x 60 panel
    // give min(50, 60) = 50 and icons of 46 pixels.
    const int32_t c = std::min(w / columns, h / rows);
    if (c <= 4) return 0;
    for (int32_t i = 0; i < count; ++i) {
        ImageBGRA8 icon{};
        if (!ResampleImageBGRA8(frames[i], icon, c - 4, c - 4, 3, 0, 0, 0, 0)) return 0;
        icons.Append(icon);
    }
    // A second loop, so that the icon list no longer grows once pointers to its elements are
    // handed to the panel.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = (i % columns) * c, y = (i / columns) * c;
        if (!panel.AddItem(i, kPanelToggleButton, nullptr, nullptr, &icons[i], x, y, x + c, y + c)) return 0;
    }
    return 1;
}

void CheckShapeItem(CPanelSprite& panel, int32_t count, int32_t index)
{
    for (int32_t i = 0; i < count; ++i) panel.SetItemCheck(i, i == index ? 1 : 0);
    panel.MarkDirty();
}

int32_t ShapePlane(ImageList& frames, int32_t index, Gray8& plane)
{
    if (index < 0 || index >= frames.Count()) return 0;
    return ExtractChannelGray8(plane, frames[index], 1) ? 1 : 0;
}
