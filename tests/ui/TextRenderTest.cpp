// Text masks: structure only (sizes, cuts, retries, wrap points, styles),
// never exact glyph pixels, which belong to the installed fonts.
#include <gtest/gtest.h>

#include <string>

#include "platform/FontKit.h"
#include "ui/TextRender.h"

namespace {

struct Mask {
    ImageBGRA8 img{};
    ~Mask() { FreeImageBuffer(img); }
};

int32_t Width(DrawKit& kit, const std::u16string& text, int32_t height = 14)
{
    int32_t w = 0, h = 0;
    EXPECT_EQ(MeasureText(kit, text, nullptr, height, w, h), 1);
    return w;
}

// Columns that hold any coverage, as [first, last]; -1 when none.
std::pair<int, int> InkColumns(const ImageBGRA8& img)
{
    int first = -1, last = -1;
    for (int x = 0; x < img.width; ++x) {
        for (int y = 0; y < img.height; ++y) {
            if (img.Row(y)[x].a != 0) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

const std::u16string kLong = u"The quick brown fox jumps over the lazy dog near the river bank";

}  // namespace

TEST(TextRender, DefaultFaceResolvesToAnInstalledFile)
{
    platform::FontSpec request;
    std::string file = platform::CFontKit::Instance().ResolvedFile(request);
    EXPECT_FALSE(file.empty());
    EXPECT_FALSE(platform::CFontKit::Instance().ListFamilies().empty());
}

TEST(TextRender, OneLineIsAGreyMaskOfTheMeasuredSize)
{
    DrawKit kit;
    Mask m;
    int cut = 0;
    ASSERT_EQ(RenderText(kit, u"Hello", m.img, nullptr, 0, 0, cut), 1);
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(m.img.height, 14);
    EXPECT_EQ(m.img.width, Width(kit, u"Hello"));
    EXPECT_EQ(kit.cachedFont.face, u"Tahoma");
    bool anyInk = false;
    for (int64_t i = 0; i < m.img.pixelCount; ++i) {
        const Pixel8 p = m.img.Pixels()[i];
        ASSERT_TRUE(p.b == p.g && p.g == p.r && p.r == p.a);
        anyInk |= p.a > 0;
    }
    EXPECT_TRUE(anyInk);
    // Longer texts are wider.
    EXPECT_GT(Width(kit, u"Hello, world"), m.img.width);
}

TEST(TextRender, EmptyText)
{
    DrawKit kit;
    Mask m;
    int cut = 0;
    ASSERT_EQ(RenderText(kit, u"", m.img, nullptr, 20, 0, cut), 1);
    EXPECT_EQ(m.img.width, 1);
    EXPECT_EQ(m.img.height, 20);
    EXPECT_EQ(m.img.Pixels()[0].a, 0);
    Mask d;
    ASSERT_EQ(RenderText(kit, u"", d.img, nullptr, 0, 0, cut), 1);
    EXPECT_EQ(d.img.width, 1);
    EXPECT_EQ(d.img.height, 0);
    Mask w;
    ASSERT_EQ(RenderWrappedText(u"", w.img, kit, 100, 14), 1);
    EXPECT_EQ(w.img.width, 1);
    EXPECT_EQ(w.img.height, 1);
}

TEST(TextRender, TooWideTextIsCutWithTwoDots)
{
    DrawKit kit;
    const int32_t dots = Width(kit, u"..");
    for (int32_t limit : {200, 120, 60, 32}) {
        Mask m;
        int cut = 0;
        ASSERT_EQ(RenderText(kit, kLong, m.img, nullptr, 14, limit, cut), 1);
        EXPECT_EQ(cut, 1);
        EXPECT_LT(m.img.width, limit);
        EXPECT_GT(m.img.width, dots);  // some of the text stays before the dots
        // It is the longest prefix that fits: one more character would not.
        std::u16string prefix;
        for (size_t n = 1; n < kLong.size(); ++n) {
            if (Width(kit, kLong.substr(0, n) + u"..") < limit) prefix = kLong.substr(0, n);
        }
        EXPECT_EQ(m.img.width, Width(kit, prefix + u".."));
    }
    // A limit of 31 or less gives only "..".
    for (int32_t limit : {31, 20}) {
        Mask m;
        int cut = 0;
        ASSERT_EQ(RenderText(kit, kLong, m.img, nullptr, 14, limit, cut), 1);
        EXPECT_EQ(cut, 1);
        EXPECT_EQ(m.img.width, dots);
    }
    // No limit means the 1024-pixel text width.
    std::u16string huge;
    while (Width(kit, huge) < 1100) huge += kLong;
    Mask m;
    int cut = 0;
    ASSERT_EQ(RenderText(kit, huge, m.img, nullptr, 14, 0, cut), 1);
    EXPECT_EQ(cut, 1);
    EXPECT_LT(m.img.width, 1024);
}

TEST(TextRender, TallTextRetriesAtHeightTwelve)
{
    DrawKit kit;
    const std::u16string text = u"Settings and more";
    const int32_t at16 = Width(kit, text, 16);
    const int32_t at12 = Width(kit, text, 12);
    ASSERT_LT(at12, at16);
    const int32_t limit = (at12 + at16) / 2 + 1;
    Mask m;
    int cut = 0;
    ASSERT_EQ(RenderText(kit, text, m.img, nullptr, 16, limit, cut), 1);
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(m.img.height, 12);
    EXPECT_EQ(m.img.width, at12);
    // Too wide even at 12: cut at 12.
    Mask small;
    ASSERT_EQ(RenderText(kit, text, small.img, nullptr, 16, at12 / 2, cut), 1);
    EXPECT_EQ(small.img.height, 12);
    EXPECT_EQ(cut, 1);
}

TEST(TextRender, WrappedTextBreaksAtBlanksAndStacksSegments)
{
    DrawKit kit;
    const int32_t limit = 150;
    Mask m;
    ASSERT_EQ(RenderWrappedText(kLong + u"\r\nsecond\\nthird", m.img, kit, limit, 14), 1);
    EXPECT_LE(m.img.width, limit);
    EXPECT_EQ(m.img.height % 14, 0);
    const int lines = m.img.height / 14;
    EXPECT_GE(lines, 5);  // the long line needs at least three segments, plus two
    // Every band of 14 rows is a segment with ink (no empty segments).
    for (int band = 0; band < lines; ++band) {
        bool ink = false;
        for (int y = band * 14; y < band * 14 + 14; ++y)
            for (int x = 0; x < m.img.width; ++x) ink |= m.img.Row(y)[x].a != 0;
        EXPECT_TRUE(ink) << band;
    }
    // Without a limit every line is one segment.
    Mask free;
    ASSERT_EQ(RenderWrappedText(u"one\ntwo\nthree", free.img, kit, 0, 14), 1);
    EXPECT_EQ(free.img.height, 42);
    EXPECT_EQ(free.img.width, Width(kit, u"three"));
    // A word longer than the limit is split inside the word.
    Mask word;
    ASSERT_EQ(RenderWrappedText(u"Supercalifragilisticexpialidocious", word.img, kit, 60, 14), 1);
    EXPECT_LT(word.img.width, 60);
    EXPECT_GE(word.img.height, 4 * 14);
}

TEST(TextRender, WrappedLineDoesNotStartWithTheBlankItBrokeAt)
{
    DrawKit kit;
    auto bandInk = [](const ImageBGRA8& img, int band) {
        int first = -1;
        for (int x = 0; x < img.width && first < 0; ++x)
            for (int y = band * 14; y < band * 14 + 14; ++y)
                if (img.Row(y)[x].a != 0) { first = x; break; }
        return first;
    };
    // Too narrow for "Wide W": the break comes at the blank.
    Mask m;
    ASSERT_EQ(RenderWrappedText(u"Wide Wide", m.img, kit, Width(kit, u"Wide Wi"), 14), 1);
    ASSERT_EQ(m.img.height, 28);
    EXPECT_EQ(bandInk(m.img, 1), bandInk(m.img, 0));
    // A line's own leading blank is text, not a break, and stays.
    Mask own;
    ASSERT_EQ(RenderWrappedText(u"Wide\n Wide", own.img, kit, 200, 14), 1);
    ASSERT_EQ(own.img.height, 28);
    EXPECT_GT(bandInk(own.img, 1), bandInk(own.img, 0));
}

TEST(TextRender, TipEscapes)
{
    EXPECT_EQ(UnescapeTipText(u"a\\nb\\rc\\\\d\\te"), u"a\nb\rc\\d e");
    EXPECT_EQ(UnescapeTipText(u"end\\"), u"end");
}

TEST(TextRender, FontStylesChangeTheMask)
{
    DrawKit kit;
    platform::FontSpec plain;
    plain.face = u"DejaVu Sans";
    plain.height = 24;
    const std::u16string text = u"Layer text";
    Mask regular;
    ASSERT_EQ(RenderTextWithFont(regular.img, text, kit, plain, 0), 1);
    EXPECT_EQ(regular.img.height, 24);

    platform::FontSpec bold = plain;
    bold.weight = 700;
    Mask b;
    ASSERT_EQ(RenderTextWithFont(b.img, text, kit, bold, 0), 1);
    int32_t bw = 0, bh = 0;
    platform::CFontKit::Instance().Measure(text, bold, bw, bh);
    EXPECT_EQ(b.img.width, bw + static_cast<int32_t>(text.size()));  // a pixel a character

    platform::FontSpec italic = plain;
    italic.italic = true;
    Mask i;
    ASSERT_EQ(RenderTextWithFont(i.img, text, kit, italic, 0), 1);
    int32_t iw = 0, ih = 0;
    platform::CFontKit::Instance().Measure(text, italic, iw, ih);
    EXPECT_EQ(i.img.width, iw + iw / 3);

    platform::FontSpec under = plain;
    under.underline = true;
    Mask u;
    ASSERT_EQ(RenderTextWithFont(u.img, text, kit, under, 0), 1);
    int fullRows = 0;
    for (int y = 0; y < u.img.height; ++y) {
        bool full = true;
        for (int x = 0; x < u.img.width; ++x) full &= u.img.Row(y)[x].a == 255;
        fullRows += full;
    }
    EXPECT_GE(fullRows, 1);

    platform::FontSpec mono = plain;
    mono.antialias = false;
    Mask n;
    ASSERT_EQ(RenderTextWithFont(n.img, text, kit, mono, 0), 1);
    for (int64_t k = 0; k < n.img.pixelCount; ++k) {
        ASSERT_TRUE(n.img.Pixels()[k].a == 0 || n.img.Pixels()[k].a == 255);
    }
    // The antialiased mask has intermediate coverage.
    bool grey = false;
    for (int64_t k = 0; k < regular.img.pixelCount; ++k) {
        grey |= regular.img.Pixels()[k].a > 0 && regular.img.Pixels()[k].a < 255;
    }
    EXPECT_TRUE(grey);
    // A cut keeps the mask narrower than the limit.
    Mask cut;
    ASSERT_EQ(RenderTextWithFont(cut.img, text, kit, bold, 60), 1);
    EXPECT_LT(cut.img.width, 60);
}

TEST(TextRender, CharactersTheFaceLacksStillTakeSpace)
{
    // Surrogate pairs and characters of other scripts come from a fallback
    // face when one has them, and are never dropped silently.
    DrawKit kit;
    const int32_t base = Width(kit, u"ab");
    EXPECT_GT(Width(kit, u"a\U0001F600b"), base);
    EXPECT_GT(Width(kit, u"a\u4E2Db"), base);
    Mask m;
    int cut = 0;
    ASSERT_EQ(RenderText(kit, u"\xD800 lone", m.img, nullptr, 14, 0, cut), 1);
    EXPECT_GT(m.img.width, 1);
    auto [first, last] = InkColumns(m.img);
    EXPECT_GE(first, 0);
    EXPECT_GT(last, first);
}

TEST(TextRender, GlyphMissingFromTheFaceComesFromAFaceThatHasIt)
{
    // U+1D4D0 is only in the math face of the DejaVu family here.
    platform::CFontKit& fonts = platform::CFontKit::Instance();
    platform::FontSpec sans;
    sans.face = u"DejaVu Sans";
    sans.height = 20;
    platform::FontSpec math = sans;
    math.face = u"DejaVu Math TeX Gyre";
    if (fonts.ResolvedFile(math).find("Math") == std::string::npos) {
        GTEST_SKIP() << "no math face installed";
    }
    int32_t viaFallback = 0, direct = 0, missing = 0, h = 0;
    ASSERT_EQ(fonts.Measure(u"\U0001D4D0", sans, viaFallback, h), 1);
    ASSERT_EQ(fonts.Measure(u"\U0001D4D0", math, direct, h), 1);
    ASSERT_EQ(fonts.Measure(u"\U0010FFFD", sans, missing, h), 1);  // in no face: the empty box
    EXPECT_EQ(viaFallback, direct);
    EXPECT_NE(viaFallback, missing);
}
