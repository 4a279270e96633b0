/*
 * Runs the album's search page: a tree of searches with a tool strip above it and a busy sprite
 * below, whose results go to the photo list. OnMessage receives the events of the tree, the tools
 * and the folder scan. A finished scan leads to RebuildTree, which remakes the branches from the
 * photo database; selecting a node makes it m_current, and RunSearch fills the list from that.
 * Changes to user catalogues are made in the tree itself and then saved as a whole. Files dropped
 * on a tag node get its word as a keyword and a fresh database record.
 */
#include "album/SearchPage.h"

#include <algorithm>

#include "album/AddCatalogDlg.h"
#include "album/AlbumPhotoList.h"
#include "album/SavedSearches.h"
#include "core/ImageCodec.h"
#include "core/PhotoMetadata.h"
#include "platform/Utf.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"

namespace {

constexpr int32_t kToolRow = 28;
constexpr int32_t kIconError = 3, kIconQuestion = 1;
constexpr int32_t kButtonsOk = 4, kButtonsYesNo = 5, kAnswerYes = 6;

std::u16string NodeWords(const CSearchNode& node)
{
    // The search is bounded by the array, so words that fill it without a terminator are still
    // read correctly.
    const char16_t* w = node.block.tagWords;
    return std::u16string(w, std::find(w, w + std::size(node.block.tagWords), u'\0'));
}

// The root of the user catalogues has userCatalogFlag but not searchFlag, so it fails this test.
// That is what keeps it from being edited or removed, although new catalogues can be added under
// it.
bool IsUserCatalog(const CSearchNode* node) { return node != nullptr && node->searchFlag && node->userCatalogFlag; }

void ShowBusyOver(CSprite& sprite, bool on)
{
    if (sprite.m_window == nullptr) return;
    if (!on) {
        sprite.m_window->HideProgress();
        return;
    }
    // The indicator is a square of 90 by 90 in window coordinates, centred on the sprite: at x 10
    // with width 300 the centre is 160 and the square runs from 115 to 205.
    int32_t x = 0, y = 0;
    sprite.OriginInWindow(x, y);
    const int32_t cx = x + sprite.Width() / 2, cy = y + sprite.Height() / 2;
    sprite.m_window->ShowProgress(cx - 45, cy - 45, cx + 45, cy + 45);
}

}  // namespace

// ---- the tree ----

int32_t CSSearchTree::QueryDrop(int32_t x, int32_t y)
{
    if (OverScrollBar(x, y)) return 0;
    int32_t row = RowFromPoint(x, y);
    if (row >= 0) {
        const auto* node = dynamic_cast<const CSearchNode*>(m_rows[static_cast<size_t>(row)].node);
        // Rows without a tag node count as no row, so the highlight appears just where a drop
        // would tag the files.
        if (node == nullptr || !node->tagFlag) row = -1;
    }
    // An unchanged row needs no redraw and returns 0. The result is 1 when the highlight moves
    // onto a different tag row, not for each call made over one.
    if (row == m_hotRow) return 0;
    m_hotRow = row;
    MarkDirty();
    return row >= 0 ? 1 : 0;
}

int32_t CSSearchTree::OnDropFiles(int32_t x, int32_t y, const std::vector<std::u16string>& files)
{
    if (OverScrollBar(x, y)) return 1;
    return TagDroppedFiles(RowFromPoint(x, y), files);
}

