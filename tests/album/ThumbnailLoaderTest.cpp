// The two thumbnail loaders over a fixture folder: quick and second-pass
// thumbnails of at most 200 pixels, the photo information filled once, the
// placeholder for unreadable files, requests of removed items dropped, and
// the folder composites with their miniature boxes.
#include "AlbumTestKit.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "ui/SpriteRegistry.h"

using namespace album_test;

namespace {

// A photo list that counts the thumbnail reports it receives, by item id.
class CCountingList : public CSPhotoList {
public:
    int32_t OnMessage(const SpriteMessage& message) override
    {
        if (message.code == kSmThumbnailReady) ++reports[static_cast<int32_t>(message.p1)];
        return CSPhotoList::OnMessage(message);
    }
    std::map<int32_t, int> reports;
};

struct LoaderRig : PhotoListRig<CCountingList> {
    LoaderRig() { DrainQueues(); }
    // A first-pass request for the item, as the list queues it when drawn.
    void Request(CPhotoItem* item)
    {
        ThumbnailRequest r;
        r.itemId = item->itemId;
        r.pass = 1;
        r.thumbnail = &item->image;
        r.list = list.get();
        r.listId = list->m_registryId;
        r.photoInfo = &item->photoInfo;
        r.notifyId = item->itemId;
        const std::u16string path(item->Path());
        std::copy(path.begin(), path.end(), r.path);
        QueueThumbnailRequest(FirstPassLoader(), r);
    }
    CPhotoItem* Add(const std::string& path, int32_t kind)
    {
        return list->AddFile(platform::ToUtf16(path), kind);
    }
    int Reports(const CPhotoItem* item)
    {
        rig.host.PumpPending();
        return list->reports[item->itemId];
    }
};

}  // namespace

TEST(ThumbnailLoader, FixtureFolderGetsThumbnailsAndReportsByKind)
{
    TempDir dir;
    WriteBigJpegWithThumbnail(dir, "big.jpg");
    WriteHalves(dir.File("small.jpg"), 640, 480);
    WriteHalves(dir.File("tall.png"), 300, 900);
    WriteDng(dir.File("shot.dng"));
    WriteBytes(dir.File("broken.jpg"), "not a jpeg at all");
    LoaderRig r;
    ASSERT_EQ(r.created, 1);
    CPhotoItem* big = r.Add(dir.File("big.jpg"), kFileTypeJpeg);
    CPhotoItem* small = r.Add(dir.File("small.jpg"), kFileTypeJpeg);
    CPhotoItem* tall = r.Add(dir.File("tall.png"), kFileTypePng);
    CPhotoItem* raw = r.Add(dir.File("shot.dng"), kFileTypeRaw);
    CPhotoItem* broken = r.Add(dir.File("broken.jpg"), kFileTypeJpeg);
    for (CPhotoItem* item : {big, small, tall, raw, broken}) r.Request(item);

    // First pass: the big JPEG shows its green embedded thumbnail and has a
    // second pass waiting; the raw file has none.
    while (FirstPassLoader().ServeFront()) {
    }
    ASSERT_TRUE(big->image.HasPixels());
    EXPECT_TRUE(Near(big->image.Row(big->image.height / 2)[10], Pixel8{60, 180, 90, 255}));
    EXPECT_EQ(SecondPassLoader().QueueLength(), 1u);
    EXPECT_EQ(r.Reports(big), 1);
    ASSERT_EQ(SecondPassLoader().ServeFront(), 1);
    EXPECT_EQ(r.Reports(big), 2);
    // Now decoded from the photo itself: blue left, yellow right, 200 x 120.
    EXPECT_EQ(big->image.width, 200);
    EXPECT_EQ(big->image.height, 120);
    EXPECT_TRUE(Near(big->image.Row(60)[5], Pixel8{200, 40, 20, 255}));
    EXPECT_TRUE(Near(big->image.Row(60)[195], Pixel8{30, 210, 220, 255}));

    struct Expect {
        CPhotoItem* item;
        int32_t width, height, reports;
    } expected[] = {{small, 200, 150, 1}, {tall, 66, 200, 1}, {raw, 0, 0, 1}};
    for (const Expect& e : expected) {
        SCOPED_TRACE(platform::ToUtf8(e.item->Path()));
        ASSERT_TRUE(e.item->image.HasPixels());
        EXPECT_LE(std::max(e.item->image.width, e.item->image.height), kThumbnailSide);
        if (e.width) {
            EXPECT_EQ(e.item->image.width, e.width);
            EXPECT_EQ(e.item->image.height, e.height);
        }
        EXPECT_EQ(r.Reports(e.item), e.reports);
    }
    // The photo information was read from the files while empty.
    EXPECT_EQ(small->photoInfo.width, 640);
    EXPECT_EQ(raw->photoInfo.width, kSyntheticDngWidth);
    // The unreadable file shows the list's unknown-file picture, unreported.
    ASSERT_TRUE(broken->image.HasPixels());
    EXPECT_EQ(broken->image.width, r.list->m_unknownPicture.width);
    EXPECT_EQ(r.Reports(broken), 0);
    EXPECT_EQ(SecondPassLoader().QueueLength(), 0u);
}

