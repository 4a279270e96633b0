/*
 * Loads the skin images of a DrawKit and frees them again. LoadBasicImages empties the kit, then
 * loads single images, digit strips and icon strips, and stops at the first failure; what was
 * loaded by then stays until the next load or the destructor.
 */
#include "ui/DrawKit.h"

#include <cstring>

#include "core/ImageCodec.h"

// Order and counts fix the ControlIcon indices: 4 + 2 + 4 cells put the first cell of
// indicator.png at 10, which is kCornerHandle.
const IconStrip kControlIconStrips[6] = {
    {u"checkbox.png", 20, 4}, {u"expand.png", 16, 2}, {u"ratio.png", 20, 4},
    {u"indicator.png", 12, 6}, {u"menuicon.png", 16, 3}, {u"mpanel.png", 40, 1},
};

const char16_t* const kKitImageFiles[13] = {
    u"frame.png", u"btn.png", u"roundframe.png", u"tabtitlebk.png", u"digi.png",
    u"smalldigi.png", u"scrollbar.png", u"checkbox.png", u"expand.png", u"ratio.png",
    u"indicator.png", u"menuicon.png", u"mpanel.png",
};

DrawKit::~DrawKit() { FreeDrawKitImages(*this); }

void FreeDrawKitImages(DrawKit& kit)
{
    FreeImageBuffer(kit.frame);
    FreeImageBuffer(kit.button);
    FreeImageBuffer(kit.tabFrame);
    FreeImageBuffer(kit.tabTitleBk);
    FreeImageBuffer(kit.scrollBar);
    kit.largeDigits.Clear();
    kit.smallDigits.Clear();
    kit.controlIcons.Clear();
}

int LoadSkinImage(ImageBGRA8& image, const std::u16string& path)
{
    return LoadImageFile(std::u16string_view(path), image);
}

int LoadBasicImages(DrawKit& kit, const std::u16string& programFolder)
{
    const std::u16string basic = programFolder + u"basic/";
    // Strips are appended to controlIcons, so a reload without this would start at index 20
    // instead of 0.
    FreeDrawKitImages(kit);
    if (!LoadSkinImage(kit.frame, basic + u"frame.png") ||
        !LoadSkinImage(kit.button, basic + u"btn.png") ||
        !LoadSkinImage(kit.tabFrame, basic + u"roundframe.png") ||
        !LoadSkinImage(kit.tabTitleBk, basic + u"tabtitlebk.png")) {
        return 0;
    }
    if (!LoadImageFrames(basic + u"digi.png", kit.largeDigits, 20) ||
        !LoadImageFrames(basic + u"smalldigi.png", kit.smallDigits, 5) ||
        !LoadSkinImage(kit.scrollBar, basic + u"scrollbar.png")) {
        return 0;
    }
    for (const IconStrip& s : kControlIconStrips) {
        const int before = kit.controlIcons.Count();
        // A strip with another number of cells would shift every later index.
        if (!LoadImageFrameList(kit.controlIcons, basic + s.file, s.cellWidth) ||
            kit.controlIcons.Count() != before + s.cells) {
            return 0;
        }
    }
    // Ten digits plus the '+', which DrawDigits takes from index 10.
    return kit.largeDigits.Count() >= 11 && kit.smallDigits.Count() >= 11 ? 1 : 0;
}
