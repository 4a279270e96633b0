// The album list's file operations on real files: the clipboard lists of copy
// and cut, paste into the current folder, the trash and permanent deletion
// (always asked), folder renames that never replace anything and never touch
// ".." or dot-folders, moves across file systems, and lossless rotations
// checked against jpegtran.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "AlbumTestKit.h"
#include "album/AlbumFileOps.h"
#include "album/AlbumPhotoList.h"
#include "core/PhotoMetadata.h"
#include "platform/Clipboard.h"
#include "ui/ClipboardOps.h"
#include "ui/PasteFiles.h"

using namespace album_test;

namespace {

// Runs CAlbumFileOps on a real photo list and a temporary folder, with its dialogs replaced by
// hooks that record the call and return a scripted answer. A test writes its files first, adds
// them to the list with Add, sets selected flags, calls one operation and then checks the disk,
// the clipboard and the recorded questions and notices. Return values are compared with 1 for done
// and 0 for refused or nothing to do. Clipboard results are read back through ClipboardFiles, and
// rotated JPEGs are compared as decoded pixels, which needs djpeg, jpegtran and exiftool on the
// machine.
struct OpsRig {
    // The hooks capture this, so the rig has to stay where it was built; a copied or moved rig
    // would keep writing to the old one.
    OpsRig()
    {
        ops.m_ui.ask = [this](const std::u16string& text) {
            asked.push_back(text);
            return answer;
        };
        ops.m_ui.tell = [this](const std::u16string& text) { told.push_back(text); };
        ops.m_ui.refresh = [this] { ++refreshed; };
        ops.m_ui.currentFolder = [this] { return platform::ToUtf16(target); };
        // Replace questions are answered with no, so a paste expected to succeed here needs a free
        // name in the target folder.
        ops.m_ui.paste.askReplace = [](const std::u16string&, bool) { return false; };
    }
    CPhotoItem* Add(const std::string& path, bool selected)
    {
        // The kind comes from the disk, so a folder has to exist before it is added; a path not
        // found is classified as a file by GetImageFileType. The error code keeps a missing path
        // such as c.png from throwing.
        std::error_code ec;
        const int32_t kind = std::filesystem::is_directory(path, ec) || path.ends_with("/..")
                                 ? kFolderKind
                                 : GetImageFileType(std::string_view(path));
        CPhotoItem* item = r.list->AddFileItem(kind, platform::ToUtf16(path));
        item->selected = selected ? 1 : 0;
        return item;
    }

    TempDir dir;
    PhotoListRig<CSAlbumPhotoList> r;
    // Holds a reference to the list, so it must stay declared after r: members are built in this
    // order and destroyed in reverse.
    CAlbumFileOps ops{*r.list};
    // Read by the currentFolder hook at the time of the call, so a test can change the paste
    // destination between two operations.
    std::string target;
    bool answer = true;
    int refreshed = 0;
    std::vector<std::u16string> asked, told;
};

// Reads the clipboard back as another program would: the paths from the drop block, then the drop
// effect from its own format. A missing block gives an empty list, and a missing or short effect
// gives 0.
std::vector<std::u16string> ClipboardFiles(uint32_t& effect)
{
    size_t size = 0;
    std::vector<std::u16string> paths;
    std::unique_ptr<uint8_t[]> block = GetClipboardBytes(platform::kCfHdrop, size);
    if (block) platform::ParseDropFilesBlock(block.get(), size, paths);
    effect = 0;
    std::unique_ptr<uint8_t[]> drop = GetClipboardBytes(platform::PreferredDropEffectFormat(), size);
    // Assembles four little-endian bytes, so 02 00 00 00 gives 2. The top byte is widened first
    // because shifting it as a signed int could overflow.
    if (drop && size >= 4) effect = drop[0] | drop[1] << 8 | drop[2] << 16 | static_cast<uint32_t>(drop[3]) << 24;
    return paths;
}

// The decoded pixels of a JPEG as djpeg gives them (PPM), so that both files
// are read by the same independent decoder.
std::string DecodedPixels(const std::string& jpeg)
{
    const std::string ppm = jpeg + ".ppm";
    // An empty result means that djpeg failed. The single quotes let a path contain spaces.
    if (std::system(("djpeg -outfile '" + ppm + "' '" + jpeg + "'").c_str()) != 0) return {};
    std::string bytes = ReadBytes(ppm);
    std::remove(ppm.c_str());
    return bytes;
}

}  // namespace

