// The album's photo list: the context menu's enabled rules by selection, the
// information tip's text, items filled from the catalogue, right-click and
// Ctrl+A selection, and the hand-offs of the selection.
#include "AlbumTestKit.h"

#include "album/AlbumPhotoList.h"
#include "album/PhotoScanDb.h"
#include "core/PhotoMetadata.h"
#include "platform/WindowEvents.h"

using namespace album_test;

namespace {

using AlbumRig = PhotoListRig<CSAlbumPhotoList>;

// Adds files f0.. and folders d0.. and selects the first files and folders.
void Fill(CSAlbumPhotoList& list, int files, int folders, int selectedFiles, int selectedFolders)
{
    list.ClearAll();
    for (int i = 0; i < folders; ++i) {
        list.AddFile(u"/p/d" + std::u16string(1, char16_t(u'0' + i)), kFolderKind)->selected = i < selectedFolders;
    }
    for (int i = 0; i < files; ++i) {
        list.AddFile(u"/p/f" + std::u16string(1, char16_t(u'0' + i)) + u".jpg", kFileTypeJpeg)->selected =
            i < selectedFiles;
    }
    list.Layout(true);
}

// Commands of the menu with their enabled flags, separators left out.
std::vector<std::pair<int32_t, int32_t>> Items(const CSMenu& menu)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (size_t i = 0; i < menu.ItemCount(); ++i)
        if (!menu.Item(i).separator) out.emplace_back(menu.Item(i).command, menu.Item(i).enabled);
    return out;
}

int32_t Enabled(const CSMenu& menu, int32_t command)
{
    for (const auto& [c, on] : Items(menu))
        if (c == command) return on;
    return -1;  // not in the menu
}

}  // namespace

