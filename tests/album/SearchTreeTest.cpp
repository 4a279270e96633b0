// The search tree from a fixture catalogue: date, place, tag and file-type
// nodes and their hits, the 512-hit cap, nested catalogues, tagging dropped
// files (read back with exiftool), and the catalogues kept across a restart.
#include "AlbumTestKit.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "album/AlbumPhotoList.h"
#include "album/SearchNode.h"
#include "album/SearchPage.h"
#include "core/JpegCodec.h"
#include "core/PhotoMetadata.h"

using namespace album_test;
using namespace photo_record;

namespace {

// Plain-field form of one catalogue entry. The tests fill it by position as well as by name, so
// the order of the members matters: path, year, month, day, exif, and so on. A date left at zeros
// stands for an undated photo, which gets no date node.
struct Rec {
    std::u16string path;
    int year = 0, month = 0, day = 0;
    bool exif = true;
    double latitude = 0, longitude = 0;
    std::u16string tags;
    uint8_t type = 1;
};

// Packs a Rec into the byte layout the catalogue stores: a fixed head of kHeadSize bytes, then the
// path and the tags as UTF-16 without terminators. The two texts can only be told apart by the
// byte lengths written into the head.
std::vector<uint8_t> MakeRecord(const Rec& r)
{
    const size_t length = kHeadSize + r.path.size() * 2 + r.tags.size() * 2;
    // Zero filling gives a defined value to the head fields that are not put below.
    std::vector<uint8_t> b(length, 0);
    // The number of bytes written follows from the type of the value, hence the casts at the
    // calls: a plain int would overwrite the field after a 16-bit one. memcpy also spares the
    // offsets from having to be aligned.
    auto put = [&](size_t offset, auto value) { std::memcpy(b.data() + offset, &value, sizeof(value)); };
    put(kMarker, kMarkerValue);
    // Length and flag share one 16-bit word, so the texts of a test record have to stay short.
    put(kLengthWord, static_cast<uint16_t>(length | kSeenFlag));
    put(kHash, PhotoDbPathHash(r.path));
    b[kFileType] = r.type;
    put(kWidth, uint16_t{640});
    put(kHeight, uint16_t{480});
    // Bit 0 is the exif flag, the month starts at bit 1, the day at bit 5 and the year at bit 10.
    // For 24 December 2008 with exif this is 1 + 24 + 768 + 2056192 = 2056985.
    const uint32_t word = (r.exif ? 1u : 0u) | static_cast<uint32_t>(r.month) << 1 | static_cast<uint32_t>(r.day) << 5 |
                          static_cast<uint32_t>(r.year) << 10;
    put(kExifWord, word);
    // Both text lengths count bytes, not characters: "/p/dec.jpg" has 10 characters and is stored
    // as 20.
    put(kPathLength, static_cast<uint16_t>(r.path.size() * 2));
    put(kTagLength, static_cast<uint16_t>(r.tags.size() * 2));
    put(kLatitude, r.latitude);
    put(kLongitude, r.longitude);
    std::memcpy(b.data() + kHeadSize, r.path.data(), r.path.size() * 2);
    std::memcpy(b.data() + kHeadSize + r.path.size() * 2, r.tags.data(), r.tags.size() * 2);
    return b;
}

// Empties the catalogue first, which matters for the process-wide one that several tests share,
// then appends in the given order; the expected hit lists rely on that order. A failed ASSERT
// leaves this helper but not the test that called it.
void Fill(PhotoDatabase& db, const std::vector<Rec>& records)
{
    PhotoDbFree(db);
    for (const Rec& r : records) ASSERT_EQ(PhotoDbAppend(db, MakeRecord(r)), 1);
}

// Takes the direct children only; deeper levels need a call on the child itself.
std::vector<std::u16string> Texts(const CTreeNode& node)
{
    std::vector<std::u16string> out;
    for (const CTreeNode* c : node.children) out.emplace_back(c->Text());
    return out;
}

// Runs the node's search and keeps the hits in the order found. The node is not const because the
// search also stores its hitCount there.
std::vector<std::u16string> HitPaths(const PhotoDatabase& db, CSearchNode& node)
{
    std::vector<SearchHit> hits;
    SearchNodeHits(db, node, hits);
    std::vector<std::u16string> out;
    for (const SearchHit& h : hits) out.push_back(h.path);
    return out;
}

// The index is checked, and at() throws when the child is missing, but the cast is not: the
// children must be CSearchNode objects.
CSearchNode& Child(CTreeNode& node, size_t i) { return *static_cast<CSearchNode*>(node.children.at(i)); }

}  // namespace

