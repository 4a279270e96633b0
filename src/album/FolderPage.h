// CSFolderPage: the album's folder tab. A tree of the places a user keeps
// photos in (the home folder, the file system, mounted media), a back and
// forward history of the folders visited, up and new-folder buttons, and the
// photo list filled with the selected folder's subfolders and images.
//
// Paths are compared by whole components: /photos does not match inside
// /photos2. All of this runs on the UI thread.
#pragma once

#include <cstdint>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/MessageSprite.h"
#include "ui/PanelSprite.h"
#include "ui/SMenu.h"
#include "ui/STree.h"

class CSAlbumPhotoList;
class CFolderWatchThread;

// Node kinds: a folder, or the kind of a root.
enum FolderNodeKind : int32_t {
    kNodeFolder = 1,
    kNodeRemovable = 2,
    kNodeFixed = 3,
};

class CFolderNode : public CTreeNode {
public:
    void Clear() override;

    // Re-enumerates the subfolders (depth 1: theirs are left for later).
    // Folders whose names begin with "." are left out.
    void LoadChildren(int32_t depth);
    // The components from the root down, ending with '/'.
    std::u16string FullPath() const;

    int32_t kind = kNodeFolder;
    int32_t loaded = 0;
    int32_t imageCount = 0;
    uint8_t mark = 0;  // checked in the search scope dialog
    std::u16string component;  // a root's whole path, else the name; both end with '/'
};

// Buttons of the page's top row (panel item ids).
enum FolderPageButton : int32_t {
    kFolderBack = 13,
    kFolderForward = 14,
    kFolderUp = 15,
    kFolderFavorites = 16,
    kFolderNew = 18,
};

// The favourites menu's commands: add, then one per favourite from 103.
constexpr int32_t kFavAdd = 101;
constexpr int32_t kFavManage = 102;
constexpr int32_t kFavFirst = 103;

// True when path lies in (or is) folder, by whole components. Both may end
// with '/' or not.
bool PathInFolder(std::u16string_view path, std::u16string_view folder);
// The folder an album item named ".." leads to: its path cut before the
// final "/..", or "/" at the top; a path without such a separator unchanged.
std::u16string ParentOfDotDot(std::u16string_view path);

struct FolderRoot {
    std::u16string path;  // ends with '/'
    std::u16string text;
    int32_t kind = kNodeFixed;
    bool operator==(const FolderRoot&) const = default;
};

// Posted by the folder page's drawing pass to itself: the roots are due for
// a rescan on the UI thread.
constexpr int32_t kSmFolderRescan = 11027;

class CSFolderPage : public CMessageSprite {
public:
    CSFolderPage();
    ~CSFolderPage() override;

    int32_t OnCreate() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    // Replaces the roots (most specific first: a path goes to the first root
    // that holds it) and reselects the current folder.
    void SetRoots(const std::vector<FolderRoot>& roots);
    // Selects the folder's node, loading and expanding the way there. 1 when
    // a node was selected.
    int32_t SelectPath(std::u16string_view path);
    void OnTreeSelect(CFolderNode* node);
    void OnTreeExpand(CFolderNode* node);
    void OnButton(int32_t id);
    // Lists the current folder into the photo list: fresh, or keeping the
    // items that still exist.
    void ListFolderFiles(bool fresh);
    // Re-enumerates the current node's subfolders and reselects it.
    void RefreshCurrentFolder();
    // The list and the tree again after a change on disk.
    void ReloadCurrentFolder();
    // Compares the roots with rootsSource's answer and, when they changed,
    // replaces them (the history is emptied, the current folder reselected
    // when it still exists). 1 when they changed. Runs on the UI thread: the
    // drawing pass only asks for it, every 5 seconds while the page shows.
    int32_t RescanRoots();
    // Adds the current folder to the favourites under the name (cut to 31
    // characters as 29 and ".."). 1 added; 0 without a current folder or a
    // name, for a folder already there, or when the list is full (the user
    // is told then).
    int32_t AddFavorite(std::u16string_view name);
    void ShowFavoritesMenu();
    void OnFavoritesMenu(int32_t id);
    CSMenu& FavoritesMenu() { return m_favMenu; }
    // Makes the folder in the current one; 1 when it was made.
    int32_t NewFolder(std::u16string_view name);
    void UpdateButtons();

    std::u16string CurrentPath() const;
    CFolderNode* CurrentNode() const { return m_current; }
    const std::vector<std::u16string>& History() const { return m_history; }
    int32_t HistoryIndex() const { return m_historyIndex; }
    CSTree& Tree() { return m_tree; }
    CMetroPanel& Buttons() { return m_buttons; }

    CSAlbumPhotoList* m_list = nullptr;
    CFolderWatchThread* m_watch = nullptr;
    // Told whenever the listed folder changed (the album page updates its
    // toolbar and remembers the folder).
    std::function<void(const std::u16string& path)> m_onListed;
    // The roots the tree should show now; none: the roots stay.
    std::function<std::vector<FolderRoot>()> m_rootsSource;
    // Asks for a favourite's name, starting from the folder's; empty for none.
    std::function<std::u16string(const std::u16string& initial)> m_askFavoriteName;
    // Tells the user something (the favourites list is full).
    std::function<void(const std::u16string& text)> m_tell;
    // Asks for a new folder's name; empty for none.
    std::function<std::u16string()> m_askFolderName;
    // Runs the favourites manager on the application's favourites.
    std::function<void()> m_manageFavorites;

private:
    CFolderNode* FindChildByPath(CFolderNode* node, std::u16string_view path);
    bool IsTreeNode(const void* node) const;
    void ShowBusy(bool on);

    std::vector<FolderRoot> m_roots;
    std::atomic<uint32_t> m_lastRescan{0};
    std::atomic<int32_t> m_rescanPosted{0};
    CFolderNode m_root;
    CFolderNode* m_current = nullptr;
    CSTree m_tree;
    CMetroPanel m_buttons;
    CSMenu m_favMenu;
    std::vector<std::u16string> m_history;
    int32_t m_historyIndex = -1;
};