TEST(AlbumPhotoList, ContextMenuEnablesItemsBySelection)
{
    AlbumRig r;
    ASSERT_EQ(r.created, 1);
    struct Case {
        const char* name;
        int files, folders;  // selected
        std::vector<int32_t> on, off;
    } cases[] = {
        {"nothing selected", 0, 0, {kCmdRotateExif, kCmdNewFolder, kCmdRefresh},
         {kCmdView, kCmdEdit, kCmdBatchPrint, kCmdBatch, kCmdRotateLeft, kCmdRename, kCmdDelete, kCmdCopy,
          kCmdCut, kCmdPaste, kCmdMultiShot, kCmdMultiHdr, kCmdMulti3D, kCmdAddTag, kCmdProperty}},
        {"one file", 1, 0, {kCmdView, kCmdEdit, kCmdBatchPrint, kCmdBatch, kCmdRename, kCmdAddTag, kCmdProperty},
         {kCmdMultiShot, kCmdMultiHdr, kCmdMulti3D}},
        {"two files", 2, 0, {kCmdBatch, kCmdMultiShot, kCmdMultiHdr, kCmdMulti3D},
         {kCmdView, kCmdEdit, kCmdAddTag, kCmdProperty}},
        {"three files", 3, 0, {kCmdMultiShot, kCmdMultiHdr}, {kCmdMulti3D}},
        {"four files", 4, 0, {kCmdMultiShot}, {kCmdMultiHdr, kCmdMulti3D}},
        {"a folder alone", 0, 1, {kCmdRename, kCmdDelete, kCmdCopy, kCmdCut}, {kCmdView, kCmdBatch, kCmdBatchPrint}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(*r.list, 4, 1, c.files, c.folders);
        CSMenu menu;
        r.list->BuildContextMenu(menu);
        for (int32_t command : c.on) EXPECT_EQ(Enabled(menu, command), 1) << command;
        for (int32_t command : c.off) EXPECT_EQ(Enabled(menu, command), 0) << command;
        EXPECT_EQ(Enabled(menu, kCmdChromaKey), -1);  // Brevant edition
        EXPECT_EQ(Enabled(menu, kCmdPasteTag), -1);   // folder tab
    }

    // The Korvel edition adds the matting commands; the search tab offers
    // paste with tag instead of paste and no new folder; files on the
    // clipboard enable the paste items.
    r.list->m_korvelEdition = 1;
    r.list->m_hooks.searchTabCurrent = [] { return true; };
    r.list->m_hooks.tagNodeSelected = [] { return true; };
    r.list->m_hooks.clipboardHasFiles = [] { return true; };
    Fill(*r.list, 2, 0, 1, 0);
    CSMenu menu;
    r.list->BuildContextMenu(menu);
    EXPECT_EQ(Enabled(menu, kCmdChromaKey), 1);
    EXPECT_EQ(Enabled(menu, kCmdInOut), 1);
    EXPECT_EQ(Enabled(menu, kCmdPasteTag), 1);
    EXPECT_EQ(Enabled(menu, kCmdPaste), -1);
    EXPECT_EQ(Enabled(menu, kCmdNewFolder), -1);
    EXPECT_EQ(std::u16string(menu.Item(menu.ItemCount() - 1).accelerator), u"F5");
}

TEST(AlbumPhotoList, InfoTipText)
{
    PhotoListRig<> r;  // the string table
    auto date = [](int y, int m, int d, int h = 0, int mi = 0) {
        return SystemTime{static_cast<uint16_t>(y), static_cast<uint16_t>(m), 0, static_cast<uint16_t>(d),
                          static_cast<uint16_t>(h), static_cast<uint16_t>(mi), 0, 0};
    };
    struct Case {
        const char* name;
        std::function<void(PhotoInfo&)> fill;
        std::u16string text;
        int32_t lines;
    } cases[] = {
        {"catalogued without EXIF: size and file time",
         [&](PhotoInfo& i) { i.width = 640; i.height = 480; i.fileTime = date(2009, 3, 7, 8, 5); },
         u"name\r\n640x480 \r\nModified 2009/3/7 08:05", 2},
        {"everything",
         [&](PhotoInfo& i) {
             i.width = 4000; i.height = 3000; i.fileSize = 2048; i.fNumber = {28, 10};
             i.exposureTime = {10, 2000}; i.iso = 200; i.flash = 1; i.digitizedDate = date(2010, 5, 6);
             i.shootingDate = date(2011, 1, 2); i.fileTime = date(2012, 1, 1, 12, 0);
         },
         u"name\r\n4000x3000 2.0K\r\nF2.8 1/200 ISO 200 Flash\r\nTaken 2011/1/2\r\nModified 2012/1/1 12:00", 4},
        {"one third stays, two thirds not near 1/n",
         [](PhotoInfo& i) { i.exposureTime = {1, 3}; }, u"name\r\n1/3 \r\n", 1},
        {"2/3", [](PhotoInfo& i) { i.exposureTime = {2, 3}; }, u"name\r\n2/3 \r\n", 1},
        {"long exposure", [](PhotoInfo& i) { i.exposureTime = {30, 1}; }, u"name\r\n30.0 \r\n", 1},
        {"digitized date alone", [&](PhotoInfo& i) { i.digitizedDate = date(2010, 5, 6); },
         u"name\r\nTaken 2010/5/6\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoInfo info;
        c.fill(info);
        int32_t lines = -1;
        EXPECT_EQ(BuildInfoTipText(u"name", info, lines), c.text);
        EXPECT_EQ(lines, c.lines);
    }
    // The stored exposure is simplified in place; the caption is cut to 50.
    PhotoInfo info;
    info.exposureTime = {10, 2000};
    int32_t lines = 0;
    const std::u16string text = BuildInfoTipText(std::u16string(60, u'x'), info, lines);
    EXPECT_EQ(info.exposureTime.numerator, 1);
    EXPECT_EQ(info.exposureTime.denominator, 200);
    EXPECT_EQ(text.substr(0, 52), std::u16string(48, u'x') + u"..\r\n");
}

TEST(AlbumPhotoList, FileItemTakesCatalogueDataAndFileTime)
{
    TempDir dir;
    const std::string path = dir.File("cat.jpg");
    WriteHalves(path, 640, 480);
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -FNumber=2.8 -ExposureTime=1/250 -ISO=100 -ExifIFD:Flash#=1 "
                           "'-DateTimeOriginal=2009:03:07 08:05:00' '" + path + "' >/dev/null 2>&1").c_str()),
              0);
    ASSERT_EQ(std::system(("touch -d '2015-06-01 10:20:00 UTC' '" + path + "'").c_str()), 0);
    PhotoDatabase& db = ThePhotoDatabase();
    std::vector<uint8_t> record;
    ASSERT_EQ(PhotoDbReadFileInfo(platform::ToUtf16(path), record, nullptr), 1);
    ASSERT_EQ(PhotoDbAppend(db, record), 1);

    AlbumRig r;
    CPhotoItem* item = r.list->AddFileItem(kFileTypeJpeg, platform::ToUtf16(path));
    ASSERT_NE(item, nullptr);
    const PhotoInfo& info = item->photoInfo;
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.iso, 100);
    EXPECT_EQ(info.flash, 1);
    EXPECT_EQ(info.exposureTime.numerator, 1);
    EXPECT_EQ(info.exposureTime.denominator, 250);
    EXPECT_EQ(info.fNumber.numerator, 28);
    EXPECT_EQ(info.fNumber.denominator, 10);
    EXPECT_EQ(info.shootingDate.year, 2009);
    EXPECT_EQ(info.digitizedDate.day, 7);
    EXPECT_EQ(info.fileTime.year, 2015);
    EXPECT_EQ(info.fileTime.hour, 10);
    EXPECT_EQ(info.fileTime.minute, 20);

    // A file the catalogue does not hold keeps an empty record but gets its
    // file time; a folder gets neither.
    const std::string other = dir.File("other.jpg");
    WriteHalves(other, 64, 48);
    CPhotoItem* plain = r.list->AddFileItem(kFileTypeJpeg, platform::ToUtf16(other));
    EXPECT_EQ(plain->photoInfo.width, 0);
    EXPECT_NE(plain->photoInfo.fileTime.year, 0);
    EXPECT_EQ(r.list->AddFileItem(kFolderKind, platform::ToUtf16(dir.Path()))->photoInfo.fileTime.year, 0);
    PhotoDbFree(db);
}

