// String-table files are written by iconv (an independent UTF-16LE encoder)
// and read back through LoadStringTab, LoadLanguageFile and the lookups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "platform/Utf.h"
#include "ui/StringTable.h"
#include "ui/UIResources.h"

namespace {

// Writes utf8 as a UTF-16LE file through iconv.
std::string WriteWithIconv(const TempDir& dir, const std::string& name, const std::string& utf8)
{
    // The source gets a ".utf8" suffix so that the shell's redirect into dst does not truncate the
    // file iconv is reading. A name may hold a subfolder, as in "basic/resource.txt", but that
    // folder has to exist beforehand.
    const std::string src = dir.File(name + ".utf8");
    const std::string dst = dir.File(name);
    WriteBytes(src, utf8);
    const std::string cmd = "iconv -f UTF-8 -t UTF-16LE '" + src + "' > '" + dst + "'";
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a string cannot do.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return dst;
}

std::u16string U(const std::string& s) { return platform::ToUtf16(s); }

// Brings the shared UI resources up and down around each test and collects the text of plain
// messages, so a test can check both a parse result and what was reported.
class StringTabFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitUIResources();
        SetPlainMessageSink([this](std::u16string_view, std::u16string_view text) {
            m_messages.emplace_back(text);
        });
    }
    void TearDown() override
    {
        // The sink captured this, so it is detached before the fixture is destroyed.
        SetPlainMessageSink(nullptr);
        FreeUIResources();
    }
    // Every call writes the same "t.txt", so a second load in one test replaces the first file.
    int Load(const std::string& utf8, StringTable& table)
    {
        std::string path = WriteWithIconv(m_dir, "t.txt", utf8);
        return LoadStringTab(platform::ToUtf16(path).c_str(), table);
    }

    TempDir m_dir;
    std::vector<std::u16string> m_messages;
};

struct ParseCase {
    const char* name;
    const char* body;      // text after the marker line
    int result;
    const char* key;       // looked up after loading (null: nothing)
    const char* value;     // expected text (null: key missing)
    const char* message;   // expected parse message (null: none)
};

// Results and messages vary independently: "k"="v" is 7 units long and is skipped with result 1,
// while "k"="vv" is 8 and is read. "abcd"="" has 9 units, so it is long enough to be parsed; its
// empty value then gives result 0, and the line after it is not loaded. A value runs to the last
// quote on its line, which keeps inner quotes and drops trailing text.
const ParseCase kParseCases[] = {
    {"SevenCharLineIgnored", "\"k\"=\"v\"\r\n", 1, "k", nullptr, nullptr},
    {"EightCharLineRead", "\"k\"=\"vv\"\r\n", 1, "k", "vv", nullptr},
    {"QuotesInValueKeptButLast", "\"key\"=\"say \"hi\" now\" trailing\r\n", 1, "key",
     "say \"hi\" now", nullptr},
    {"EmptyValueStops", "\"abcd\"=\"\"\r\n\"later\"=\"never\"\r\n", 0, "later", nullptr,
     "Error in parse string resource:'\"abcd'"},
    {"NoKeyEndShowsWholeLine", "\"no end at all\r\n", 0, nullptr, nullptr,
     "Error in parse string resource:'\"no end at all'"},
    {"KeyNotFollowedByEqualsQuote", "\"key\" = \"v\"\r\n", 0, nullptr, nullptr,
     "Error in parse string resource:'\"key'"},
    {"CommentsAndBlankLinesBetween", "; comment\r\n\r\n\r\n  \"x\"=\"no\"\r\n\"a\"=\"one\"\r\n", 1,
     "a", "one", nullptr},
    {"EqualsAndSpacesInValue", "\"a\"=\"x = \"y\"\"\r\n", 1, "a", "x = \"y\"", nullptr},
    {"NonAsciiKeyAndValue", "\"grüße\"=\"Größe ✓\"\r\n", 1, "grüße", "Größe ✓", nullptr},
    {"BareLineFeeds", "\"first\"=\"1\"\n\"second\"=\"2\"\n", 1, "first", "1", nullptr},
    {"LastLineWithoutEnd", "\"a\"=\"end\"", 1, "a", "end", nullptr},
};

}  // namespace

// WithParamInterface is used instead of TestWithParam because StringTabFiles already derives from
// ::testing::Test, and a second Test base would be ambiguous.
class StringTabParseCases : public StringTabFiles, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(StringTabParseCases, Case)
{
    const ParseCase& c = GetParam();
    StringTable table;
    // The "header" line before the marker must be skipped. A wrong result does not end the test,
    // so the lookup and message checks still run.
    EXPECT_EQ(Load(std::string("header\r\n[StringTab]\r\n") + c.body, table), c.result);
    SortStringTable(table);
    // A null key has to be skipped here, since U would build a std::string from a null pointer.
    if (c.key != nullptr) {
        const char16_t* text = GetLocalString(table, U(c.key).c_str());
        if (c.value == nullptr) {
            EXPECT_EQ(text, nullptr);
        } else {
            // Fatal, because the next line would build a string from a null pointer.
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::u16string(text), U(c.value));
        }
    }
    if (c.message == nullptr) {
        EXPECT_TRUE(m_messages.empty());
    } else {
        // The count is settled first, as indexing an empty vector is undefined. A failed parse
        // reports exactly once.
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0], U(c.message));
    }
}

