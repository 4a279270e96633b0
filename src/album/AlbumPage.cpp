/*
 * Builds and runs the album page: a folder tree or a search panel on the left, the photo list
 * under a toolbar on the right, and a preview laid over the whole page. OnCreate makes these
 * children and joins them by callbacks. Their messages arrive in OnMessage and go on to OnToolbar,
 * OnCommand or OpenItem; photo commands are passed to the list, whose file commands come back to
 * m_fileOps. m_searchMode decides which left panel is shown and what RefreshList lists again.
 */
#include "album/AlbumPage.h"

#include "album/SearchScopeDlg.h"

#include <algorithm>

#include "album/AddTagDlg.h"
#include "album/ExifDlg.h"
#include "album/FavManageDlg.h"
#include "app/AppHooks.h"
#include "app/AppData.h"
#include "app/AppHooks.h"
#include "core/BVDoc.h"
#include "core/ProjectFile.h"
#include "app/BrevantDlg.h"
#include "app/Settings.h"
#include "app/WebLink.h"
#include "platform/Clipboard.h"
#include "platform/Folders.h"
#include "platform/Mounts.h"
#include "platform/Utf.h"
#include "ui/ClipboardOps.h"
#include "ui/MessageBox.h"
#include "ui/EditSprite.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kToolbarHeight = 35;
constexpr int32_t kDefaultViewMode = kListThumbs;
constexpr Pixel8 kAlbumBackground{56, 51, 48, 255};
constexpr std::u16string_view kAlbumSection = u"Album";

const char16_t* Text(const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; }

// A name for a folder or a favourite: one line, at most 31 characters, none
// of those a file name may not hold. Empty when the user cancelled.
std::u16string AskName(const char16_t* titleKey, const char16_t* promptKey, const std::u16string& initial)
{
    CSStringDialog dialog;
    dialog.m_filter = kEditFilterFileName;
    // Failure to create the dialog looks the same to callers as a cancel, so they have one case to
    // test: the empty name.
    if (!dialog.Create(Text(titleKey), Text(promptKey), initial, 31)) return {};
    if (dialog.DoModal() != 1) return {};
    return dialog.m_resultText;
}

// Cuts the text to fit the item's fixed array, keeping one unit for the closing 0. It writes into
// a live toolbar item, so the caller holds the toolbar's lock.
void SetTooltip(PanelItem* item, std::u16string_view text)
{
    const size_t n = std::min(text.size(), kPanelTooltipUnits - 1);
    std::copy_n(text.data(), n, item->tooltip);
    item->tooltip[n] = 0;
}

}  // namespace

// Steps tiles, thumbs, large and back to tiles. An unknown mode comes back unchanged.
int32_t NextAlbumViewMode(int32_t mode)
{
    switch (mode) {
    case kListTiles:
        return kListThumbs;
    case kListThumbs:
        return kListLarge;
    case kListLarge:
        return kListTiles;
    default:
        return mode;
    }
}

// Runs 0, 1, 2 and back to 0. A key outside that range comes back unchanged, which OnToolbar takes
// as nothing to sort.
int32_t NextAlbumSortKey(int32_t key) { return key >= 0 && key <= 2 ? (key + 1) % 3 : key; }

std::vector<FolderRoot> CSAlbumPage::DefaultRoots()
{
    std::vector<FolderRoot> roots;
    const std::u16string home = platform::ToUtf16(platform::HomeFolder());
    if (!home.empty() && home != u"/") {
        // The search starts one before the last character, to step over a closing slash. In
        // /home/pics/ it starts at 9 and finds the slash at 5, leaving pics/, whose slash is then
        // dropped; /home/pics gives pics as well.
        const size_t slash = home.find_last_of(u'/', home.size() - 2);
        std::u16string name = slash == std::u16string::npos ? home : home.substr(slash + 1);
        if (!name.empty() && name.back() == u'/') name.pop_back();
        roots.push_back({home, name, kNodeFixed});
    }
    // Mounted media and shares before the file system, so that their
    // folders open under their own node.
    for (const platform::MountPoint& m : platform::UserMounts()) {
        const std::u16string path = platform::ToUtf16(m.path) + u"/";
        // Home already has its own node, and a mount that contains it would claim the same folders
        // a second time.
        if (PathInFolder(home, path)) continue;  // a mount holding the home folder
        roots.push_back({path, platform::ToUtf16(m.name), m.removable ? kNodeRemovable : kNodeFixed});
    }
    roots.push_back({u"/", u"/", kNodeFixed});
    return roots;
}