TEST(ThumbnailLoader, RemovedItemsDuplicatesAndOddPassesAreDropped)
{
    TempDir dir;
    WriteHalves(dir.File("a.png"), 400, 300);
    WriteBigJpegWithThumbnail(dir, "b.jpg");
    LoaderRig r;
    CPhotoItem* a = r.Add(dir.File("a.png"), kFileTypePng);
    CPhotoItem* b = r.Add(dir.File("b.jpg"), kFileTypeJpeg);

    // A duplicate first-pass request finds pixels and is skipped.
    r.Request(a);
    r.Request(a);
    r.ServeAll();
    EXPECT_EQ(r.Reports(a), 1);

    // The second pass always reloads; a pass of 3 is dropped untouched.
    ThumbnailRequest again;
    again.itemId = a->itemId;
    again.pass = 2;
    again.thumbnail = &a->image;
    again.list = r.list.get();
    again.listId = r.list->m_registryId;
    again.notifyId = a->itemId;
    const std::u16string path(a->Path());
    std::copy(path.begin(), path.end(), again.path);
    QueueThumbnailRequest(SecondPassLoader(), again);
    again.pass = 3;
    QueueThumbnailRequest(SecondPassLoader(), again);
    r.ServeAll();
    EXPECT_EQ(r.Reports(a), 2);

    // Removed before its first pass: nothing written, nothing reported, and
    // the second pass it would have queued is never made.
    r.Request(b);
    r.list->DetachItems();
    r.list->DeleteDetachedItems();
    r.ServeAll();
    EXPECT_EQ(SecondPassLoader().QueueLength(), 0u);
    r.rig.host.PumpPending();
    EXPECT_EQ(r.list->reports.size(), 1u);
}

TEST(ThumbnailLoader, MiniatureBoxesAndRejections)
{
    ScopedImage<ImageBGRA8> canvas, mini;
    ASSERT_EQ(CreateImageBGRA8(*canvas, 200, 200), 1);
    ASSERT_EQ(CreateImageBGRA8(*mini, 64, 32), 1);
    struct Case {
        const char* name;
        int32_t index, w, h, result;
        int32_t x, y;  // where the miniature's top-left pixel lands; -1 none
    } cases[] = {
        {"box 0, wide: left edge, centred down", 0, 64, 32, 1, 130, 73},
        {"box 1, tall: centred across, at the top", 1, 32, 64, 1, 106 + 16, 73},
        {"box 2", 2, 64, 64, 1, 82, 89},
        {"box 3", 3, 64, 64, 1, 58, 105},
        {"above 64 is rejected", 0, 65, 40, 0, -1, -1},
        {"beyond 3:1 is rejected", 0, 64, 20, 0, -1, -1},
        {"index above 4 counts without drawing", 5, 64, 64, 1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(canvas->Pixels(), canvas->Pixels() + canvas->pixelCount, Pixel8{0, 0, 0, 255});
        ASSERT_EQ(CreateImageBGRA8(*mini, c.w, c.h), 1);
        std::fill(mini->Pixels(), mini->Pixels() + mini->pixelCount, Pixel8{255, 255, 255, 255});
        EXPECT_EQ(PlaceFolderMiniature(c.index, *mini, *canvas), c.result);
        int64_t white = 0;
        int32_t firstX = -1, firstY = -1;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x)
                if (canvas->Row(y)[x].r == 255) {
                    if (white++ == 0) firstX = x, firstY = y;
                }
        if (c.x < 0) {
            EXPECT_EQ(white, 0);
        } else {
            EXPECT_EQ(white, int64_t{c.w} * c.h);
            EXPECT_EQ(firstX, c.x);
            EXPECT_EQ(firstY, c.y);
        }
    }
    // A canvas below 198 pixels is left alone but the miniature counts.
    ScopedImage<ImageBGRA8> smallCanvas;
    ASSERT_EQ(CreateImageBGRA8(*smallCanvas, 197, 200), 1);
    EXPECT_EQ(PlaceFolderMiniature(0, *mini, *smallCanvas), 1);
}