TEST(AlbumPhotoList, RightClickAndCtrlASelection)
{
    AlbumRig r;
    Fill(*r.list, 3, 1, 0, 0);  // d0, f0, f1, f2
    r.list->m_items[2]->selected = 1;
    r.list->m_items[3]->selected = 1;
    r.rig.Frame();
    auto centre = [&](int i) {
        const CListItem* it = r.list->m_items[static_cast<size_t>(i)];
        return SpritePoint{it->shownX + it->cellWidth / 2, it->shownY + it->cellHeight / 2};
    };
    auto selected = [&] {
        std::vector<int> out;
        for (int i = 0; i < r.list->ItemCount(); ++i)
            if (r.list->m_items[static_cast<size_t>(i)]->selected) out.push_back(i);
        return out;
    };
    // On one of the selected items: the selection stays, the menu opens.
    SpritePoint p = centre(3);
    r.list->OnRButtonDown(p.x, p.y, 0);
    EXPECT_EQ(selected(), (std::vector<int>{2, 3}));
    EXPECT_GT(r.list->m_contextMenu.ItemCount(), 0u);
    r.list->m_contextMenu.Close(false);
    // On an unselected item: it alone; with Ctrl: toggled into the selection.
    p = centre(1);
    r.list->OnRButtonDown(p.x, p.y, platform::MK_CONTROL);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
    r.list->m_contextMenu.Close(false);
    p = centre(0);
    r.list->OnRButtonDown(p.x, p.y, 0);
    EXPECT_EQ(selected(), (std::vector<int>{0}));
    r.list->m_contextMenu.Close(false);
    // On empty space: nothing selected.
    r.list->OnRButtonDown(5, 470, 0);
    EXPECT_TRUE(selected().empty());
    r.list->m_contextMenu.Close(false);
    // Ctrl+A: every file, no folder.
    r.list->m_items[0]->selected = 1;
    r.list->SelectAllFiles();
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(r.list->CountSelected(1), 3);
    EXPECT_EQ(r.list->CountSelected(2), 0);
}

TEST(AlbumPhotoList, SelectionHandOffs)
{
    AlbumRig r;
    std::vector<std::u16string> batch;
    std::vector<std::pair<std::u16string, int32_t>> opened;
    r.list->m_hooks.batchConvert = [&](const std::vector<std::u16string>& p) { batch = p; };
    r.list->m_hooks.openDocument = [&](const std::u16string& p, int32_t m) { opened.emplace_back(p, m); };
    r.list->m_albumPage = r.parent;

    // Edit with three files selected goes to batch conversion.
    Fill(*r.list, 3, 1, 3, 1);
    r.list->RunCommand(kCmdEdit);
    EXPECT_EQ(batch, (std::vector<std::u16string>{u"/p/f0.jpg", u"/p/f1.jpg", u"/p/f2.jpg"}));
    EXPECT_TRUE(opened.empty());
    // With one file: the editor, and matting straight away.
    Fill(*r.list, 3, 0, 1, 0);
    r.list->RunCommand(kCmdEdit);
    r.list->RunCommand(kCmdInOut);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], (std::pair<std::u16string, int32_t>{u"/p/f0.jpg", 0}));
    EXPECT_EQ(opened[1].second, 2);
    // View posts the first selected file to the album page; merges go there too.
    r.list->RunCommand(kCmdView);
    r.list->RunCommand(kCmdMultiHdr);
    const auto messages = r.Pump();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].code, kSmListActivated);
    EXPECT_EQ(messages[0].p1, 0);
    EXPECT_EQ(messages[1].code, kSmMenuCommand);
    EXPECT_EQ(messages[1].p1, kCmdMultiHdr);
    // Batch print leaves raw files out after asking; No prints nothing.
    std::vector<std::u16string> printed;
    bool asked = false;
    r.list->m_hooks.batchPrint = [&](const std::vector<std::u16string>& p) { printed = p, asked = true; };
    r.list->ClearAll();
    r.list->AddFile(u"/p/a.jpg", kFileTypeJpeg)->selected = 1;
    r.list->AddFile(u"/p/b.dng", kFileTypeRaw)->selected = 1;
    for (uint32_t key : {uint32_t{'N'}, uint32_t{'Y'}}) {
        ResetKeyRepeatFilter();
        r.rig.host.ScriptKey(key, true);
        r.rig.host.ScriptKey(key, false);
        r.list->RunCommand(kCmdBatchPrint);
        EXPECT_EQ(asked, key == 'Y');
    }
    EXPECT_EQ(printed, (std::vector<std::u16string>{u"/p/a.jpg"}));
    // A folder first in the selection opens nothing.
    Fill(*r.list, 1, 1, 1, 1);
    r.list->OpenFocused(0);
    EXPECT_EQ(opened.size(), 2u);
}