int32_t CSSearchTree::TagDroppedFiles(int32_t row, const std::vector<std::u16string>& files)
{
    // The row may come from RowFromPoint, which is negative when the point hits none, so it is
    // checked before it indexes m_rows.
    if (row < 0 || row >= RowCount()) return 1;
    const auto* node = dynamic_cast<const CSearchNode*>(m_rows[static_cast<size_t>(row)].node);
    if (node == nullptr || !node->tagFlag) return 1;
    // A set m_tell takes the place of the message box, so texts can be received without a dialog.
    auto tell = [this](const std::u16string& text) {
        if (m_tell) m_tell(text);
        else ShowMessageBox(text, kIconError, kButtonsOk);
    };
    std::vector<std::u16string> words;
    // The node must hold exactly one word, since words[0] is the keyword written to each file.
    if (SplitTagWords(NodeWords(*node), words) != 1) {
        tell(SearchText(u"AddTagFailed"));
        return 1;
    }
    ShowBusyOver(*this, true);
    PhotoDatabase& db = ThePhotoDatabase();
    bool notJpeg = false;
    for (const std::u16string& file : files) {
        const std::u16string path = file.substr(0, 511);
        if (GetImageFileType(std::u16string_view(path)) != kFileTypeJpeg) {
            notJpeg = true;
            continue;
        }
        PhotoInfo info;
        // The keyword goes into the photo file first, and the database record is then read back
        // from that file. A failure ends the loop, but files handled before it stay tagged and the
        // compaction below still runs.
        if (!AddPhotoKeyword(path, info, words[0])) {
            const std::u16string text = (SearchText(u"AddTagFailed") + path).substr(0, 1023);
            // The indicator is taken down while the message shows and put back afterwards; the
            // final ShowBusyOver below then removes it in either case.
            ShowBusyOver(*this, false);
            tell(text);
            ShowBusyOver(*this, true);
            break;
        }
        std::vector<uint8_t> record;
        // Reading the file happens outside the lock. If it fails, the record already in the
        // database stays as it was.
        if (PhotoDbReadFileInfo(path, record, m_scan)) {
            // Finding, marking and appending share one lock, so no other holder of it can change
            // the block between the lookup and the use of its offset.
            std::lock_guard guard(db.lock);
            if (const PhotoRecordView old = PhotoDbFind(db, path)) {
                // The view points into the block, and its distance from the start is the offset
                // that PhotoDbSetSeen takes. This must come before the append, which may move the
                // block. The replaced record is left marked as not seen.
                PhotoDbSetSeen(db, static_cast<size_t>(old.bytes - db.block.data()), false);
            }
            PhotoDbAppend(db, record);
        }
    }
    // Told once after the loop, however many of the files were not JPEG.
    if (notJpeg) {
        ShowBusyOver(*this, false);
        tell(SearchText(u"Cannotaddtag"));
    }
    {
        // Compacting once at the end spares a pass for each file. The lock is taken anew here, so
        // it is not held while a message is showing.
        std::lock_guard guard(db.lock);
        PhotoDbCompact(db);
    }
    ShowBusyOver(*this, false);
    return 1;
}

// ---- the page ----

CSSearchPage::CSSearchPage() { m_inputFlags |= kSpriteTakesInput; }

CSSearchPage::~CSSearchPage()
{
    // The scan is stopped first because its callback holds a pointer to this page.
    m_scan.Stop();
    m_rootNode.ClearTree();
}

int32_t CSSearchPage::OnCreate()
{
    // The minimum sizes keep the edges below in order: with a height of at least 90, the tree area
    // of h - 80 is still 10 high.
    const int32_t w = std::max(Width(), 40), h = std::max(Height(), 90);
    m_progress.m_inputFlags = 0;
    // Create takes left, top, right and bottom, whereas SetRect takes a width and a height. At h =
    // 500 the tree covers 32 to 452 and this 40 by 40 sprite lies under it, from 455 to 495.
    if (!m_progress.Create(m_window, this, kSearchBusyId, 5, h - 45, 45, h - 5, 3)) return 0;
    AddChild(&m_progress);
    m_progress.Show(0);

    m_tree.m_inputFlags |= kSpriteTakesInput;
    m_tree.m_scan = &m_scan;
    if (!m_tree.Create(m_window, this, kSearchTreeId, 0, kToolRow + 4, w, kToolRow + 4 + h - 80, 2)) return 0;
    AddChild(&m_tree);

    // Nodes added here belong to m_rootNode, and the member pointers merely refer to them. The
    // order of the calls is the order of the branches; the file-type branch is added later by
    // RebuildTree and so comes last.
    auto root = [this](const char16_t* key) {
        auto* node = new CSearchNode();
        node->SetText(SearchText(key));
        m_rootNode.AddChild(node);
        return node;
    };
    m_dateRoot = root(u"timenode");
    m_placeRoot = root(u"gpsnode");
    m_tagRoot = root(u"tagnode");
    m_userRoot = root(u"searchnode");
    m_userRoot->userCatalogFlag = 1;
    // Dates and tags are what most searches start from.
    m_dateRoot->expanded = 1;
    m_tagRoot->expanded = 1;
    m_userRoot->expanded = 1;

    m_tools.m_inputFlags |= kSpriteTakesInput;
    if (!m_tools.Create(m_window, this, kSearchToolStripId, 0, 0, w - 10, kToolRow, 2)) return 0;
    AddChild(&m_tools);
    auto tool = [this](int32_t id, const char16_t* caption, const char16_t* key, int32_t left, int32_t right) {
        m_tools.AddItem(id, kPanelPushButton, caption, SearchText(key), nullptr, left, 0, right, kToolRow);
    };
    tool(kSearchToolNew, u"+", u"Createnewcatalog", 0, 28);
    tool(kSearchToolEdit, u"e", u"Setupcatalog", 28, 56);
    tool(kSearchToolRemove, u"-", u"Removecatalog", 56, 84);
    tool(kSearchToolRenamePlace, u"a", u"RenameGPS", 90, 118);
    tool(kSearchToolRefresh, u"r", u"Refresh", w - 48, w - 20);

    LoadGpsPlaceNames(m_places);
    // A path set before creation is kept; the default applies when there is none.
    if (m_catalogPath.empty()) m_catalogPath = UserSearchTreePath();
    RebuildTree();
    // The busy sprite stays on until a scan state of 2 arrives in OnMessage.
    ShowBusy(true);
    return 1;
}

