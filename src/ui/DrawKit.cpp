#include "ui/DrawKit.h"

#include <cstring>

#include "platform/Utf.h"
#include "platform/WindowPng.h"

const IconStrip kControlIconStrips[6] = {
    {u"checkbox.png", 20, 4}, {u"expand.png", 16, 2}, {u"ratio.png", 20, 4},
    {u"indicator.png", 12, 6}, {u"menuicon.png", 16, 3}, {u"mpanel.png", 40, 1},
};

const char16_t* const kKitImageFiles[13] = {
    u"frame.png", u"btn.png", u"roundframe.png", u"tabtitlebk.png", u"digi.png",
    u"smalldigi.png", u"scrollbar.png", u"checkbox.png", u"expand.png", u"ratio.png",
    u"indicator.png", u"menuicon.png", u"mpanel.png",
};

namespace {

void FreeCells(std::vector<ImageBGRA8>& cells)
{
    for (ImageBGRA8& cell : cells) {
        FreeImageBuffer(cell);
    }
    cells.clear();
}

}  // namespace

DrawKit::~DrawKit() { FreeDrawKitImages(*this); }

void FreeDrawKitImages(DrawKit& kit)
{
    FreeImageBuffer(kit.frame);
    FreeImageBuffer(kit.button);
    FreeImageBuffer(kit.tabFrame);
    FreeImageBuffer(kit.tabTitleBk);
    FreeImageBuffer(kit.scrollBar);
    FreeCells(kit.largeDigits);
    FreeCells(kit.smallDigits);
    FreeCells(kit.controlIcons);
}

int LoadSkinImage(ImageBGRA8& image, const std::u16string& path)
{
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    if (!platform::ReadFramePng(platform::ToUtf8(path), pixels, w, h)) {
        return 0;
    }
    if (!CreateImageBGRA8(image, w, h)) {
        return 0;
    }
    std::memcpy(image.data, pixels.data(), static_cast<size_t>(image.byteSize));
    return 1;
}

int CutImageCells(const ImageBGRA8& src, int32_t cellWidth, std::vector<ImageBGRA8>& cells)
{
    if (!src.HasPixels() || cellWidth <= 0) {
        return 0;
    }
    for (int32_t x0 = 0; x0 + cellWidth <= src.width; x0 += cellWidth) {
        ImageBGRA8 cell{};
        if (!CreateImageBGRA8(cell, cellWidth, src.height)) {
            return 0;
        }
        for (int32_t y = 0; y < src.height; ++y) {
            std::memcpy(cell.Row(y), src.Row(y) + x0, static_cast<size_t>(cellWidth) * 4);
        }
        cells.push_back(cell);
    }
    return 1;
}

int LoadBasicImages(DrawKit& kit, const std::u16string& programFolder)
{
    const std::u16string basic = programFolder + u"basic/";
    FreeDrawKitImages(kit);
    if (!LoadSkinImage(kit.frame, basic + u"frame.png") ||
        !LoadSkinImage(kit.button, basic + u"btn.png") ||
        !LoadSkinImage(kit.tabFrame, basic + u"roundframe.png") ||
        !LoadSkinImage(kit.tabTitleBk, basic + u"tabtitlebk.png")) {
        return 0;
    }
    ScopedImage<ImageBGRA8> strip;
    if (!LoadSkinImage(*strip, basic + u"digi.png") || !CutImageCells(*strip, 20, kit.largeDigits) ||
        !LoadSkinImage(*strip, basic + u"smalldigi.png") ||
        !CutImageCells(*strip, 5, kit.smallDigits) ||
        !LoadSkinImage(kit.scrollBar, basic + u"scrollbar.png")) {
        return 0;
    }
    for (const IconStrip& s : kControlIconStrips) {
        size_t before = kit.controlIcons.size();
        if (!LoadSkinImage(*strip, basic + s.file) ||
            !CutImageCells(*strip, s.cellWidth, kit.controlIcons)) {
            return 0;
        }
        // A strip with the wrong number of cells would shift every later index.
        while (kit.controlIcons.size() > before + static_cast<size_t>(s.cells)) {
            FreeImageBuffer(kit.controlIcons.back());
            kit.controlIcons.pop_back();
        }
        kit.controlIcons.resize(before + static_cast<size_t>(s.cells), ImageBGRA8{});
    }
    return kit.largeDigits.size() >= 11 && kit.smallDigits.size() >= 11 ? 1 : 0;
}