// A year node covers its months, and months without photos get no node. December is appended
// before March here, so the expected labels also prove calendar order.
TEST(SearchTree, DateNodesByYearAndMonthAndTheirHits)
{
    PhotoDatabase db;
    Fill(db, {{u"/p/dec.jpg", 2008, 12, 24},
              {u"/p/jan.jpg", 2009, 1, 2},
              {u"/p/nodate.jpg"},
              // Dated, but without maker, model, exposure or F-number: it
              // must still be found under its own date.
              {u"/p/plain.jpg", 2008, 3, 1, false},
              {u"/p/dec2.jpg", 2008, 12, 31}});
    CSearchNode root;
    BuildTimeNodes(db, root);
    ASSERT_EQ(Texts(root), (std::vector<std::u16string>{u"2008", u"2009"}));
    ASSERT_EQ(Texts(Child(root, 0)), (std::vector<std::u16string>{SearchText(u"Mar"), SearchText(u"Dec")}));
    EXPECT_EQ(Texts(Child(root, 1)), (std::vector<std::u16string>{SearchText(u"Jan")}));

    // The hits of a year come in catalogue order, not by month: the March photo stands between the
    // two from December.
    EXPECT_EQ(HitPaths(db, Child(root, 0)),
              (std::vector<std::u16string>{u"/p/dec.jpg", u"/p/plain.jpg", u"/p/dec2.jpg"}));
    EXPECT_EQ(HitPaths(db, Child(Child(root, 0), 0)), (std::vector<std::u16string>{u"/p/plain.jpg"}));
    EXPECT_EQ(HitPaths(db, Child(Child(root, 0), 1)), (std::vector<std::u16string>{u"/p/dec.jpg", u"/p/dec2.jpg"}));
    // The count was set by the search for the same node on the line before.
    EXPECT_EQ(Child(Child(root, 0), 1).hitCount, 2);
    // A root is no search node.
    EXPECT_TRUE(HitPaths(db, root).empty());
}

// Places form two levels, a coarse one labelled to a tenth of a degree and a fine one to a
// hundredth. Photos without a position, stored as 0 and 0, get no node.
TEST(SearchTree, PlaceNodesAndTheirLabels)
{
    PhotoDatabase db;
    // Longitudes are stored positive West.
    Fill(db, {{u"/p/a.jpg", 0, 0, 0, true, 48.14, -11.58},
              {u"/p/b.jpg", 0, 0, 0, true, 48.19, -11.58},
              {u"/p/south.jpg", 0, 0, 0, true, -33.87, -151.21},
              {u"/p/none.jpg"}});
    CSearchNode root;
    BuildGpsNodes(db, GpsPlaceList{}, root);
    // A stored longitude of -11.58 reads as 11.6E. The photo at 48.19 joins the group labelled
    // 48.1N although it would round to 48.2 by itself, so a coarse label does not describe each of
    // its photos.
    ASSERT_EQ(Texts(root), (std::vector<std::u16string>{u"48.1N,11.6E", u"33.9S,151.2E"}));
    EXPECT_EQ(Texts(Child(root, 0)), (std::vector<std::u16string>{u"48.14N,11.58E", u"48.19N,11.58E"}));
    EXPECT_EQ(HitPaths(db, Child(root, 0)), (std::vector<std::u16string>{u"/p/a.jpg", u"/p/b.jpg"}));
    EXPECT_EQ(HitPaths(db, Child(Child(root, 0), 1)), (std::vector<std::u16string>{u"/p/b.jpg"}));
    EXPECT_EQ(HitPaths(db, Child(root, 1)), (std::vector<std::u16string>{u"/p/south.jpg"}));

    // A named place keeps its name for the next build.
    GpsPlaceList places;
    // This refers to a node inside the tree, so it is used before the next build and the node is
    // fetched afresh afterwards.
    const CSearchNode& coarse = Child(root, 0);
    // The name is filed under the node's latitude and longitude conditions, not under the node,
    // which is how a newly built node can find it.
    SetGpsPlaceName(places, coarse.block.conditions[kCondLatitude], coarse.block.conditions[kCondLongitude], u"Munich");
    BuildGpsNodes(db, places, root);
    EXPECT_EQ(Child(root, 0).Text(), u"Munich");
}

