/*
 * Runs the album's folder tree with its button row, visit history and favourites, and keeps the
 * photo list in step with the selected folder. Tree clicks, buttons and favourites all end in
 * OnTreeSelect, which sets m_current, moves the history, retargets the watcher and lists the
 * files. Nodes are filled from disk one level ahead as folders are opened. m_current and the
 * tree's rows point at nodes owned by m_root, so they must be dropped before nodes are deleted.
 * Draw runs on the render thread and only posts a message for the rescan of the roots.
 */
#include "album/FolderPage.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "album/AlbumPhotoList.h"
#include "album/FolderListing.h"
#include "album/FolderWatchThread.h"
#include "app/AppData.h"
#include "core/ImageCodec.h"
#include "platform/Clock.h"
#include "platform/Utf.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kTreeId = 2;
constexpr int32_t kButtonsId = 3;
constexpr int32_t kButtonRow = 22;
constexpr size_t kNameUnits = 128;
constexpr uint32_t kRescanMs = 5000;

// Paths come in two forms. Nodes and comparisons use a closing slash; the history, the watcher,
// favourites and file listing use none. An empty path becomes "/" here.
std::u16string WithSlash(std::u16string_view path)
{
    std::u16string p(path);
    if (p.empty() || p.back() != u'/') p.push_back(u'/');
    return p;
}

// The root "/" keeps its slash, as it would otherwise become empty.
std::u16string WithoutSlash(std::u16string_view path)
{
    std::u16string p(path);
    while (p.size() > 1 && p.back() == u'/') p.pop_back();
    return p;
}

}  // namespace

// The closing slash makes whole names count: "/photos2/" does not begin with "/photos/", though
// "/photos2" begins with "/photos". A folder counts as inside itself, and case matters.
bool PathInFolder(std::u16string_view path, std::u16string_view folder)
{
    const std::u16string p = WithSlash(path), f = WithSlash(folder);
    return p.size() >= f.size() && p.compare(0, f.size(), f) == 0;
}

// Turns the path of a ".." entry into the folder it leads to. The search starts 4 from the end, on
// the last letter before "/..": in "/photos/trip/.." that is index 11, the slash is found at 7,
// and "/photos" is left. Paths that are too short or have no such slash come back unchanged.
std::u16string ParentOfDotDot(std::u16string_view path)
{
    if (path.size() < 4) return std::u16string(path);
    const size_t cut = path.find_last_of(u"/\\", path.size() - 4);
    if (cut == std::u16string_view::npos) return std::u16string(path);
    // A cut at the first character would leave nothing, so "/a/.." gives "/".
    if (cut == 0) return u"/";
    return std::u16string(path.substr(0, cut));
}

void CFolderNode::Clear()
{
    CTreeNode::Clear();
    kind = kNodeFolder;
    loaded = 0;
    component.clear();
}

// Joins the components from the top down, each with its own closing slash: "/home/" and "pics/"
// give "/home/pics/". The walk up ends at the first node without a component, which leaves out the
// tree's invisible root.
std::u16string CFolderNode::FullPath() const
{
    std::vector<const CFolderNode*> chain;
    for (const CTreeNode* n = this; n != nullptr; n = n->parent) {
        const auto* folder = dynamic_cast<const CFolderNode*>(n);
        if (folder == nullptr || folder->component.empty()) break;
        chain.push_back(folder);
    }
    std::u16string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += (*it)->component;
    return path;
}

// Reads the folder anew and replaces all children, so pointers to nodes below this one become
// invalid. A depth of 1 makes the children, 2 also theirs. When the folder cannot be opened, it
// stays without children and loaded stays 0.
void CFolderNode::LoadChildren(int32_t depth)
{
    DeleteChildren();
    imageCount = 0;
    loaded = 0;
    const std::u16string base = FullPath();
    std::error_code error;
    std::filesystem::directory_iterator it(platform::ToUtf8(base), error);
    if (error) return;
    std::vector<CFolderNode*> found;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::u16string name = platform::ToUtf16(it->path().filename().string());
        if (name.empty() || name[0] == u'.') continue;
        std::error_code statError;
        if (it->is_directory(statError)) {
            auto* child = new CFolderNode();
            child->component = name + u"/";
            // Only the shown text is shortened: 128 units or more become 125 plus two dots. The
            // component keeps the full name, so the path stays right.
            child->SetText(name.size() >= kNameUnits ? name.substr(0, kNameUnits - 3) + u".." : name);
            found.push_back(child);
        } else if (GetImageFileType(std::u16string_view(base + name)) != kFileTypeUnknown) {
            ++imageCount;
        }
    }
    std::sort(found.begin(), found.end(), [](const CFolderNode* a, const CFolderNode* b) {
        return CTreeNode::LessByText(a, b);
    });
    for (CFolderNode* child : found) {
        // The child must be attached before it loads its own children, because FullPath climbs the
        // parent links.
        AddChild(child);
        if (depth >= 2) child->LoadChildren(depth - 1);
    }
    loaded = 1;
}

