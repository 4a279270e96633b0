// The album tab as the main window makes it: it lists the current folder
// and lists it again, keeping the items, when the watch thread reports a
// change on disk.
#include "AlbumTestKit.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "album/AlbumPage.h"
#include "app/AppData.h"

using namespace album_test;

TEST(AlbumPage, ShowsTheCurrentFolderAndFollowsItsChanges)
{
    TempDir dir;
    WriteHalves(dir.File("a.jpg"), 64, 48);
    GetAppGlobals().currentFolder = platform::ToUtf16(dir.Path());
    WindowRig rig(800, 600);
    SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    auto page = std::make_unique<CSAlbumPage>(u"Album");
    page->m_inputFlags |= kSpriteTakesInput;
    ASSERT_EQ(page->Create(nullptr, rig.window.get(), 1, 0, 0, 800, 600, 0), 1);
    rig.window->AddTopLevelSprite(page.get());
    CSAlbumPhotoList& list = page->PhotoList();
    // ".." and the photo.
    ASSERT_EQ(list.ItemCount(), 2);
    EXPECT_EQ(list.PhotoItem(0)->Caption(), u"..");
    CPhotoItem* a = list.PhotoItem(1);

    for (int i = 0; i < 250 && page->FolderWatch().WatchedFolder().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WriteHalves(dir.File("b.jpg"), 64, 48);
    for (int i = 0; i < 250 && list.ItemCount() < 3; ++i) {
        rig.host.PumpPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(list.ItemCount(), 3);
    EXPECT_EQ(list.PhotoItem(1), a);
    EXPECT_EQ(list.PhotoItem(2)->Caption(), u"b");
    page->FolderWatch().Stop();
    page->Release(1);
    page.reset();
    GetAppGlobals().currentFolder.clear();
    SetProgramFolder(u"");
}

TEST(AlbumPage, ToolbarFollowsTheSelectedFilesAndCyclesViewAndSort)
{
    EXPECT_EQ(NextAlbumViewMode(kListTiles), kListThumbs);
    EXPECT_EQ(NextAlbumViewMode(kListThumbs), kListLarge);
    EXPECT_EQ(NextAlbumViewMode(kListLarge), kListTiles);
    EXPECT_EQ(NextAlbumViewMode(kListDetails), kListDetails);
    EXPECT_EQ(NextAlbumSortKey(0), 1);
    EXPECT_EQ(NextAlbumSortKey(2), 0);
    EXPECT_EQ(NextAlbumSortKey(7), 7);

    TempDir dir;
    std::filesystem::create_directories(dir.File("Sub"));
    for (const char* f : {"a.jpg", "b.jpg", "c.jpg"}) WriteHalves(dir.File(f), 32, 24);
    GetAppGlobals().currentFolder = platform::ToUtf16(dir.Path());
    WindowRig rig(900, 600);
    SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    auto page = std::make_unique<CSAlbumPage>(u"Album");
    page->m_inputFlags |= kSpriteTakesInput;
    ASSERT_EQ(page->Create(nullptr, rig.window.get(), 1, 0, 0, 900, 600, 0), 1);
    rig.window->AddTopLevelSprite(page.get());
    CSAlbumPhotoList& list = page->PhotoList();
    ASSERT_EQ(list.ItemCount(), 5);  // "..", Sub, a, b, c
    CMetroPanel& bar = page->Toolbar();
    auto states = [&] {
        page->UpdateToolbarStates();
        std::string s;
        for (int32_t id : {kToolView, kToolEdit, kToolBatch, kToolMultiShot, kToolBatchPrint, kToolMenu, kToolSort})
            s += bar.GetItem(id)->enabled ? '1' : '0';
        return s;
    };
    // Folders do not count: with only Sub selected nothing needs a file.
    list.SelectItem(1, 0);
    EXPECT_EQ(states(), "0000011");
    list.SelectItem(2, 0);
    EXPECT_EQ(states(), "1110111");
    list.SelectItem(3, 1);
    EXPECT_EQ(states(), "0011111");
    // The server message button waits for a message.
    EXPECT_EQ(bar.GetItem(kToolServerMessage)->visible, 0);
    page->ShowServerMessage(u"News", u"text", u"");
    EXPECT_EQ(bar.GetItem(kToolServerMessage)->visible, 1);

    // ".." leads to the parent, a folder item into the folder.
    page->OpenItem(1, list.PhotoItem(1));
    EXPECT_EQ(page->CurrentFolder(), platform::ToUtf16(dir.File("Sub/")));
    ASSERT_EQ(list.PhotoItem(0)->Caption(), u"..");
    page->OpenItem(0, list.PhotoItem(0));
    EXPECT_EQ(page->CurrentFolder(), platform::ToUtf16(dir.Path() + "/"));
    // An item that left the list (a stale message) opens nothing.
    CPhotoItem* stale = list.PhotoItem(1);
    page->OpenItem(0, stale);
    EXPECT_EQ(page->CurrentFolder(), platform::ToUtf16(dir.Path() + "/"));

    page->FolderWatch().Stop();
    page->Release(1);
    page.reset();
    GetAppGlobals().currentFolder.clear();
    SetProgramFolder(u"");
}
