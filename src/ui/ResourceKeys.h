// Every string-table key and skin image the interface framework asks for, so
// that one test can check that the shipped resources hold them all. Other
// subsystems keep lists of their own in the same shape.
#pragma once

#include <cstdint>

struct ResourceKey {
    const char16_t* key;
    // Conversions the text must carry when it is used as a format
    // (FormatConversions letters); null for a plain text.
    const char16_t* conversions;
};

inline constexpr ResourceKey kUiStringKeys[] = {
    {u"errmem", nullptr},
    {u"errinit", nullptr},
    {u"OK", nullptr},
    {u"Cancel", nullptr},
    {u"Yes", nullptr},
    {u"No", nullptr},
    {u"Copy", nullptr},
    {u"Cut", nullptr},
    {u"Paste", nullptr},
    {u"Undo", nullptr},
    {u"Redo", nullptr},
    {u"SelectAll", nullptr},
    {u"EditReset", nullptr},
    {u"Ctrl", nullptr},
    {u"Unknown", nullptr},
    {u"colorpicker", nullptr},
    {u"dlgUse windows color picker", nullptr},
    {u"dlgUpdateUINT", nullptr},
    {u"dlgUpdateRange", u"ddd"},      // minimum, maximum, entered value
    {u"sliderInputTip", u"ff"},       // minimum, maximum in shown units
    {u"sliderInputValue", nullptr},
    {u"sliderInputFormat", nullptr},
    {u"propUpdateErr", nullptr},
    {u"propRangeErr", u"ddd"},        // minimum, maximum, entered number
    {u"pasteReplaceAsk", u"s"},       // the pasted item's name
    {u"pasteMergeAsk", u"s"},         // the pasted folder's name
    {u"pasteIntoItself", u"s"},
    {u"pasteKindClash", u"s"},
    {u"pasteFailed", u"d"},           // how many pasted items failed
    {u"bestfit", nullptr},
    {u"realsize", nullptr},
    {u"zoomin", nullptr},
    {u"zoomout", nullptr},
    {u"Cannotopenfile", nullptr},
    {u"ErrorSave", nullptr},
    {u"algorithmerror", nullptr},
};

// Skin images: the folder they must be in ("basic" or "skin"; a skin image
// may also be in basic), and the cell width and minimum cell count of strips
// (0 for single pictures).
struct SkinImage {
    const char16_t* folder;
    const char16_t* file;
    int32_t cellWidth;
    int32_t minCells;
};

inline constexpr SkinImage kUiSkinImages[] = {
    {u"basic", u"frame.png", 0, 0},
    {u"basic", u"btn.png", 0, 0},
    {u"basic", u"roundframe.png", 0, 0},
    {u"basic", u"tabtitlebk.png", 0, 0},
    {u"basic", u"digi.png", 20, 11},
    {u"basic", u"smalldigi.png", 5, 11},
    {u"basic", u"scrollbar.png", 0, 0},
    {u"basic", u"checkbox.png", 20, 4},
    {u"basic", u"expand.png", 16, 2},
    {u"basic", u"ratio.png", 20, 4},
    {u"basic", u"indicator.png", 12, 6},
    {u"basic", u"menuicon.png", 16, 3},
    {u"basic", u"mpanel.png", 40, 1},
    {u"basic", u"tip.png", 0, 0},
    {u"basic", u"tippoint.png", 0, 0},
    {u"basic", u"kbd.png", 0, 0},
    {u"basic", u"defwndicon.png", 0, 0},
    {u"basic", u"sliderbar.png", 0, 0},
    {u"basic", u"slider.png", 0, 0},
    {u"basic", u"propedit.png", 0, 0},
    {u"skin", u"title.png", 0, 0},
    {u"skin", u"close.png", 0, 0},
    {u"skin", u"restore.png", 0, 0},
    {u"skin", u"maximal.png", 0, 0},
    {u"skin", u"minimal.png", 0, 0},
    {u"skin", u"left.png", 0, 0},
    {u"skin", u"right.png", 0, 0},
    {u"skin", u"add.png", 0, 0},
    {u"skin", u"sub.png", 0, 0},
    {u"skin", u"picviewtool.png", 28, 5},
    {u"skin", u"menucopy.png", 0, 0},
    {u"skin", u"menucut.png", 0, 0},
    {u"skin", u"menupaste.png", 0, 0},
    {u"skin", u"menuundo.png", 0, 0},
    {u"skin", u"menuredo.png", 0, 0},
    {u"skin", u"messagebox.png", 64, 4},
};