CSFolderPage::CSFolderPage() { m_inputFlags |= kSpriteTakesInput; }

CSFolderPage::~CSFolderPage() = default;

// Creates the tree under the button row and then the buttons. The tree gets its root last, when it
// exists and has a parent.
int32_t CSFolderPage::OnCreate()
{
    const int32_t w = std::max(Width(), 1), h = std::max(Height(), kButtonRow + 1);
    m_tree.m_inputFlags |= kSpriteTakesInput;
    if (!m_tree.Create(m_window, this, kTreeId, 0, kButtonRow + 1, w, h, 2)) return 0;
    AddChild(&m_tree);
    m_buttons.m_inputFlags |= kSpriteTakesInput;
    if (!m_buttons.Create(m_window, this, kButtonsId, 0, 0, w, kButtonRow, 2)) return 0;
    AddChild(&m_buttons);
    m_buttons.AddItem(kFolderBack, kPanelPushButton, u"<", nullptr, nullptr, 0, 0, 20, 20);
    m_buttons.AddItem(kFolderForward, kPanelPushButton, u">", nullptr, nullptr, 20, 0, 40, 20);
    m_buttons.AddItem(kFolderUp, kPanelPushButton, u"^", nullptr, nullptr, 45, 0, 65, 20);
    // The two buttons on the right are placed from the width, so SetRect must move them with the
    // same offsets of 20 and 40.
    m_buttons.AddItem(kFolderFavorites, kPanelPushButton, u"*", nullptr, nullptr, w - 20, 0, w, 20);
    m_buttons.AddItem(kFolderNew, kPanelPushButton, u"+", nullptr, nullptr, w - 40, 0, w - 20, 20);
    m_tree.SetRoot(&m_root);
    UpdateButtons();
    return 1;
}

// Can run before OnCreate; children without a window are skipped then and get their place when
// they are created.
void CSFolderPage::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CMessageSprite::SetRect(left, top, width, height);
    if (m_tree.m_window != nullptr) m_tree.SetRect(0, kButtonRow + 1, width, std::max(height - kButtonRow - 1, 1));
    if (m_buttons.m_window != nullptr) {
        m_buttons.SetRect(0, 0, width, kButtonRow);
        // The positions change under the panel's lock, so that drawing does not see a button with
        // only one edge moved.
        platform::CSingleLock lock(m_buttons.m_lock);
        if (PanelItem* item = m_buttons.GetItem(kFolderNew)) {
            item->left = width - 40;
            item->right = width - 20;
        }
        if (PanelItem* item = m_buttons.GetItem(kFolderFavorites)) {
            item->left = width - 20;
            item->right = width;
        }
        m_buttons.MarkDirty();
    }
}

