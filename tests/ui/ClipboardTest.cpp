// Clipboard operations on the headless backend: the byte layouts of file
// lists, drop effects and bitmaps (read back by an independent Python struct
// reader), failures that leave the clipboard closed, strict reading of file
// lists, and pasting files into a folder with its questions and refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SpriteTestKit.h"
#include "platform/Clipboard.h"
#include "platform/ClipboardTranslate.h"
#include "support/RunPython.h"
#include "support/TempDir.h"
#include "ui/ClipboardOps.h"
#include "ui/MessageBox.h"

namespace {

// Puts file lists, images and raw bytes on the clipboard of a headless window, then checks the
// stored bytes, the return codes and what a paste leaves on disk. Paths start as UTF-8, pass
// through U16 and FileList into PutFilesOnClipboard, and come back out when
// PasteFilesFromClipboard works on the stored list; some tests skip the clipboard and call
// PasteFilesIntoFolder with paths. A ScriptedUi answers and records the questions, except in the
// message box test. The format tests at the end need no window: they run the platform translators
// on byte vectors.
std::u16string U16(const std::string& s) { return platform::ToUtf16(s); }

// The list as PutFilesOnClipboard takes it: names, zero units, a final empty name.
std::u16string FileList(const std::vector<std::string>& paths)
{
    // {"/a", "/b"} becomes /a 0 /b 0 0, 7 units. The zeros are part of the data, so callers pass
    // size() along and don't rely on a terminator.
    std::u16string list;
    for (const std::string& p : paths) {
        list += U16(p);
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

std::vector<uint8_t> Bytes(uint32_t format)
{
    size_t size = 0;
    std::unique_ptr<uint8_t[]> data = GetClipboardBytes(format, size);
    // Absent data and empty data both come back as an empty vector; tests that must tell them
    // apart call GetClipboardBytes themselves.
    return data ? std::vector<uint8_t>(data.get(), data.get() + size) : std::vector<uint8_t>();
}

// Answers every replace question with `answer` and records the questions.
struct ScriptedUi {
    // Both callbacks capture this, so the object must stay where it was built: a copy would still
    // record into the original.
    explicit ScriptedUi(bool answer)
    {
        ui.askReplace = [this, answer](const std::u16string& name, bool folder) {
            // A folder is recorded with a slash at its end, so "album/" in an expectation means
            // the question was asked about a folder.
            asked.push_back(platform::ToUtf8(name) + (folder ? "/" : ""));
            return answer;
        };
        ui.tell = [this](const std::u16string& text) { told.push_back(platform::ToUtf8(text)); };
    }
    PasteFilesUi ui;
    std::vector<std::string> asked;
    std::vector<std::string> told;
};

// Unpacks the 20-byte header as five little-endian 32-bit fields, then splits the rest at zero
// units. Joining with '|' makes each empty name visible as one more bar.
constexpr const char* kDropFilesReader = R"(
import struct, sys
data = sys.stdin.buffer.read()
off, x, y, nc, wide = struct.unpack_from('<IiiII', data, 0)
names = data[off:].decode('utf-16-le').split('\0')
print(len(data), off, x, y, nc, wide)
print('|'.join(names))
)";

}  // namespace

TEST(ClipboardOps, FileListAndDropEffectKeepTheirLayout)
{
    WindowRig rig;
    platform::CMemoryClipboard& board = rig.host.MemoryClipboard();
    const std::u16string list = FileList({"/tmp/a b.jpg", "/home/u/\xc3\xa9t\xc3\xa9.png"});
    // The second round runs on the filled clipboard, so the two entries expected in PutOrder also
    // show that a put starts afresh.
    for (int32_t copy : {1, 0}) {
        PutFilesOnClipboard(copy, list.data(), list.size());
        ASSERT_EQ(board.PutOrder().size(), 2u);
        EXPECT_EQ(board.PutOrder()[0], platform::kCfHdrop);  // the list first
        EXPECT_FALSE(board.IsOpen());
        const std::vector<uint8_t> block = Bytes(platform::kCfHdrop);
        // 28 is the 20-byte header plus 8 zero bytes at the end. This list has 12 + 1 + 15 + 1 + 1
        // = 30 units, so the block is 88 bytes.
        ASSERT_EQ(block.size(), 2 * list.size() + 28);
        bool ok = false;
        const std::string out = RunPython(kDropFilesReader, std::string(block.begin(), block.end()), ok);
        ASSERT_TRUE(ok) << out;
        // 20, drop point (0, 0), not non-client, wide flag 2; names, the empty
        // name, then 8 zero bytes (four empty units).
        EXPECT_EQ(out, std::to_string(block.size()) + " 20 0 0 0 2\n/tmp/a b.jpg|/home/u/\xc3\xa9t\xc3\xa9.png||||||\n");
        const std::vector<uint8_t> effect = Bytes(platform::PreferredDropEffectFormat());
        // The effect is one 32-bit little-endian number: 1 for a copy, 2 for a move.
        EXPECT_EQ(effect, (std::vector<uint8_t>{static_cast<uint8_t>(copy ? 1 : 2), 0, 0, 0}));
    }
    // The registered format keeps its id; names compare without ASCII case.
    EXPECT_GE(platform::PreferredDropEffectFormat(), platform::kFirstRegisteredFormat);
    EXPECT_EQ(platform::RegisterClipboardFormat(u"preferred dropeffect"), platform::PreferredDropEffectFormat());
    EXPECT_NE(platform::RegisterClipboardFormat(u"Other"), platform::PreferredDropEffectFormat());
}

TEST(ClipboardOps, ImageIsBottomUpBitmapAfterA40ByteHeader)
{
    WindowRig rig;
    ScopedImage<ImageBGRA8> one;
    ASSERT_TRUE(CreateImageBGRA8(*one, 1, 1));
    one->Pixels()[0] = Pixel8{1, 2, 3, 4};
    PutImageOnClipboard(*one);
    // 40 bytes of header and one 4-byte pixel.
    EXPECT_EQ(GetClipboardDataSize(platform::kCfDib), 44u);

    ScopedImage<ImageBGRA8> image;
    ASSERT_TRUE(CreateImageBGRA8(*image, 3, 2));
    // The first two channels hold x and y, so each pixel names its place: 0201c8ff in the output
    // below is x = 2, y = 1, with 200 as c8.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            image->Row(y)[x] = Pixel8{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 200, 255};
    PutImageOnClipboard(*image);
    const std::vector<uint8_t> dib = Bytes(platform::kCfDib);
    ASSERT_EQ(dib.size(), 3u * 2 * 4 + 40);
    EXPECT_EQ(rig.host.MemoryClipboard().Formats().size(), 1u);  // emptied first
    bool ok = false;
    const std::string out = RunPython(R"(
import struct, sys
d = sys.stdin.buffer.read()
h = struct.unpack_from('<IiiHHIIiiII', d, 0)
print(*h)
w, ht = h[1], h[2]
rows = [d[40 + r * w * 4: 40 + (r + 1) * w * 4] for r in range(ht)]
# stored bottom-up: the first stored row is the image's last
print(rows[0].hex(), rows[1].hex())
)", std::string(dib.begin(), dib.end()), ok);
    ASSERT_TRUE(ok) << out;
    // The height 2 is positive, which means bottom-up rows, and the row with y = 1 comes out first
    // to match.
    EXPECT_EQ(out, "40 3 2 1 32 0 0 0 0 0 0\n0001c8ff0101c8ff0201c8ff 0000c8ff0100c8ff0200c8ff\n");
}

TEST(ClipboardOps, FailuresGiveNothingAndLeaveTheClipboardClosed)
{
    WindowRig rig;
    platform::CMemoryClipboard& board = rig.host.MemoryClipboard();
    const uint8_t bytes[3] = {7, 8, 9};
    const uint32_t custom = platform::RegisterClipboardFormat(u"Brevant test bytes");
    ASSERT_EQ(PutClipboardBytes(3, custom, bytes), 1);
    EXPECT_EQ(GetClipboardDataSize(custom), 3u);
    EXPECT_EQ(Bytes(custom), (std::vector<uint8_t>{7, 8, 9}));
    // A value no read would give, so the 0 expected below proves that the failed call wrote the
    // size.
    size_t size = 99;
    EXPECT_EQ(GetClipboardBytes(platform::kCfDib, size), nullptr);  // absent
    EXPECT_EQ(size, 0u);
    // Listed as available, but its data cannot be fetched.
    board.FailFetch(custom);
    EXPECT_EQ(board.IsFormatAvailable(custom), 1);
    EXPECT_EQ(GetClipboardDataSize(custom), 0u);
    EXPECT_EQ(GetClipboardBytes(custom, size), nullptr);
    EXPECT_FALSE(board.IsOpen());
    // A clipboard that cannot be opened: nothing read, nothing put.
    board.FailOpen(true);
    EXPECT_EQ(PutClipboardBytes(3, custom, bytes), 0);
    const std::u16string list = FileList({"/x"});
    PutFilesOnClipboard(1, list.data(), list.size());
    // PutFilesOnClipboard is not checked by a return value here, so the list of formats has to
    // show that nothing arrived.
    EXPECT_EQ(board.Formats().count(platform::kCfHdrop), 0u);
    EXPECT_EQ(GetClipboardDataSize(custom), 0u);
    // Opening is allowed again first, so the check below looks at the clipboard's state after the
    // refused attempts.
    board.FailOpen(false);
    EXPECT_FALSE(board.IsOpen());
    // No window at all: the clipboard cannot be opened.
    rig.window.reset();
    EXPECT_EQ(PutClipboardBytes(3, custom, bytes), 0);
}

TEST(ClipboardFormats, FileListIsReadStrictlyWithinItsSize)
{
    // Appends the names as little-endian UTF-16 right after the header, which is why the header's
    // offset field is 20.
    auto block = [](const std::vector<uint8_t>& header, const std::u16string& names) {
        std::vector<uint8_t> b(header);
        for (char16_t c : names) {
            b.push_back(static_cast<uint8_t>(c & 0xFF));
            b.push_back(static_cast<uint8_t>(c >> 8));
        }
        return b;
    };
    // Bytes 0 to 3 are the offset of the names, 20, which is also the header's own size. Byte 16
    // is the flag for 16-bit names.
    const std::vector<uint8_t> wide = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        std::vector<std::u16string> paths;
    };
    std::vector<uint8_t> narrow(wide);
    // With the flag at 0 the names are read as single bytes.
    narrow[16] = 0;
    // The empty string after "/a" ends the list, so the name behind it must not be returned.
    for (const char* s : {"/a", "", "/b\xc3\xa9", ""}) {
        narrow.insert(narrow.end(), s, s + std::strlen(s));
        narrow.push_back(0);
    }
    std::vector<uint8_t> farOffset(wide);
    // 200 points far beyond the 20 bytes there are, so the block is refused before a name is read.
    farOffset[0] = 200;
    // The string lengths are given because a plain literal would stop at its first zero. A name
    // counts only when its terminating zero lies inside the block: in "/a 0 /bc" the second name
    // is dropped, yet the call still succeeds with the first.
    const Case cases[] = {
        {"two names", block(wide, std::u16string(u"/a\0/b\0\0", 7)), 1, {u"/a", u"/b"}},
        {"no final empty name, zeros after", block(wide, std::u16string(u"/a\0/b\0\0\0\0\0", 10)), 1, {u"/a", u"/b"}},
        {"last name cut by the block", block(wide, std::u16string(u"/a\0/bc", 6)), 1, {u"/a"}},
        {"odd trailing byte", [&] { auto b = block(wide, std::u16string(u"/a\0", 3)); b.push_back('x'); return b; }(), 1, {u"/a"}},
        {"8-bit names", narrow, 1, {u"/a"}},
        {"offset past the end", farOffset, 0, {}},
        {"short header", std::vector<uint8_t>(wide.begin(), wide.begin() + 12), 0, {}},
    };
    for (const Case& c : cases) {
        // The old entry must be gone afterwards, also when parsing fails: the failing cases expect
        // an empty list.
        std::vector<std::u16string> paths{u"stale"};
        EXPECT_EQ(platform::ParseDropFilesBlock(c.bytes.data(), c.bytes.size(), paths), c.result) << c.name;
        EXPECT_EQ(paths, c.paths) << c.name;
    }
    const std::vector<uint8_t> built = platform::BuildDropFilesBlock({u"/x", u"/y z"});
    std::vector<std::u16string> back;
    ASSERT_EQ(platform::ParseDropFilesBlock(built.data(), built.size(), back), 1);
    EXPECT_EQ(back, (std::vector<std::u16string>{u"/x", u"/y z"}));
}