CSAlbumPage::CSAlbumPage(std::u16string_view caption) : CSAppPage(caption, kPageKindAlbum) {}

CSAlbumPage::~CSAlbumPage()
{
    // Stopped first, while the members its notices lead to still exist.
    m_watch.Stop();
    // The album menu's items point at the photo menu, which goes first.
    m_albumMenu.Release(0);
}

int32_t CSAlbumPage::OnCreate()
{
    m_korvel = GetAppGlobals().editionFlag != 0;
    // The page may still have no size here. The lower bounds keep each child's right and bottom
    // edges beyond its left and top; SetRect gives the real places later.
    const int32_t w = std::max(Width(), kAlbumLeftPanelWidth + 1), h = std::max(Height(), kToolbarHeight + 1);
    const int32_t L = kAlbumLeftPanelWidth;

    m_folderPage.m_inputFlags |= kSpriteTakesInput;
    if (!m_folderPage.Create(m_window, this, kAlbumFolderPageId, 10, 5, L - 10, std::max(h - 10, 6), 1)) return 0;
    AddChild(&m_folderPage);

    m_list.m_inputFlags |= kSpriteTakesInput;
    // Set before Create, so the list knows its page from the start.
    m_list.m_albumPage = this;
    if (!m_list.Create(m_window, this, kAlbumListId, L, kToolbarHeight, w, h, 2)) return 0;
    AddChild(&m_list);
    m_list.m_korvelEdition = GetAppGlobals().editionFlag;
    m_list.m_hooks.openDocument = [this](const std::u16string& path, int32_t matting) {
        // In any window other than the main dialog the cast gives null and opening does nothing.
        if (auto* dlg = dynamic_cast<CBrevantDlg*>(m_window)) dlg->OpenDocument(path, kOpenFile, nullptr, matting);
    };
    m_list.m_hooks.refresh = [this] { RefreshList(); };
    // Stands in until the search page exists; it is replaced below by the real answer from
    // m_searchMode.
    m_list.m_hooks.searchTabCurrent = [] { return false; };
    m_list.m_hooks.batchConvert = [](const std::vector<std::u16string>& paths) {
        if (GetAppHooks().convertPhotos) GetAppHooks().convertPhotos(paths);
    };
    // Assigned as a whole first, because it would wipe out the two callbacks set after it.
    m_fileOps.m_ui = MessageBoxFileOpsUi();
    m_fileOps.m_ui.currentFolder = [this] { return CurrentFolder(); };
    m_fileOps.m_ui.refresh = [this] { RefreshList(); };
    m_list.m_hooks.fileCommand = [this](int32_t command, bool shift) { m_fileOps.Run(command, shift); };
    m_list.m_hooks.clipboardHasFiles = [] { return ClipboardHasFormat(platform::kCfHdrop) != 0; };
    // After a write the item shows the photo's new data.
    m_list.m_hooks.showExif = [this](const std::u16string& path, PhotoInfo& info) {
        if (RunExifDialog(path, info)) RefreshList();
    };
    // The list is read again only when the dialog reports a change, so a cancel costs nothing.
    m_list.m_hooks.addTag = [this](const std::u16string& path) {
        if (RunTagDialog(path)) RefreshList();
    };
    m_list.m_hooks.batchPrint = [](const std::vector<std::u16string>& paths) {
        if (GetAppHooks().batchPrint) GetAppHooks().batchPrint(paths);
    };
    m_folderPage.m_list = &m_list;
    m_folderPage.m_watch = &m_watch;
    m_folderPage.m_askFolderName = [] { return AskName(u"New folder", u"New Folder Tip", u""); };
    m_folderPage.m_askFavoriteName = [](const std::u16string& initial) {
        return AskName(u"AddFav2", u"AddFavTip", initial);
    };
    m_folderPage.m_tell = [](const std::u16string& text) { ShowMessageBox(text, 0, 4); };
    m_folderPage.m_manageFavorites = [] { RunFavManageDialog(); };
    // Runs after a folder was listed: the folder is remembered for the next start of the page, at
    // most 1023 characters of it, and the tools follow the new selection.
    m_folderPage.m_onListed = [this](const std::u16string& path) {
        GetAppGlobals().currentFolder = path.substr(0, 1023);
        UpdateToolbarStates();
    };

    // A watch thread that fails to start leaves the album without change
    // notices; the page works otherwise.
    m_watch.SetTarget(this);
    m_watch.Start();

    m_toolbar.m_inputFlags |= kSpriteTakesInput;
    if (!m_toolbar.Create(m_window, this, kAlbumToolbarId, L, 0, w, kToolbarHeight, 3)) return 0;
    AddChild(&m_toolbar);
    BuildToolbar();

    m_searchPage.m_list = &m_list;
    m_searchPage.m_askPlaceName = [](const std::u16string& initial) {
        return AskName(u"RenameGPS", u"RenameGPSTip", initial);
    };
    if (!m_searchPage.Create(m_window, this, kAlbumSearchPageId, 10, 5, L - 10, std::max(h - 10, 6), 1)) return 0;
    AddChild(&m_searchPage);
    // Created at once but hidden, since the page opens in folder mode. It shares its place with
    // the folder page, and ShowSearchPage swaps the two.
    m_searchPage.Show(0);
    m_list.m_hooks.searchTabCurrent = [this] { return m_searchMode; };
    m_list.m_hooks.tagNodeSelected = [this] {
        const auto* node = dynamic_cast<const CSearchNode*>(m_searchPage.Tree().GetSelectedNode());
        // True only in search mode, so a tag node still selected in the hidden tree has no effect
        // on the folder view.
        return m_searchMode && node != nullptr && node->tagFlag;
    };
    m_searchPage.StartScan(GetAppGlobals().scanFolders);

    m_preview.m_inputFlags |= kSpriteTakesInput;
    if (!m_preview.Create(m_window, this, kAlbumPreviewId, 0, 0, w, h, 4)) return 0;
    m_preview.Show(0);
    // The preview covers the whole page, so its surfaces are given up until it is opened.
    m_preview.ReleaseSurfaces();
    AddChild(&m_preview);

    // The saved order and view are set before the first folder is shown, so its files are listed
    // that way from the beginning.
    m_list.SetSortMode(static_cast<int32_t>(ReadRegDword(u"Sort", 0, kAlbumSection, true)));
    m_list.SetViewMode(static_cast<int32_t>(ReadRegDword(u"ViewMode", kDefaultViewMode, kAlbumSection, true)));

    // SetRoots fills the tree now, while the callback lets the folder page ask for a fresh set
    // later.
    m_folderPage.m_rootsSource = [] { return DefaultRoots(); };
    m_folderPage.SetRoots(DefaultRoots());
    std::u16string folder = GetAppGlobals().currentFolder;
    if (folder.empty()) folder = platform::ToUtf16(platform::PicturesFolder());
    // Tries the last folder, or the pictures folder if there is none, and falls back to home. This
    // comes after the toolbar is built, because m_onListed updates its buttons.
    if (!ShowFolder(folder)) ShowFolder(platform::ToUtf16(platform::HomeFolder()));
    UpdateToolbarPictures();
    UpdateToolbarStates();
    return 1;
}