TEST(ThumbnailLoader, FolderCompositeSkipsSubfoldersRawAndUnknown)
{
    TempDir dir;
    namespace fs = std::filesystem;
    const std::string photos = dir.File("photos");
    fs::create_directories(photos + "/sub.png");  // a folder with an image name
    WriteDng(photos + "/raw.dng");
    WriteBytes(photos + "/notes.txt", "text");
    WriteSolid(photos + "/wide.png", 400, 100, Pixel8{0, 0, 255, 255});  // 4:1 after fitting
    WriteSolid(photos + "/red.png", 120, 120, Pixel8{0, 0, 255, 255});
    fs::create_directories(dir.File("empty"));
    PhotoListRig<> r;  // loads the skin's folder picture path

    ScopedImage<ImageBGRA8> backdrop, composite, bare;
    ASSERT_EQ(LoadImageFile(GetUIResources().programFolder + u"skin/folderthumb.png", *backdrop), 1);
    ASSERT_EQ(MakeFolderThumbnail(*bare, FirstPassLoader(), platform::ToUtf16(dir.File("empty")).c_str()), 1);
    ASSERT_EQ(bare->width, backdrop->width);
    EXPECT_TRUE(std::equal(bare->data, bare->data + bare->byteSize, backdrop->data));

    ASSERT_EQ(MakeFolderThumbnail(*composite, FirstPassLoader(), platform::ToUtf16(photos).c_str()), 1);
    // Only red.png is placed, in box 0 (the wide one is rejected whatever
    // the enumeration order); box 1 keeps the backdrop.
    EXPECT_TRUE(Near(composite->Row(57 + 32)[130 + 32], Pixel8{0, 0, 255, 255}, 4));
    EXPECT_TRUE(Near(composite->Row(73 + 60)[106 + 2], backdrop->Row(73 + 60)[106 + 2], 0));
    // A missing folder gives the backdrop alone.
    ASSERT_EQ(MakeFolderThumbnail(*bare, FirstPassLoader(), platform::ToUtf16(dir.File("gone")).c_str()), 1);
}

TEST(ThumbnailLoader, ThreadsServeUntilStoppedAndReportThroughTheWindow)
{
    TempDir dir;
    WriteBigJpegWithThumbnail(dir, "big.jpg");
    WriteDng(dir.File("raw.dng"));
    LoaderRig r;
    CPhotoItem* big = r.Add(dir.File("big.jpg"), kFileTypeJpeg);
    CPhotoItem* raw = r.Add(dir.File("raw.dng"), kFileTypeRaw);
    ASSERT_EQ(FirstPassLoader().Start(*r.rig.window), 1);
    ASSERT_EQ(SecondPassLoader().Start(*r.rig.window), 1);
    r.Request(big);
    r.Request(raw);
    for (int i = 0; i < 300 && (r.Reports(big) < 2 || r.Reports(raw) < 1); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(r.Reports(big), 2);
    EXPECT_EQ(r.Reports(raw), 1);
    FirstPassLoader().Stop();
    SecondPassLoader().Stop();
    EXPECT_FALSE(FirstPassLoader().Running());
}
