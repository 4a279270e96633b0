// Loading the shipped resources, the resource check (every key and image the
// framework asks for exists), and the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/ResourceChecks.h"
#include "support/TempDir.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "ui/LocalFormat.h"
#include "ui/ResourceKeys.h"
#include "ui/UIResources.h"

namespace fs = std::filesystem;

namespace {

const std::string kResources = std::string(BREVANT_SOURCE_DIR) + "/resources";

// A program folder holding a copy of the shipped resources.
class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(kResources, m_home.Path(), fs::copy_options::recursive);
        InitUIResources();
        SetProgramFolder(platform::ToUtf16(m_home.Path()));
        SetLogFolder(m_logs.Path());
        SetPlainMessageSink([this](std::u16string_view, std::u16string_view text) {
            m_messages.emplace_back(text);
        });
    }
    void TearDown() override
    {
        SetPlainMessageSink(nullptr);
        SetProgramFolder(u"");
        SetLogFolder("");
        FreeUIResources();
    }
    void WriteResourceText(const std::string& utf8Body)
    {
        const std::string src = m_home.File("body.utf8");
        WriteBytes(src, utf8Body);
        const std::string cmd = "iconv -f UTF-8 -t UTF-16LE '" + src + "' > '" +
                                m_home.File("basic/resource.txt") + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    TempDir m_home;
    TempDir m_logs;
    std::vector<std::u16string> m_messages;
};

}  // namespace

TEST_F(ProgramFolder, ShippedResourcesLoad)
{
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    UIResources& r = GetUIResources();
    EXPECT_EQ(r.logging, 0);
    EXPECT_EQ(r.kit.largeDigits.Count(), 11);
    EXPECT_EQ(r.kit.smallDigits.Count(), 11);
    ASSERT_EQ(r.kit.controlIcons.Count(), ControlIcon::kCount);
    EXPECT_EQ(r.kit.controlIcons[ControlIcon::kTreeExpanded].width, 16);
    EXPECT_EQ(r.kit.controlIcons[ControlIcon::kRadioOn].width, 20);
    EXPECT_EQ(r.kit.controlIcons[ControlIcon::kShiftMarker].width, 12);
    EXPECT_EQ(r.kit.controlIcons[ControlIcon::kMenuCheck].width, 16);
    EXPECT_EQ(r.kit.controlIcons[ControlIcon::kPanelTile].width, 40);
    // Skins arrive with straight alpha, byte for byte as stored.
    std::vector<uint8_t> png;
    int32_t w = 0, h = 0;
    ASSERT_EQ(platform::ReadFramePng(m_home.File("basic/frame.png"), png, w, h), 1);
    ASSERT_EQ(r.kit.frame.width, w);
    ASSERT_EQ(r.kit.frame.height, h);
    EXPECT_EQ(std::vector<uint8_t>(r.kit.frame.data, r.kit.frame.data + r.kit.frame.byteSize), png);
    EXPECT_EQ(std::u16string(GetBasicPath(u"frame.png")),
              platform::ToUtf16(m_home.Path()) + u"/basic/frame.png");
    EXPECT_EQ(std::u16string(GetSkinPath(u"title.png")),
              platform::ToUtf16(m_home.Path()) + u"/skin/title.png");
    EXPECT_TRUE(m_messages.empty());
}

// Every key the framework asks for is in the base table, format texts carry
// the conversions their callers pass, and every language file only holds
// keys of the base table, with the same conversions.
TEST_F(ProgramFolder, EveryKeyTheFrameworkUsesExists)
{
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    StringTable base;
    ASSERT_EQ(LoadStringTab(platform::ToUtf16(m_home.File("basic/resource.txt")).c_str(), base), 1);
    SortStringTable(base);
    for (const ResourceKey& k : kUiStringKeys) {
        const char16_t* text = GetLocalString(base, k.key);
        ASSERT_NE(text, nullptr) << platform::ToUtf8(k.key);
        if (k.conversions != nullptr) {
            std::u16string letters;
            EXPECT_TRUE(FormatConversions(text, letters));
            EXPECT_EQ(letters, k.conversions) << platform::ToUtf8(k.key);
        }
    }
    int languages = 0;
    for (const auto& entry : fs::directory_iterator(m_home.File("basic/Localize"))) {
        ++languages;
        StringTable lang;
        ASSERT_EQ(LoadStringTab(platform::ToUtf16(entry.path().string()).c_str(), lang), 1);
        for (const auto& e : lang) {
            const char16_t* baseText = GetLocalString(base, e->key.get());
            ASSERT_NE(baseText, nullptr) << entry.path() << ": " << platform::ToUtf8(e->key.get());
            std::u16string a, b;
            FormatConversions(baseText, a);
            FormatConversions(e->text.get(), b);
            EXPECT_EQ(a, b) << platform::ToUtf8(e->key.get());
        }
    }
    EXPECT_GE(languages, 1);
}