struct PasteRig {
    PasteRig()
    {
        // The tree holds a nested folder, a relative link and a file with mode 0640, so a paste
        // has to keep structure, links and permissions, not just contents.
        std::filesystem::create_directories(src.Path() + "/album/sub");
        WriteBytes(src.File("one.jpg"), "one");
        WriteBytes(src.File("album/two.png"), "two");
        WriteBytes(src.File("album/sub/three.txt"), "three");
        ::symlink("two.png", src.File("album/link").c_str());
        ::chmod(src.File("one.jpg").c_str(), 0640);
    }
    void Put(bool copy, const std::vector<std::string>& paths)
    {
        const std::u16string list = FileList(paths);
        PutFilesOnClipboard(copy ? 1 : 0, list.data(), list.size());
    }
    WindowRig rig;
    TempDir src;
    TempDir dst;
};

TEST(PasteFiles, CopyAndMoveFilesAndFoldersThenEmptyTheClipboard)
{
    // A move uses up its sources, so each round builds its own folders.
    for (bool copy : {true, false}) {
        PasteRig r;
        // Copies and moves keep the times the files were last changed.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, r.src.File("one.jpg").c_str(), old, 0);
        ::utimensat(AT_FDCWD, r.src.File("album/sub").c_str(), old, 0);
        r.Put(copy, {r.src.File("one.jpg"), r.src.File("album")});
        // The answer would be No, but the target is empty and no question may come up.
        ScriptedUi ui(false);
        PasteFilesResult result;
        EXPECT_EQ(PasteFilesFromClipboard(U16(r.dst.Path()), ui.ui, &result), 1);
        // Counts the entries of the list, not the files inside them: one.jpg and album make 2.
        EXPECT_EQ(result.done, 2);
        EXPECT_EQ(ReadBytes(r.dst.File("one.jpg")), "one");
        EXPECT_EQ(ReadBytes(r.dst.File("album/sub/three.txt")), "three");
        EXPECT_EQ(ReadBytes(r.dst.File("album/link")), "two");  // the link itself, still relative
        struct stat st {};
        // lstat looks at the link itself. The read above followed it and would pass for a plain
        // copy of the file too.
        ASSERT_EQ(::lstat(r.dst.File("album/link").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(::stat(r.dst.File("one.jpg").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
        ASSERT_EQ(::stat(r.dst.File("album/sub").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
        EXPECT_EQ(PathExists(r.src.File("one.jpg")), copy);
        EXPECT_EQ(PathExists(r.src.File("album")), copy);
        EXPECT_TRUE(ui.asked.empty());
        // No temporary names are left behind.
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(r.dst.Path()))
            names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"album", "link", "one.jpg", "sub", "three.txt", "two.png"}));
        // The clipboard is empty afterwards, so Paste is no longer offered.
        EXPECT_EQ(GetClipboardDataSize(platform::kCfHdrop), 0u);
        EXPECT_TRUE(r.rig.host.MemoryClipboard().Formats().empty());
        // A second paste finds no list and reports 0; this holds after a copy as well as after a
        // move.
        EXPECT_EQ(PasteFilesFromClipboard(U16(r.dst.Path()), ui.ui), 0);
    }
}

TEST(PasteFiles, ExistingNamesAreReplacedOnlyAfterYes)
{
    for (bool yes : {false, true}) {
        for (bool copy : {true, false}) {
            PasteRig r;
            WriteBytes(r.dst.File("one.jpg"), "old");
            // Gives the target an album of its own, with one clashing file and one that exists
            // only there, so that merging and replacing can be told apart.
            std::filesystem::create_directories(r.dst.File("album/sub"));
            ::chmod(r.dst.File("album").c_str(), 0750);
            ::chmod(r.src.File("album").c_str(), 0777);
            WriteBytes(r.dst.File("album/kept.txt"), "kept");
            WriteBytes(r.dst.File("album/sub/three.txt"), "old three");
            r.Put(copy, {r.src.File("one.jpg"), r.src.File("album")});
            ScriptedUi ui(yes);
            PasteFilesResult result;
            // The result is 1 even when both questions are answered No: a declined entry is
            // skipped, not failed.
            EXPECT_EQ(PasteFilesFromClipboard(U16(r.dst.Path()), ui.ui, &result), 1);
            // One question for each listed entry. The clash of album/sub/three.txt inside the
            // folder is covered by the answer for album.
            EXPECT_EQ(ui.asked, (std::vector<std::string>{"one.jpg", "album/"}));
            EXPECT_EQ(ReadBytes(r.dst.File("one.jpg")), yes ? "one" : "old");
            // Folders merge: files of the target folder stay, clashing ones are replaced.
            EXPECT_EQ(ReadBytes(r.dst.File("album/sub/three.txt")), yes ? "three" : "old three");
            EXPECT_EQ(ReadBytes(r.dst.File("album/kept.txt")), "kept");
            struct stat st {};
            ASSERT_EQ(::stat(r.dst.File("album").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0750u);  // the folder merged into keeps its permissions
            // The source goes away only for a move that was agreed to; after a No it must stay, or
            // the files would be lost.
            EXPECT_EQ(PathExists(r.src.File("one.jpg")), copy || !yes);
            EXPECT_EQ(PathExists(r.src.File("album")), copy || !yes);
            EXPECT_EQ(result.done, yes ? 2 : 0);
            EXPECT_EQ(result.skipped, yes ? 0 : 2);
        }
    }
}

TEST(PasteFiles, RefusesAFolderIntoItselfAndKindClashes)
{
    for (bool move : {false, true}) {
        PasteRig r;
        // The answer would be Yes, so what stops these pastes is the refusal and not the user.
        ScriptedUi ui(true);
        PasteFilesResult result;
        WriteBytes(r.dst.File("album"), "a file named like the folder");
        // The target lies inside the folder being pasted. The second spelling ends in a slash, and
        // must be recognised as the same folder.
        EXPECT_EQ(PasteFilesIntoFolder({U16(r.src.File("album")), U16(r.src.File("album")) + u"/"},
                                       U16(r.src.File("album/sub")), move, ui.ui, &result), 0);
        EXPECT_EQ(result.refused, 2);
        EXPECT_EQ(PasteFilesIntoFolder({U16(r.src.File("album"))}, U16(r.dst.Path()), move, ui.ui, &result), 0);
        // The counts belong to one call: the 2 from the call before is not carried over.
        EXPECT_EQ(result.refused, 1);
        // A refusal is told for each entry: two for the first call and one for the second.
        EXPECT_EQ(ui.told.size(), 3u);
        EXPECT_TRUE(ui.asked.empty());
        EXPECT_EQ(ReadBytes(r.src.File("album/sub/three.txt")), "three");
        EXPECT_EQ(ReadBytes(r.dst.File("album")), "a file named like the folder");
    }
}

TEST(PasteFiles, SameFolderMissingSourcesAndBadTargets)
{
    PasteRig r;
    ScriptedUi ui(true);
    PasteFilesResult result;
    // A copy into its own folder gets a free name; a move there does nothing.
    EXPECT_EQ(PasteFilesIntoFolder({U16(r.src.File("one.jpg")), U16(r.src.File("album"))}, U16(r.src.Path()), false,
                                   ui.ui, &result), 1);
    // The number goes before the extension of a file and at the end of a folder's name.
    EXPECT_EQ(ReadBytes(r.src.File("one (2).jpg")), "one");
    EXPECT_EQ(ReadBytes(r.src.File("album (2)/sub/three.txt")), "three");
    // The file is already where the move would put it, so it is counted as skipped and the call
    // still succeeds.
    EXPECT_EQ(PasteFilesIntoFolder({U16(r.src.File("one.jpg"))}, U16(r.src.Path()), true, ui.ui, &result), 1);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_TRUE(ui.asked.empty());
    // Missing and relative sources fail; the others still go.
    EXPECT_EQ(PasteFilesIntoFolder({U16(r.src.File("gone")), u"relative/x", u"/", U16(r.src.File("one.jpg"))},
                                   U16(r.dst.Path()), false, ui.ui, &result), 0);
    // The missing file, the relative path and the root folder fail; one.jpg is still copied, but
    // the call as a whole returns 0.
    EXPECT_EQ(result.failed, 3);
    EXPECT_EQ(result.done, 1);
    // The failures are told once, with their number.
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].substr(0, 2), "3 ");
    // The target must be an existing folder; nothing arrives, and the user hears so.
    EXPECT_EQ(PasteFilesIntoFolder({U16(r.src.File("one.jpg"))}, U16(r.dst.File("none")), false, ui.ui, &result), 0);
    EXPECT_EQ(result.failed, 1);
    // The target is a file this time. No result is passed, so the argument may be left out.
    EXPECT_EQ(PasteFilesIntoFolder({U16(r.src.File("one.jpg"))}, U16(r.src.File("one.jpg")), false, ui.ui), 0);
    // One message for the three failures together and one for each unusable target.
    EXPECT_EQ(ui.told.size(), 3u);
}

TEST(PasteFiles, MoveAcrossFileSystemsCopiesThenDeletes)
{
    struct stat a {}, b {};
    PasteRig r;
    std::error_code ec;
    // The process id in the name keeps test runs at the same time from sharing the folder.
    const std::string other = "/dev/shm/brevant-paste-" + std::to_string(::getpid());
    std::filesystem::create_directories(other, ec);
    // Equal device numbers mean one file system, where a move could be a plain rename and the
    // copying path would go untested.
    if (ec || ::stat(other.c_str(), &a) != 0 || ::stat(r.src.Path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
        // The folder may have been made already, and the skip leaves the test at once, so it is
        // removed first.
        std::filesystem::remove_all(other, ec);
        GTEST_SKIP() << "needs a second file system at /dev/shm";
    }
    ScriptedUi ui(true);
    EXPECT_EQ(PasteFilesIntoFolder({U16(r.src.File("album")), U16(r.src.File("one.jpg"))}, U16(other), true, ui.ui),
              1);
    EXPECT_EQ(ReadBytes(other + "/album/sub/three.txt"), "three");
    EXPECT_EQ(ReadBytes(other + "/one.jpg"), "one");
    EXPECT_FALSE(PathExists(r.src.File("album")));
    EXPECT_FALSE(PathExists(r.src.File("one.jpg")));
    // A folder that cannot be copied whole (it holds a pipe) is not moved:
    // the source keeps every entry, and the failure is told.
    std::filesystem::create_directories(r.src.File("held/inner"));
    WriteBytes(r.src.File("held/inner/photo.jpg"), "photo");
    // A pipe has no contents to copy, which makes the folder fail as a whole, although the photo
    // beside it could be copied.
    ASSERT_EQ(::mkfifo(r.src.File("held/pipe").c_str(), 0600), 0);
    PasteFilesResult result;
    EXPECT_EQ(PasteFilesIntoFolder({U16(r.src.File("held"))}, U16(other), true, ui.ui, &result), 0);
    EXPECT_EQ(result.failed, 1);
    // Sources may be deleted only after the whole folder has arrived; deleting as the copy goes
    // along would already have lost this photo.
    EXPECT_EQ(ReadBytes(r.src.File("held/inner/photo.jpg")), "photo");
    EXPECT_TRUE(PathExists(r.src.File("held/pipe")));
    EXPECT_FALSE(PathExists(other + "/held"));  // no half of it looks moved
    EXPECT_EQ(ui.told.size(), 1u);
    // This folder lies outside the TempDir objects, so the test removes it itself.
    std::filesystem::remove_all(other, ec);
}

TEST(PasteFiles, MessageBoxAsksBeforeReplacing)
{
    PasteRig r;
    SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
    // The question is shown by the program's own message box here, so the interface resources have
    // to be loaded before the paste.
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    r.rig.Frame();
    WriteBytes(r.dst.File("one.jpg"), "old");
    r.Put(true, {r.src.File("one.jpg")});
    for (const char* answer : {"N", "Y"}) {
        ResetKeyRepeatFilter();
        // The keys are queued before the paste, because the call returns only once the question
        // has been answered.
        r.rig.host.ScriptKey(static_cast<uint32_t>(answer[0]), true);
        r.rig.host.ScriptKey(static_cast<uint32_t>(answer[0]), false);
        // The list is put again so that the second round has something to paste, whatever the
        // first one left.
        if (answer[0] == 'Y') r.Put(true, {r.src.File("one.jpg")});
        // Without a ui argument the paste asks through the message box.
        EXPECT_EQ(PasteFilesFromClipboard(U16(r.dst.Path())), 1);
        EXPECT_EQ(ReadBytes(r.dst.File("one.jpg")), answer[0] == 'Y' ? "one" : "old");
    }
    // The program folder is global, so it is cleared for the tests that follow.
    SetProgramFolder(u"");
}

namespace {

// A bitmap block: 40-byte header, rows as given (bottom-up for positive heights).
std::vector<uint8_t> Dib(int32_t width, int32_t height, int bits, uint32_t compression,
                         const std::vector<uint8_t>& rows)
{
    // Fields not set below stay 0, among them the number of colours used at byte 32.
    std::vector<uint8_t> d(40, 0);
    auto put = [&](size_t at, uint32_t v) {
        // Writes the lowest byte first, whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 40);
    put(4, static_cast<uint32_t>(width));
    // A negative height is stored in two's complement: -2 becomes the bytes FE FF FF FF and marks
    // the rows as top-down.
    put(8, static_cast<uint32_t>(height));
    d[12] = 1;
    // One byte is enough for the depths used here; the upper byte of the field stays 0.
    d[14] = static_cast<uint8_t>(bits);
    put(16, compression);
    d.insert(d.end(), rows.begin(), rows.end());
    return d;
}

}  // namespace

TEST(ClipboardFormats, BitmapsBecomePngAndBmpFilesAndBack)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> dib;
        int colourType;                 // of the PNG: 2 RGB, 6 RGBA
        std::vector<uint8_t> expected;  // the 32-bit bottom-up block read back from the PNG
    };
    // 2 x 2, bottom row first: B, G, R, A.
    const std::vector<uint8_t> translucent = {1, 2, 3, 40, 4, 5, 6, 255, 7, 8, 9, 0, 10, 11, 12, 128};
    // Holds the same colours as the other pixel lists with alpha 255, so it is also what the cases
    // without usable alpha must turn into.
    const std::vector<uint8_t> opaque = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    // Alpha 0 in all four pixels means the alpha was never filled in. A single 0, as in the first
    // list, is real transparency and is kept.
    const std::vector<uint8_t> noAlpha = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    // 24-bit rows are padded to 4 bytes; top-down (negative height).
    const std::vector<uint8_t> rgb24 = {7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0};
    // In the 24-bit case a row is 2 x 3 = 6 bytes plus 2 of padding. Its first row is the top one,
    // starting with 7, 8, 9, so after conversion to bottom-up that row comes second, as in the
    // opaque block.
    const Case cases[] = {
        {"alpha kept", Dib(2, 2, 32, 0, translucent), 6, Dib(2, 2, 32, 0, translucent)},
        {"opaque as RGB", Dib(2, 2, 32, 0, opaque), 2, Dib(2, 2, 32, 0, opaque)},
        {"alpha 0 everywhere is none", Dib(2, 2, 32, 0, noAlpha), 2, Dib(2, 2, 32, 0, opaque)},
        {"24-bit top-down", Dib(2, -2, 24, 0, rgb24), 2, Dib(2, 2, 32, 0, opaque)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> png, back, bmp, unwrapped;
        ASSERT_EQ(platform::DibToPng(c.dib, png), 1) << c.name;
        // Guards the index below: the colour type follows 8 signature bytes, 8 bytes of chunk
        // length and name, two 4-byte sizes and the bit depth, which puts it at byte 25.
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(png[25], c.colourType) << c.name;  // IHDR colour type
        ASSERT_EQ(platform::PngToDib(png, back), 1) << c.name;
        // The way back always gives 32 bits and bottom-up rows, so a 24-bit or top-down block does
        // not return in its old form.
        EXPECT_EQ(back, c.expected) << c.name;
        ASSERT_EQ(platform::DibToBmpFile(c.dib, bmp), 1) << c.name;
        EXPECT_EQ(bmp.size(), c.dib.size() + 14);
        // The offset of the rows: 14 bytes of file header and 40 of bitmap header.
        EXPECT_EQ(bmp[10], 54);
        ASSERT_EQ(platform::BmpFileToDib(bmp, unwrapped), 1) << c.name;
        // A BMP file only wraps the block, so unlike the PNG way this returns the same bytes, also
        // for top-down 24-bit rows.
        EXPECT_EQ(unwrapped, c.dib) << c.name;
    }
    // Blocks that do not hold together give nothing.
    const std::vector<uint8_t> row(16, 0);
    std::vector<std::vector<uint8_t>> bad = {
        Dib(2, 2, 8, 0, row),                       // palette images are not ours
        Dib(2, 2, 32, 1, row),                      // compressed
        Dib(2, 0, 32, 0, row),                      // no rows
        Dib(2, 3, 32, 0, row),                      // rows missing
        Dib(1 << 21, 1, 32, 0, row),                // absurd width
    };
    std::vector<uint8_t> cut = Dib(2, 2, 32, 0, row);
    cut.resize(30);  // shorter than its header
    bad.push_back(cut);
    for (const auto& dib : bad) {
        std::vector<uint8_t> out;
        EXPECT_EQ(platform::DibToPng(dib, out), 0);
        EXPECT_EQ(platform::DibToBmpFile(dib, out), 0);
        // Another copy of the program hands its block over as it is: the same
        // check stands between it and us.
        EXPECT_EQ(platform::IsSaneDibBlock(dib), 0);
    }
    // The check must not be too strict either: the 24-bit top-down block passes as well.
    for (const Case& c : cases) EXPECT_EQ(platform::IsSaneDibBlock(c.dib), 1) << c.name;
    {
        // A 24-bit file with a colour table it does not use: the block keeps
        // the rows right after its header, as its readers expect them.
        const std::vector<uint8_t> rows = {7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0};
        std::vector<uint8_t> file = Dib(2, 2, 24, 0, {});
        // Set before the file header goes in front, while byte 32 still counts from the start of
        // the bitmap header.
        file[32] = 2;  // colours used
        file.insert(file.end(), {1, 1, 1, 0, 2, 2, 2, 0});
        file.insert(file.end(), rows.begin(), rows.end());
        // The row offset is 14 + 40 + 8 = 62, so the rows begin behind the two 4-byte colour
        // entries.
        file.insert(file.begin(), {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 8, 0, 0, 0});
        std::vector<uint8_t> dib;
        ASSERT_EQ(platform::BmpFileToDib(file, dib), 1);
        // The expected block has 0 at byte 32: the table is dropped and its count cleared
        // together, or a reader would look for the rows 8 bytes too late.
        EXPECT_EQ(dib, Dib(2, 2, 24, 0, rows));
    }
    std::vector<uint8_t> out;
    // The signature is correct, so the refusal has to come from reading what follows it.
    const std::string notPng = "\x89PNG\r\n\x1a\n garbage";
    EXPECT_EQ(platform::PngToDib(std::vector<uint8_t>(notPng.begin(), notPng.end()), out), 0);
    // Four bytes are less than the 14-byte file header, although they begin with the right
    // letters.
    EXPECT_EQ(platform::BmpFileToDib({'B', 'M', 0, 0}, out), 0);
}

TEST(ClipboardFormats, FileAddressesAreWrittenEscapedAndReadStrictly)
{
    const std::vector<std::u16string> paths = {u"/a b/c%d#e.jpg", u"/\u00e9/x?y"};
    // A percent sign in a name becomes %25, otherwise "c%d" would be read back as an escape. The
    // accented letter is escaped as its two UTF-8 bytes.
    EXPECT_EQ(platform::FormatUriList(paths), "file:///a%20b/c%25d%23e.jpg\r\nfile:///%C3%A9/x%3Fy\r\n");
    // Effect 2 gives the word cut. This format separates lines with a bare line feed and has none
    // after the last, unlike the list above.
    EXPECT_EQ(platform::FormatCopiedFiles(paths, 2), "cut\nfile:///a%20b/c%25d%23e.jpg\nfile:///%C3%A9/x%3Fy");
    EXPECT_EQ(platform::ParseUriList(platform::FormatUriList(paths)), paths);
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::u16string> paths;
    };
    // A line that can't be accepted is left out and the others are still read, so "/ok" survives
    // three bad neighbours. An escaped zero byte is refused because it would cut the name short
    // once used as a path. The word in front of a copy list is no file address and drops out the
    // same way.
    const Case cases[] = {
        {"local host and case of the scheme", "FILE://localhost/x\nfile:///y\n", {u"/x", u"/y"}},
        {"comments, other schemes, other hosts", "# c\nhttp://h/x\nfile://h/x\nsmb:///x\n/plain\n", {}},
        {"bad escapes and NUL", "file:///a%2\nfile:///a%zz\nfile:///a%00b\nfile:///ok\n", {u"/ok"}},
        {"queries are not names", "file:///a?b\nfile:///a#b\n", {}},
        {"escapes that are not UTF-8", "file:///a%FFb\nfile:///%C3\nfile:///%C3%A9\n", {u"/\u00e9"}},
        {"raw bytes that are not UTF-8", "file:///a\xff\n", {}},
        {"no final line end", "file:///last", {u"/last"}},
        {"copy list", "copy\nfile:///p", {u"/p"}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ParseUriList(c.text), c.paths) << c.name;
    // A NUL inside the text ends nothing early: the line is read within its size.
    const std::string withNul("file:///a\0b\nfile:///c", 21);
    EXPECT_EQ(platform::ParseUriList(withNul), (std::vector<std::u16string>{u"/c"}));
    EXPECT_EQ(platform::CopiedFilesEffect("cut\nfile:///x"), 2u);
    EXPECT_EQ(platform::CopiedFilesEffect("copy"), 1u);
    // An unknown first word gives 0, neither copy nor cut, even with a valid address after it.
    EXPECT_EQ(platform::CopiedFilesEffect("move\nfile:///x"), 0u);
}
