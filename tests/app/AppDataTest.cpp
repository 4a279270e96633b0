/*
 * Exercises start-up data handling: the binary config file, the folder and registry set-up around
 * it, and the temp space check. The config tests share a fixture that points fresh globals at a
 * path in a temporary folder, then call the reader or writer and inspect the globals, the raw
 * bytes, or both. A Python reader and writer serve as a second implementation of the format, so a
 * mistake shared by the C++ reader and writer still shows. The expected sizes rest on one layout:
 * a version byte, a counted list of 2624-byte favourites, a counted folder string, and a counted
 * list of 2048-byte scan folders.
 */
#include "app/AppData.h"

#include "app/Settings.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/TempFiles.h"
#include "platform/Utf.h"
#include "PythonFields.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

const std::u16string kPictures = u"/home/ann/Pictures";

// The copies add no terminator and check no bounds, so callers keep names to 31 units and paths to
// 1023. The reserved bytes get a rising pattern that wraps at 256, so bytes lost or moved in a
// round trip show up.
FavoriteFolder MakeFavorite(const std::u16string& name, const std::u16string& path, uint8_t fill)
{
    FavoriteFolder fav;
    std::copy(name.begin(), name.end(), fav.name);
    std::copy(path.begin(), path.end(), fav.path);
    for (size_t i = 0; i < sizeof fav.reserved; ++i) fav.reserved[i] = static_cast<uint8_t>(fill + i);
    return fav;
}

// Entries run from f0 to f(count - 1), which lets a test tell from a name which record survived.
// The folder is 12 units long, and the offsets in the damage test depend on that.
std::string FavoritesJson(int count)
{
    std::string json = "{\"favorites\": [";
    for (int i = 0; i < count; ++i)
        json += (i ? "," : "") + std::string("{\"name\": \"f") + std::to_string(i) + "\", \"path\": \"/p/" +
                std::to_string(i) + "\"}";
    return json + "], \"folder\": \"/photos/2026\", \"scans\": [\"/scan/a/\", \"/scan/b/\"]}";
}

class ConfigTest : public ::testing::Test {
protected:
    TempDir m_dir;
    AppGlobals m_g;
    void SetUp() override { m_g.configPath = m_dir.File("config.dat"); }
    std::string Bytes()
    {
        std::string contents;
        platform::ReadWholeFile(m_g.configPath, contents);
        return contents;
    }
};

}  // namespace

TEST_F(ConfigTest, FirstStartWritesDefaultsAtOnce)
{
    ASSERT_EQ(ReadAppConfig(m_g, kPictures), 1);
    EXPECT_EQ(m_g.currentFolder, kPictures);
    auto f = ReadConfigWithPython(m_g.configPath);
    ASSERT_EQ(f["ok"], "1");
    EXPECT_EQ(f["version"], "1");
    EXPECT_EQ(f["favorites.n"], "0");
    EXPECT_EQ(f["folder"], "\"/home/ann/Pictures\"");
    EXPECT_EQ(f["scans.n"], "0");
    // One version byte and three 2-byte counts make 7; the 18-unit folder adds 36, giving 43
    // bytes.
    EXPECT_EQ(f["size"], std::to_string(7 + 2 * kPictures.size()));
}

