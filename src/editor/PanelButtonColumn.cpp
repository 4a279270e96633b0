/*
 * Fills a panel's button sprite from a table of rows, and splits the panel between a fixed-width
 * button column and a list that takes the remaining width.
 */
#include "editor/PanelButtonColumn.h"

#include <algorithm>

#include "editor/LayerList.h"
#include "ui/PanelSprite.h"

int32_t AddPanelButtons(CPanelSprite& buttons, std::span<const PanelButtonRow> rows, ImageList& frames)
{
    for (const PanelButtonRow& b : rows) {
        // The first failure ends the loop; buttons added by earlier rows stay in place.
        if (!buttons.AddItem(b.id, kPanelPushButton, nullptr, LocalText(b.tip), &frames[b.frame], b.left, b.top,
                             b.right, b.bottom)) {
            return 0;
        }
    }
    return 1;
}

void PlaceButtonColumnAndList(CSprite& buttons, CSprite& list, int32_t width, int32_t height)
{
    if (buttons.m_window != nullptr) {
        buttons.SetRect(0, 0, kPanelButtonColumn, std::max(1, height));
        buttons.MarkDirty();
    }
    if (list.m_window != nullptr) {
        // A panel narrower than the column still gives a valid width: 20 yields max(1, -10) = 1.
        list.SetRect(kPanelButtonColumn, 0, std::max(1, width - kPanelButtonColumn), std::max(1, height));
        list.MarkDirty();
    }
}
