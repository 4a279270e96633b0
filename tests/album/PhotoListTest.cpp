// The photo list: captions and registration of items, the three sort keys,
// a refresh that keeps surviving items with their ids and thumbnails, and the
// thumbnail requests that only drawn items make.
#include "AlbumTestKit.h"

#include "ui/SpriteRegistry.h"

using namespace album_test;

namespace {

SystemTime At(int year, int month, int day, int hour = 0, int minute = 0)
{
    return SystemTime{static_cast<uint16_t>(year), static_cast<uint16_t>(month), 0, static_cast<uint16_t>(day),
                      static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), 0, 0};
}

std::vector<std::u16string> Captions(const CSPhotoList& list)
{
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < list.ItemCount(); ++i) out.emplace_back(list.GetItem(i)->Caption());
    return out;
}

}  // namespace

TEST(PhotoList, DateKeyAndDateText)
{
    EXPECT_EQ(PhotoDateKey(At(2009, 3, 7, 8, 5)), 1056074885u);
    EXPECT_EQ(PhotoDateKey(At(2009, 3, 7, 8, 5)) >> 1, 528037442u);
    EXPECT_EQ(PhotoDateKey(At(0, 3, 7, 8, 5)), 0u);
    EXPECT_EQ(FormatPhotoDate(At(2009, 3, 7, 8, 5)), u"2009/3/7 08:05");
}

TEST(PhotoList, AddFileCaptionsPlaceholdersAndRegistration)
{
    PhotoListRig<> r;
    ASSERT_EQ(r.created, 1);
    struct Case {
        const char16_t* path;
        int32_t kind;
        const char16_t* caption;
    } cases[] = {
        {u"/p/holiday.jpg", kFileTypeJpeg, u"holiday"},
        {u"/p/a.b", kFolderKind, u"a.b"},
        {u"/p/.hidden.png", kFileTypePng, u".hidden"},
        {u"/p/x/..", kFolderKind, u".."},
    };
    for (const Case& c : cases) {
        CPhotoItem* item = r.list->AddFile(c.path, c.kind);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Caption(), c.caption);
        EXPECT_EQ(item->Path(), c.path);
        EXPECT_EQ(item->kind, c.kind);
        EXPECT_EQ(IsSpriteIdAlive(item->itemId), 1);
        EXPECT_EQ(item->fallbackImage, c.kind == kFolderKind ? &r.list->m_folderPicture : &r.list->m_unknownPicture);
    }
    const int32_t id = r.list->PhotoItem(0)->itemId;
    r.list->ClearAll();
    EXPECT_EQ(IsSpriteIdAlive(id), 0);
}

TEST(PhotoList, SortKeysOrderFoldersFirstThenByKey)
{
    PhotoListRig<> r;
    auto add = [&](const char16_t* path, int32_t kind, SystemTime taken, SystemTime digitized, SystemTime file) {
        CPhotoItem* item = r.list->AddFile(path, kind);
        item->photoInfo.shootingDate = taken;
        item->photoInfo.digitizedDate = digitized;
        item->photoInfo.fileTime = file;
    };
    const SystemTime none{};
    // "b" has only a date taken, "c" both (placed by the date digitized), "d"
    // no EXIF date but the newest file; "e" and "f" were written in one minute.
    add(u"/p/b.jpg", 1, At(2010, 1, 1), none, At(2011, 1, 1));
    add(u"/p/c.jpg", 1, At(2012, 1, 1), At(2009, 6, 1), At(2011, 2, 1));
    add(u"/p/d.jpg", 1, none, none, At(2020, 1, 1));
    add(u"/p/F.jpg", 1, none, At(2015, 1, 1), At(2013, 5, 5, 10, 10));
    add(u"/p/e.jpg", 1, none, At(2015, 1, 1), At(2013, 5, 5, 10, 10));
    add(u"/p/zoo", kFolderKind, none, none, At(2030, 1, 1));
    add(u"/p/b", kFolderKind, none, none, none);
    struct Case {
        int32_t key;
        std::vector<std::u16string> order;
    } cases[] = {
        {kSortByName, {u"b", u"zoo", u"b", u"c", u"d", u"e", u"F"}},
        {kSortByExifDate, {u"b", u"zoo", u"d", u"c", u"b", u"e", u"F"}},
        {kSortByFileDate, {u"b", u"zoo", u"d", u"e", u"F", u"c", u"b"}},
    };
    // An equal key changes nothing: the list stays in the order of adding.
    r.list->SetSortMode(kSortByName);
    EXPECT_EQ(r.list->PhotoItem(0)->Caption(), u"b");
    EXPECT_FALSE(r.list->PhotoItem(0)->IsFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        r.list->m_sortKey = c.key;
        r.list->Sort();
        EXPECT_EQ(Captions(*r.list), c.order);
        // Folder "b" comes before file "b" under every key.
        EXPECT_TRUE(r.list->PhotoItem(0)->IsFolder());
    }
    // Another key leaves the order as it is, but still lays the list out.
    const auto before = Captions(*r.list);
    r.list->SetSortMode(7);
    EXPECT_EQ(r.list->SortKey(), 7);
    EXPECT_EQ(Captions(*r.list), before);
}

