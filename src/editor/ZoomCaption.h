// The zoom percentage ("150%") as the caption of a tool bar item, as the
// edit view and the mask view show it.
#pragma once

#include <cstdint>

#include "ui/PanelSprite.h"

// Renders the caption of zoom into the item when its text differs from
// shown, which then holds the text on show. Nothing changes when the item
// is missing or the text cannot be rendered.
void ShowZoomCaption(CPanelSprite& panel, int32_t itemId, double zoom, char16_t (&shown)[16]);