TEST(AlbumFileOps, CopyAndCutPutTheSelectionOnTheClipboard)
{
    OpsRig o;
    WriteHalves(o.dir.File("a.jpg"), 32, 32);
    WriteHalves(o.dir.File("b.png"), 32, 32);
    std::filesystem::create_directory(o.dir.File("sub"));
    std::filesystem::create_directory(o.dir.File(".hidden"));
    o.Add(o.dir.File(".."), true);
    o.Add(o.dir.File(".hidden"), true);
    o.Add(o.dir.File("sub"), true);
    o.Add(o.dir.File("a.jpg"), true);
    o.Add(o.dir.File("b.png"), true);
    o.Add(o.dir.File("c.png"), false);

    // The length 8 is needed because the literal has embedded zeros and would otherwise end after
    // "/x". Each path ends in one zero and the list in one more: 3 + 4 + 1 = 8.
    EXPECT_EQ(CAlbumFileOps::PathListBlock({u"/x", u"/yz"}), std::u16string(u"/x\0/yz\0\0", 8));
    o.ops.CopySelectedFiles();
    uint32_t effect = 0;
    std::vector<std::u16string> paths = ClipboardFiles(effect);
    const std::u16string base = platform::ToUtf16(o.dir.Path());
    // Of the five selected items "..", and .hidden are left out; the rest keep the order of the
    // list.
    EXPECT_EQ(paths, (std::vector<std::u16string>{base + u"/sub", base + u"/a.jpg", base + u"/b.png"}));
    EXPECT_EQ(effect, kDropEffectCopy);

    o.ops.CutSelectedFiles();
    paths = ClipboardFiles(effect);
    // Cutting also leaves out the folder sub, which copying accepted, and replaces the earlier
    // clipboard content.
    EXPECT_EQ(paths, (std::vector<std::u16string>{base + u"/a.jpg", base + u"/b.png"}));
    EXPECT_EQ(effect, kDropEffectMove);
}

TEST(AlbumFileOps, PasteCopiesOrMovesIntoTheCurrentFolder)
{
    OpsRig o;
    std::filesystem::create_directory(o.dir.File("other"));
    o.target = o.dir.File("other");
    WriteHalves(o.dir.File("a.jpg"), 32, 32);
    WriteHalves(o.dir.File("b.jpg"), 32, 32);
    CPhotoItem* a = o.Add(o.dir.File("a.jpg"), true);
    CPhotoItem* b = o.Add(o.dir.File("b.jpg"), false);

    o.ops.CopySelectedFiles();
    EXPECT_EQ(o.ops.PasteClipboardFiles(), 1);
    EXPECT_EQ(ReadBytes(o.dir.File("other/a.jpg")), ReadBytes(o.dir.File("a.jpg")));
    EXPECT_EQ(o.refreshed, 1);
    EXPECT_EQ(ClipboardHasFormat(platform::kCfHdrop), 0);  // emptied after a paste

    a->selected = 0;
    b->selected = 1;
    // Taken before the paste, since the move removes the source and leaves nothing to compare
    // with.
    const std::string bytes = ReadBytes(o.dir.File("b.jpg"));
    o.ops.CutSelectedFiles();
    EXPECT_EQ(o.ops.PasteClipboardFiles(), 1);
    EXPECT_FALSE(PathExists(o.dir.File("b.jpg")));
    EXPECT_EQ(ReadBytes(o.dir.File("other/b.jpg")), bytes);

    // No current folder: nothing is pasted.
    o.target.clear();
    o.ops.CopySelectedFiles();
    EXPECT_EQ(o.ops.PasteClipboardFiles(), 0);
}

