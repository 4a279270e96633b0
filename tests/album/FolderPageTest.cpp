// The folder page: paths matched by whole components, the history, ".." and
// hidden folders in the list, collapsing around the selection.
#include "AlbumTestKit.h"

#include <filesystem>

#include "album/AlbumPhotoList.h"
#include "album/FolderPage.h"
#include "app/AppData.h"

using namespace album_test;

// A folder contains itself and whatever lies below it, a trailing slash on either side makes no
// difference, and "/" contains every absolute path tried here.
TEST(FolderPage, PathsMatchByWholeComponents)
{
    EXPECT_TRUE(PathInFolder(u"/photos/2009", u"/photos"));
    EXPECT_TRUE(PathInFolder(u"/photos/", u"/photos"));
    EXPECT_TRUE(PathInFolder(u"/photos", u"/photos/"));
    EXPECT_TRUE(PathInFolder(u"/anything", u"/"));
    // The first seven characters equal the folder, but the next one is "2" and not a separator, so
    // a plain prefix comparison would wrongly accept this path.
    EXPECT_FALSE(PathInFolder(u"/photos2/x", u"/photos"));
    EXPECT_FALSE(PathInFolder(u"/pho", u"/photos"));

    // The ".." goes together with the component before it. One level below the root the result is
    // "/" and not an empty string, backslash paths work the same way, and a bare ".." comes back
    // unchanged because it has nothing to remove.
    EXPECT_EQ(ParentOfDotDot(u"/photos/2009/.."), u"/photos");
    EXPECT_EQ(ParentOfDotDot(u"/photos/.."), u"/");
    EXPECT_EQ(ParentOfDotDot(u"C:\\Photos\\2009\\.."), u"C:\\Photos");
    EXPECT_EQ(ParentOfDotDot(u".."), u"..");
}

namespace {

// Builds a small folder tree on disk and a page that shows it in a real photo list. Members are
// destroyed in reverse order, so the page and list go before the window they were created on, and
// the temp folder goes last.
struct FolderRig {
    FolderRig() : rig(300, 400)
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        for (const char* sub : {"A", "B", "C", "D", "A/inner", ".hidden"})
            std::filesystem::create_directories(dir.File(sub));
        WriteSolid(dir.File("A/one.png"), 8, 8, Pixel8{1, 2, 3, 255});
        parent = rig.Probe(0, 0, 300, 400);
        list.m_inputFlags = kSpriteTakesInput;
        EXPECT_EQ(list.Create(rig.window.get(), parent, 102, 0, 0, 10, 10, 1), 1);
        parent->AddChild(&list);
        // The page fills this list when a folder is selected, so the pointer is set before the
        // first SelectPath.
        page.m_list = &list;
        EXPECT_EQ(page.Create(rig.window.get(), parent, 100, 0, 0, 280, 390, 1), 1);
        parent->AddChild(&page);
        page.SetRoots({{platform::ToUtf16(dir.Path()), u"root", kNodeFixed}});
    }
    ~FolderRig()
    {
        // The page goes first because it still points at the list.
        page.Release(1);
        list.Release(1);
        SetProgramFolder(u"");
    }
    std::u16string P(const char* sub) const { return platform::ToUtf16(dir.File(sub)); }
    std::vector<std::u16string> Captions()
    {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < list.ItemCount(); ++i) out.emplace_back(list.PhotoItem(i)->Caption());
        return out;
    }

    TempDir dir;
    WindowRig rig;
    CProbeSprite* parent = nullptr;
    CSAlbumPhotoList list;
    CSFolderPage page;
};

}  // namespace