int32_t CSFolderPage::Draw(uint32_t)
{
    // Render thread: only decides that a rescan is due; the UI thread runs it.
    const uint32_t now = platform::TickCount();
    const uint32_t last = m_lastRescan;
    if (last == 0) {
        // 0 means that no time has been noted yet, so a tick count of 0 is stored as 1. The first
        // call only starts the interval.
        m_lastRescan = now == 0 ? 1 : now;
    } else if (now - last > kRescanMs && m_rootsSource && !m_rescanPosted) {
        m_lastRescan = now == 0 ? 1 : now;
        // Set before posting, because the UI thread may handle the message and clear the flag
        // before the call returns. A failed post clears it, so a later interval tries again.
        m_rescanPosted = 1;
        if (!PostSpriteMessage(this, kSmFolderRescan, 0, 0, nullptr)) m_rescanPosted = 0;
    }
    if (!m_surface.HasPixels() || !m_dirty) return 0;
    m_dirty = 0;
    // The page itself is fully transparent and leaves the visible parts to its children.
    std::fill_n(m_surface.Pixels(), m_surface.pixelCount, Pixel8{0, 0, 0, 0});
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

// The tree lets go of the nodes and m_current is cleared before the nodes are deleted.
void CSFolderPage::Release(int32_t flag)
{
    m_favMenu.Release(0);
    m_tree.SetRoot(nullptr);
    m_current = nullptr;
    m_root.DeleteChildren();
    CMessageSprite::Release(flag);
}

int32_t CSFolderPage::RescanRoots()
{
    // Cleared on every path, otherwise Draw would post no further rescan.
    m_rescanPosted = 0;
    if (!m_rootsSource) return 0;
    std::vector<FolderRoot> roots = m_rootsSource();
    // The stored roots end in a slash, so the new ones must as well before they are compared.
    // Otherwise "/media/usb" would differ from "/media/usb/" and the tree would be rebuilt on each
    // rescan.
    for (FolderRoot& r : roots) r.path = WithSlash(r.path);
    if (roots == m_roots) return 0;
    SetRoots(roots);
    return 1;
}

// Replaces the whole tree and then tries to return to the folder shown before. The history starts
// again, with that folder as its first entry if it can still be found.
void CSFolderPage::SetRoots(const std::vector<FolderRoot>& roots)
{
    m_roots = roots;
    for (FolderRoot& r : m_roots) r.path = WithSlash(r.path);
    // Taken while the nodes still exist, since the path is put together from them.
    const std::u16string current = CurrentPath();
    m_tree.SetRoot(nullptr);
    m_current = nullptr;
    m_root.DeleteChildren();
    for (const FolderRoot& r : roots) {
        auto* node = new CFolderNode();
        node->kind = r.kind;
        node->component = WithSlash(r.path);
        node->SetText(r.text);
        m_root.AddChild(node);
        node->LoadChildren(1);
    }
    m_history.clear();
    m_historyIndex = -1;
    m_tree.SetRoot(&m_root);
    UpdateButtons();
    if (!current.empty()) SelectPath(current);
}

std::u16string CSFolderPage::CurrentPath() const { return m_current ? m_current->FullPath() : std::u16string(); }

// Goes down one level per call, loading folders as it meets them. For "/photos/2024/may/" under
// "/photos/" the child "/photos/2024/" matches but is shorter, so the search goes on inside it
// until the paths are equal. Null when a level has no match, as for hidden folders, which the tree
// leaves out.
CFolderNode* CSFolderPage::FindChildByPath(CFolderNode* node, std::u16string_view path)
{
    if (node->children.empty()) node->LoadChildren(1);
    const std::u16string target = WithSlash(path);
    for (CTreeNode* c : node->children) {
        auto* child = static_cast<CFolderNode*>(c);
        const std::u16string full = child->FullPath();
        if (!PathInFolder(target, full)) continue;
        if (target.size() > full.size()) return FindChildByPath(child, path);
        // Loads one level ahead, so the folder comes back with its own subfolders already known.
        if (child->children.empty()) child->LoadChildren(1);
        return child;
    }
    return nullptr;
}

// Shows the folder of a path in the tree and lists it; 0 when no root contains it or it is not
// found. An empty path is refused first, because WithSlash would turn it into "/".
int32_t CSFolderPage::SelectPath(std::u16string_view path)
{
    if (path.empty()) return 0;
    const std::u16string target = WithSlash(path);
    for (CTreeNode* r : m_root.children) {
        auto* drive = static_cast<CFolderNode*>(r);
        const std::u16string rootPath = drive->FullPath();
        if (!PathInFolder(target, rootPath)) continue;
        CFolderNode* found = drive;
        if (target.size() > rootPath.size()) {
            found = FindChildByPath(drive, target);
            if (found == nullptr) return 0;
            // Opens every folder from the parent up to the drive, so that the found node gets a
            // row. Their other children are loaded one level as well, just as if the user had
            // opened them by hand.
            for (CTreeNode* a = found->parent; a != nullptr && a != &m_root; a = a->parent) {
                a->expanded = 1;
                for (CTreeNode* c : a->children) {
                    if (c->children.empty()) static_cast<CFolderNode*>(c)->LoadChildren(1);
                }
            }
            // The opened folders bring new rows, which must exist before the node is selected.
            m_tree.RebuildRows();
        }
        m_tree.SelectNode(found, 1);
        // The tree tells its parent by message; the page follows at once so
        // that callers see the folder listed.
        OnTreeSelect(found);
        return 1;
    }
    return 0;
}

void CSFolderPage::ShowBusy(bool on)
{
    if (m_window == nullptr) return;
    if (!on) {
        m_window->HideProgress();
        return;
    }
    int32_t x = 0, y = 0;
    OriginInWindow(x, y);
    const int32_t cx = x + Width() / 2, cy = y + Height() / 2;
    // A square of 90 x 90 around the page's centre, in window coordinates: centre 100, 173 gives
    // 55, 128 to 145, 218.
    m_window->ShowProgress(cx - 45, cy - 45, cx + 45, cy + 45);
}

void CSFolderPage::OnTreeSelect(CFolderNode* node)
{
    // SelectPath calls this directly and the tree's message for the same node follows later. That
    // second call ends here, so the folder is not listed twice.
    if (node == m_current) return;
    m_current = node;
    if (node == nullptr) {
        UpdateButtons();
        return;
    }
    const std::u16string full = node->FullPath();
    const std::u16string path = WithoutSlash(full);
    if (m_watch != nullptr) m_watch->SetWatchPath(path);
    ShowBusy(true);
    const auto count = static_cast<int32_t>(m_history.size());
    int32_t& h = m_historyIndex;
    bool moved = false;
    if (h >= 0) {
        // Looks for the path next to the current entry before adding it, so Back and Forward move
        // through the history without changing it. In A, B, C at index 2, selecting B only sets
        // the index to 1.
        if (h > 0 && m_history[static_cast<size_t>(h - 1)] == path) {
            --h;
            moved = true;
        } else if (h < count - 1 && m_history[static_cast<size_t>(h + 1)] == path) {
            ++h;
            moved = true;
        } else if (count > 0 && m_history[static_cast<size_t>(count - 1)] == path) {
            h = count - 1;
            moved = true;
        } else if (m_history[static_cast<size_t>(h)] == path) {
            moved = true;
        }
    }
    if (!moved) {
        // A new folder cuts off what lay ahead: in A, B, C at index 1, selecting D leaves A, B, D
        // with index 2.
        if (h >= 0) m_history.resize(static_cast<size_t>(h) + 1);
        m_history.push_back(path);
        h = static_cast<int32_t>(m_history.size()) - 1;
    }
    UpdateButtons();
    ListFolderFiles(true);
    ShowBusy(false);
    // Called last, when history, buttons and photo list already show the new folder.
    if (m_onListed) m_onListed(path);
}

// Runs after the tree has switched the node's expanded flag. Opening loads the children's own
// subfolders; closing moves the selection up to the closed folder when the current one lies inside
// it.
void CSFolderPage::OnTreeExpand(CFolderNode* node)
{
    if (node == nullptr) return;
    CTreeNode* select = m_current;
    if (node->expanded) {
        for (CTreeNode* c : node->children) {
            if (c->children.empty()) static_cast<CFolderNode*>(c)->LoadChildren(1);
        }
    } else {
        for (CTreeNode* n = m_current; n != nullptr; n = n->parent) {
            if (n == node) {
                select = node;
                break;
            }
        }
    }
    m_tree.RebuildRows();
    if (select != nullptr) m_tree.SelectNode(select, 0);
    // The photo list follows only when closing the folder moved the selection.
    if (select != m_current) OnTreeSelect(static_cast<CFolderNode*>(select));
}

// With three entries and index 1 both arrows are on; at index 2 Forward is off. Up stops at the
// drives, whose parent is the invisible root.
void CSFolderPage::UpdateButtons()
{
    const auto count = static_cast<int32_t>(m_history.size());
    m_buttons.EnableItem(kFolderBack, m_historyIndex > 0);
    m_buttons.EnableItem(kFolderForward, m_historyIndex != -1 && m_historyIndex < count - 1);
    m_buttons.EnableItem(kFolderUp, m_current != nullptr && m_current->parent != nullptr &&
                                        m_current->parent != &m_root);
    m_buttons.EnableItem(kFolderNew, 1);
    m_buttons.EnableItem(kFolderFavorites, m_current != nullptr);
}

// Back and Forward do not touch the index themselves. SelectPath leads to OnTreeSelect, which
// moves it, so the index stays put when the folder no longer exists.
void CSFolderPage::OnButton(int32_t id)
{
    const auto count = static_cast<int32_t>(m_history.size());
    switch (id) {
    case kFolderBack:
        if (m_historyIndex > 0 && m_historyIndex <= count) SelectPath(m_history[static_cast<size_t>(m_historyIndex - 1)]);
        break;
    case kFolderForward:
        if (m_historyIndex + 1 < count) SelectPath(m_history[static_cast<size_t>(m_historyIndex + 1)]);
        break;
    case kFolderUp:
        if (m_current != nullptr && m_current->parent != nullptr && m_current->parent != &m_root) {
            SelectPath(static_cast<CFolderNode*>(m_current->parent)->FullPath());
        }
        break;
    case kFolderFavorites:
        // Without favourites there is nothing to choose from, so the button asks for a name
        // straight away.
        if (GetAppGlobals().favorites.empty()) {
            if (m_current != nullptr && m_askFavoriteName) AddFavorite(m_askFavoriteName(std::u16string(m_current->Text())));
        } else {
            ShowFavoritesMenu();
        }
        break;
    case kFolderNew:
        if (m_askFolderName) {
            const std::u16string name = m_askFolderName();
            if (!name.empty()) NewFolder(name);
        }
        break;
    default:
        break;
    }
}

// The listing takes the opposite flag: fresh clears the photo list, otherwise items still on disk
// are kept. Below a drive a ".." entry is added.
void CSFolderPage::ListFolderFiles(bool fresh)
{
    if (m_list == nullptr || m_current == nullptr) return;
    const bool belowRoot = m_current->parent != nullptr && m_current->parent != &m_root;
    ListFolderIntoPhotoList(*m_list, WithoutSlash(m_current->FullPath()), !fresh, belowRoot);
}

// Reads the subfolders again and lists no files. Only the children are replaced, so m_current
// itself stays valid and can be selected again afterwards.
void CSFolderPage::RefreshCurrentFolder()
{
    if (m_current == nullptr) return;
    {
        // The render thread draws the rows under the tree's lock: the rows
        // go before the nodes they point at are deleted and made again.
        platform::CSingleLock lock(m_tree.m_lock);
        m_tree.m_rows.clear();
        m_current->LoadChildren(1);
    }
    m_tree.RebuildRows();
    m_tree.SelectNode(m_current, 0);
}

void CSFolderPage::ReloadCurrentFolder()
{
    ListFolderFiles(false);
    RefreshCurrentFolder();
}

// Stores the current folder under the given name and saves the configuration at once. 0 for an
// empty name, a folder that is already a favourite, a full list or a path too long for its field
// with the terminator.
int32_t CSFolderPage::AddFavorite(std::u16string_view name)
{
    if (m_current == nullptr || name.empty()) return 0;
    AppGlobals& g = GetAppGlobals();
    const std::u16string path = WithoutSlash(m_current->FullPath());
    if (path.size() >= std::size(FavoriteFolder{}.path)) return 0;
    for (const FavoriteFolder& f : g.favorites) {
        if (path == f.path) return 0;
    }
    if (g.favorites.size() >= kMaxFavorites) {
        if (m_tell) m_tell(HasLocalString(u"FavoritesFull") ? GetLocalString(u"FavoritesFull") : u"FavoritesFull");
        return 0;
    }
    FavoriteFolder f;
    std::u16string shown(name);
    constexpr size_t kNameRoom = std::size(FavoriteFolder{}.name);
    // Leaves room for the terminator. With a field of 32 units, a name of 31 or more becomes 29
    // plus two dots, 31 in all.
    if (shown.size() >= kNameRoom - 1) shown = shown.substr(0, kNameRoom - 3) + u"..";
    std::copy(shown.begin(), shown.end(), f.name);
    std::copy(path.begin(), path.end(), f.path);
    g.favorites.push_back(f);
    WriteAppConfig(g);
    return 1;
}

// Built from the present favourites on each opening. The entry at index i gets the id kFavFirst +
// i, which OnFavoritesMenu turns back into the index.
void CSFolderPage::ShowFavoritesMenu()
{
    m_favMenu.Release(0);
    auto text = [](const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; };
    m_favMenu.AddItemEx(u"AddFav", kFavAdd, text(u"AddFav"), nullptr, nullptr, nullptr);
    m_favMenu.AddItemEx(u"ManagementFav", kFavManage, text(u"ManagementFav"), nullptr, nullptr, nullptr);
    m_favMenu.AddItem(u"", 0, u"", nullptr);
    const auto& favorites = GetAppGlobals().favorites;
    for (size_t i = 0; i < favorites.size(); ++i) {
        m_favMenu.AddItemEx(nullptr, kFavFirst + static_cast<int32_t>(i), favorites[i].name, nullptr, nullptr, nullptr);
    }
    if (m_window == nullptr) return;
    const PanelItem* item = m_buttons.GetItem(kFolderFavorites);
    // The menu opens at the top right corner of the favourites button, or of the page when the
    // button is not found.
    const SpritePoint p = m_buttons.ClientToWindow({item ? item->right : Width(), item ? item->top : 0});
    m_favMenu.ShowMenu(m_window, true, true, this, p.x, p.y);
}

void CSFolderPage::OnFavoritesMenu(int32_t id)
{
    const auto& favorites = GetAppGlobals().favorites;
    if (id == kFavAdd) {
        if (m_current != nullptr && m_askFavoriteName) AddFavorite(m_askFavoriteName(std::u16string(m_current->Text())));
    } else if (id == kFavManage) {
        // The menu is built from the list each time it opens: nothing to refresh.
        if (m_manageFavorites) m_manageFavorites();
    } else if (id >= kFavFirst && static_cast<size_t>(id - kFavFirst) < favorites.size()) {
        SelectPath(favorites[static_cast<size_t>(id - kFavFirst)].path);
    }
}

// Gives 1 only when a folder was really made: create_directory returns false without an error when
// it already exists. The page is reloaded either way.
int32_t CSFolderPage::NewFolder(std::u16string_view name)
{
    if (m_current == nullptr || name.empty()) return 0;
    // A name is one component: no separators, no way up.
    if (name.find_first_of(u"/\\") != std::u16string_view::npos || name == u"." || name == u"..") return 0;
    std::error_code error;
    const bool made =
        std::filesystem::create_directory(platform::ToUtf8(m_current->FullPath() + std::u16string(name)), error);
    ReloadCurrentFolder();
    return made && !error ? 1 : 0;
}

bool CSFolderPage::IsTreeNode(const void* node) const
{
    // Messages carry node pointers; a rescan may have replaced the nodes
    // since a message was posted.
    for (const TreeRow& row : m_tree.m_rows) {
        // Compares addresses only and never follows node, which may point at a deleted one.
        if (row.node == node) return true;
    }
    return false;
}

// Passes every message on to the base class after its own work. Node pointers are checked with
// IsTreeNode before they are used.
int32_t CSFolderPage::OnMessage(const SpriteMessage& message)
{
    const void* node = reinterpret_cast<const void*>(message.p2);
    switch (message.code) {
    case kSmPanelClicked:
        OnButton(static_cast<int32_t>(message.p1));
        break;
    case kSmTreeExpanded:
        if (IsTreeNode(node)) OnTreeExpand(reinterpret_cast<CFolderNode*>(message.p2));
        break;
    case kSmSelectionChanged:
        // Null is let through, as it means that nothing is selected, and OnTreeSelect then only
        // updates the buttons.
        if (message.sender == &m_tree && (node == nullptr || IsTreeNode(node))) {
            OnTreeSelect(reinterpret_cast<CFolderNode*>(message.p2));
        }
        break;
    case kSmTreeBackspace:
        OnButton(kFolderBack);
        break;
    case kSmFolderRescan:
        RescanRoots();
        break;
    case kSmMenuCommand:
        if (message.sender == &m_favMenu) OnFavoritesMenu(static_cast<int32_t>(message.p1));
        break;
    default:
        break;
    }
    return CMessageSprite::OnMessage(message);
}
