// A folder listed into the album's photo list, and listed again after the
// watch thread saw a change: the surviving items keep their ids and
// thumbnails, the new file is added, the removed one is gone.
#include "AlbumTestKit.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "album/AlbumPhotoList.h"
#include "album/FolderListing.h"
#include "album/FolderWatchThread.h"

using namespace album_test;

TEST(FolderListing, WatchReportLeadsToARefreshThatKeepsSurvivors)
{
    TempDir dir;
    std::filesystem::create_directories(dir.File("sub"));
    WriteHalves(dir.File("a.jpg"), 64, 48);
    WriteHalves(dir.File("b.png"), 64, 48);
    WriteBytes(dir.File("notes.txt"), "x");
    WriteBytes(dir.File(".hidden.jpg"), "x");
    PhotoListRig<CSAlbumPhotoList> r;
    const std::u16string folder = platform::ToUtf16(dir.Path());
    ASSERT_EQ(ListFolderIntoPhotoList(*r.list, folder, false), 1);
    ASSERT_EQ(r.list->ItemCount(), 3);
    EXPECT_TRUE(r.list->PhotoItem(0)->IsFolder());
    CPhotoItem* a = r.list->PhotoItem(1);
    EXPECT_EQ(a->Caption(), u"a");
    ASSERT_EQ(CreateImageBGRA8(a->image, 8, 8), 1);
    const int32_t aId = a->itemId;

    CFolderWatchThread watch;
    watch.SetTarget(r.parent);
    watch.SetWatchPath(folder);
    ASSERT_EQ(watch.Start(), 1);
    for (int i = 0; i < 250 && watch.WatchedFolder().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::filesystem::remove(dir.File("b.png"));
    WriteHalves(dir.File("c.jpg"), 64, 48);
    bool reported = false;
    for (int i = 0; i < 250 && !reported; ++i) {
        for (const SpriteMessage& m : r.Pump()) reported = reported || m.code == kSmFolderChanged;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(reported);
    watch.Stop();

    ASSERT_EQ(ListFolderIntoPhotoList(*r.list, folder, true), 1);
    ASSERT_EQ(r.list->ItemCount(), 3);
    EXPECT_EQ(r.list->PhotoItem(1), a);
    EXPECT_EQ(a->itemId, aId);
    EXPECT_TRUE(a->image.HasPixels());
    EXPECT_EQ(r.list->PhotoItem(2)->Caption(), u"c");
    // A folder that cannot be read leaves the list as it was.
    EXPECT_EQ(ListFolderIntoPhotoList(*r.list, folder + u"/gone", false), 0);
    EXPECT_EQ(r.list->ItemCount(), 3);
}