TEST_F(ConfigTest, RoundTripIsByteExactAndReadByAnIndependentReader)
{
    m_g.favorites = {MakeFavorite(u"Holidays", u"/home/ann/Pictures/2025 Gr\u00fcn", 0x10),
                     MakeFavorite(std::u16string(31, u'n'), u"/mnt/photos", 0x80)};
    m_g.currentFolder = u"/home/ann/Pictures/2025";
    m_g.scanFolders = {u"/home/ann/Pictures/", u"/mnt/photos/", std::u16string(1023, u'd')};
    ASSERT_EQ(WriteAppConfig(m_g), 1);
    const std::string written = Bytes();
    // The folder has 23 units and is stored without padding, whereas a scan folder takes a full
    // 2048 bytes whatever its length.
    EXPECT_EQ(written.size(), 3 + 2 * 2624 + 2 + 2 * 23 + 2 + 3 * 2048u);

    auto f = ReadConfigWithPython(m_g.configPath);
    ASSERT_EQ(f["ok"], "1");
    EXPECT_EQ(f["favorites.n"], "2");
    EXPECT_EQ(f["favorites.0.name"], "\"Holidays\"");
    EXPECT_EQ(f["favorites.0.path"], "\"/home/ann/Pictures/2025 Gr\\u00fcn\"");
    // Nine characters are the opening quote and the first four bytes in hex, which follow from the
    // fill 0x80.
    EXPECT_EQ(f["favorites.1.reserved"].substr(0, 9), "\"80818283");
    EXPECT_EQ(f["folder"], "\"/home/ann/Pictures/2025\"");
    EXPECT_EQ(f["scans.n"], "3");
    EXPECT_EQ(f["scans.1"], "\"/mnt/photos/\"");
    EXPECT_EQ(f["consumed"], f["size"]);

    AppGlobals back;
    back.configPath = m_g.configPath;
    ASSERT_EQ(ReadAppConfig(back, kPictures), 1);
    ASSERT_EQ(back.favorites.size(), 2u);
    EXPECT_EQ(std::u16string(back.favorites[1].name), std::u16string(31, u'n'));
    EXPECT_EQ(back.scanFolders, m_g.scanFolders);
    // Writing back what was just read must reproduce the file, including the reserved bytes that
    // no field check covers.
    ASSERT_EQ(WriteAppConfig(back), 1);
    EXPECT_EQ(Bytes(), written);
}

TEST_F(ConfigTest, OverfullFileFromAnOlderWriterKeepsTheFirst256)
{
    ASSERT_TRUE(WriteConfigWithPython(m_g.configPath, FavoritesJson(257)));
    ASSERT_EQ(ReadAppConfig(m_g, kPictures), 1);
    ASSERT_EQ(m_g.favorites.size(), 256u);
    EXPECT_EQ(std::u16string(m_g.favorites[255].name), u"f255");
    // The folder comes out right only if the reader steps over the 257th record instead of
    // stopping after the 256th.
    EXPECT_EQ(m_g.currentFolder, u"/photos/2026");
    EXPECT_EQ(m_g.scanFolders.size(), 2u);

    // The writer keeps the list within what the reader takes.
    m_g.favorites.push_back(MakeFavorite(u"one more", u"/x", 0));
    ASSERT_EQ(WriteAppConfig(m_g), 1);
    EXPECT_EQ(ReadConfigWithPython(m_g.configPath)["favorites.n"], "256");
}

