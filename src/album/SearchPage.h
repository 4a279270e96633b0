// CSSearchPage: the album's search pane, beside the folder pane on the
// album's left. A tree of search nodes built from the photo catalogue (dates,
// places, tags, the user's catalogues, file types); selecting a node fills the
// album's photo list with its hits. A tool strip above the tree makes, edits
// and removes user catalogues, reruns the search and renames a place. Files
// dropped on a tag node get the tag written into them.
//
// The page also owns the photo-scan thread: it starts a pass over the scan
// folders when the page is made and whenever the folders change; the end of
// a pass (message 10011 with 2) rebuilds the tree. Everything else runs on
// the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "album/GpsNames.h"
#include "album/PhotoScanThread.h"
#include "album/SearchNode.h"
#include "ui/MessageSprite.h"
#include "ui/PanelSprite.h"
#include "ui/SProgress.h"
#include "ui/STree.h"

class CSAlbumPhotoList;

// Tool strip items (panel item ids).
enum SearchPageTool : int32_t {
    kSearchToolNew = 11,
    kSearchToolEdit = 12,
    kSearchToolRemove = 13,
    kSearchToolRefresh = 14,
    kSearchToolRenamePlace = 15,
};

constexpr int32_t kSearchToolStripId = 100;
constexpr int32_t kSearchBusyId = 101;
constexpr int32_t kSearchTreeId = 102;

class CSSearchTree : public CSTree {
public:
    int32_t QueryDrop(int32_t x, int32_t y) override;
    int32_t OnDropFiles(int32_t x, int32_t y, const std::vector<std::u16string>& files) override;
    // Writes the word of the tag node in the row into each dropped JPEG file
    // and brings their catalogue records up to date. Always 1.
    int32_t TagDroppedFiles(int32_t row, const std::vector<std::u16string>& files);

    CPhotoScanThread* m_scan = nullptr;  // counts the files read, may be null
    // Tells the user of a failure (an error message box unless replaced).
    std::function<void(const std::u16string& text)> m_tell;
};

class CSSearchPage : public CMessageSprite {
public:
    CSSearchPage();
    ~CSSearchPage() override;

    int32_t OnCreate() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    void RebuildTree();
    // From a selection the list is emptied first; otherwise (refresh) the old
    // items stay until the new hits are in.
    void RunSearch(bool fromSelection);
    void NewCatalog();
    void EditCatalog();
    void RemoveCatalog();
    void RenameGpsPlace(CSearchNode* node);
    void UpdateToolButtons();
    void OnNodeExpanded(CSearchNode* node);
    void OnNodeSelected(CSearchNode* node);
    void LoadCatalogTree();
    int32_t SaveCatalogTree();

    // A new pass of the scan thread over the scan folders (the one under way
    // is stopped first).
    void StartScan(const std::vector<std::u16string>& folders);

    CSearchNode* CurrentNode() const { return m_current; }
    CSearchNode& DateRoot() { return *m_dateRoot; }
    CSearchNode& PlaceRoot() { return *m_placeRoot; }
    CSearchNode& TagRoot() { return *m_tagRoot; }
    CSearchNode& UserRoot() { return *m_userRoot; }
    CSearchNode* TypeRoot() { return m_typeRoot; }
    CSSearchTree& Tree() { return m_tree; }
    CMetroPanel& Tools() { return m_tools; }
    CPhotoScanThread& ScanThread() { return m_scan; }
    bool Busy() const { return m_busy; }

    CSAlbumPhotoList* m_list = nullptr;
    std::string m_catalogPath;  // set before creation for tests; else the per-user UserSearchTree.db
    // Asks for a place name, starting from the given one; empty for none.
    std::function<std::u16string(const std::u16string& initial)> m_askPlaceName;

private:
    bool IsTreeNode(const void* node) const;
    void ShowBusy(bool on);

    GpsPlaceList m_places;
    CSProgress m_progress;
    CSearchNode m_rootNode;
    CSearchNode* m_dateRoot = nullptr;
    CSearchNode* m_tagRoot = nullptr;
    CSearchNode* m_typeRoot = nullptr;
    CSearchNode* m_placeRoot = nullptr;
    CSearchNode* m_userRoot = nullptr;
    CSearchNode* m_current = nullptr;
    CMetroPanel m_tools;
    CSSearchTree m_tree;
    bool m_busy = false;
    bool m_catalogsLoaded = false;
    // Last: stopped before the nodes and the list go.
    CPhotoScanThread m_scan;
};