TEST(FolderPage, HistoryDropsForwardEntriesAndReusesNeighbours)
{
    FolderRig r;
    for (const char* f : {"A", "B", "C"}) ASSERT_EQ(r.page.SelectPath(r.P(f)), 1);
    r.page.OnButton(kFolderBack);
    r.page.OnButton(kFolderBack);
    // CurrentPath ends in a slash, while the history entries compared below do not. Going back
    // moves only the index, from 2 to 0, and keeps all three entries.
    EXPECT_EQ(r.page.CurrentPath(), r.P("A") + u"/");
    EXPECT_EQ(r.page.HistoryIndex(), 0);
    EXPECT_EQ(r.page.History().size(), 3u);

    // Selecting the entry after the current one moves onto it.
    ASSERT_EQ(r.page.SelectPath(r.P("B")), 1);
    EXPECT_EQ(r.page.HistoryIndex(), 1);
    EXPECT_EQ(r.page.History().size(), 3u);

    r.page.OnButton(kFolderBack);
    // The current entry is A at index 0 and its next neighbour is B, so D is a new step: B and C
    // are cut off and D is appended. D is then the last entry, which turns Forward off and leaves
    // Back on.
    ASSERT_EQ(r.page.SelectPath(r.P("D")), 1);
    EXPECT_EQ(r.page.History(), (std::vector<std::u16string>{r.P("A"), r.P("D")}));
    EXPECT_EQ(r.page.Buttons().GetItem(kFolderForward)->enabled, 0);
    EXPECT_EQ(r.page.Buttons().GetItem(kFolderBack)->enabled, 1);
}

TEST(FolderPage, ListsDotDotBelowTheRootAndNoHiddenFolders)
{
    FolderRig r;
    ASSERT_EQ(r.page.SelectPath(r.P("")), 1);
    EXPECT_EQ(r.Captions(), (std::vector<std::u16string>{u"A", u"B", u"C", u"D"}));
    EXPECT_EQ(r.page.Buttons().GetItem(kFolderUp)->enabled, 0);

    ASSERT_EQ(r.page.SelectPath(r.P("A")), 1);
    // Below the root ".." comes first, then folders, then photos, whose captions drop the
    // extension.
    EXPECT_EQ(r.Captions(), (std::vector<std::u16string>{u"..", u"inner", u"one"}));
    EXPECT_EQ(r.page.Buttons().GetItem(kFolderUp)->enabled, 1);
    r.page.OnButton(kFolderUp);
    EXPECT_EQ(r.page.CurrentPath(), r.P(""));

    // A folder outside every root, or a name that only begins like one, is
    // not found.
    EXPECT_EQ(r.page.SelectPath(r.P("Ax")), 0);
    EXPECT_EQ(r.page.SelectPath(u"/nowhere-at-all"), 0);
}

