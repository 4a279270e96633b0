// Text layers drawn from their text and style: the font a style asks for,
// one coverage image per character (rendered at 4 or 2 times the size and
// averaged down below 50 pixels when antialiased), the layout of the glyphs
// into lines with their alignment, and the composition of the glyphs into
// the layer's 16-bit pixels, the coverage becoming alpha through a square
// root table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/PixelBuffers.h"
#include "core/TextLayer.h"
#include "platform/FontKit.h"

// Smallest side of a text layer.
constexpr int32_t kTextLayerMinSide = 8;

// One character of the edited text. The rectangle is relative to the layer's
// top-left corner (right and bottom exclusive); line breaks (13 and 10) are
// not printable and have no image.
struct TextGlyph {
    TextGlyph() = default;
    explicit TextGlyph(char16_t c) : code(c), printable(c == 13 || c == 10 ? 0 : 1) {}
    ~TextGlyph() { FreeImageBuffer(image); }
    TextGlyph(const TextGlyph&) = delete;
    TextGlyph& operator=(const TextGlyph&) = delete;

    char16_t code = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint8_t printable = 1;
    ImageBGRA8 image{};  // coverage (B = G = R = A); empty until rendered
};

using TextGlyphList = std::vector<std::unique_ptr<TextGlyph>>;

// First and last glyph index of a line (last < first for an empty line) and
// the line's top in layer pixels.
struct TextLineRange {
    int32_t first;
    int32_t last;
    int32_t top = 0;
};

// How many times larger than its size a style's glyphs are rendered: 4 below
// 25 pixels and 2 below 50 when antialiased, else 1.
int32_t TextSupersampling(const TextStyleValues& style);
// The font of a style: cell height = size x supersampling, weight 700 for
// bold, italic as set, no underline (the glyphs draw their own), the face.
platform::FontSpec CreateStyleFont(const TextStyleValues& style);

// Renders the glyph's character with the font into its image (reduced by the
// supersampling, the last row fully covered for underline). 0 when the
// character cannot be rendered; the glyph has no image then.
int32_t RenderTextGlyph(TextGlyph& glyph, const platform::FontSpec& font, const TextStyleValues& style);

// Places the glyphs line by line from (0, 0) and aligns the lines; gives the
// line ranges and the layer's width and height (at least 8 x 8).
void LayoutTextGlyphs(TextGlyphList& glyphs, const TextStyleValues& style, std::vector<TextLineRange>& lines,
                      int32_t& width, int32_t& height);

// Alpha of each coverage value: sqrt(g / 255) x 65535, truncated.
const std::array<uint16_t, 256>& CoverageAlphaTable();

// A width x height image, transparent black, with every covered pixel of
// each glyph in the style's colour and the table's alpha. 0 when the image
// cannot be made.
int32_t ComposeTextGlyphs(const TextGlyphList& glyphs, const TextStyleValues& style, int32_t width, int32_t height,
                          ImageBGRA16& out);

// The layer's text becomes the glyph codes, zero-filled after them.
void StoreGlyphText(const TextGlyphList& glyphs, CTextLayer& layer);
