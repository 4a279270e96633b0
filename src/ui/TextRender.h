// Text as grey coverage masks (B = G = R = A = coverage), so that a text is
// rendered once and painted in any colour with DrawTextMask. One line with
// the interface font, one line with a caller's font (text layers), and
// wrapped multi-line text.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/PixelBuffers.h"
#include "platform/FontKit.h"
#include "ui/DrawKit.h"

// Widest text mask the interface renders.
constexpr int32_t kTextWidthLimit = 1024;

// Renders one line in face (default "Tahoma") at height (default 14). A text
// at least maxWidth wide (0 or above 1024 counts as 1024) is tried again at
// height 12 when its height is above 14; otherwise it is cut to fit with ".."
// appended (only ".." for a limit of 31 or less), and cut is set to 1.
int RenderText(DrawKit& kit, std::u16string_view text, ImageBGRA8& dst,
               const char16_t* face, int32_t height, int32_t maxWidth, int& cut);

// The same with the caller's font. The measured width grows by a third for
// italic and by a pixel a character for bold; no retry at a smaller height.
int RenderTextWithFont(ImageBGRA8& dst, std::u16string_view text, DrawKit& kit,
                       const platform::FontSpec& font, int32_t maxWidth);

// Multi-line text: lines split at CR and LF, each broken into segments
// narrower than maxWidth (when it is not 0) at blanks and punctuation, all
// stacked left-aligned. An empty text gives a 1 x 1 image.
int RenderWrappedText(std::u16string_view text, ImageBGRA8& dst, DrawKit& kit, int32_t maxWidth,
                      int32_t height);

// Tooltip escapes: "\n" LF, "\r" CR, "\\" a backslash, a backslash and any
// other character a blank; a backslash at the very end ends the text.
std::u16string UnescapeTipText(std::u16string_view text);

// Width and height of one line in the interface font (no cutting).
int MeasureText(DrawKit& kit, std::u16string_view text, const char16_t* face, int32_t height,
                int32_t& width, int32_t& lineHeight);