// Makes every tool once, with its starting place. The m_korvel toolbar has two more tools,
// ChromaKey and InOut, and a wider View button, so the tools after them start at 300 instead of
// 240.
void CSAlbumPage::BuildToolbar()
{
    auto add = [this](int32_t id, const char16_t* key, int32_t left, int32_t right) {
        m_toolbar.AddItem(id, kPanelPushButton, Text(key), Text(key), nullptr, left, 0, right, kToolbarHeight);
    };
    add(kToolMenu, u"menu", 0, 70);
    if (m_korvel) {
        add(kToolView, u"AlbumView", 70, 140);
        add(kToolEdit, u"devit", 140, 210);
        add(kToolChromaKey, u"maskBlue", 210, 245);
        add(kToolInOut, u"maskInout", 245, 280);
    } else {
        add(kToolView, u"AlbumView", 70, 105);
        add(kToolEdit, u"devit", 105, 240);
    }
    const int32_t c = m_korvel ? 300 : 240;
    add(kToolBatch, u"BatchTool", c, c + 35);
    add(kToolMultiShot, u"Multishot", c + 35, c + 70);
    add(kToolBatchPrint, u"Batchprint", c + 70, c + 105);
    // Comes ten pixels after the print tool: with c at 300 that one ends at 405 and this one runs
    // from 415 to 450. It stays hidden until ShowServerMessage.
    m_toolbar.AddItem(kToolServerMessage, kPanelPushButton, u"!", nullptr, nullptr, c + 115, 0, c + 150,
                      kToolbarHeight);
    m_toolbar.ShowItem(kToolServerMessage, 0);
    // These two places are provisional and overlap the menu tool; LayoutToolbar moves both to the
    // right edge.
    add(kToolSort, u"Sort", 0, 35);
    add(kToolViewSize, u"ListSizeChange", 35, 70);
    LayoutToolbar();
}

