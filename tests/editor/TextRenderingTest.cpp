// Text layers drawn from glyphs: the supersampling by size, underline, the
// line layout with its spacing and alignment, the coverage-to-alpha table
// and the composition into the layer's pixels.
#include <gtest/gtest.h>

#include <memory>

#include "editor/TextRendering.h"

namespace {

// A glyph with a w x h image of one coverage value (no font involved).
std::unique_ptr<TextGlyph> Box(char16_t code, int32_t w, int32_t h, uint8_t coverage = 255)
{
    auto g = std::make_unique<TextGlyph>(code);
    // A line break is not printable and keeps an empty image, which is why the tests pass it a
    // size of 0 x 0.
    if (g->printable) {
        EXPECT_EQ(CreateImageBGRA8(g->image, w, h), 1);
        std::fill(g->image.Pixels(), g->image.Pixels() + g->image.pixelCount,
                  Pixel8{coverage, coverage, coverage, coverage});
    }
    return g;
}

// The face matters only to tests that render through a real font; those that use Box() depend on
// size, spacing and alignment alone.
TextStyleValues Style(int32_t size, int32_t spacing, uint8_t alignment = 0)
{
    TextStyleValues s;
    s.face = u"DejaVu Sans";
    s.size = size;
    s.lineSpacing = spacing;
    s.alignment = alignment;
    return s;
}

}  // namespace

TEST(TextRendering, SupersamplingBySizeAndAntialias)
{
    struct Case {
        int32_t size;
        uint8_t antialias;
        int32_t factor, fontHeight;
    };
    // The cases sit on both sides of each limit: factor 4 up to size 24, 2 from 25 to 49, and 1
    // from 50 on or without antialiasing. The font height is size times factor, so 24 gives 96
    // while 25 gives only 50.
    for (const Case& c : {Case{24, 1, 4, 96}, Case{25, 1, 2, 50}, Case{49, 1, 2, 98}, Case{50, 1, 1, 50},
                          Case{24, 0, 1, 24}, Case{1, 1, 4, 4}}) {
        TextStyleValues s = Style(c.size, 0);
        s.antialias = c.antialias;
        EXPECT_EQ(TextSupersampling(s), c.factor) << c.size;
        const platform::FontSpec font = CreateStyleFont(s);
        EXPECT_EQ(font.height, c.fontHeight) << c.size;
        EXPECT_FALSE(font.underline);
        EXPECT_EQ(font.antialias, c.antialias != 0);

        // The glyph comes back at the text size: rendered larger, then reduced.
        TextGlyph g(u'H');
        ASSERT_EQ(RenderTextGlyph(g, font, s), 1) << c.size;
        EXPECT_EQ(g.image.height, c.size) << c.size;
    }
    TextStyleValues bold = Style(20, 0);
    bold.bold = 1;
    bold.italic = 1;
    EXPECT_EQ(CreateStyleFont(bold).weight, 700);
    EXPECT_TRUE(CreateStyleFont(bold).italic);
}

TEST(TextRendering, UnderlineCoversTheLastRowOfEveryGlyphEvenASpace)
{
    TextStyleValues s = Style(24, 0);
    s.underline = 1;
    const platform::FontSpec font = CreateStyleFont(s);
    // A space has no ink of its own, so whatever coverage it shows must come from the underline.
    for (char16_t c : {u' ', u'x'}) {
        TextGlyph g(c);
        ASSERT_EQ(RenderTextGlyph(g, font, s), 1);
        // With a width of 0 the loop below would check nothing and still pass.
        ASSERT_GT(g.image.width, 0);
        const Pixel8* last = g.image.Row(g.image.height - 1);
        for (int32_t x = 0; x < g.image.width; ++x) EXPECT_EQ(last[x].g, 255) << x;
        if (c == u' ') {
            EXPECT_EQ(g.image.Row(0)[0].g, 0);  // only the underline
        }
    }
    TextGlyph brk(u'\r');
    // A break is a success without an image, even when underlined.
    EXPECT_EQ(RenderTextGlyph(brk, font, s), 1);
    EXPECT_FALSE(brk.image.HasPixels());
}

TEST(TextRendering, EmptyTextAndALoneBreak)
{
    TextGlyphList glyphs;
    std::vector<TextLineRange> lines;
    int32_t w = 0, h = 0;
    LayoutTextGlyphs(glyphs, Style(20, 20), lines, w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    ASSERT_EQ(lines.size(), 1u);
    // The last index is inclusive, so an empty line is written as a last below its first.
    EXPECT_LT(lines[0].last, lines[0].first);
    ScopedImage<ImageBGRA16> image;
    ASSERT_EQ(ComposeTextGlyphs(glyphs, Style(20, 20), w, h, *image), 1);
    for (int64_t i = 0; i < image->pixelCount; ++i) EXPECT_EQ(image->Pixels()[i].a, 0);

    // One break, size 20, spacing 20: y moves to 24 and the layer is 44 high.
    glyphs.push_back(Box(u'\r', 0, 0));
    LayoutTextGlyphs(glyphs, Style(20, 20), lines, w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 44);
    // The break closes one line and opens another, so even a text that ends with it has an empty
    // last line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].top, 24);
    // A break has no image to take a height from, so it gets the text size.
    EXPECT_EQ(glyphs[0]->bottom - glyphs[0]->top, 20);
}

TEST(TextRendering, LinesAdvanceByTheirHeightAndSpacing)
{
    struct Case {
        int32_t spacing, secondTop;
    };
    // Lines 30 high: 20 % adds 6, -10 % takes 3, 15 % adds 4 (truncated).
    for (const Case& c : {Case{20, 36}, Case{-10, 27}, Case{15, 34}, Case{0, 30}}) {
        TextGlyphList glyphs;
        glyphs.push_back(Box(u'a', 12, 30));
        glyphs.push_back(Box(u'\n', 0, 0));
        // This glyph is lower than its neighbour; the line takes the height of the tallest, 30.
        glyphs.push_back(Box(u'b', 10, 25));
        glyphs.push_back(Box(u'c', 10, 30));
        std::vector<TextLineRange> lines;
        int32_t w = 0, h = 0;
        // The percentage applies to the line height of 30, not to the text size of 20: 20 % moves
        // the next line by 30 + 6 = 36, where the text size would give only 4 more.
        LayoutTextGlyphs(glyphs, Style(20, c.spacing), lines, w, h);
        EXPECT_EQ(glyphs[2]->top, c.secondTop) << c.spacing;
        EXPECT_EQ(glyphs[3]->left, 10);
        EXPECT_EQ(w, 20);
        // Spacing is added between lines only, not below the last one: with 15 % the height is 34
        // + 30 = 64.
        EXPECT_EQ(h, c.secondTop + 30) << c.spacing;
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].first, 0);
        // The break at index 1 belongs to the line it ends.
        EXPECT_EQ(lines[0].last, 1);
        EXPECT_EQ(lines[1].first, 2);
        EXPECT_EQ(lines[1].last, 3);
    }
}

