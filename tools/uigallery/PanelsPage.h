// The gallery's panel page: panels of icon items with captions, toggles,
// labels and tooltips in both layouts, hue range selectors, and a button that
// opens the colour picker and shows what it returned.
#pragma once

#include "Gallery.h"
#include "GalleryPage.h"

class CPanelSprite;
class CRangeSelector;
class CSStaticText;

class CPanelsPage {
public:
    // Places the controls on page (page coordinates). 1/0.
    int32_t Build(GalleryKit& kit, CGalleryPage* page, int32_t width, int32_t height);

private:
    int32_t OnMessage(const SpriteMessage& message);
    void ShowRange();
    void Report(const std::u16string& text);
    void ChooseColour();

    GalleryKit* m_kit = nullptr;
    CPanelSprite* m_tools = nullptr;
    CPanelSprite* m_tiles = nullptr;
    CRangeSelector* m_range = nullptr;
    CSStaticText* m_rangeText = nullptr;
    CSStaticText* m_status = nullptr;
    CSStaticText* m_colourText = nullptr;
    CGalleryFill* m_swatch = nullptr;
    Pixel16 m_colour{0, 0, 0, 0};
};