TEST(PhotoList, RefreshKeepsIdsAndThumbnailsOfSurvivors)
{
    PhotoListRig<> r;
    CPhotoItem* keep = r.list->AddFile(u"/p/keep.jpg", kFileTypeJpeg);
    CPhotoItem* gone = r.list->AddFile(u"/p/gone.jpg", kFileTypeJpeg);
    ASSERT_EQ(CreateImageBGRA8(keep->image, 20, 10), 1);
    keep->selected = 1;
    keep->photoInfo.width = 640;
    const int32_t keepId = keep->itemId, goneId = gone->itemId;
    // A request for the file about to go stays queued meanwhile.
    ThumbnailRequest request;
    request.itemId = goneId;
    request.pass = 1;
    request.thumbnail = &gone->image;
    QueueThumbnailRequest(FirstPassLoader(), request);

    r.list->DetachItems();
    EXPECT_EQ(r.list->ItemCount(), 0);
    EXPECT_EQ(r.list->ReAddFile(kFileTypeJpeg, u"/p/keep.jpg", At(2021, 4, 5, 6, 7)), 1);
    // Paths are compared exactly: another case is another file.
    EXPECT_EQ(r.list->ReAddFile(kFileTypeJpeg, u"/p/Gone.jpg", At(2021, 1, 1)), 1);
    EXPECT_EQ(r.list->ReAddFile(kFileTypeJpeg, u"/p/new.jpg", At(2021, 1, 1)), 1);
    EXPECT_EQ(r.list->DetachedCount(), 1u);
    r.list->DeleteDetachedItems();

    ASSERT_EQ(r.list->ItemCount(), 3);
    EXPECT_EQ(r.list->PhotoItem(0), keep);
    EXPECT_EQ(keep->itemId, keepId);
    EXPECT_TRUE(keep->image.HasPixels());
    EXPECT_EQ(keep->selected, 1);
    EXPECT_EQ(keep->photoInfo.width, 640);
    EXPECT_EQ(keep->photoInfo.fileTime.year, 2021);
    EXPECT_NE(r.list->PhotoItem(1)->itemId, goneId);
    EXPECT_EQ(IsSpriteIdAlive(goneId), 0);
    // The request of the freed item is dropped without touching it.
    EXPECT_EQ(FirstPassLoader().ServeFront(), 1);
    EXPECT_EQ(FirstPassLoader().QueueLength(), 0u);
}

TEST(PhotoList, OnlyDrawnItemsAreRequestedAndReadyItemsRescale)
{
    TempDir dir;
    WriteHalves(dir.File("a.png"), 300, 200);
    PhotoListRig<> r(440, 260);  // 4 columns x 2 rows of 110 x 130 cells
    r.DrainQueues();
    const std::u16string photo = platform::ToUtf16(dir.File("a.png"));
    for (int i = 0; i < 20000; ++i) r.list->AddFile(photo, kFileTypePng);
    r.list->AddFile(u"/p/.dot.png", kFileTypePng);
    r.list->Layout(true);
    r.rig.Frame();
    EXPECT_EQ(FirstPassLoader().QueueLength(), 8u);
    // The second frame draws nothing new and so asks for nothing more.
    r.rig.Frame();
    EXPECT_EQ(FirstPassLoader().QueueLength(), 8u);

    // The first item's thumbnail arrives: its scaled picture is dropped and
    // the next frame scales the new one.
    CPhotoItem* first = r.list->PhotoItem(0);
    ASSERT_EQ(FirstPassLoader().ServeFront(), 1);
    ASSERT_TRUE(first->image.HasPixels());
    r.rig.host.PumpPending();
    EXPECT_FALSE(first->scaledImage.HasPixels());
    r.rig.Frame();
    ASSERT_TRUE(first->scaledImage.HasPixels());
    EXPECT_EQ(first->scaledImage.width, 100);

    // A dot file is drawn with its placeholder and never requested.
    r.list->DetachItems();
    r.list->DeleteDetachedItems();
    r.DrainQueues();
    r.list->AddFile(u"/p/.dot.png", kFileTypePng);
    r.list->Layout(true);
    r.list->MarkDirty();
    r.rig.Frame();
    EXPECT_TRUE(r.list->PhotoItem(0)->scaledImage.HasPixels());
    EXPECT_EQ(FirstPassLoader().QueueLength(), 0u);
}
