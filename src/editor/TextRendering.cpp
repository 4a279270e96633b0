/*
 * Turns characters and a style into the pixels of a text layer. Glyph images are rendered first,
 * because the layout takes its widths and line heights from them; the size the layout returns is
 * then meant for the composition. The same style has to be used for the font and for the glyph
 * rendering, since both derive the supersampling factor from it and one undoes the enlargement of
 * the other.
 */
#include "editor/TextRendering.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/ImageResample.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

int32_t TextSupersampling(const TextStyleValues& style)
{
    if (!style.antialias) return 1;
    if (style.size < 25) return 4;
    if (style.size < 50) return 2;
    return 1;
}

platform::FontSpec CreateStyleFont(const TextStyleValues& style)
{
    platform::FontSpec font;
    font.face = style.face;
    // An antialiased size of 20 asks for a font 80 high, which RenderTextGlyph reduces by 4 again.
    // The factor follows the size as given, before it is clamped.
    font.height = std::clamp(style.size, kTextSizeMin, kTextSizeMax) * TextSupersampling(style);
    font.weight = style.bold ? 700 : 400;
    font.italic = style.italic != 0;
    font.underline = false;
    font.antialias = style.antialias != 0;
    return font;
}

int32_t RenderTextGlyph(TextGlyph& glyph, const platform::FontSpec& font, const TextStyleValues& style)
{
    // Freed first, so a line break or a character that fails to render does not keep an old image.
    FreeImageBuffer(glyph.image);
    if (!glyph.printable) return 1;
    ScopedImage<ImageBGRA8> full;
    const char16_t text[1] = {glyph.code};
    if (!RenderTextWithFont(*full, std::u16string_view(text, 1), GetUIResources().kit, font, 0) ||
        !full->HasPixels()) {
        return 0;
    }
    const int32_t factor = TextSupersampling(style);
    if (factor > 1) {
        // Truncating division drops a remainder smaller than the factor: 50 x 90 at factor 4
        // becomes 12 x 22, read from the top-left 48 x 88.
        const int32_t w = std::max(full->width / factor, 1), h = std::max(full->height / factor, 1);
        if (!ResampleImageBGRA8(*full, glyph.image, w, h, factor, 0, 0, w * factor, h * factor)) return 0;
    } else if (!CopyImageBGRA8(glyph.image, full.get())) {
        return 0;
    }
    // Drawn after the reduction, so the line is exactly one pixel high. It spans the full image
    // width, and as the layout sets glyphs edge to edge, the pieces join.
    if (style.underline) {
        Pixel8* row = glyph.image.Row(glyph.image.height - 1);
        std::fill(row, row + glyph.image.width, Pixel8{255, 255, 255, 255});
    }
    return 1;
}

namespace {

// Alignment 1 centres, 2 moves to the right edge, and other values leave the lines at the left.
// Ranges outside the list, such as the empty one after a final break, are skipped.
void AlignLines(TextGlyphList& glyphs, const std::vector<TextLineRange>& lines, int32_t alignment, int32_t width)
{
    if (alignment != 1 && alignment != 2) return;
    const auto count = static_cast<int32_t>(glyphs.size());
    for (const TextLineRange& line : lines) {
        const int32_t s = line.first, e = line.last;
        if (s < 0 || e < 0 || s >= count || e >= count || e < s) continue;
        // A line ending in its break holds text only when the break is not alone.
        if (!glyphs[static_cast<size_t>(e)]->printable && e == s) continue;
        // The free space of the line: text from 0 to 60 in a width of 100 leaves 40, so centring
        // shifts by 20 and right alignment by 40. A closing break has no width, so its right edge
        // is also the end of the text.
        const int32_t d = glyphs[static_cast<size_t>(s)]->left - glyphs[static_cast<size_t>(e)]->right + width;
        const int32_t shift = alignment == 1 ? d / 2 : d;
        for (int32_t i = s; i <= e; ++i) {
            TextGlyph& g = *glyphs[static_cast<size_t>(i)];
            g.left += shift;
            g.right += shift;
        }
    }
}

}  // namespace

