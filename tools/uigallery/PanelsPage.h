// The gallery's panel page: panels of icon items with captions, toggles,
// labels and tooltips in both layouts, hue range selectors, and a button that
// opens the colour picker and shows what it returned.
#pragma once

#include "Gallery.h"
#include "GalleryPage.h"
#include "ui/STabFrame.h"
#include "ui/VerticalFrames.h"

class CPanelSprite;
class CRangeSelector;
class CSStaticText;

class CPanelsPage {
public:
    // Places the controls on page (page coordinates). 1/0.
    int32_t Build(GalleryKit& kit, CGalleryPage* page, int32_t width, int32_t height);

private:
    // A column of stacked pages and a frame with its tabs along the bottom.
    int32_t BuildFrames(GalleryKit& kit, CGalleryPage* page, int32_t left, int32_t top, int32_t right,
                        int32_t bottom);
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
    // Each holder is declared after its pages: it lets go of them first.
    CGalleryPage m_stacked[3] = {CGalleryPage(u"Layers"), CGalleryPage(u"History"), CGalleryPage(u"Navigator")};
    CSVerticalFrames m_column;
    CGalleryPage m_toolPages[3] = {CGalleryPage(u"Brush"), CGalleryPage(u"Eraser"), CGalleryPage(u"Clone")};
    CSVerticalTabFrame m_toolFrame;
};
