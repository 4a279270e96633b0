// CSAlbumPage: the album's tab, the first page of the main tab frame in a
// normal start. The folder page on the left, the photo list under a toolbar
// on the right, and the full-window preview over both. The page routes the
// album's commands: the toolbar (menu, view, edit, batch tools, sort and
// view-size cycles), opening items (".." goes up, a folder opens, a photo
// opens the preview), and the folder watch's reports.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "album/AlbumFileOps.h"
#include "album/AlbumPhotoList.h"
#include "album/AlbumPreview.h"
#include "album/FolderPage.h"
#include "album/FolderWatchThread.h"
#include "album/SearchPage.h"
#include "app/AppPage.h"
#include "ui/PanelSprite.h"
#include "ui/SMenu.h"

constexpr int32_t kAlbumFolderPageId = 100;
constexpr int32_t kAlbumListId = 102;
constexpr int32_t kAlbumToolbarId = 103;
constexpr int32_t kAlbumPreviewId = 109;
constexpr int32_t kAlbumSearchPageId = 110;
// Posted to itself: a search command of the album menu (first value).
constexpr int32_t kSmAlbumSearchCommand = 11203;
constexpr int32_t kAlbumLeftPanelWidth = 300;

// Toolbar items (panel item ids).
enum AlbumToolbarItem : int32_t {
    kToolMenu = 0,
    kToolView = 1,
    kToolEdit = 2,
    kToolBatch = 3,
    kToolBatchPrint = 4,
    kToolMultiShot = 5,
    kToolChromaKey = 6,
    kToolInOut = 7,
    kToolViewSize = 25,
    kToolSort = 26,
    kToolServerMessage = 27,
};

// Album menu commands that reach the page (message 11).
enum AlbumPageCommand : int32_t {
    kAlbumViewList = 1003,
    kAlbumViewThumb = 1004,
    kAlbumViewThumbBig = 1005,
    kAlbumSortName = 1008,
    kAlbumSortDate = 1009,
    kAlbumSortModify = 1010,
    kAlbumPhotoMenu = 1006,
    kAlbumLoadProject = 1102,
    kAlbumFolderMode = 1001,
    kAlbumSearchMode = 1002,
    kAlbumSearchScope = 1201,
    kAlbumExit = 21002,
};

// The next view mode (2 -> 3 -> 4 -> 2) and sort key (0 -> 1 -> 2 -> 0);
// other values stay.
int32_t NextAlbumViewMode(int32_t mode);
int32_t NextAlbumSortKey(int32_t key);

class CSAlbumPage : public CSAppPage {
public:
    explicit CSAlbumPage(std::u16string_view caption);
    ~CSAlbumPage() override;

    int32_t OnCreate() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    int32_t OnActivate() override;
    int32_t OnMessage(const SpriteMessage& message) override;

    // Selects the folder in the folder page, which lists it and watches it.
    // 1 when the folder was found.
    int32_t ShowFolder(const std::u16string& folder);
    // The folder again, keeping the items that still exist.
    void RefreshList();
    void OpenItem(int32_t index, CPhotoItem* item);
    void OnToolbar(int32_t id);
    void OnCommand(int32_t id);
    void UpdateToolbarStates();
    void UpdateToolbarPictures();
    // A message of the update server: the toolbar's message button shows it
    // on a click, and offers its web link when it has one.
    void ShowServerMessage(const std::u16string& title, const std::u16string& text, const std::u16string& link);
    void OnServerMessageClicked();
    // The album menu under the toolbar's menu button: the photo submenu, the
    // view modes and sort keys (the current ones checked), and Exit.
    void ShowAlbumMenu();
    // Asks for a project file and opens it in an edit page under the path
    // kept inside it. 1 when a document was handed over.
    int32_t OpenProjectFile();
    CSMenu& AlbumMenu() { return m_albumMenu; }
    // The search pane in place of the folder pane (or back). Switching to it
    // with no scan folder set leads into the scan-folder dialog.
    void ShowSearchPage(bool search);
    // The scan-folder dialog; on OK config.dat is written and the catalogue
    // scanned again. 1 when the folders were replaced.
    int32_t RunSearchScope();
    bool SearchMode() const { return m_searchMode; }
    CSSearchPage& SearchPage() { return m_searchPage; }

    CSAlbumPhotoList& PhotoList() { return m_list; }
    CAlbumFileOps& FileOps() { return m_fileOps; }
    CSFolderPage& FolderPage() { return m_folderPage; }
    CSAlbumPreview& Preview() { return m_preview; }
    CMetroPanel& Toolbar() { return m_toolbar; }
    CFolderWatchThread& FolderWatch() { return m_watch; }
    std::u16string CurrentFolder() const { return m_folderPage.CurrentPath(); }

    // The drives and folders the tree starts with; filled from the mounts by
    // the program.
    static std::vector<FolderRoot> DefaultRoots();

private:
    void BuildToolbar();
    void LayoutToolbar();
    void StoreListSettings();

    CSFolderPage m_folderPage;
    CSAlbumPhotoList m_list;
    CAlbumFileOps m_fileOps{m_list};
    CMetroPanel m_toolbar;
    CSAlbumPreview m_preview;
    CSSearchPage m_searchPage;
    bool m_searchMode = false;
    CSMenu m_albumMenu;
    CSMenu m_photoMenu;
    bool m_korvel = false;
    std::u16string m_serverText;
    std::u16string m_serverLink;
    // Last, so that it is stopped before the list goes.
    CFolderWatchThread m_watch;
};