void LayoutTextGlyphs(TextGlyphList& glyphs, const TextStyleValues& style, std::vector<TextLineRange>& lines,
                      int32_t& width, int32_t& height)
{
    lines.clear();
    int32_t x = 0, y = 0, h = 0;
    width = kTextLayerMinSide;
    height = kTextLayerMinSide;
    int32_t start = 0, lineTop = 0;
    const auto count = static_cast<int32_t>(glyphs.size());
    for (int32_t i = 0; i < count; ++i) {
        TextGlyph& g = *glyphs[static_cast<size_t>(i)];
        if (g.printable) {
            // A glyph without an image takes no room, and the next one moves up to its place.
            if (!g.image.HasPixels()) continue;
            g.left = x;
            g.top = y;
            g.right = x + g.image.width;
            g.bottom = y + g.image.height;
            x = g.right;
            h = std::max(h, g.image.height);
            width = std::max(width, g.right);
            height = std::max(height, y + h);
            continue;
        }
        g.left = x;
        g.top = y;
        g.right = x;
        g.bottom = y + style.size;
        // A line without any rendered glyph gets the style's size as its height, so blank lines
        // still take space.
        if (h == 0) h = style.size;
        // Spacing is a percentage of the line's own height: a height of 20 with spacing 50 moves
        // the next line down by 30.
        y += h + h * style.lineSpacing / 100;
        h = 0;
        x = 0;
        // Reserves room for the line after the break even if nothing follows it.
        height = std::max(height, y + style.size);
        // The break belongs to the line it ends. Codes 13 and 10 each end a line, so the pair
        // yields an additional empty one.
        lines.push_back(TextLineRange{start, i, lineTop});
        lineTop = y;
        start = i + 1;
    }
    // Added even for empty text, as first 0 and last -1, so there is at least one range. Alignment
    // waits until here because it needs the width of the widest line.
    lines.push_back(TextLineRange{start, count - 1, lineTop});
    AlignLines(glyphs, lines, style.alignment, width);
}

// Built once on the first call and shared afterwards. The root lifts partial coverage: 64 becomes
// 32831, about half, where a linear scale would give 16448.
const std::array<uint16_t, 256>& CoverageAlphaTable()
{
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (int g = 0; g < 256; ++g) {
            t[static_cast<size_t>(g)] = static_cast<uint16_t>(std::sqrt(g * 0.00392156862745098) * 65535);
        }
        return t;
    }();
    return table;
}

int32_t ComposeTextGlyphs(const TextGlyphList& glyphs, const TextStyleValues& style, int32_t width, int32_t height,
                          ImageBGRA16& out)
{
    if (!CreateImageBGRA16(out, width, height)) return 0;
    std::fill(out.Pixels(), out.Pixels() + out.pixelCount, Pixel16{0, 0, 0, 0});
    const auto& table = CoverageAlphaTable();
    for (const auto& glyph : glyphs) {
        const TextGlyph& g = *glyph;
        if (!g.printable || !g.image.HasPixels()) continue;
        for (int32_t row = 0; row < g.image.height; ++row) {
            const int32_t y = g.top + row;
            if (y < 0 || y >= height) continue;
            const Pixel8* src = g.image.Row(row);
            Pixel16* dst = out.Row(y);
            for (int32_t col = 0; col < g.image.width; ++col) {
                const int32_t x = g.left + col;
                // Uncovered pixels are skipped rather than written, so the blank part of one
                // glyph's box cannot erase a neighbour. Pixels outside the layer are cut off.
                if (src[col].g == 0 || x < 0 || x >= width) continue;
                // Replaces the pixel without blending, so the later glyph wins where two overlap.
                // The colour is stored at full strength and the alpha alone carries the coverage.
                dst[x] = Pixel16{style.blue, style.green, style.red, table[src[col].g]};
            }
        }
    }
    return 1;
}

void StoreGlyphText(const TextGlyphList& glyphs, CTextLayer& layer)
{
    // Zeroed in full first, so a shorter text leaves no tail of the former one. Glyphs beyond
    // kTextLayerMaxChars are not stored, and line breaks are stored like other codes.
    std::memset(layer.m_text, 0, sizeof(layer.m_text));
    layer.m_textValue = 0;
    const size_t n = std::min(glyphs.size(), kTextLayerMaxChars);
    for (size_t i = 0; i < n; ++i) layer.m_text[i] = glyphs[i]->code;
}
