/*
 * Checks how the JPEG preset list is stored on disk: a two-byte record size, low byte first,
 * followed by records of that size. Presets are built in memory, then either saved and loaded
 * again or cut into handmade file bytes that the loader has to cope with. The file's place follows
 * from XDG_CONFIG_HOME, so each test points that variable into a temporary folder before it loads
 * or saves anything.
 */
#include "output/JpegPresets.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "support/RunPython.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// No parameter set here is zero, so a field lost on the way to the file or back shows up as a
// difference.
JpegPreset Preset(const std::u16string& name, int32_t quality)
{
    JpegPreset p;
    SetJpegPresetName(p, name);
    p.params.quality = quality;
    p.params.chromaMode = kJpegChromaFull;
    p.params.metadataMode = 2;
    p.params.adaptiveTable = 1;
    p.params.damping = 1;
    p.params.smoothing = 15;
    p.params.resizeMode = kJpegResizePixels;
    p.params.resizeLimit = 2000000;
    p.params.targetMode = kJpegTargetQuality;
    p.params.targetKB = 300;
    p.params.outputFlags = kJpegOutputWrite;
    const std::u16string path = u"/home/u/a.jpg";
    // Copies no terminator: the path ends correctly only because the units after it are already
    // zero.
    std::copy(path.begin(), path.end(), p.params.outputPath);
    return p;
}

// Must match the path the library derives once XDG_CONFIG_HOME is dir's config folder; the
// round-trip test compares the two.
std::string MakerFile(const TempDir& dir) { return dir.File("config/Marnaq Softwares/jpgsave.set"); }

// A file of the given record size holding the first recordSize bytes of each
// preset's stored form, with extra bytes after the last record.
std::string FileWithRecordSize(const std::vector<JpegPreset>& presets, size_t recordSize, size_t extra)
{
    const std::string full = SerializeJpegPresets(presets);
    std::string out;
    out += static_cast<char>(recordSize & 0xFF);
    out += static_cast<char>(recordSize >> 8);
    // The 2 skips the size field at the front of the serialized form. With a size of 72, the
    // second record starts at 2 + 2432 and is cut after 72 bytes. With 2433, the first copy runs
    // one byte into the next record and substr stops the last one at the end of the string.
    for (size_t i = 0; i < presets.size(); ++i) out += full.substr(2 + i * kJpegPresetSize, recordSize);
    out += std::string(extra, '\x7F');
    return out;
}

TEST(JpegPresets, SaveLoadRoundTripReadByPythonStruct)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    JpegPresetList list;
    list.presets = {Preset(u"Web", 80), Preset(u"Mail \u00e9t\u00e9", 65)};
    ASSERT_EQ(SaveJpegPresets(list), 1);
    EXPECT_EQ(list.filePath, MakerFile(dir));

    bool ok = false;
    // Reads the file by fixed offsets instead of the C++ struct, so a moved field is caught even
    // when saving and loading still agree with each other.
    const std::string script = R"(
import struct, sys
data = open(sys.stdin.read().strip(), 'rb').read()
size, = struct.unpack_from('<H', data, 0)
print(size, (len(data) - 2) // size)
for at in range(2, len(data), size):
    name = data[at:at + 64].decode('utf-16-le').split('\0')[0]
    q, = struct.unpack_from('<i', data, at + 68)
    chroma, meta, adaptive, damping = struct.unpack_from('<4B', data, at + 72)
    smooth, = struct.unpack_from('<i', data, at + 76)
    mode, = struct.unpack_from('<B', data, at + 80)
    limit, = struct.unpack_from('<i', data, at + 84)
    policy, = struct.unpack_from('<B', data, at + 88)
    kb, = struct.unpack_from('<i', data, at + 92)
    flags, = struct.unpack_from('<B', data, at + 96)
    path = data[at + 98:at + 98 + 2048].decode('utf-16-le').split('\0')[0]
    refs = data[at + 64 + 2088:at + 64 + 2112]
    print(name, q, chroma, meta, adaptive, damping, smooth, mode, limit, policy, kb, flags, path, refs == bytes(24))
)";
    // Also pins the stored values of the named constants: full chroma is 1, the pixel resize mode
    // 4, the quality target 2 and the write flag 2.
    EXPECT_EQ(RunPython(script, list.filePath, ok),
              "2432 2\n"
              "Web 80 1 2 1 1 15 4 2000000 2 300 2 /home/u/a.jpg True\n"
              "Mail \u00e9t\u00e9 65 1 2 1 1 15 4 2000000 2 300 2 /home/u/a.jpg True\n");
    EXPECT_TRUE(ok);

    JpegPresetList loaded;
    ASSERT_EQ(LoadJpegPresets(loaded), 1);
    ASSERT_EQ(loaded.presets.size(), 2u);
    EXPECT_EQ(SerializeJpegPresets(loaded.presets), SerializeJpegPresets(list.presets));
    EXPECT_EQ(FindJpegPreset(loaded, u"wEB"), &loaded.presets[0]);
    // Case is ignored beyond ASCII too, while the next check shows that a mere prefix such as "We"
    // finds nothing. The result points into the list's own vector, so it is good only until that
    // vector changes.
    EXPECT_EQ(FindJpegPreset(loaded, u"MAIL \u00c9T\u00c9"), &loaded.presets[1]);
    EXPECT_EQ(FindJpegPreset(loaded, u"We"), nullptr);
}