TEST(AlbumFileOps, PermanentDeleteAlwaysAsks)
{
    OpsRig o;
    WriteHalves(o.dir.File("a.jpg"), 16, 16);
    std::filesystem::create_directories(o.dir.File("sub/deeper"));
    WriteBytes(o.dir.File("sub/deeper/x.txt"), "x");
    // Nothing selected: no question at all.
    o.Add(o.dir.File(".."), false);
    EXPECT_EQ(o.ops.DeleteSelectedFiles(false), 0);
    EXPECT_TRUE(o.asked.empty());

    // From here ".." is selected too, and must neither be counted nor deleted.
    o.r.list->PhotoItem(0)->selected = 1;
    o.Add(o.dir.File("a.jpg"), true);
    o.Add(o.dir.File("sub"), true);
    o.answer = false;
    EXPECT_EQ(o.ops.DeleteSelectedFiles(false), 0);
    ASSERT_EQ(o.asked.size(), 1u);
    EXPECT_NE(o.asked[0].find(u"2"), std::u16string::npos) << "the count of items: a.jpg and sub, not \"..\"";
    EXPECT_TRUE(PathExists(o.dir.File("a.jpg")));
    EXPECT_TRUE(PathExists(o.dir.File("sub/deeper/x.txt")));
    EXPECT_TRUE(PathExists(o.dir.Path()));

    o.answer = true;
    // The result is a success flag and not a count: two items go, and it is still 1.
    EXPECT_EQ(o.ops.DeleteSelectedFiles(false), 1);
    EXPECT_EQ(o.asked.size(), 2u);
    EXPECT_FALSE(PathExists(o.dir.File("a.jpg")));
    EXPECT_FALSE(PathExists(o.dir.File("sub")));
    // Following the selected ".." would have removed the parent and this folder with it.
    EXPECT_TRUE(PathExists(o.dir.Path()));
}

// Run alone (ctest runs each test in its own process), so that GIO reads the
// private data folder before anything else asks for it.
TEST(AlbumFileOps, TrashKeepsTheFileWhereFileManagersRestoreIt)
{
    OpsRig o;
    const std::string data = o.dir.File("data");
    std::filesystem::create_directories(data);
    // Points the home trash into the temporary folder, so the test leaves the user's own trash
    // alone.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::filesystem::create_directory(o.dir.File("photos"));
    const std::string photo = o.dir.File("photos/sea.jpg");
    WriteHalves(photo, 16, 16);
    const std::string bytes = ReadBytes(photo);
    o.Add(photo, true);

    EXPECT_EQ(o.ops.DeleteSelectedFiles(true), 1);
    EXPECT_EQ(o.asked.size(), 1u);
    EXPECT_FALSE(PathExists(photo));
    // The trash of the home file system, as file managers and "gio list
    // trash://" read it: the file, and its record of where it came from.
    struct stat home {}, here {};
    ASSERT_EQ(::stat(data.c_str(), &home), 0);
    ASSERT_EQ(::stat(o.dir.Path().c_str(), &here), 0);
    // A file on another device than the data folder may go to a trash on its own device, so these
    // paths are checked only when both share one.
    if (home.st_dev == here.st_dev) {
        EXPECT_EQ(ReadBytes(data + "/Trash/files/sea.jpg"), bytes);
        const std::string info = ReadBytes(data + "/Trash/info/sea.jpg.trashinfo");
        // The record stores the path percent-encoded, so this plain comparison relies on a
        // temporary path without characters that need escaping.
        EXPECT_NE(info.find("Path=" + photo), std::string::npos) << info;
        EXPECT_NE(info.find("DeletionDate="), std::string::npos);
    }
    unsetenv("XDG_DATA_HOME");
}

