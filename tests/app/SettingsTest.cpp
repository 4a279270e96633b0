/*
 * Checks the typed settings on top of the registry functions, which keep their values in text
 * files. There are two such hives: the user's, which receives the writes, and the machine-wide
 * one, which the tests fill by hand. The fixture points both at a temporary directory through
 * environment variables, so each test starts with empty hives. The tests then go through the
 * accessors and, in places, read the user's file to see the exact section and value written.
 */
#include "app/Settings.h"

#include "platform/File.h"
#include "platform/Registry.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Has to stay the first member: the two guards below build their paths from it, and it is
    // removed only after they have restored the environment.
    TempDir m_dir;
    ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.File("config")};
    ScopedEnv m_home{"BREVANT_HOME", m_dir.File("program")};

    // Writes the machine-wide hive, as an installer would.
    void SetMachineValues(const std::string& text)
    {
        // The folder is made only on request, so a test that does not call this runs without a
        // machine-wide hive.
        std::filesystem::create_directories(m_dir.File("program"));
        WriteBytes(m_dir.File("program/registry.txt"), text);
    }
    std::string UserHive()
    {
        std::string contents;
        platform::ReadWholeFile(m_dir.File("config/Brevant/registry.txt"), contents);
        return contents;
    }
};

struct NamedSetting {
    const char* label;
    DwordSetting setting;
};

// The order is tied to expectedDefaults in the first test, which is matched by index. A new
// setting needs an entry at the same place in both.
const NamedSetting kNumberSettings[] = {
    {"Animation", setting::kAnimation},         {"LastCheckVersion", setting::kLastCheckVersion},
    {"AutoWizard", setting::kAutoWizard},       {"FilmForRAW", setting::kFilmForRaw},
    {"FillR", setting::kFillR},                 {"FillG", setting::kFillG},
    {"FillB", setting::kFillB},                 {"Charset", setting::kTextCharset},
    {"Size", setting::kTextSize},               {"TextR", setting::kTextR},
    {"TextG", setting::kTextG},                 {"TextB", setting::kTextB},
    {"Underline", setting::kTextUnderline},     {"Italic", setting::kTextItalic},
    {"Bold", setting::kTextBold},               {"Antialias", setting::kTextAntialias},
    {"Linespace", setting::kTextLinespace},     {"Alignment", setting::kTextAlignment},
    {"BkColorR", setting::kMaskBkColorR},       {"BkColorG", setting::kMaskBkColorG},
    {"BkColorB", setting::kMaskBkColorB},
};

}  // namespace

TEST_F(SettingsTest, EveryNumberHasItsDefaultRoundTripsAndRefusesText)
{
    const uint32_t expectedDefaults[] = {1, 740, 1, 1, 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 1, 20, 0, 0, 0, 0};
    ASSERT_EQ(std::size(expectedDefaults), std::size(kNumberSettings));
    for (size_t i = 0; i < std::size(kNumberSettings); ++i) {
        const NamedSetting& row = kNumberSettings[i];
        SCOPED_TRACE(row.label);
        EXPECT_EQ(ReadSetting(row.setting), expectedDefaults[i]);
        // Each row writes a number of its own, 12345, 12346 and so on. As the defaults are read
        // just before, two settings sharing one stored value would show up as a wrong default in
        // the later row.
        ASSERT_EQ(WriteSetting(row.setting, 12345u + static_cast<uint32_t>(i)), 1);
        EXPECT_EQ(ReadSetting(row.setting), 12345u + i);
        // A number written as text reads as the default, even a short one
        // whose bytes would fit a number.
        ASSERT_EQ(WriteRegString(row.setting.section, row.setting.name, u"1"), 1);
        EXPECT_EQ(ReadSetting(row.setting), expectedDefaults[i]);
    }
    // The loop's last write to each setting was the text "1", so the file shows text here and no
    // longer a number.
    const std::string hive = UserHive();
    EXPECT_NE(hive.find("[Software\\Marnaq\\Brevant\\TextTool]\n"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"Antialias\"=text:\"1\"\n"), std::string::npos) << hive;
}

TEST_F(SettingsTest, PaintToolValuesPerToolName)
{
    // Nothing is stored yet, so these are the built-in defaults.
    EXPECT_EQ(ReadPaintSetting(PaintValue::kSize, u"FreePaint"), 8u);
    EXPECT_EQ(ReadPaintSetting(PaintValue::kOpacity, u"FreePaint"), 100u);
    EXPECT_EQ(ReadPaintSetting(PaintValue::kSoft, u"FreePaint"), 50u);
    EXPECT_EQ(ReadToolColor(u"FreePaint", u'G'), 0xFFFFu);
    ASSERT_EQ(WritePaintSetting(PaintValue::kSize, u"FreePaint", 30), 1);
    ASSERT_EQ(WriteToolColor(u"FreePaint", u'G', 7), 1);
    EXPECT_EQ(ReadPaintSetting(PaintValue::kSize, u"FreePaint"), 30u);
    EXPECT_EQ(ReadPaintSetting(PaintValue::kSize, u"CloneBrush"), 8u);
    EXPECT_EQ(ReadToolColor(u"FreePaint", u'G'), 7u);
    EXPECT_EQ(ReadToolColor(u"FreePaint", u'R'), 0xFFFFu);
    const std::string hive = UserHive();
    // Sizes of all tools share the section PaintSettings, with the tool in the value name, while
    // colors have a section per tool and the channel letter as the name.
    EXPECT_NE(hive.find("[Software\\Marnaq\\Brevant\\PaintSettings]\n\"PaintSize_FreePaint\"=dword:30\n"),
              std::string::npos) << hive;
    EXPECT_NE(hive.find("[Software\\Marnaq\\Brevant\\FreePaint]\n\"G\"=dword:7\n"), std::string::npos);
    // Tool names count up to 63 characters in the value name.
    const std::u16string longTool(80, u't');
    ASSERT_EQ(WritePaintSetting(PaintValue::kSoft, longTool, 3), 1);
    // Read back under the shortened name: of the 80 characters written, the first 63 follow the
    // prefix. Two tools that differ only after that point would share one value.
    EXPECT_EQ(ReadRegDword(u"PaintSoft_" + std::u16string(63, u't'), 0, u"PaintSettings", true), 3u);
}