void CSSearchPage::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CMessageSprite::SetRect(left, top, width, height);
    // A child that has no window yet is left alone, so the page can be sized before OnCreate has
    // made its children.
    if (m_tools.m_window != nullptr) {
        m_tools.SetRect(0, 0, std::max(width - 10, 1), kToolRow);
        platform::CSingleLock lock(m_tools.m_lock);
        if (PanelItem* item = m_tools.GetItem(kSearchToolRefresh)) {
            // Keeps the refresh button 28 wide at the right end of the strip: for a width of 300
            // the strip is 290 wide and the button runs from 262 to 290.
            item->left = width - 38;
            item->right = width - 10;
        }
        m_tools.MarkDirty();
    }
    if (m_progress.m_window != nullptr) m_progress.SetRect(5, height - 45, 40, 40);
    if (m_tree.m_window != nullptr) m_tree.SetRect(0, kToolRow + 4, width, std::max(height - 80, 1));
}

int32_t CSSearchPage::Draw(uint32_t)
{
    if (!m_surface.HasPixels() || !m_dirty) return 0;
    m_dirty = 0;
    // The page has no picture of its own, so its surface is filled with fully transparent pixels.
    std::fill_n(m_surface.Pixels(), m_surface.pixelCount, Pixel8{0, 0, 0, 0});
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

void CSSearchPage::Release(int32_t flag)
{
    m_scan.Stop();
    // m_current and the tree let go of the nodes before these are deleted. The branch pointers are
    // cleared afterwards, which makes a later RebuildTree return at once.
    m_current = nullptr;
    m_tree.SetRoot(nullptr);
    m_rootNode.DeleteChildren();
    m_dateRoot = m_placeRoot = m_tagRoot = m_userRoot = m_typeRoot = nullptr;
    CMessageSprite::Release(flag);
}

void CSSearchPage::StartScan(const std::vector<std::u16string>& folders)
{
    m_scan.Stop();
    std::vector<std::string> paths;
    for (const std::u16string& f : folders) paths.push_back(platform::ToUtf8(f));
    // Copied now, so the callback has the id without reading the member while the scan runs.
    const int32_t id = m_registryId;
    ShowBusy(true);
    // The callback does no more than post a message. The tree is changed when OnMessage handles
    // it, not from within the scan.
    m_scan.Start(std::move(paths), [this, id](int state) {
        PostSpriteMessageToId(id, this, kSmPhotoScanState, state, 0, nullptr);
    });
}

void CSSearchPage::ShowBusy(bool on)
{
    m_busy = on;
    if (m_progress.m_window != nullptr) m_progress.Show(on ? 1 : 0);
}

void CSSearchPage::RebuildTree()
{
    // The branch pointers are null before OnCreate and after Release, and there is nothing to fill
    // then.
    if (m_dateRoot == nullptr) return;
    const PhotoDatabase& db = ThePhotoDatabase();
    BuildTimeNodes(db, *m_dateRoot);
    BuildGpsNodes(db, m_places, *m_placeRoot);
    BuildTagNodes(db, *m_tagRoot);
    // Made on the first rebuild and used again on later ones, where BuildFileTypeNodes replaces
    // just its children.
    if (m_typeRoot == nullptr) {
        m_typeRoot = new CSearchNode();
        m_typeRoot->SetText(SearchText(u"noexif"));
        m_rootNode.AddChild(m_typeRoot);
    }
    BuildFileTypeNodes(db, *m_typeRoot);
    LoadCatalogTree();
    // The builders have deleted the old nodes, and m_current may have been one of them. User
    // catalogues are not rebuilt, yet the current search is forgotten for them too.
    m_current = nullptr;
    m_tree.RebuildRows();
    m_tree.SetRoot(&m_rootNode);
    UpdateToolButtons();
}

void CSSearchPage::LoadCatalogTree()
{
    // The file is read once. CatalogNodesToTree appends, so a second load would show the
    // catalogues twice, and the flag stays set even when the file held none.
    if (m_catalogsLoaded || m_userRoot == nullptr || !m_userRoot->children.empty()) return;
    m_catalogsLoaded = true;
    std::vector<CatalogNode> nodes;
    ReadCatalogTree(m_catalogPath, nodes);
    CatalogNodesToTree(nodes, *m_userRoot);
}

int32_t CSSearchPage::SaveCatalogTree()
{
    if (m_userRoot == nullptr) return 0;
    std::vector<CatalogNode> nodes;
    CatalogNodesFromTree(*m_userRoot, nodes);
    return WriteCatalogTree(m_catalogPath, nodes);
}

void CSSearchPage::RunSearch(bool fromSelection)
{
    if (m_list == nullptr || m_current == nullptr || !m_current->searchFlag) return;
    // A new selection empties the list at once. A repeated search detaches the old items instead
    // and deletes those still detached after the hits have been added.
    if (fromSelection) {
        m_list->ClearAll();
    } else {
        m_list->DetachItems();
    }
    ShowBusyOver(*this, true);
    std::vector<SearchHit> hits;
    SearchNodeHits(ThePhotoDatabase(), *m_current, hits, [this](int32_t percent) {
        // The indicator is looked up on each call and may be absent, in which case the search goes
        // on without showing its progress.
        if (m_window != nullptr && m_window->BusyIndicator() != nullptr) m_window->BusyIndicator()->SetPercent(percent);
    });
    for (const SearchHit& hit : hits) m_list->AddFileItem(hit.fileType, hit.path);
    ShowBusyOver(*this, false);
    if (!fromSelection) m_list->DeleteDetachedItems();
    m_list->Sort();
}

void CSSearchPage::NewCatalog()
{
    auto* selected = dynamic_cast<CSearchNode*>(m_tree.GetSelectedNode());
    // Tests the flag alone, unlike IsUserCatalog, so the root is accepted as a parent. A catalogue
    // made under another also takes on the conditions of its ancestors when searched.
    if (selected == nullptr || !selected->userCatalogFlag) return;
    SearchConditionBlock block{};
    std::u16string name;
    if (RunAddCatalogDialog(block, name) != 1) return;
    auto* node = new CSearchNode();
    node->block = block;
    node->SetText(name);
    node->searchFlag = 1;
    node->userCatalogFlag = 1;
    selected->AddChild(node);
    selected->expanded = 1;
    m_tree.RebuildRows();
    SaveCatalogTree();
}

void CSSearchPage::EditCatalog()
{
    auto* selected = dynamic_cast<CSearchNode*>(m_tree.GetSelectedNode());
    if (!IsUserCatalog(selected)) return;
    // The dialog works on copies, so any answer other than 1 leaves the node as it was.
    SearchConditionBlock block = selected->block;
    std::u16string name(selected->Text());
    if (RunAddCatalogDialog(block, name) != 1) return;
    selected->block = block;
    selected->SetText(name);
    // The images made for the old name must be dropped, or the row could go on showing it.
    selected->FreeTextImages();
    m_tree.RebuildRows();
    RunSearch(false);
    SaveCatalogTree();
}

void CSSearchPage::RemoveCatalog()
{
    auto* selected = dynamic_cast<CSearchNode*>(m_tree.GetSelectedNode());
    if (!IsUserCatalog(selected) || selected->parent == nullptr) return;
    if (ShowMessageBox(SearchText(u"DeletecatalogWarning"), kIconQuestion, kButtonsYesNo) != kAnswerYes) return;
    auto& siblings = selected->parent->children;
    // The parent's list has to lose the pointer before the node is deleted.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), selected), siblings.end());
    // Clears m_current for the node itself and for anything deeper, which includes all its
    // descendants. The depths are compared while the node still exists.
    if (m_current == selected || (m_current != nullptr && m_current->Depth() > selected->Depth())) m_current = nullptr;
    delete selected;
    m_tree.RebuildRows();
    m_tree.SelectRow(-1, 0, 0);
    // Cleared again after the selection is dropped, so no search stays current whichever node was.
    m_current = nullptr;
    SaveCatalogTree();
}

void CSSearchPage::RenameGpsPlace(CSearchNode* node)
{
    if (node == nullptr || node->block.conditions[kCondLatitude].kind == kCondOff || !m_askPlaceName) return;
    std::u16string initial(node->Text());
    // The dialog gets at most 31 characters: a caption of 40 is cut to 29 and two dots are added.
    // The answer is held to 31 as well, which leaves room for a terminator in the 32-character
    // name of a place record.
    if (initial.size() > 31) initial = initial.substr(0, 29) + u"..";
    std::u16string name = m_askPlaceName(initial);
    if (name.empty()) return;
    name = name.substr(0, 31);
    SetGpsPlaceName(m_places, node->block.conditions[kCondLatitude], node->block.conditions[kCondLongitude], name);
    node->SetText(name);
    node->FreeTextImages();
    // The new caption shows even if no path is found and nothing is saved. Other nodes keep theirs
    // until the next rebuild, when names are looked up again.
    if (GetGpsNamePath(m_places)) SaveGpsPlaceNames(m_places);
    m_tree.MarkDirty();
}

// The conditions mirror the checks at the top of the tool handlers, so the two should be changed
// together.
void CSSearchPage::UpdateToolButtons()
{
    auto* node = dynamic_cast<CSearchNode*>(m_tree.GetSelectedNode());
    const bool have = node != nullptr;
    m_tools.EnableItem(kSearchToolNew, have && node->userCatalogFlag);
    m_tools.EnableItem(kSearchToolEdit, have && IsUserCatalog(node));
    m_tools.EnableItem(kSearchToolRemove, have && IsUserCatalog(node) && node->parent != nullptr);
    m_tools.EnableItem(kSearchToolRenamePlace, have && node->block.conditions[kCondLatitude].kind != kCondOff);
    m_tools.EnableItem(kSearchToolRefresh, have && node->searchFlag);
}

void CSSearchPage::OnNodeExpanded(CSearchNode* node)
{
    if (node == nullptr) return;
    CTreeNode* select = m_tree.GetSelectedNode();
    if (!node->expanded) {
        // When a branch is closed, a selection inside it would lose its row, so the closed node
        // takes it over. The walk up from the selected node finds whether it lies inside.
        for (CTreeNode* n = select; n != nullptr; n = n->parent) {
            if (n == node) {
                select = node;
                break;
            }
        }
    }
    m_tree.RebuildRows();
    // Rows are numbered afresh by the rebuild, so the selection is set again by node and not by
    // row.
    if (select != nullptr) m_tree.SelectNode(select, 0);
}

void CSSearchPage::OnNodeSelected(CSearchNode* node)
{
    // Selecting the current node again does not repeat its search. m_current is set before
    // RunSearch, which reads it.
    if (node != m_current) {
        m_current = node;
        if (node != nullptr && node->searchFlag) RunSearch(true);
    }
    UpdateToolButtons();
}

bool CSSearchPage::IsTreeNode(const void* node) const
{
    // Compares addresses without following the pointer, because a message may name a node that has
    // been deleted since it was sent.
    for (const TreeRow& row : m_tree.m_rows) {
        if (row.node == node) return true;
    }
    return false;
}

int32_t CSSearchPage::OnMessage(const SpriteMessage& message)
{
    const void* node = reinterpret_cast<const void*>(message.p2);
    switch (message.code) {
    case kSmTreeExpanded:
        if (message.sender == &m_tree && IsTreeNode(node)) {
            OnNodeExpanded(reinterpret_cast<CSearchNode*>(message.p2));
            UpdateToolButtons();
        }
        break;
    case kSmSelectionChanged:
        // A null node is let through, as it means that nothing is selected; any other must still
        // have a row in the tree.
        if (message.sender == &m_tree && (node == nullptr || IsTreeNode(node))) {
            OnNodeSelected(reinterpret_cast<CSearchNode*>(message.p2));
        }
        break;
    case kSmPanelClicked:
        if (message.sender != &m_tools) break;
        switch (message.p1) {
        case kSearchToolNew:
            NewCatalog();
            break;
        case kSearchToolEdit:
            EditCatalog();
            break;
        case kSearchToolRemove:
            RemoveCatalog();
            UpdateToolButtons();
            break;
        case kSearchToolRefresh:
            RunSearch(false);
            break;
        case kSearchToolRenamePlace:
            RenameGpsPlace(dynamic_cast<CSearchNode*>(m_tree.GetSelectedNode()));
            break;
        default:
            break;
        }
        break;
    case kSmPhotoScanState:
        if (message.p1 == 1) {
            ShowBusy(true);
        } else if (message.p1 == 2) {
            // State 2 fills the tree before the busy sprite is hidden, while state 1 just shows
            // it.
            RebuildTree();
            ShowBusy(false);
        }
        break;
    default:
        break;
    }
    // Messages handled above are passed on to the base class as well, and its result is returned.
    return CMessageSprite::OnMessage(message);
}
