// Dialog layouts: our own plain-text description of a dialog, read from
// resources/basic/dialogs/<id>.txt. Lines:
//   dialog <id> <width> <height> "<caption>"
//   <Class> <id> <x> <y> <width> <height> "<text>"
// Sizes are dialog units, turned into pixels with fixed base units so that
// every dialog has the size its units say. '#' starts a comment line. Texts
// escape '"' and '\' with a backslash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Base units of the interface font (8-point face at 96 dots per inch).
constexpr int32_t kDialogBaseUnitX = 6;
constexpr int32_t kDialogBaseUnitY = 13;

struct DialogLayoutItem {
    std::u16string className;
    int32_t id = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;  // dialog units
    std::u16string text;
};

struct DialogLayout {
    int32_t id = 0;
    int32_t width = 0, height = 0;  // dialog units
    std::u16string caption;
    std::vector<DialogLayoutItem> items;
};

// Horizontal and vertical dialog units to pixels.
int32_t DialogUnitsToPixelsX(int32_t units);
int32_t DialogUnitsToPixelsY(int32_t units);

// 1 with layout filled; 0 with a message in error for a malformed text.
int32_t ParseDialogLayout(std::string_view text, DialogLayout& layout, std::string& error);
// Reads basic/dialogs/<id>.txt of the program folder. 1 or 0.
int32_t LoadDialogLayout(int32_t id, DialogLayout& layout);
