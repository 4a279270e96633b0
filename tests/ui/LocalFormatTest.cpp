// Texts used as formats: a translation with other conversions than the
// caller passes falls back to the base text; formatting is typed and bounded.
#include <gtest/gtest.h>

#include <string>

#include "ui/LocalFormat.h"

namespace {

// The letters are compared only when ok is true, so a row for a refused format carries nullptr
// there.
struct ConversionCase {
    const char16_t* format;
    bool ok;
    const char16_t* letters;
};

const ConversionCase kConversionCases[] = {
    {u"plain text", true, u""},
    {u"100%% sure", true, u""},
    {u"%d to %d (%d)", true, u"ddd"},
    {u"%i %u %x %X %o", true, u"duuuu"},
    {u"%-8.3f and %g", true, u"ff"},
    {u"%ld %lld %hd", true, u"ddd"},
    {u"%s and %c", true, u"sc"},
    {u"%n", false, nullptr},
    {u"%*d", false, nullptr},
    {u"%.*s", false, nullptr},
    {u"ends with %", false, nullptr},
    {u"%q", false, nullptr},
    {u"%999999d", false, nullptr},
};

}  // namespace

TEST(LocalFormat, ConversionsOfFormats)
{
    for (const ConversionCase& c : kConversionCases) {
        std::u16string letters;
        EXPECT_EQ(FormatConversions(c.format, letters), c.ok)
            << std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format));
        if (c.ok) {
            EXPECT_EQ(letters, c.letters);
        }
    }
}

TEST(LocalFormat, TranslationWithOtherConversionsFallsBack)
{
    StringTable table;
    AddStringEntry(table, u"good", u"zwischen %d und %d (%d)");
    AddStringEntry(table, u"string", u"zwischen %s und %d (%d)");
    AddStringEntry(table, u"fewer", u"zwischen %d und %d");
    AddStringEntry(table, u"writes", u"%d %d %d%n");
    // The entries go in unsorted; sorting comes after the last addition and before the first
    // lookup.
    SortStringTable(table);
    const char16_t* base = u"between %d and %d (%d)";
    EXPECT_EQ(std::u16string(GetLocalFormat(table, u"good", u"ddd", base)),
              u"zwischen %d und %d (%d)");
    for (const char16_t* key : {u"string", u"fewer", u"writes", u"missing"}) {
        EXPECT_EQ(GetLocalFormat(table, key, u"ddd", base), base);
    }
}

TEST(LocalFormat, FormatTextIsTypedAndBounded)
{
    EXPECT_EQ(FormatText(u"%d..%d (%d)", {0, 100, 101}), u"0..100 (101)");
    EXPECT_EQ(FormatText(u"%g to %g", {0.5, 12.0}), u"0.5 to 12");
    // Zero padding, left and right alignment and precision in one go: %.2s keeps only "wx" of
    // "wxyz".
    EXPECT_EQ(FormatText(u"%05d|%-4s|%4s|%.2s", {42, u"ab", u"cd", u"wxyz"}),
              u"00042|ab  |  cd|wx");
    EXPECT_EQ(FormatText(u"100%% %s", {u"gr\u00fc\u00dfe"}), u"100% gr\u00fc\u00dfe");
    // A text where a number belongs produces nothing instead of reading it.
    EXPECT_EQ(FormatText(u"[%d]", {u"text"}), u"[]");
    // A conversion without an argument adds nothing, but the literal text around it stays, here
    // the space.
    EXPECT_EQ(FormatText(u"[%d %d]", {1}), u"[1 ]");
    // Output is cut at the bound, also inside one conversion.
    EXPECT_EQ(FormatText(u"%s", {std::u16string(5000, u'a')}, 128).size(), 128u);
    // Unbounded, this would take 301 digits, a point and 256 decimals, 558 characters.
    EXPECT_EQ(FormatText(u"%.256f", {1e300}, 64).size(), 64u);
}