TEST(FolderPage, NewFolderIsOneComponentAndCollapseSelectsTheFolder)
{
    FolderRig r;
    ASSERT_EQ(r.page.SelectPath(r.P("A/inner")), 1);
    EXPECT_EQ(r.page.NewFolder(u"../escape"), 0);
    EXPECT_FALSE(std::filesystem::exists(r.dir.File("escape")));
    // The folder is made inside the current one, and the list is filled again without leaving it.
    EXPECT_EQ(r.page.NewFolder(u"made"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(r.dir.File("A/inner/made")));
    EXPECT_EQ(r.Captions(), (std::vector<std::u16string>{u"..", u"made"}));

    // Collapsing A, which holds the selection, selects A.
    CFolderNode* a = static_cast<CFolderNode*>(r.page.CurrentNode()->parent);
    // The flag is cleared first because OnTreeExpand receives only the node and has to read the
    // new state from it.
    a->expanded = 0;
    r.page.OnTreeExpand(a);
    EXPECT_EQ(r.page.CurrentNode(), a);
}

TEST(FolderPage, RescanAddsAndDropsRootsAndKeepsTheFolder)
{
    FolderRig r;
    // The stick lies inside the fixed root's folder, so its path can be reached through either
    // root. The last step depends on this.
    std::filesystem::create_directories(r.dir.File("stick/DCIM"));
    std::vector<FolderRoot> roots = {{r.P(""), u"root", kNodeFixed}};
    // Captured by reference, so each edit of the vector below is what the next RescanRoots sees.
    r.page.m_rootsSource = [&roots] { return roots; };
    ASSERT_EQ(r.page.SelectPath(r.P("A")), 1);
    ASSERT_EQ(r.page.SelectPath(r.P("B")), 1);
    EXPECT_EQ(r.page.RescanRoots(), 0);  // nothing changed
    EXPECT_EQ(r.page.History().size(), 2u);

    // A stick appears: its own node, listed without "..".
    roots.insert(roots.begin(), {r.P("stick") + u"/", u"stick", kNodeRemovable});
    EXPECT_EQ(r.page.RescanRoots(), 1);
    EXPECT_EQ(r.page.CurrentPath(), r.P("B") + u"/");
    // A changed set of roots cuts the history down to the folder on show, so A is gone, whereas
    // the unchanged rescan above kept both entries.
    EXPECT_EQ(r.page.History(), (std::vector<std::u16string>{r.P("B")}));
    ASSERT_EQ(r.page.SelectPath(r.P("stick")), 1);
    // Both roots cover this path, and the kind shows that the stick's own node is chosen over the
    // plain folder below the fixed root.
    EXPECT_EQ(r.page.CurrentNode()->kind, kNodeRemovable);
    EXPECT_EQ(r.Captions(), (std::vector<std::u16string>{u"DCIM"}));

    // It goes while shown: the folder is found again under the other root.
    roots.erase(roots.begin());
    EXPECT_EQ(r.page.RescanRoots(), 1);
    EXPECT_EQ(r.page.CurrentPath(), r.P("stick") + u"/");
    EXPECT_EQ(r.page.CurrentNode()->kind, kNodeFolder);
}

TEST(FolderPage, FavouritesKeepNamesShortPathsOnceAndStopAt256)
{
    FolderRig r;
    AppGlobals& g = GetAppGlobals();
    const std::vector<FavoriteFolder> saved = g.favorites;
    const std::string configPath = g.configPath;
    // The favourites and the config path are global, so both are saved above and put back at the
    // end. Meanwhile the path points into the temp folder, away from the real configuration.
    g.configPath = r.dir.File("config.dat");
    g.favorites.clear();
    std::vector<std::u16string> told;
    r.page.m_tell = [&told](const std::u16string& text) { told.push_back(text); };

    EXPECT_EQ(r.page.AddFavorite(u"none selected"), 0);
    ASSERT_EQ(r.page.SelectPath(r.P("A")), 1);
    const std::u16string longName(31, u'x');
    EXPECT_EQ(r.page.AddFavorite(longName), 1);
    ASSERT_EQ(g.favorites.size(), 1u);
    // A name of 31 characters is shortened to 29 plus "..", which is 31 again and leaves room for
    // the terminator in the 32-character field.
    EXPECT_EQ(std::u16string(g.favorites[0].name), std::u16string(29, u'x') + u"..");
    EXPECT_EQ(std::u16string(g.favorites[0].path), r.P("A"));
    // Duplicates are judged by path, not by name, and are refused without a message, as is adding
    // with no folder selected.
    EXPECT_EQ(r.page.AddFavorite(u"again"), 0);  // the same folder
    EXPECT_TRUE(told.empty());

    // Choosing a favourite goes there.
    ASSERT_EQ(r.page.SelectPath(r.P("B")), 1);
    r.page.OnFavoritesMenu(kFavFirst);
    EXPECT_EQ(r.page.CurrentPath(), r.P("A") + u"/");

    // Fills the list up to the limit with blank entries. C is not among them, so the refusal comes
    // from the limit, and this one does tell the user, exactly once.
    g.favorites.resize(kMaxFavorites);
    ASSERT_EQ(r.page.SelectPath(r.P("C")), 1);
    EXPECT_EQ(r.page.AddFavorite(u"C"), 0);
    EXPECT_EQ(g.favorites.size(), kMaxFavorites);
    EXPECT_EQ(told.size(), 1u);

    g.favorites = saved;
    g.configPath = configPath;
}