TEST(ResourceCheck, EverySkinImageExistsWithItsCells)
{
    ExpectSkinImagesShipped(kUiSkinImages);
}

TEST_F(ProgramFolder, MissingImageOrBrokenTableFails)
{
    fs::remove(m_home.File("basic/indicator.png"));
    EXPECT_EQ(LoadUIResources(nullptr), 0);
    WriteResourceText("[StringTab]\r\n\"abcd\"=\"\"\r\n");
    EXPECT_EQ(LoadUIResources(nullptr), 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], u"Error in parse string resource:'\"abcd'");
    // Without a table the window's error text is the built-in one.
    EXPECT_EQ(std::u16string(GetLocalString(u"errinit")), u"Error init string");
}

// "logpath" switches the log on, but the file it names is neither deleted nor
// written: the log has a fixed name in the per-user folder.
TEST_F(ProgramFolder, LogGoesToFixedFileAndNamedFileSurvives)
{
    const std::string victim = m_home.File("precious.txt");
    WriteBytes(victim, "keep me");
    WriteBytes(m_logs.File(kLogFileName), "old run\r\n");
    WriteResourceText("[StringTab]\r\n\"logpath\"=\"" + victim + "\"\r\n\"OK\"=\"OK\"\r\n");
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    EXPECT_EQ(GetUIResources().logging, 1);
    WriteLog(std::string(5000, 'x').c_str());
    EXPECT_EQ(ReadBytes(victim), "keep me");

    const std::string log = ReadBytes(m_logs.File(kLogFileName));
    EXPECT_EQ(log.find("old run"), std::string::npos);  // a new log at each start
    // Lines: at least eight digits, a blank, the text, CR LF.
    std::vector<std::string> texts;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << log;
        std::string line = log.substr(at, end - at);
        size_t blank = line.find(' ');
        ASSERT_GE(blank, 8u) << line;
        EXPECT_EQ(line.find_first_not_of("0123456789"), blank) << line;
        texts.push_back(line.substr(blank + 1));
        at = end + 2;
    }
    ASSERT_EQ(texts.size(), 3u) << log;
    EXPECT_EQ(texts[0], "Image resource loaded.");
    EXPECT_EQ(texts[1], "Resource loaded.");
    EXPECT_LT(texts[2].size(), 2048u);  // bounded line
}

TEST(HandCursor, OutlinedHandAroundTheHotSpot)
{
    uint8_t data[128], mask[128];
    BuildHandCursorBits(data, mask);
    auto bit = [](const uint8_t* bits, int x, int y) { return (bits[y * 4 + x / 8] >> (7 - x % 8)) & 1; };
    // Hot spot inside the white palm; black only where the mask is set; the
    // border of the 32 x 32 cell is transparent.
    EXPECT_EQ(bit(mask, 15, 15), 1);
    EXPECT_EQ(bit(data, 15, 15), 0);
    int black = 0, white = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            EXPECT_FALSE(bit(data, x, y) && !bit(mask, x, y));
            if (x == 0 || y == 0 || x == 31 || y == 31) {
                EXPECT_EQ(bit(mask, x, y), 0);
            }
            black += bit(data, x, y);
            white += bit(mask, x, y) && !bit(data, x, y);
        }
    }
    EXPECT_GT(black, 40);
    EXPECT_GT(white, 100);
}