// Tag texts are split at spaces and merged without regard to case. The first spelling met gives
// the label, so "Sea" and "sea" share the node "Sea", and the nodes keep the order of first
// appearance.
TEST(SearchTree, TagAndFileTypeNodes)
{
    PhotoDatabase db;
    Fill(db, {{.path = u"/p/1.jpg", .tags = u"Sea beach"},
              {.path = u"/p/2.png", .tags = u"sea Forest", .type = 4},
              {.path = u"/p/3.nef", .type = 8},
              {.path = u"/p/4.tif", .type = 5}});
    CSearchNode tags, types;
    BuildTagNodes(db, tags);
    ASSERT_EQ(Texts(tags), (std::vector<std::u16string>{u"Sea", u"beach", u"Forest"}));
    EXPECT_EQ(HitPaths(db, Child(tags, 0)), (std::vector<std::u16string>{u"/p/1.jpg", u"/p/2.png"}));
    EXPECT_EQ(HitPaths(db, Child(tags, 2)), (std::vector<std::u16string>{u"/p/2.png"}));
    EXPECT_TRUE(Child(tags, 0).tagFlag);

    BuildFileTypeNodes(db, types);
    // Type 1 falls under JPGFile, 4 and 5 share OtherType, and 8 is RAWFile. The order is that of
    // the nodes, not of the records, where the raw file precedes the second OtherType photo.
    ASSERT_EQ(Texts(types), (std::vector<std::u16string>{SearchText(u"JPGFile"), SearchText(u"OtherType"), SearchText(u"RAWFile")}));
    EXPECT_EQ(HitPaths(db, Child(types, 1)), (std::vector<std::u16string>{u"/p/2.png", u"/p/4.tif"}));
    EXPECT_EQ(HitPaths(db, Child(types, 2)), (std::vector<std::u16string>{u"/p/3.nef"}));
}

TEST(SearchTree, SearchStopsAt512HitsInCatalogueOrder)
{
    PhotoDatabase db;
    std::vector<Rec> records;
    // The names carry the record's index, so the last hit shows where the search ended: 512 hits
    // are the indices 0 to 511.
    for (int i = 0; i < 600; ++i) records.push_back({platform::ToUtf16("/p/" + std::to_string(i) + ".jpg"), 2010, 5, 1});
    Fill(db, records);
    CSearchNode root;
    BuildTimeNodes(db, root);
    const std::vector<std::u16string> hits = HitPaths(db, Child(root, 0));
    ASSERT_EQ(hits.size(), 512u);
    EXPECT_EQ(hits.front(), u"/p/0.jpg");
    EXPECT_EQ(hits.back(), u"/p/511.jpg");
}

// A nested catalogue narrows its parent. The date range alone would find a and c and the tag alone
// a and b; together they leave a.
TEST(SearchTree, NestedCataloguesMergeConditionsAndTags)
{
    PhotoDatabase db;
    Fill(db, {{.path = u"/p/a.jpg", .year = 2010, .month = 1, .day = 1, .tags = u"sea"},
              {.path = u"/p/b.jpg", .year = 2011, .month = 1, .day = 1, .tags = u"sea"},
              {.path = u"/p/c.jpg", .year = 2010, .month = 1, .day = 1, .tags = u"forest"}});
    CSearchNode userRoot;
    userRoot.userCatalogFlag = 1;
    CatalogNode outer;
    outer.name = u"Sea";
    std::copy_n(u"sea", 3, outer.block.tagWords);
    outer.block.tagMode = 1;
    CatalogNode inner;
    inner.name = u"2010";
    // Dates are compared as year, month and day in one number. A bound with month and day zero
    // lies just before 1 January, so 20100101 is inside this range and 20110101 is outside.
    inner.block.conditions[kCondDate] = {kCondDateRange, 20100000, 20110000, {}};
    outer.children.push_back(inner);
    CatalogNodesToTree({outer}, userRoot);
    CSearchNode& innerNode = Child(Child(userRoot, 0), 0);
    EXPECT_EQ(HitPaths(db, Child(userRoot, 0)), (std::vector<std::u16string>{u"/p/a.jpg", u"/p/b.jpg"}));
    EXPECT_EQ(HitPaths(db, innerNode), (std::vector<std::u16string>{u"/p/a.jpg"}));

    std::vector<CatalogNode> back;
    CatalogNodesFromTree(userRoot, back);
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].children.size(), 1u);
    EXPECT_EQ(back[0].children[0].name, u"2010");
    // The tree was searched before it was turned back, so equal bytes also prove that merging with
    // the parent left the inner node's own conditions unchanged.
    EXPECT_EQ(std::memcmp(&back[0].children[0].block, &inner.block, sizeof(inner.block)), 0);
}