void CSAlbumPage::LayoutToolbar()
{
    const int32_t W = m_toolbar.Width();
    // Held over all the moves, so that no one sees the toolbar half rearranged.
    platform::CSingleLock lock(m_toolbar.m_lock);
    auto place = [this](int32_t id, int32_t l, int32_t t, int32_t r, int32_t b) {
        for (auto& item : m_toolbar.m_items) {
            if (item->id != id) continue;
            item->left = l;
            item->top = t;
            item->right = r;
            item->bottom = b;
        }
    };
    // The last two tools stick to the right edge: at a width of 800 they take 730 to 765 and 765
    // to 800.
    place(kToolSort, W - 70, 0, W - 35, kToolbarHeight);
    place(kToolViewSize, W - 35, 0, W, kToolbarHeight);
    // With a height of 35 the single row needs a width of at least 136. Below that the edit tool
    // goes to a second row under the menu.
    if (W > m_toolbar.Height() + 100) {
        place(kToolMenu, 0, 0, 70, 35);
        if (m_korvel) {
            place(kToolView, 70, 0, 140, 35);
            place(kToolEdit, 140, 0, 210, 35);
        } else {
            place(kToolView, 70, 0, 105, 35);
            place(kToolEdit, 105, 0, 240, 35);
        }
    } else {
        place(kToolMenu, 0, 0, 105, 35);
        place(kToolEdit, 0, 35, 105, 70);
        place(kToolView, 150, 0, 180, 35);
    }
    m_toolbar.MarkDirty();
}

// Places the children that already have a window; the others are skipped, since a size may come
// before OnCreate has made them.
void CSAlbumPage::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CSAppPage::SetRect(left, top, width, height);
    const int32_t L = kAlbumLeftPanelWidth;
    // SetRect takes a width and a height, whereas Create took right and bottom edges: 10 to L - 10
    // there is a width of L - 20 here.
    if (m_folderPage.m_window != nullptr) m_folderPage.SetRect(10, 5, L - 20, std::max(height - 15, 1));
    if (m_searchPage.m_window != nullptr) m_searchPage.SetRect(10, 5, L - 20, std::max(height - 15, 1));
    if (m_list.m_window != nullptr) {
        // The first real placement: the items take their places at once
        // rather than gliding from a layout no one saw.
        const bool first = m_list.Width() <= 1;
        // The width was tested before this call, which changes it.
        m_list.SetRect(L, kToolbarHeight, std::max(width - L, 1), std::max(height - kToolbarHeight, 1));
        if (first) {
            platform::CSingleLock lock(m_list.m_lock);
            for (CListItem* item : m_list.m_items) {
                item->shownX = item->layoutX;
                item->shownY = item->layoutY;
                item->dirty = 1;
            }
        }
    }
    if (m_toolbar.m_window != nullptr) {
        m_toolbar.SetRect(L, 0, std::max(width - L, 1), kToolbarHeight);
        LayoutToolbar();
    }
    // A hidden preview is left as it is; OpenItem works out its rectangles from the page's size at
    // the time of opening.
    if (m_preview.m_window != nullptr && m_preview.m_visible) m_preview.SetRect(0, 0, width, height);
}