TEST(JpegPresets, RecordSizesOfTheFile)
{
    const std::vector<JpegPreset> two = {Preset(u"One", 70), Preset(u"Two", 90)};
    struct Row {
        const char* name;
        std::string bytes;
        int result;
        size_t count;  // presets afterwards; the list starts with one
        // Compared only in rows that expect two presets.
        int32_t secondQuality;
    };
    const Row rows[] = {
        {"current layout", FileWithRecordSize(two, 2432, 0), 1, 2, 90},
        // Name and the first 36 bytes of the block: quality comes through, the
        // chroma mode onwards reads as zero.
        {"older, shorter records", FileWithRecordSize(two, 64 + 8, 0), 1, 2, 90},
        {"last record cut short", FileWithRecordSize(two, 2432, 0).substr(0, 2 + 2432 + 100), 1, 1, 0},
        {"trailing bytes ignored", FileWithRecordSize(two, 100, 50), 1, 2, 90},
        {"record size 0", std::string("\0\0", 2), 1, 0, 0},
        {"empty file", std::string(), 1, 0, 0},
        {"record size too large", FileWithRecordSize(two, 2433, 0), 0, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
        std::filesystem::create_directories(dir.File("config/Marnaq Softwares"));
        WriteBytes(MakerFile(dir), row.bytes);
        JpegPresetList list;
        // Starting with one preset separates the outcomes: a size of 0 or an empty file succeeds
        // and empties the list, while a size above 2432 fails and leaves it alone.
        list.presets = {Preset(u"Kept", 50)};
        EXPECT_EQ(LoadJpegPresets(list), row.result);
        ASSERT_EQ(list.presets.size(), row.count);
        if (row.count == 2) {
            EXPECT_EQ(list.presets[1].params.quality, row.secondQuality);
            EXPECT_EQ(std::u16string(list.presets[1].name), u"Two");
        }
        // These records end at byte 72, just after the quality in bytes 68 to 71, so every later
        // field has to come out as zero.
        if (std::string(row.name) == "older, shorter records") {
            EXPECT_EQ(list.presets[0].params.chromaMode, 0);
            EXPECT_EQ(list.presets[0].params.targetKB, 0);
            EXPECT_EQ(list.presets[0].params.outputPath[0], 0);
            // Saving writes the current record size whatever was read.
            ASSERT_EQ(SaveJpegPresets(list), 1);
            std::string saved;
            ASSERT_EQ(platform::ReadWholeFile(MakerFile(dir), saved), 1);
            EXPECT_EQ(saved.size(), 2 + 2 * kJpegPresetSize);
            // 2432 is 0x0980, stored as 0x80 and then 0x09.
            EXPECT_EQ(saved.substr(0, 2), std::string("\x80\x09", 2));
        }
    }
}

TEST(JpegPresets, FullNamesAndPathsGetATerminator)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    std::filesystem::create_directories(dir.File("config/Marnaq Softwares"));
    std::string bytes = FileWithRecordSize({Preset(u"x", 80)}, 2432, 0);
    // Fills all 32 UTF-16 units of the name with N, leaving no terminator in the file; the loader
    // has to give up the last unit, so 31 remain.
    for (size_t i = 0; i < 64; ++i) bytes[2 + i] = (i % 2) ? '\0' : 'N';
    // The path starts 34 bytes into the block after the name and holds 1024 units, of which 1023
    // survive.
    for (size_t i = 0; i < 2048; ++i) bytes[2 + 64 + 34 + i] = (i % 2) ? '\0' : 'P';
    WriteBytes(MakerFile(dir), bytes);
    JpegPresetList list;
    ASSERT_EQ(LoadJpegPresets(list), 1);
    ASSERT_EQ(list.presets.size(), 1u);
    EXPECT_EQ(std::u16string(list.presets[0].name), std::u16string(31, u'N'));
    EXPECT_EQ(std::u16string(list.presets[0].params.outputPath), std::u16string(1023, u'P'));
}

TEST(JpegPresets, MissingFilesAndTheProgramFolderCopy)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    // The program folder does not exist yet, so the first block finds no file in either place. The
    // blocks build on each other and must keep their order.
    ScopedEnv home("BREVANT_HOME", dir.File("program"));
    {
        // Neither file: success, list as it was; the maker's folder is made.
        JpegPresetList list;
        list.presets = {Preset(u"Kept", 50)};
        EXPECT_EQ(LoadJpegPresets(list), 1);
        EXPECT_EQ(list.presets.size(), 1u);
        EXPECT_TRUE(std::filesystem::is_directory(dir.File("config/Marnaq Softwares")));
    }
    std::filesystem::create_directories(dir.File("program"));
    // Read only while the user has no file of their own.
    WriteBytes(dir.File("program/jpgsave.set"), FileWithRecordSize({Preset(u"Shipped", 95)}, 2432, 0));
    {
        JpegPresetList list;
        ASSERT_EQ(LoadJpegPresets(list), 1);
        ASSERT_EQ(list.presets.size(), 1u);
        EXPECT_EQ(std::u16string(list.presets[0].name), u"Shipped");
    }
    {
        // The user's file wins once it exists.
        JpegPresetList list;
        list.presets = {Preset(u"Mine", 60)};
        ASSERT_EQ(SaveJpegPresets(list), 1);
        JpegPresetList again;
        ASSERT_EQ(LoadJpegPresets(again), 1);
        ASSERT_EQ(again.presets.size(), 1u);
        EXPECT_EQ(std::u16string(again.presets[0].name), u"Mine");
    }
    {
        // A file where the application-data folder should be: no folder, 0.
        ScopedEnv blocked("XDG_CONFIG_HOME", dir.File("program/jpgsave.set"));
        JpegPresetList list;
        // The shipped copy is still there, but it does not rescue the load when the user's folder
        // cannot be made.
        EXPECT_EQ(LoadJpegPresets(list), 0);
        EXPECT_EQ(SaveJpegPresets(list), 0);
    }
}

}  // namespace