TEST_F(ConfigTest, DamagedFilesFallBackWithoutStoppingTheStart)
{
    ASSERT_TRUE(WriteConfigWithPython(m_g.configPath, FavoritesJson(3)));
    const std::string good = Bytes();
    const size_t favoritesEnd = 3 + 3 * 2624;
    const size_t folderEnd = favoritesEnd + 2 + 2 * 12;
    // Damage up to the end of the folder discards everything, even favourites that were complete.
    // Damage after it costs only scan folders: the last row announces two, holds one whole record
    // and 5 bytes, and keeps one.
    struct Row {
        const char* label;
        std::string bytes;
        size_t favorites;
        std::u16string folder;
        size_t scans;
    } rows[] = {
        {"empty file", "", 0, kPictures, 0},
        {"cut inside the favourites", good.substr(0, 3 + 2624 + 100), 0, kPictures, 0},
        {"cut inside the folder", good.substr(0, favoritesEnd + 2 + 10), 0, kPictures, 0},
        {"no scan count", good.substr(0, folderEnd), 3, u"/photos/2026", 0},
        {"scan count above the records", good.substr(0, folderEnd + 2 + 2048 + 5), 3, u"/photos/2026", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        WriteBytes(m_g.configPath, row.bytes);
        // A leftover entry shows whether the reader replaces the old list even when the file
        // supplies none.
        m_g.scanFolders = {u"stale"};
        ASSERT_EQ(ReadAppConfig(m_g, kPictures), 1);
        EXPECT_EQ(m_g.favorites.size(), row.favorites);
        EXPECT_EQ(m_g.currentFolder, row.folder);
        EXPECT_EQ(m_g.scanFolders.size(), row.scans);
    }

    // A folder length beyond the 1023 units the field holds is damage, and
    // unterminated fields are cut inside the record.
    std::string bad = good;
    bad[favoritesEnd] = '\x00';
    bad[favoritesEnd + 1] = '\x04';  // 1024 units
    // 1024 units need 2048 bytes, so with this padding the length limit must cause the rejection,
    // not a short file.
    bad.append(4096, 'a');
    WriteBytes(m_g.configPath, bad);
    ASSERT_EQ(ReadAppConfig(m_g, kPictures), 1);
    EXPECT_TRUE(m_g.favorites.empty());
    EXPECT_EQ(m_g.currentFolder, kPictures);

    std::string unterminated = good;
    // Name and path take 32 + 1024 = 1056 units, so this fills both in the first record and leaves
    // no terminator. The reader has to end them at 31 and 1023 units.
    for (size_t i = 3; i < 3 + 2 * 1056; ++i) unterminated[i] = 'A';
    WriteBytes(m_g.configPath, unterminated);
    ASSERT_EQ(ReadAppConfig(m_g, kPictures), 1);
    ASSERT_EQ(m_g.favorites.size(), 3u);
    EXPECT_EQ(std::u16string(m_g.favorites[0].name).size(), 31u);
    EXPECT_EQ(std::u16string(m_g.favorites[0].path).size(), 1023u);
}

TEST_F(ConfigTest, ReadOnlyFileIsLeftAsItWas)
{
    ASSERT_TRUE(WriteConfigWithPython(m_g.configPath, FavoritesJson(1)));
    const std::string before = Bytes();
    // Without any write bit: read-only also for root, as CI runs.
    chmod(m_g.configPath.c_str(), 0444);
    // The file holds one favourite and memory none, so a write that got through would change the
    // bytes.
    m_g.favorites.clear();
    EXPECT_EQ(WriteAppConfig(m_g), 0);
    EXPECT_EQ(Bytes(), before);
}

TEST(AppData, InitMakesTheFoldersRecordsThePathAndReadsTheEdition)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("home/.config"));
    ScopedEnv home("HOME", dir.File("home"));
    ScopedEnv program("BREVANT_HOME", dir.File("program"));
    std::filesystem::create_directories(dir.File("program"));
    WriteBytes(dir.File("program/registry.txt"), "[Software\\Marnaq\\Brevant\\Version]\n\"Zedlar\"=dword:1\n");
    platform::CTempArea temp(dir.File("tmp"));

    AppGlobals g;
    ASSERT_EQ(InitAppData(g, temp, time(nullptr)), 1);
    EXPECT_EQ(g.userDataFolder, dir.File("home/.config/Brevant/"));
    EXPECT_EQ(g.programFolder, dir.File("program/"));
    EXPECT_EQ(g.editionFlag, 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("home/.config/Marnaq Softwares")));
    // No config exists yet, so the current folder falls back to Pictures under HOME, and the same
    // call writes the file.
    EXPECT_EQ(g.currentFolder, platform::ToUtf16(dir.File("home/Pictures")));
    EXPECT_TRUE(platform::FileExists(g.configPath));
    char16_t path[1024];
    ASSERT_EQ(ReadRegString(path, u"Program", u"Path", nullptr, 1024, true), 1);
    EXPECT_EQ(platform::ToUtf8(path), platform::ExecutablePath());

    // An application-data folder that cannot exist fails the start.
    WriteBytes(dir.File("file"), "x");
    // A regular file stands where a parent directory is needed, so creating the folder fails
    // whatever the user's rights.
    ScopedEnv broken("XDG_CONFIG_HOME", dir.File("file/.config"));
    AppGlobals failed;
    EXPECT_EQ(InitAppData(failed, temp, time(nullptr)), 0);
}

TEST(AppData, TempSpaceCheck)
{
    TempDir dir;
    EXPECT_EQ(HasEnoughTempSpace(dir.Path(), 1), 1);
    EXPECT_EQ(HasEnoughTempSpace(dir.Path(), INT64_MAX), 0);
    EXPECT_EQ(HasEnoughTempSpace(dir.File("missing")), 0);
}
