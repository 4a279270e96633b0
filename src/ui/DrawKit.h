// The drawing kit of the UI resources: the lock of text rendering, the font
// of the last text, the pen of DrawLineTo and the skin images every control
// uses (frames, button face, digits, scroll bar and the control icon list).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/ImageList.h"
#include "core/PixelBuffers.h"
#include "platform/FontKit.h"

// Indices into the control icon list. The list is the concatenation of six
// strips, so these indices hold only with exactly these cell counts.
namespace ControlIcon {
constexpr int kCheckOff = 0, kCheckOn = 1, kCheckOffDisabled = 2, kCheckOnDisabled = 3;
constexpr int kTreeCollapsed = 4, kTreeExpanded = 5;  // 5 is also the drop-down mark
constexpr int kRadioOff = 6, kRadioOn = 7, kRadioOffDisabled = 8, kRadioOnDisabled = 9;
constexpr int kCornerHandle = 10, kEdgeHandle = 11, kRangeOuter = 12, kRangeInner = 13;
constexpr int kShiftMarker = 15;
constexpr int kSubmenuArrow = 16, kMenuCheck = 17, kMenuSpare = 18;
constexpr int kPanelTile = 19;
constexpr int kCount = 20;
}  // namespace ControlIcon

// The strips of the control icon list in their order: file, cell width, cells.
struct IconStrip {
    const char16_t* file;
    int32_t cellWidth;
    int32_t cells;
};
extern const IconStrip kControlIconStrips[6];

// Every basic-folder image the kit loads, in load order.
extern const char16_t* const kKitImageFiles[13];

struct DrawKit {
    DrawKit() = default;
    ~DrawKit();
    DrawKit(const DrawKit&) = delete;
    DrawKit& operator=(const DrawKit&) = delete;

    std::recursive_mutex lock;          // serialises text rendering
    std::u16string pathBuffer;          // GetBasicPath / GetSkinPath result
    platform::FontSpec cachedFont;      // the font of the last RenderText
    int32_t penX = 0;                   // start of the next DrawLineTo
    int32_t penY = 0;
    ImageBGRA8 frame{};                 // frame.png
    ImageBGRA8 button{};                // btn.png
    ImageBGRA8 tabFrame{};              // roundframe.png
    ImageBGRA8 tabTitleBk{};            // tabtitlebk.png
    ImageList largeDigits;              // digi.png, 20-pixel cells "0".."9", "+"
    ImageList smallDigits;              // smalldigi.png, 5-pixel cells
    ImageList controlIcons;             // see ControlIcon
    ImageBGRA8 scrollBar{};             // scrollbar.png
};

void FreeDrawKitImages(DrawKit& kit);

// Loads a skin image into image (B, G, R, A, straight alpha): 1 or 0.
int LoadSkinImage(ImageBGRA8& image, const std::u16string& path);

// Loads every kit image from the basic folder of programFolder (which ends in
// a separator). 1, or 0 when any is missing or damaged, or when an icon strip
// has another number of cells than the index map needs.
int LoadBasicImages(DrawKit& kit, const std::u16string& programFolder);