TEST(TextRendering, AlignmentMovesEachLineWithinTheWidestLine)
{
    struct Case {
        uint8_t alignment;
        int32_t abLeft, zLeft;
    };
    // "wxyz" 40 wide, then "ab" 20 wide, then a lone "z" 10 wide.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 10, 15}, Case{2, 20, 30}}) {
        TextGlyphList glyphs;
        for (char16_t ch : std::u16string(u"wxyz")) glyphs.push_back(Box(ch, 10, 12));
        glyphs.push_back(Box(u'\r', 0, 0));
        glyphs.push_back(Box(u'a', 10, 12));
        glyphs.push_back(Box(u'b', 10, 12));
        glyphs.push_back(Box(u'\r', 0, 0));
        glyphs.push_back(Box(u'z', 10, 12));
        std::vector<TextLineRange> lines;
        int32_t w = 0, h = 0;
        LayoutTextGlyphs(glyphs, Style(12, 0, c.alignment), lines, w, h);
        EXPECT_EQ(w, 40);
        EXPECT_EQ(glyphs[0]->left, 0) << int(c.alignment);
        EXPECT_EQ(glyphs[5]->left, c.abLeft) << int(c.alignment);
        // Both edges move together, so a glyph keeps its width.
        EXPECT_EQ(glyphs[6]->right, c.abLeft + 20);
        EXPECT_EQ(glyphs[7]->left, c.abLeft + 20);  // the break moves with its line
        EXPECT_EQ(glyphs[8]->left, c.zLeft) << int(c.alignment);
    }
}

TEST(TextRendering, CoverageBecomesAlphaThroughTheSquareRootTable)
{
    const auto& table = CoverageAlphaTable();
    EXPECT_EQ(table[0], 0);
    // The entry is 65535 * sqrt(g / 255), cut to an integer: for 1 this is 4103.96, stored as
    // 4103.
    EXPECT_EQ(table[1], 4103);
    EXPECT_EQ(table[128], 46431);
    EXPECT_EQ(table[255], 65535);
    // Strictly rising, so no two coverage values share an alpha.
    for (size_t g = 1; g < 256; ++g) EXPECT_GT(table[g], table[g - 1]);

    // A later glyph overwrites an earlier one only where it has coverage.
    TextGlyphList glyphs;
    glyphs.push_back(Box(u'a', 4, 4, 128));
    glyphs.push_back(Box(u'b', 4, 4, 255));
    TextStyleValues s = Style(4, 0);
    s.red = 60000;
    s.green = 1000;
    s.blue = 7;
    std::vector<TextLineRange> lines;
    int32_t w = 0, h = 0;
    LayoutTextGlyphs(glyphs, s, lines, w, h);
    // Moved by hand after the layout, so the width stays at the 8 computed for two glyphs side by
    // side, though "b" now ends at column 6.
    glyphs[1]->left = 2;  // overlap columns 2 and 3
    glyphs[1]->right = 6;
    // The glyph is 4 wide, so its first 4 pixels are exactly row 0.
    std::fill(glyphs[1]->image.Pixels(), glyphs[1]->image.Pixels() + 4, Pixel8{0, 0, 0, 0});  // row 0 empty
    ScopedImage<ImageBGRA16> image;
    ASSERT_EQ(ComposeTextGlyphs(glyphs, s, w, h, *image), 1);
    EXPECT_EQ(image->width, 8);
    const Pixel16 p = image->Row(0)[3];
    EXPECT_EQ(p.a, 46431);  // row 0 of "b" has no coverage: "a" stays
    // The colour is stored at full strength and not multiplied by the alpha.
    EXPECT_EQ(p.r, 60000);
    EXPECT_EQ(p.g, 1000);
    EXPECT_EQ(p.b, 7);
    // Here "b" has full coverage and replaces the 46431 of "a" without blending.
    EXPECT_EQ(image->Row(1)[3].a, 65535);
    // Column 7 is past the right edge of "b", so nothing was drawn there.
    EXPECT_EQ(image->Row(1)[7].a, 0);
    // The glyphs fill rows 0 to 3 only.
    EXPECT_EQ(image->Row(5)[0].a, 0);
}
