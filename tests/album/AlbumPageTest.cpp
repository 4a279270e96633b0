// The album tab as the main window makes it: it lists the current folder
// and lists it again, keeping the items, when the watch thread reports a
// change on disk.
#include "AlbumTestKit.h"

#include <chrono>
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
