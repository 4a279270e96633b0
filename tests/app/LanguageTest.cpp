// Language files: the sorted list, loading the chosen file over the base
// table (keys it adds and texts whose conversions differ are refused),
// storing a new choice, the language commands, and the shipped files: every
// key of the base table, with the base text's conversions.
#include "app/Language.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/Menus.h"
#include "app/Settings.h"
#include "platform/Utf.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/LocalFormat.h"
#include "ui/UIResources.h"

namespace fs = std::filesystem;

namespace {

// Encodes the text as UTF-16 with the low byte first and no byte order mark: h becomes 68 00. A
// character outside the basic plane is written as its two units in order.
std::string Utf16File(const std::string& utf8Body)
{
    const std::u16string text = platform::ToUtf16(utf8Body);
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The tests share the process-wide string table, so SetUp replaces it with five known texts and
// TearDown empties it. Language files, settings and the program folder lie under m_dir, the last
// two through the environment variables.
class LanguageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir.File("program/basic/Localize"));
        StringTable& base = GetUIResources().stringTable;
        FreeStringTable(base);
        AddStringEntry(base, u"hello", u"Hello");
        AddStringEntry(base, u"count", u"%d photos in %s");
        AddStringEntry(base, u"percent", u"100%");
        AddStringEntry(base, u"restartTosee", u"restart");
        AddStringEntry(base, u"104", u"Korvel");
        // Sorted after the last entry; each table in these tests is sorted before a key is looked
        // up in it.
        SortStringTable(base);
    }
    void TearDown() override { FreeStringTable(GetUIResources().stringTable); }

    void Language(const std::string& file, const std::string& body)
    {
        // The marker line is what makes the file loadable: bad.txt is written without it and is
        // refused.
        WriteBytes(m_dir.File("program/basic/Localize/" + file), Utf16File("[StringTab]\r\n" + body));
    }
    std::u16string Program() const { return platform::ToUtf16(m_dir.File("program/")); }
    static std::u16string Text(const char16_t* key)
    {
        const char16_t* t = GetLocalString(key);
        return t ? t : u"(none)";
    }

    // Declared before the two variables, whose initialisers use it, and so destroyed after them.
    TempDir m_dir;
    ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.File("config")};
    ScopedEnv m_home{"BREVANT_HOME", m_dir.File("program")};
    LanguageList m_list;
};

}  // namespace