TEST(AlbumFileOps, FolderRenameNeverReplacesAndLeavesDotFoldersAlone)
{
    OpsRig o;
    std::filesystem::create_directory(o.dir.File("trip"));
    std::filesystem::create_directory(o.dir.File("taken"));
    std::filesystem::create_directory(o.dir.File(".config"));
    WriteBytes(o.dir.File("trip/a.txt"), "a");
    WriteBytes(o.dir.File("taken/b.txt"), "b");
    // The folder name typed into the prompt, captured by reference so that later assignments take
    // effect; it is separate from the rig's yes or no in o.answer.
    std::u16string answer;
    int askedName = 0;
    o.ops.m_ui.askFolderName = [&](const std::u16string&) {
        ++askedName;
        return answer;
    };
    CPhotoItem* dotdot = o.Add(o.dir.File(".."), true);
    EXPECT_EQ(o.ops.Rename(), 0);
    // Deselected so that the next call meets .config alone.
    dotdot->selected = 0;
    CPhotoItem* dot = o.Add(o.dir.File(".config"), true);
    EXPECT_EQ(o.ops.Rename(), 0);
    EXPECT_EQ(askedName, 0) << "\"..\" and dot-folders are never offered for renaming";
    dot->selected = 0;

    o.Add(o.dir.File("trip"), true);
    // The name exists already: the rename is refused with one notice, and both folders keep their
    // contents.
    answer = u"taken";
    EXPECT_EQ(o.ops.Rename(), 0);
    EXPECT_EQ(ReadBytes(o.dir.File("taken/b.txt")), "b");
    EXPECT_EQ(ReadBytes(o.dir.File("trip/a.txt")), "a");
    EXPECT_EQ(o.told.size(), 1u);
    // A typed ".." is refused as well, since it names the parent and not a new folder.
    answer = u"..";
    EXPECT_EQ(o.ops.Rename(), 0);
    answer = u"Trip 2024";
    EXPECT_EQ(o.ops.Rename(), 1);
    EXPECT_EQ(ReadBytes(o.dir.File("Trip 2024/a.txt")), "a");
    EXPECT_FALSE(PathExists(o.dir.File("trip")));
    // Only the one successful rename refreshed the list; the refused ones did not.
    EXPECT_EQ(o.refreshed, 1);
}

TEST(AlbumFileOps, SelectedFilesGoToTheRenameDialog)
{
    OpsRig o;
    WriteHalves(o.dir.File("a.jpg"), 16, 16);
    std::filesystem::create_directory(o.dir.File("sub"));
    std::vector<RenameEntry> seen;
    o.ops.m_ui.renameFiles = [&](const std::vector<RenameEntry>& files) {
        seen = files;
        return 1;
    };
    // The folder comes first in the selection, yet the file still sends the call to the dialog
    // instead of the folder name prompt.
    o.Add(o.dir.File("sub"), true);
    o.Add(o.dir.File("a.jpg"), true);
    EXPECT_EQ(o.ops.Rename(), 1);
    ASSERT_EQ(seen.size(), 1u);  // folders are not converted
    EXPECT_EQ(seen[0].path, platform::ToUtf16(o.dir.File("a.jpg")));
    // The entry carries the name without its extension, while path keeps the full file name.
    EXPECT_EQ(seen[0].name, u"a");
}

TEST(AlbumFileOps, MoveAcrossFileSystemsCopiesThenRemoves)
{
    TempDir dir;
    struct stat shm {}, here {};
    // A plain rename cannot cross devices, so the copying path is reached only when the two device
    // numbers differ.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.Path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system";
    // The process id keeps parallel runs from sharing this file, which lies outside the temporary
    // folder.
    const std::string source = "/dev/shm/brevant-move-" + std::to_string(::getpid()) + ".jpg";
    WriteBytes(source, "picture bytes");
    WriteBytes(dir.File("taken.jpg"), "kept");
    // The occupied target refuses the move before anything is lost: it keeps its bytes and the
    // source stays.
    EXPECT_EQ(MovePathNoReplace(platform::ToUtf16(source), platform::ToUtf16(dir.File("taken.jpg"))), 0);
    EXPECT_EQ(ReadBytes(dir.File("taken.jpg")), "kept");
    EXPECT_TRUE(PathExists(source));
    EXPECT_EQ(MovePathNoReplace(platform::ToUtf16(source), platform::ToUtf16(dir.File("moved.jpg"))), 1);
    EXPECT_EQ(ReadBytes(dir.File("moved.jpg")), "picture bytes");
    EXPECT_FALSE(PathExists(source));
}