namespace {

// A search page on a headless window over the process-wide catalogue.
struct SearchRig {
    // The skin is loaded before the controls are created, and the list before the page that points
    // to it. A constructor cannot use ASSERT, which returns from the function, so failures here
    // are recorded and the test goes on.
    explicit SearchRig(const std::string& catalogPath) : rig(700, 500)
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 700, 500);
        list.m_inputFlags = kSpriteTakesInput;
        EXPECT_EQ(list.Create(rig.window.get(), parent, 102, 300, 0, 700, 500, 1), 1);
        parent->AddChild(&list);
        page.m_list = &list;
        // Has to be set before Create, since the saved catalogues are already in the tree when the
        // constructor ends.
        page.m_catalogPath = catalogPath;
        EXPECT_EQ(page.Create(rig.window.get(), parent, 110, 0, 0, 290, 490, 1), 1);
        parent->AddChild(&page);
    }
    // The page goes before the list it points to. The loader is stopped while the list still
    // exists, because thumbnail requests hold pointers into it.
    ~SearchRig()
    {
        page.Release(1);
        list.Release(1);
        FirstPassLoader().Stop();
        SetProgramFolder(u"");
    }
    // Returns -1 for a node without a row, such as one below a closed parent. The rows must have
    // been rebuilt after a change of expanded.
    int32_t RowOf(const CTreeNode* node)
    {
        for (size_t i = 0; i < page.Tree().m_rows.size(); ++i)
            if (page.Tree().m_rows[i].node == node) return static_cast<int32_t>(i);
        return -1;
    }
    // Sorted, so the expectations do not depend on the order in which the list shows its photos.
    std::vector<std::u16string> Listed()
    {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < list.ItemCount(); ++i) out.emplace_back(list.PhotoItem(i)->Path());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Declared first and therefore destroyed last: the list and the page are gone before their
    // window.
    WindowRig rig;
    CSprite* parent = nullptr;
    CSAlbumPhotoList list;
    CSSearchPage page;
};

}  // namespace

TEST(SearchPage, SelectingNodesListsHitsAndCataloguesSurviveARestart)
{
    TempDir dir;
    PhotoDatabase& db = ThePhotoDatabase();
    Fill(db, {{u"/p/dec.jpg", 2008, 12, 24}, {u"/p/jan.jpg", 2009, 1, 2}});
    const std::string catalogs = dir.File("UserSearchTree.db");
    {
        // The inner block ends this page completely, so the second rig can know the catalogue
        // "Winter" from the file alone.
        SearchRig r(catalogs);
        CSSearchPage& page = r.page;
        // Roots in their order, the file-type root last.
        ASSERT_EQ(Texts(*page.DateRoot().parent).size(), 5u);
        EXPECT_EQ(page.DateRoot().parent->children.back(), page.TypeRoot());
        // Selecting the date root searches nothing; a year lists its photo.
        page.OnNodeSelected(&page.DateRoot());
        EXPECT_TRUE(r.Listed().empty());
        page.OnNodeSelected(&Child(page.DateRoot(), 1));
        EXPECT_EQ(r.Listed(), (std::vector<std::u16string>{u"/p/jan.jpg"}));
        // The tools follow the selection.
        page.Tree().SelectNode(&page.UserRoot(), 0);
        page.UpdateToolButtons();
        // The user root can take a new catalogue but is not one itself, so there is nothing to
        // edit.
        EXPECT_TRUE(page.Tools().GetItem(kSearchToolNew)->enabled);
        EXPECT_FALSE(page.Tools().GetItem(kSearchToolEdit)->enabled);

        auto* node = new CSearchNode();
        node->SetText(u"Winter");
        node->searchFlag = node->userCatalogFlag = 1;
        // The range crosses the turn of the year, so 20081224 and 20090102 are both hits although
        // they lie under different year nodes.
        node->block.conditions[kCondDate] = {kCondDateRange, 20081201, 20090201, {}};
        page.UserRoot().AddChild(node);
        ASSERT_EQ(page.SaveCatalogTree(), 1);
    }
    SearchRig again(catalogs);
    ASSERT_EQ(Texts(again.page.UserRoot()), (std::vector<std::u16string>{u"Winter"}));
    again.page.OnNodeSelected(&Child(again.page.UserRoot(), 0));
    EXPECT_EQ(again.Listed(), (std::vector<std::u16string>{u"/p/dec.jpg", u"/p/jan.jpg"}));
    // The catalogue is process-wide; its records would otherwise remain for the next test.
    PhotoDbFree(db);
}