// The names become part of the test names, so they must be unique and contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, StringTabParseCases, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StringTabFiles, MissingMarkerOrFileFailsWithoutMessage)
{
    StringTable table;
    EXPECT_EQ(Load("\"a\"=\"value\"\r\n", table), 0);
    EXPECT_EQ(LoadStringTab(u"/nonexistent/resource.txt", table), 0);
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(StringTabFiles, LongLineContinuesAsNextLine)
{
    // 1023 units make one line; the rest is a line of its own and is parsed.
    std::string filler(1023, 'x');
    StringTable table;
    // The filler does not start with a quote and yields no entry. With 1022 units the opening
    // quote of "tail" would fall into the first line, and the remainder would no longer start with
    // a quote.
    ASSERT_EQ(Load("[StringTab]\r\n" + filler + "\"tail\"=\"value\"\r\n", table), 1);
    SortStringTable(table);
    const char16_t* text = GetLocalString(table, u"tail");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"value");
}

TEST_F(StringTabFiles, ZeroUnitEndsTheText)
{
    StringTable table;
    std::string body = "[StringTab]\r\n\"a\"=\"one\"\r\n";
    // Appended on its own because += with a literal stops at the first zero. The load still
    // returns 1 and keeps what came before it.
    body.push_back('\0');
    body += "\"b\"=\"two\"\r\n";
    ASSERT_EQ(Load(body, table), 1);
    SortStringTable(table);
    EXPECT_EQ(HasLocalString(table, u"a"), 1);
    EXPECT_EQ(HasLocalString(table, u"b"), 0);
}

TEST_F(StringTabFiles, DuplicateKeyFindsOneOfTheTexts)
{
    StringTable table;
    ASSERT_EQ(Load("[StringTab]\r\n\"dup\"=\"first\"\r\n\"dup\"=\"second\"\r\n", table), 1);
    SortStringTable(table);
    const char16_t* text = GetLocalString(table, u"dup");
    ASSERT_NE(text, nullptr);
    // Either text is accepted: the test fixes only that duplicates load without error and that one
    // is found.
    EXPECT_TRUE(std::u16string(text) == u"first" || std::u16string(text) == u"second");
}

TEST(StringTableLookup, OrdinalCaseSensitiveSearchAndUsedFlag)
{
    StringTable table;
    // Added out of order on purpose; by code unit they sort as B, Zed, a, aa, b, é. Each text
    // equals its key, so a hit on the wrong entry shows.
    for (const char16_t* k : {u"b", u"B", u"a", u"Zed", u"\u00e9", u"aa"}) {
        AddStringEntry(table, k, k);
    }
    SortStringTable(table);
    for (const char16_t* k : {u"b", u"B", u"a", u"Zed", u"\u00e9", u"aa"}) {
        const char16_t* text = GetLocalString(table, k);
        ASSERT_NE(text, nullptr) << platform::ToUtf8(k);
        EXPECT_EQ(std::u16string(text), k);
    }
    EXPECT_EQ(GetLocalString(table, u"A"), nullptr);
    for (const auto& e : table) {
        EXPECT_EQ(e->used, 1);
    }
    // Neither key was added: "errinit" still yields a fixed text, whereas "errmem" is found only
    // where the built-in entries were loaded, as in the overlay test below.
    EXPECT_EQ(std::u16string(GetLocalString(table, u"errinit")), u"Error init string");
    EXPECT_EQ(GetLocalString(table, u"errmem"), nullptr);
}

TEST(StringTableLookup, ReplaceStringCopyOwnsACopy)
{
    OwnedText slot;
    std::u16string source = u"text";
    ReplaceStringCopy(slot, source.c_str());
    // Changing the source afterwards would show through if the slot merely pointed at it.
    source[0] = u'X';
    EXPECT_EQ(std::u16string(slot.get()), u"text");
    ReplaceStringCopy(slot, static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(slot, nullptr);
}

class LanguageOverlay : public StringTabFiles {};

TEST_F(LanguageOverlay, ReplacesOnlyKeysTheBaseHas)
{
    TempDir home;
    const std::string basic = home.Path() + "/basic";
    // The shell redirect in WriteWithIconv creates files but no folders.
    ASSERT_EQ(std::system(("mkdir -p '" + basic + "'").c_str()), 0);
    WriteWithIconv(home, "basic/resource.txt",
                   "[StringTab]\r\n\"OK\"=\"OK\"\r\n\"Cancel\"=\"Cancel\"\r\n\"\"=\"empty key\"\r\n");
    std::string lang = WriteWithIconv(
        home, "lang.txt",
        "[StringTab]\r\n\"Cancel\"=\"Abbrechen\"\r\n\"Extra\"=\"Zusatz\"\r\n\"\"=\"leer\"\r\n");
    SetProgramFolder(platform::ToUtf16(home.Path()));
    // The kit's images are missing here: only the string table is wanted.
    EXPECT_EQ(LoadUIResources(nullptr), 0);
    // The failed return above must not have discarded the strings; without them the overlay would
    // have nothing to replace.
    ASSERT_EQ(HasLocalString(u"Cancel"), 1);
    ASSERT_EQ(LoadLanguageFile(platform::ToUtf16(lang).c_str()), 1);
    EXPECT_EQ(std::u16string(GetLocalString(u"Cancel")), u"Abbrechen");
    EXPECT_EQ(std::u16string(GetLocalString(u"OK")), u"OK");
    EXPECT_EQ(GetLocalString(u"Extra"), nullptr);
    // The empty key is the exception: both files have it, yet the base text stays and "leer" is
    // not taken over.
    EXPECT_EQ(std::u16string(GetLocalString(u"")), u"empty key");
    // Built-in entries come after the file's.
    EXPECT_EQ(std::u16string(GetLocalString(u"errmem")), u"Not enough memory.");
    EXPECT_EQ(LoadLanguageFile(u"/nonexistent.txt"), 0);
    // The program folder is global state and would otherwise still name this test's temporary
    // folder.
    SetProgramFolder(u"");
}
