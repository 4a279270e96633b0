/*
 * Formats a zoom factor as percent text and renders it into a panel item's caption, skipping all
 * work while the text stays the same.
 */
#include "editor/ZoomCaption.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "ui/TextRender.h"
#include "ui/UIResources.h"

void ShowZoomCaption(CPanelSprite& panel, int32_t itemId, double zoom, char16_t (&shown)[16])
{
    char buffer[16];
    // Adding 0.5 before the cast rounds to the nearest percent: 0.666 becomes 67.
    std::snprintf(buffer, sizeof buffer, "%d%%", static_cast<int32_t>(zoom * 100 + 0.5));
    char16_t text[16]{};
    for (size_t i = 0; buffer[i] != 0 && i + 1 < std::size(text); ++i) text[i] = static_cast<char16_t>(buffer[i]);
    if (std::u16string_view(text) == std::u16string_view(shown)) return;
    std::memcpy(shown, text, sizeof text);
    PanelItem* item = panel.GetItem(itemId);
    if (item == nullptr) return;
    ImageBGRA8 caption{};
    int cut = 0;
    if (!RenderText(GetUIResources().kit, shown, caption, nullptr, 0, std::max(item->Width() - 10, 1), cut)) {
        FreeImageBuffer(caption);
        return;
    }
    // Rendering is finished by now, so the lock covers just the exchange. The item takes over the
    // new image's buffer.
    platform::CSingleLock guard(panel.m_lock);
    std::memcpy(item->caption, shown, sizeof text);
    FreeImageBuffer(item->captionImage);
    item->captionImage = caption;
}