TEST(SearchPage, DroppedJpegsGetTheTagAndOthersAreReported)
{
    TempDir dir;
    PhotoDatabase& db = ThePhotoDatabase();
    // This record only supplies the tag node "harbour"; no such file is created, and none is
    // needed.
    Fill(db, {{.path = u"/p/old.jpg", .tags = u"harbour"}});
    const std::string a = dir.File("a.jpg"), b = dir.File("b.png"), c = dir.File("c.jpg"), d = dir.File("d.jpg");
    WriteHalves(a, 64, 48);
    WriteHalves(b, 64, 48);
    WriteHalves(c, 64, 48);
    WriteHalves(d, 64, 48);
    PhotoInfo info;
    ASSERT_EQ(AddPhotoKeyword(c, info, u"harbourside"), 1);  // holds the word inside a longer one

    SearchRig r(dir.File("cat.db"));
    std::vector<std::u16string> told;
    r.page.Tree().m_tell = [&](const std::u16string& text) { told.push_back(text); };
    CSearchNode& tag = Child(r.page.TagRoot(), 0);
    ASSERT_EQ(tag.Text(), u"harbour");
    // The tag has a row only while its root is open and the rows have been rebuilt since.
    r.page.TagRoot().expanded = 1;
    r.page.Tree().RebuildRows();
    const int32_t row = r.RowOf(&tag);
    ASSERT_GE(row, 0);

    // Reads the keywords with a separate program, so the check does not depend on the code that
    // wrote them. Line ends are trimmed, and a file without the tag gives an empty string.
    auto keywords = [](const std::string& path) {
        std::string out;
        FILE* pipe = popen(("exiftool -s3 -n -u -Exif_0xcf61 '" + path + "'").c_str(), "r");
        char buffer[256];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        if (pipe) pclose(pipe);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    };
    const std::vector<std::u16string> files = {platform::ToUtf16(a), platform::ToUtf16(b)};
    // The PNG is reported through m_tell, yet the call returns 1 and the JPEG before it has its
    // tag.
    EXPECT_EQ(r.page.Tree().TagDroppedFiles(row, files), 1);
    EXPECT_EQ(keywords(a), "harbour");
    EXPECT_EQ(told, (std::vector<std::u16string>{SearchText(u"Cannotaddtag")}));
    {
        // The record is looked up and read under the catalogue's lock, and the inner block
        // releases it before the next drop. The photo was not in the catalogue at first, so the
        // drop has added it.
        std::lock_guard guard(db.lock);
        const PhotoRecordView record = PhotoDbFind(db, platform::ToUtf16(a));
        ASSERT_TRUE(record);
        EXPECT_EQ(record.Tags(), u"harbour");
        EXPECT_EQ(record.LastWrite(), 0u);  // read again by the next scan
    }

    // The word is already inside c's keywords: reported with the path, and
    // the files after it are left alone.
    told.clear();
    // The order matters: c fails first, and the empty keywords of d then prove that the drop ended
    // there.
    r.page.Tree().TagDroppedFiles(row, {platform::ToUtf16(c), platform::ToUtf16(d)});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], SearchText(u"AddTagFailed") + platform::ToUtf16(c));
    EXPECT_EQ(keywords(c), "harbourside");
    EXPECT_EQ(keywords(d), "");
    // A row that is no tag node does nothing.
    told.clear();
    r.page.Tree().TagDroppedFiles(r.RowOf(&r.page.TagRoot()), {platform::ToUtf16(d)});
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(keywords(d), "");
    PhotoDbFree(db);
}