TEST(AlbumFileOps, LosslessRotationMatchesJpegtran)
{
    OpsRig o;
    // 70 x 50: partial blocks at the edges, which both drop.
    const std::string right = o.dir.File("right.jpg"), left = o.dir.File("left.jpg");
    // Neither side is a multiple of 8: 70 = 8 x 8 + 6 and 50 = 6 x 8 + 2.
    WriteHalves(right, 70, 50);
    std::filesystem::copy_file(right, left);
    // The references are made first because LosslessRotate changes the files in place. jpegtran
    // counts clockwise, so 270 is the quarter turn to the left.
    for (const auto& [file, angle] : {std::pair{right, "90"}, std::pair{left, "270"}}) {
        ASSERT_EQ(std::system(("jpegtran -rotate " + std::string(angle) + " -trim -outfile '" + file + ".ref' '" +
                               file + "'").c_str()),
                  0);
    }
    WriteHalves(o.dir.File("flat.png"), 20, 20);
    std::filesystem::create_directory(o.dir.File("sub"));
    CPhotoItem* r = o.Add(right, true);
    o.Add(o.dir.File("flat.png"), true);
    o.Add(o.dir.File("sub"), true);
    ASSERT_EQ(CreateImageBGRA8(r->image, 8, 8), 1);  // a thumbnail that must go
    o.ops.LosslessRotate(true);
    EXPECT_FALSE(r->image.HasPixels());
    const std::string expected = DecodedPixels(right + ".ref");
    // Without this check two failed decodes would both be empty and compare equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(DecodedPixels(right), expected);
    ASSERT_EQ(o.told.size(), 1u) << "one notice for the PNG and the folder";

    r->selected = 0;
    // Clears the PNG and the folder too, as they would cause another notice in the next rotation.
    for (int32_t i = 0; i < o.r.list->ItemCount(); ++i) o.r.list->PhotoItem(i)->selected = 0;
    o.Add(left, true);
    o.told.clear();
    o.ops.LosslessRotate(false);
    EXPECT_TRUE(o.told.empty());
    EXPECT_EQ(DecodedPixels(left), DecodedPixels(left + ".ref"));

    // A file that is no longer a JPEG is named in a notice and left alone.
    WriteBytes(left, "not a picture");
    o.ops.LosslessRotate(false);
    EXPECT_EQ(o.told.size(), 1u);
    EXPECT_EQ(ReadBytes(left), "not a picture");
}

TEST(AlbumFileOps, RotationByExifTurnsLandscapeStoredPhotosOnly)
{
    OpsRig o;
    struct Photo {
        const char* name;
        int w, h, orientation;
        bool turns;
    };
    // Orientation 6 asks for a quarter turn clockwise and 8 for one anticlockwise; both are
    // expected to turn only if stored wider than high.
    const Photo photos[] = {
        {"six.jpg", 64, 32, 6, true},       // unselected, turned all the same
        {"eight.jpg", 64, 32, 8, true},
        {"upright.jpg", 64, 32, 1, false},
        {"portrait.jpg", 32, 64, 6, false},  // stored portrait: left alone
    };
    for (const Photo& p : photos) {
        const std::string path = o.dir.File(p.name);
        WriteHalves(path, p.w, p.h);
        // The # makes exiftool take the orientation as a number, and -overwrite_original keeps it
        // from leaving a backup file in the folder.
        ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Orientation#=" + std::to_string(p.orientation) +
                               " '" + path + "'").c_str()),
                  0);
        o.Add(path, false);
    }
    // Read after exiftool has written the tags, so a later difference can come only from
    // RotateByExif.
    std::vector<std::string> before;
    for (const Photo& p : photos) before.push_back(ReadBytes(o.dir.File(p.name)));
    o.ops.RotateByExif();
    for (size_t i = 0; i < std::size(photos); ++i) {
        SCOPED_TRACE(photos[i].name);
        const std::string path = o.dir.File(photos[i].name);
        if (!photos[i].turns) {
            EXPECT_EQ(ReadBytes(path), before[i]);
            continue;
        }
        PhotoInfo info;
        ASSERT_EQ(ReadPhotoInfo(info, path), 1);
        // The sides swap: 64 x 32 is stored as 32 x 64 after the turn.
        EXPECT_EQ(info.width, photos[i].h);
        EXPECT_EQ(info.height, photos[i].w);
        // If the old value stayed, a viewer that honours it would turn the picture a second time.
        EXPECT_NE(info.orientation, photos[i].orientation);  // the tag went with the turn
    }
    // The orientation-6 photo turned clockwise, as jpegtran does it.
    const std::string ref = o.dir.File("six.ref.jpg");
    // six.jpg is already turned, so the reference starts from a fresh picture of the same size,
    // relying on WriteHalves to draw the same pixels again.
    WriteHalves(o.dir.File("six.src.jpg"), 64, 32);
    ASSERT_EQ(std::system(("jpegtran -rotate 90 -trim -outfile '" + ref + "' '" + o.dir.File("six.src.jpg") + "'").c_str()), 0);
    EXPECT_EQ(DecodedPixels(o.dir.File("six.jpg")), DecodedPixels(ref));
}