TEST_F(SettingsTest, TextsAreCutWithEllipsisAndOverLongCountsAsMissing)
{
    EXPECT_EQ(ReadTextFont(), u"Tahoma");
    ASSERT_EQ(WriteRegString(u"TextTool", u"Font", u"DejaVu Sans"), 1);
    EXPECT_EQ(ReadTextFont(), u"DejaVu Sans");

    // Eight units including the terminator. Six characters are returned whole; from seven on the
    // text becomes five characters and two dots, which with the terminator fill the buffer
    // exactly. So "abcdefg" is cut although it would fit.
    char16_t buffer[8];
    struct Row {
        const char* label;
        std::u16string stored;
        int result;
        std::u16string expected;
    } rows[] = {
        {"fits", u"abcdef", 1, u"abcdef"},
        {"n-1 units is cut", u"abcdefg", 1, u"abcde.."},
        {"longer is cut", u"abcdefghijk", 1, u"abcde.."},
        {"511 units is read", std::u16string(511, u'x'), 1, u"xxxxx.."},
        {"512 units counts as missing", std::u16string(512, u'x'), 0, u"dflt"},
        {"ends at a stored terminator", std::u16string(u"ab\0cd", 5), 1, u"ab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_EQ(WriteRegString(u"Program", u"Language", row.stored), 1);
        EXPECT_EQ(ReadRegString(buffer, u"Program", u"Language", u"dflt", 8, true), row.result);
        EXPECT_EQ(std::u16string(buffer), row.expected);
    }
    // A number stored where a text is expected counts as missing, and with a null default the
    // buffer becomes an empty string.
    ASSERT_EQ(WriteRegDword(u"Program", u"Language", 5), 1);
    EXPECT_EQ(ReadRegString(buffer, u"Program", u"Language", nullptr, 8, true), 0);
    EXPECT_EQ(std::u16string(buffer), u"");
}

TEST_F(SettingsTest, MachineWideValues)
{
    // A value that neither the hive nor a default would give, so the 0 checked further down must
    // come from the stored entry.
    uint32_t allow = 99;
    EXPECT_EQ(ReadAllowUpgrade(allow), 0);
    EXPECT_EQ(ReadMachineSetting(setting::kEditionZedlar), 0u);
    EXPECT_EQ(ReadHelpDocument(u"https://help.example/brevant"), u"https://help.example/brevant");
    EXPECT_EQ(ReadLanguageSetting(), u"");

    SetMachineValues(
        "[Software\\Marnaq\\Brevant]\n\"AllowUpgrade\"=dword:0\n"
        "[Software\\Marnaq\\Brevant\\Version]\n\"Zedlar\"=dword:1\n\"Help\"=text:\"/opt/brevant/help.pdf\"\n"
        "[Software\\Marnaq\\Brevant\\Program]\n\"Language\"=text:\"Deutsch\"\n");
    // The return value tells whether the entry exists, and the number comes back separately. That
    // keeps a stored 0 apart from no entry at all, which returned 0 above.
    EXPECT_EQ(ReadAllowUpgrade(allow), 1);
    EXPECT_EQ(allow, 0u);
    EXPECT_EQ(ReadMachineSetting(setting::kEditionZedlar), 1u);
    EXPECT_EQ(ReadHelpDocument(u"https://help.example/brevant"), u"/opt/brevant/help.pdf");
    // The machine's language serves only while the user has none.
    EXPECT_EQ(ReadLanguageSetting(), u"Deutsch");
    ASSERT_EQ(WriteRegString(u"Program", u"Language", u"Francais"), 1);
    EXPECT_EQ(ReadLanguageSetting(), u"Francais");
    // An empty text is still a value of the user's, so it hides "Deutsch" instead of falling back
    // to it.
    ASSERT_EQ(WriteRegString(u"Program", u"Language", u""), 1);
    EXPECT_EQ(ReadLanguageSetting(), u"");

    // Writes never reach the machine-wide hive, and user values never stand in for it.
    ASSERT_EQ(WriteSetting(setting::kEditionZedlar, 0), 1);
    EXPECT_EQ(ReadMachineSetting(setting::kEditionZedlar), 1u);
}
