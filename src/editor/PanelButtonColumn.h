// The layer and mask panels' common layout: a column of picture buttons at
// the left and the panel's list beside it.
#pragma once

#include <cstdint>
#include <span>

#include "core/ImageList.h"

class CPanelSprite;
class CSprite;

inline constexpr int32_t kPanelButtonColumn = 30;

struct PanelButtonRow {
    int32_t id;
    const char16_t* tip;  // string table key
    int32_t frame;        // picture in the panel's frames
    int32_t left, top, right, bottom;
};

// Adds the rows as push buttons with their pictures and tooltips; 0 when one fails.
int32_t AddPanelButtons(CPanelSprite& buttons, std::span<const PanelButtonRow> rows, ImageList& frames);
// Places the column at the left of a panel of this size and the list beside it.
void PlaceButtonColumnAndList(CSprite& buttons, CSprite& list, int32_t width, int32_t height);