// Repaints only when marked dirty, and returns 1 only if it did.
int32_t CSAlbumPage::Draw(uint32_t)
{
    if (!m_surface.HasPixels() || !m_dirty) return 0;
    // Cleared before painting, so that a change marked during the fill leads to another pass.
    m_dirty = 0;
    // Opaque, in the main window's own grey: the tree and the toolbar blend
    // their rows and items over it.
    std::fill_n(m_surface.Pixels(), m_surface.pixelCount, kAlbumBackground);
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

void CSAlbumPage::Release(int32_t flag)
{
    // Cut off first, so that folder notices no longer reach a page that is being taken down.
    m_watch.SetTarget(nullptr);
    // Menus shown once stay among the window's top-level sprites.
    if (flag && m_window != nullptr) {
        // The window must drop its pointers to both menus, which are members of this page and go
        // with it.
        m_window->ForgetSprite(&m_albumMenu);
        m_window->ForgetSprite(&m_photoMenu);
    }
    CSAppPage::Release(flag);
}

int32_t CSAlbumPage::ShowFolder(const std::u16string& folder) { return m_folderPage.SelectPath(folder); }

// Lists again whatever the list is showing: the search result in search mode, otherwise the
// current folder. The toolbar follows in both cases, since the selection may have changed.
void CSAlbumPage::RefreshList()
{
    if (m_searchMode) {
        m_searchPage.RunSearch(false);
        UpdateToolbarStates();
        return;
    }
    m_folderPage.ListFolderFiles(false);
    m_folderPage.RefreshCurrentFolder();
    UpdateToolbarStates();
}

// Must run after each change to the selection or the listing. With one photo selected all tools
// but MultiShot are on; with two or more, only the batch, print and MultiShot tools are.
void CSAlbumPage::UpdateToolbarStates()
{
    const int32_t n = m_list.CountSelected(1);
    m_toolbar.EnableItem(kToolView, n == 1);
    m_toolbar.EnableItem(kToolEdit, n == 1);
    m_toolbar.EnableItem(kToolChromaKey, n == 1);
    m_toolbar.EnableItem(kToolInOut, n == 1);
    m_toolbar.EnableItem(kToolBatch, n >= 1);
    m_toolbar.EnableItem(kToolBatchPrint, n >= 1);
    m_toolbar.EnableItem(kToolMultiShot, n >= 2);
}

void CSAlbumPage::UpdateToolbarPictures()
{
    // The sort and size buttons name what they switch to.
    static constexpr const char16_t* kSortNames[] = {u"menuSortName", u"menuSortDate", u"menuSortModify"};
    static constexpr const char16_t* kViewNames[] = {u"menuViewList", u"menuViewThumb", u"menuViewThumbBig"};
    const int32_t key = m_list.SortKey();
    const int32_t mode = m_list.m_viewMode;
    platform::CSingleLock lock(m_toolbar.m_lock);
    // The range tests protect the name arrays: a key or mode outside them leaves the old tooltip.
    // Modes count from kListTiles, so that value is subtracted before indexing.
    if (PanelItem* sort = m_toolbar.GetItem(kToolSort); sort != nullptr && key >= 0 && key <= 2) {
        SetTooltip(sort, Text(kSortNames[key]));
    }
    if (PanelItem* size = m_toolbar.GetItem(kToolViewSize); size != nullptr && mode >= kListTiles && mode <= kListLarge) {
        SetTooltip(size, Text(kViewNames[mode - kListTiles]));
    }
    m_toolbar.MarkDirty();
}

// Writes the two values OnCreate reads back, under the same names and section.
void CSAlbumPage::StoreListSettings()
{
    WriteRegDword(kAlbumSection, u"Sort", static_cast<uint32_t>(m_list.SortKey()));
    WriteRegDword(kAlbumSection, u"ViewMode", static_cast<uint32_t>(m_list.m_viewMode));
}

void CSAlbumPage::OpenItem(int32_t index, CPhotoItem* item)
{
    // The item came by a posted message: it must still be the list's.
    if (item == nullptr || index < 0 || m_list.PhotoItem(index) != item) return;
    if (item->IsFolder()) {
        // Copied first, because showing another folder replaces the list's items, this one among
        // them.
        const std::u16string path(item->Path());
        if (item->Caption() == u"..") {
            // The path of the ".." entry is not itself the parent folder, which has to be worked
            // out from it.
            ShowFolder(ParentOfDotDot(path));
        } else {
            ShowFolder(path);
        }
        return;
    }
    // The preview gets all files of the list in its order, not just the one opened; folders are
    // left out.
    m_preview.ClearFiles();
    for (int32_t i = 0; i < m_list.ItemCount(); ++i) {
        const CPhotoItem* p = m_list.PhotoItem(i);
        if (p != nullptr && !p->IsFolder()) m_preview.AddFile(p->Path());
    }
    m_preview.OpenPath(item->Path());
    const PreviewRect page{0, 0, Width(), Height()};
    PreviewRect to = m_preview.CalcFitRect(page);
    // One pixel more on each side than the fitted rectangle.
    to = {to.left - 1, to.top - 1, to.right + 1, to.bottom + 1};
    // Turns the cell's place in the scrolled list into page coordinates. With the list's top at
    // 35, a cell at 500 and a scroll of 300, y is 235, where the opening animation begins.
    const int32_t x = m_list.m_left + item->shownX - m_list.m_scrollX;
    const int32_t y = m_list.m_top + item->shownY - m_list.m_scrollY;
    const PreviewRect from{x, y, x + item->cellWidth, y + item->cellHeight};
    if (m_window) m_window->HideTip();
    m_preview.AnimateOpen(from, to, page);
}

void CSAlbumPage::OnToolbar(int32_t id)
{
    switch (id) {
    case kToolMenu:
        ShowAlbumMenu();
        break;
    case kToolView: {
        const int32_t index = m_list.GetFirstSelectedIndex();
        // Opens the photo directly, by the same path as an activated list item.
        if (index >= 0) OpenItem(index, m_list.PhotoItem(index));
        break;
    }
    case kToolEdit:
        // This and the next four tools post the list's own menu command, so a tool and the
        // matching menu entry end in the same code.
        PostSpriteMessage(&m_list, kSmMenuCommand, kCmdEdit, 0, this);
        break;
    case kToolBatch:
        PostSpriteMessage(&m_list, kSmMenuCommand, kCmdBatch, 0, this);
        break;
    case kToolBatchPrint:
        PostSpriteMessage(&m_list, kSmMenuCommand, kCmdBatchPrint, 0, this);
        break;
    case kToolChromaKey:
        PostSpriteMessage(&m_list, kSmMenuCommand, kCmdChromaKey, 0, this);
        break;
    case kToolInOut:
        PostSpriteMessage(&m_list, kSmMenuCommand, kCmdInOut, 0, this);
        break;
    case kToolServerMessage:
        OnServerMessageClicked();
        break;
    case kToolViewSize:
        m_list.SetViewMode(NextAlbumViewMode(m_list.m_viewMode));
        StoreListSettings();
        UpdateToolbarPictures();
        break;
    case kToolSort: {
        const int32_t key = NextAlbumSortKey(m_list.SortKey());
        // Skips a needless sort when the key did not move on.
        if (key != m_list.SortKey()) {
            m_list.SetSortMode(key);
            m_list.Sort();
        }
        StoreListSettings();
        UpdateToolbarPictures();
        break;
    }
    default:
        break;
    }
}

// Stores text and link for the click and makes the tool visible; until then the title shows only
// as its tooltip. A later message replaces the earlier one.
void CSAlbumPage::ShowServerMessage(const std::u16string& title, const std::u16string& text,
                                    const std::u16string& link)
{
    m_serverText = text;
    m_serverLink = link;
    {
        // Held just for the tooltip and let go before ShowItem is called.
        platform::CSingleLock lock(m_toolbar.m_lock);
        if (PanelItem* item = m_toolbar.GetItem(kToolServerMessage)) SetTooltip(item, title);
    }
    m_toolbar.ShowItem(kToolServerMessage, 1);
    m_toolbar.MarkDirty();
}

void CSAlbumPage::OnServerMessageClicked()
{
    constexpr int32_t kButtonsOk = 4, kButtonsYesNo = 5, kAnswerYes = 6;
    // Only a web address is offered, and the question names it, so the user
    // sees where the answer leads.
    if (m_serverLink.size() <= 4 || !IsWebLink(m_serverLink)) {
        ShowMessageBox(m_serverText, 0, kButtonsOk);
        return;
    }
    const std::u16string question = m_serverText + u"\r\n\r\n" + m_serverLink;
    if (ShowMessageBox(question, 0, kButtonsYesNo) == kAnswerYes) OpenWebLink(m_serverLink);
}

// Builds both menus anew each time, so that check marks and photo commands match the present mode,
// order and selection. The photo menu is filled first and then hung into the album menu as a
// submenu, by pointer.
void CSAlbumPage::ShowAlbumMenu()
{
    m_photoMenu.Release(0);
    m_albumMenu.Release(0);
    m_list.BuildContextMenu(m_photoMenu);
    m_albumMenu.AddItemEx(u"albumphotomenu", kAlbumPhotoMenu, Text(u"albumphotomenu"), nullptr, nullptr, &m_photoMenu);
    auto separator = [this] { m_albumMenu.AddItem(u"", 0, u"", nullptr); };
    separator();
    static constexpr const char16_t* kViews[] = {u"menuViewList", u"menuViewThumb", u"menuViewThumbBig"};
    // Relies on the three view ids and the three list modes each being consecutive and in the same
    // order as the names; OnCommand reverses the same sum.
    for (int32_t i = 0; i < 3; ++i) {
        m_albumMenu.AddItemEx(kViews[i], kAlbumViewList + i, Text(kViews[i]), nullptr, nullptr, nullptr);
        m_albumMenu.CheckItem(kAlbumViewList + i, m_list.m_viewMode == kListTiles + i);
    }
    separator();
    static constexpr const char16_t* kSorts[] = {u"menuSortName", u"menuSortDate", u"menuSortModify"};
    for (int32_t i = 0; i < 3; ++i) {
        m_albumMenu.AddItemEx(kSorts[i], kAlbumSortName + i, Text(kSorts[i]), nullptr, nullptr, nullptr);
        m_albumMenu.CheckItem(kAlbumSortName + i, m_list.SortKey() == i);
    }
    separator();
    m_albumMenu.AddItemEx(u"menuLoadProj", kAlbumLoadProject, Text(u"menuLoadProj"), nullptr, nullptr, nullptr);
    separator();
    m_albumMenu.AddItemEx(u"menuExit", kAlbumExit, Text(u"menuExit"), nullptr, nullptr, nullptr);
    separator();
    m_albumMenu.AddItemEx(u"menuFolderMode", kAlbumFolderMode, Text(u"menuFolderMode"), nullptr, nullptr, nullptr);
    m_albumMenu.CheckItem(kAlbumFolderMode, !m_searchMode);
    m_albumMenu.AddItemEx(u"menuSearchMode", kAlbumSearchMode, Text(u"menuSearchMode"), nullptr, nullptr, nullptr);
    m_albumMenu.CheckItem(kAlbumSearchMode, m_searchMode);
    m_albumMenu.AddItemEx(u"menuSetSearchScope", kAlbumSearchScope, Text(u"menuSetSearchScope"), nullptr, nullptr,
                          nullptr);
    if (m_window == nullptr) return;
    const PanelItem* item = m_toolbar.GetItem(kToolMenu);
    // Opens the menu at the lower left corner of its tool, or at the toolbar's left end if the
    // tool is not found.
    const SpritePoint p = m_toolbar.ClientToWindow({item ? item->left : 0, item ? item->bottom : kToolbarHeight});
    m_albumMenu.ShowMenu(m_window, true, true, this, p.x, p.y);
}

int32_t CSAlbumPage::OpenProjectFile()
{
    auto* dlg = dynamic_cast<CBrevantDlg*>(m_window);
    // A null window fails this cast too, so m_window can be used freely below.
    if (dlg == nullptr) return 0;
    std::u16string chosen;
    if (!m_window->Platform().ChooseFile(Text(u"menuLoadProj"), u"*.bvdoc", {u"*.bvdoc"}, false, chosen)) return 0;
    // A file that cannot be read opens nothing and says nothing.
    auto doc = std::make_unique<CBVDoc>();
    if (!LoadProjectFile(platform::ToUtf8(chosen), *doc, nullptr)) return 0;
    // The document belongs to this function and is destroyed on return, so the pointer passed here
    // is good only for the duration of the call.
    dlg->OpenDocument(std::u16string(doc->m_path), kOpenDocument, doc.get(), 0);
    return 1;
}

// Sorts commands by id. Single ids are tested before the ranges, so one that also falls within a
// range is handled by its own branch.
void CSAlbumPage::OnCommand(int32_t id)
{
    if (id == kCmdMultiShot || id == kCmdMultiHdr || id == kCmdMulti3D) {
        const std::vector<std::u16string> paths = m_list.SelectedFilePaths();
        // OnCreate does not set this hook, hence the test.
        if (!paths.empty() && m_list.m_hooks.mergePhotos) m_list.m_hooks.mergePhotos(id, paths);
        return;
    }
    if (id == kAlbumLoadProject) {
        OpenProjectFile();
        return;
    }
    if (id == kAlbumFolderMode || id == kAlbumSearchMode || id == kAlbumSearchScope) {
        // The dialogs these may open run once the menu has closed.
        PostSpriteMessage(this, kSmAlbumSearchCommand, id, 0, this);
        return;
    }
    if (id == kAlbumExit) {
        // As the window's own close request: the question, then the pages.
        if (auto* dlg = dynamic_cast<CBrevantDlg*>(m_window)) dlg->OnCloseRequest();
        return;
    }
    // Ids above the exit command and below 22000 belong to the main dialog and are handed on
    // unchanged.
    if (id > kAlbumExit && id < 22000) {
        if (auto* dlg = dynamic_cast<CBrevantDlg*>(m_window)) dlg->OnCommand(static_cast<uint32_t>(id));
        return;
    }
    // Commands from the photo submenu, passed to the list at once instead of being posted.
    if (id >= 101 && id <= 198) {
        SpriteMessage m;
        m.code = kSmMenuCommand;
        m.p1 = id;
        m.sender = this;
        m.target = &m_list;
        m_list.OnMessage(m);
        return;
    }
    if (id >= kAlbumViewList && id <= kAlbumViewThumbBig) {
        // The inverse of the menu's numbering: the first view id gives kListTiles, the next the
        // mode after it.
        m_list.SetViewMode(kListTiles + id - kAlbumViewList);
        UpdateToolbarPictures();
    } else if (id >= kAlbumSortName && id <= kAlbumSortModify) {
        const int32_t key = id - kAlbumSortName;
        if (key != m_list.SortKey()) {
            m_list.SetSortMode(key);
            m_list.Sort();
        }
        UpdateToolbarPictures();
    }
}

int32_t CSAlbumPage::OnActivate()
{
    // Coming back to the album lists the folder again, whether or not the
    // switch was animated.
    if (m_list.m_window != nullptr) RefreshList();
    return CSAppPage::OnActivate();
}

int32_t CSAlbumPage::OnMessage(const SpriteMessage& message)
{
    // Handles what concerns the page; each message then goes on to the base class as well.
    switch (message.code) {
    case kSmMenuCommand:
        OnCommand(static_cast<int32_t>(message.p1));
        break;
    case kSmListSelection:
        UpdateToolbarStates();
        break;
    case kSmListActivated:
        // The pointer travelled as a plain number and may be stale; OpenItem compares it with the
        // list before using it.
        OpenItem(static_cast<int32_t>(message.p1), reinterpret_cast<CPhotoItem*>(message.p2));
        break;
    case kSmPanelClicked:
        // The sender is compared because another panel can send the same code with ids of its own.
        if (message.sender == &m_toolbar) OnToolbar(static_cast<int32_t>(message.p1));
        break;
    case kSmAlbumSearchCommand:
        if (message.p1 == kAlbumSearchScope) RunSearchScope();
        else ShowSearchPage(message.p1 == kAlbumSearchMode);
        break;
    case kSmFolderChanged:
        // Sent by the folder watch when something in the folder changed on disk.
        m_folderPage.ReloadCurrentFolder();
        UpdateToolbarStates();
        break;
    default:
        break;
    }
    return CSAppPage::OnMessage(message);
}

void CSAlbumPage::ShowSearchPage(bool search)
{
    if (m_searchPage.m_window == nullptr) return;
    if (search != m_searchMode) {
        // Set before RefreshList below, which looks at it to choose between search and folder.
        m_searchMode = search;
        m_folderPage.Show(search ? 0 : 1);
        m_searchPage.Show(search ? 1 : 0);
        MarkDirty();
        // Going back to folders must replace the search result in the shared list. Going to search
        // leaves the list as it is.
        if (!search) RefreshList();
    }
    // Asked even when search mode was already on, so choosing it again offers the folders once
    // more as long as none are set.
    if (search && GetAppGlobals().scanFolders.empty()) {
        constexpr int32_t kButtonsOk = 4;
        ShowMessageBox(Text(u"Firsttimesearching"), 0, kButtonsOk);
        RunSearchScope();
    }
}

int32_t CSAlbumPage::RunSearchScope()
{
    AppGlobals& g = GetAppGlobals();
    // The dialog edits a copy, so a cancel leaves the folders in use as they were.
    std::vector<std::u16string> folders = g.scanFolders;
    if (!RunSearchScopeDialog(DefaultRoots(), folders)) return 0;
    g.scanFolders = folders;
    // A failed save is reported but does not undo the choice: the new folders still hold for this
    // run and are scanned below.
    if (!WriteAppConfig(g)) ShowMessageBox(platform::ToUtf16(kWriteConfigFailedText), 3, 4);
    m_searchPage.StartScan(g.scanFolders);
    return 1;
}