// The order goes by code unit and not by dictionary: Z (0x5A) comes before d (0x64). A file with
// nothing before the extension, one with another extension and a folder with a fitting name are
// left out.
TEST_F(LanguageFiles, ListIsSortedByNameAndSkipsWhatIsNoLanguage)
{
    Language("fr.txt", "");
    Language("de.TXT", "");
    Language("Zulu.txt", "");
    Language(".txt", "");
    Language("notes.png", "");
    // 251 letters and the 4 characters of the extension make 255.
    Language(std::string(251, 'y') + ".txt", "");  // the longest a file name may be
    fs::create_directories(m_dir.File("program/basic/Localize/folder.txt"));
    ListLanguageFiles(m_list, Program());
    std::vector<std::u16string> names;
    for (const auto& e : m_list.entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Zulu", u"de", u"fr", std::u16string(251, u'y')}));
    EXPECT_EQ(m_list.entries[1].path, Program() + u"basic/Localize/de.TXT");
}

TEST_F(LanguageFiles, ChosenFileReplacesOnlyMatchingTextsWithTheSameConversions)
{
    Language("de.txt",
             "\"hello\"=\"Hallo\"\r\n\"count\"=\"%s Fotos\"\r\n\"percent\"=\"100 %\"\r\n\"extra\"=\"x\"\r\n"
             "\"104\"=\"Brevant\"\r\n");
    // The choice matches de.txt without regard to case, and chosen keeps the spelling of the
    // setting.
    ASSERT_EQ(WriteRegString(setting::kProgramSection, setting::kLanguageName, u"DE"), 1);
    EXPECT_EQ(InitLanguage(m_list, Program()), 1);
    EXPECT_EQ(m_list.chosen, u"DE");
    EXPECT_EQ(Text(u"hello"), u"Hallo");
    EXPECT_EQ(Text(u"count"), u"%d photos in %s");  // "%s" alone would read an int as text
    // A percent sign that starts no conversion counts as text, so 100% and 100 % have the same,
    // empty, list of conversions.
    EXPECT_EQ(Text(u"percent"), u"100 %");
    EXPECT_EQ(Text(u"extra"), u"(none)");
    EXPECT_EQ(Text(u"104"), u"Korvel");  // the edition is the base table's

    // The right conversions in the right order are taken.
    Language("de.txt", "\"count\"=\"%d Fotos in %s\"\r\n");
    EXPECT_EQ(LoadLanguageFile(m_list.entries[0].path.c_str()), 1);
    EXPECT_EQ(Text(u"count"), u"%d Fotos in %s");
}

TEST_F(LanguageFiles, UnknownOrBrokenChoiceKeepsTheBaseTexts)
{
    Language("de.txt", "\"hello\"=\"Hallo\"\r\n");
    ASSERT_EQ(WriteRegString(setting::kProgramSection, setting::kLanguageName, u"fr"), 1);
    // A choice with no file is no failure: the result is 1 and chosen is empty. A file that exists
    // but can't be loaded gives 0, as bad does below.
    EXPECT_EQ(InitLanguage(m_list, Program()), 1);
    EXPECT_EQ(m_list.chosen, u"");
    EXPECT_EQ(Text(u"hello"), u"Hello");
    char16_t stored[256];
    ReadRegString(stored, setting::kProgramSection, setting::kLanguageName, u"", 256, true);
    EXPECT_EQ(std::u16string(stored), u"fr");  // the setting stays

    WriteBytes(m_dir.File("program/basic/Localize/bad.txt"), Utf16File("no marker here"));
    ASSERT_EQ(WriteRegString(setting::kProgramSection, setting::kLanguageName, u"bad"), 1);
    EXPECT_EQ(InitLanguage(m_list, Program()), 0);
    EXPECT_EQ(Text(u"hello"), u"Hello");
}

TEST_F(LanguageFiles, StoringAChoiceReadsItBackWhole)
{
    // The result is a key and not its text, which would be restart.
    EXPECT_EQ(std::u16string(StoreLanguageChoice(m_list, u"de")), u"restartTosee");
    EXPECT_EQ(ReadLanguageSetting(), u"de");
    EXPECT_EQ(m_list.chosen, u"de");
    // An empty name chooses the base language and is stored like any other.
    EXPECT_EQ(std::u16string(StoreLanguageChoice(m_list, u"")), u"restartTosee");
    EXPECT_EQ(ReadLanguageSetting(), u"");
    // A name longer than 128 units is not reported lost.
    const std::u16string longName(200, u'n');
    EXPECT_EQ(std::u16string(StoreLanguageChoice(m_list, longName)), u"restartTosee");
    EXPECT_EQ(ReadLanguageSetting(), longName);
}

TEST_F(LanguageFiles, FailedWriteSaysUnexpected)
{
    // A regular file now has the name of the configuration folder, so nothing can be created under
    // it and the write fails.
    WriteBytes(m_dir.File("config"), "a file where the folder should be");
    EXPECT_EQ(std::u16string(StoreLanguageChoice(m_list, u"de")), u"unexpect");
}

TEST_F(LanguageFiles, LanguageCommandsPickEntriesAndIgnoreIdsBeyondTheList)
{
    Language("de.txt", "");
    Language("fr.txt", "");
    Language("it.txt", "");
    ListLanguageFiles(m_list, Program());
    // Command 21500 stands for the base language and 21501 onward for the entries, so 21502 is
    // entry 1, fr, and 21504 would be entry 3 of a list that ends at 2. Refused ids leave the
    // setting alone.
    EXPECT_EQ(SwitchLanguageByCommand(m_list, 21510), 0);
    EXPECT_EQ(SwitchLanguageByCommand(m_list, 21504), 0);
    EXPECT_EQ(ReadLanguageSetting(), u"");
    EXPECT_EQ(SwitchLanguageByCommand(m_list, 21502), 1);
    EXPECT_EQ(ReadLanguageSetting(), u"fr");
    EXPECT_EQ(SwitchLanguageByCommand(m_list, 21500), 1);
    EXPECT_EQ(ReadLanguageSetting(), u"");
    EXPECT_EQ(SwitchLanguageByCommand(m_list, 21499), 0);
}

// The shipped tables: every language file carries every key of the base
// table with the base text's conversions (tools/lang_missing lists what is
// missing), no key is given twice, and every key the menus ask for is in the
// base table.
TEST(ShippedLanguages, EveryFileCarriesEveryBaseKeyWithItsConversions)
{
    const std::string resources = BREVANT_SOURCE_DIR "/resources/basic/";
    StringTable base;
    ASSERT_EQ(LoadStringTab(platform::ToUtf16(resources + "resource.txt").c_str(), base), 1);
    SortStringTable(base);
    // A key given twice (two branches adding it) would hide one of its texts.
    for (size_t i = 1; i < base.size(); ++i) {
        // Sorting brings equal keys together, so comparing neighbours finds each repeat.
        EXPECT_NE(std::u16string(base[i - 1]->key.get()), std::u16string(base[i]->key.get()))
            << platform::ToUtf8(base[i]->key.get());
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(resources + "Localize")) {
        ++files;
        StringTable lang;
        ASSERT_EQ(LoadStringTab(platform::ToUtf16(entry.path().string()).c_str(), lang), 1);
        SortStringTable(lang);
        for (const auto& e : base) {
            const char16_t* text = GetLocalString(lang, e->key.get());
            if (text == nullptr) {
                // Reported without ending the test, so one run lists every missing key.
                ADD_FAILURE() << entry.path().filename() << " lacks " << platform::ToUtf8(e->key.get());
                continue;
            }
            std::u16string want, got;
            EXPECT_EQ(FormatConversions(e->text.get(), want), FormatConversions(text, got))
                << platform::ToUtf8(e->key.get());
            // The lists are compared in order, since a translation that swaps %d and %s would have
            // its arguments read with the wrong types.
            EXPECT_EQ(want, got) << entry.path().filename() << ": " << platform::ToUtf8(e->key.get());
        }
    }
    // An empty folder would pass the loop without a single check.
    EXPECT_GE(files, 1);

    // A set, so a key used by several menus is checked once.
    std::set<std::u16string> keys;
    for (int32_t id : {1, 2, 3, 4, 6, 7, 20, 21, 25, 26}) {
        for (const MenuTableItem& row : MenuTable(id)) {
            if (row.caption) keys.insert(row.caption);
        }
        for (int32_t nested : {0, 1}) {
            for (const MenuTableItem& row : NestedMenuTable(id, nested)) keys.insert(row.caption);
        }
    }
    for (const char16_t* key : MenuExtraKeys()) keys.insert(key);
    // These two are the answers of StoreLanguageChoice in the tests above.
    for (const char16_t* key : {u"restartTosee", u"unexpect"}) keys.insert(key);
    for (const std::u16string& key : keys) {
        EXPECT_NE(GetLocalString(base, key.c_str()), nullptr) << platform::ToUtf8(key);
    }
}
