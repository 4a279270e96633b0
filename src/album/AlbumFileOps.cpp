/*
 * Carries out the file commands on the items of the photo list. Run maps a command to a method,
 * which walks the list by index, picks the items it may touch and calls the platform, clipboard or
 * JPEG code. Questions, notices and refreshes go through the callbacks in m_ui, which may be
 * empty: an absent question counts as a no, and an absent notice is left out. Pastes and renames
 * ask for a refresh, deletes leave that to the folder watch, and rotations drop the cached
 * pictures of the item.
 */
#include "album/AlbumFileOps.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "album/AlbumPhotoList.h"
#include "core/ImageCodec.h"
#include "core/LosslessRotate.h"
#include "core/PhotoMetadata.h"
#include "platform/Trash.h"
#include "platform/Utf.h"
#include "ui/ClipboardOps.h"
#include "ui/EditSprite.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kIconError = 0;
constexpr int32_t kIconQuestion = 1;
constexpr int32_t kAnswerYes = 6;
constexpr int32_t kFolderNameUnits = 31;
constexpr int32_t kMessageUnits = 512;

const char16_t* Text(const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; }

// The letters in conversions stand for the arguments in order, u"d" for a number and u"s" for a
// string, so they, the fallback text and args must be changed together.
std::u16string Format(const char16_t* key, std::u16string_view conversions, const char16_t* fallback,
                      std::initializer_list<FormatArg> args)
{
    return FormatText(GetLocalFormat(GetUIResources().stringTable, key, conversions, fallback), args,
                      kMessageUnits);
}

// The parent entry ".." begins with a dot as well, so this one test covers it.
bool IsDotFolder(const CPhotoItem& item) { return item.IsFolder() && item.Caption().starts_with(u"."); }

// A path the list may hand to a file operation: full, and not one that was
// cut to fit a field.
bool UsablePath(std::u16string_view path)
{
    // A path that fills its field cannot be told from a truncated one, and acting on a truncated
    // path could hit a different file; hence the strict size test.
    return !path.empty() && path[0] == u'/' && path.size() < kPhotoPathUnits - 1 && !path.ends_with(u"..");
}

int32_t RemoveForGood(const std::u16string& path)
{
    std::error_code error;
    // Removes a folder with all its contents, and a symbolic link without its target. The
    // error_code form reports instead of throwing, and a path that no longer exists is no error,
    // so it counts as removed.
    std::filesystem::remove_all(std::filesystem::path(platform::ToUtf8(path)), error);
    return error ? 0 : 1;
}

}  // namespace

// Leaves currentFolder and refresh empty, because only the owner of the list knows them; it must
// set them after assigning this result, or a paste finds no folder and does nothing.
AlbumFileOpsUi MessageBoxFileOpsUi()
{
    AlbumFileOpsUi ui;
    ui.ask = [](const std::u16string& text) { return ShowMessageBox(text, kIconQuestion, kMessageBoxYesNo) == kAnswerYes; };
    ui.tell = [](const std::u16string& text) { ShowMessageBox(text, kIconError, kMessageBoxOk); };
    ui.askFolderName = [](const std::u16string& initial) -> std::u16string {
        CSStringDialog dialog;
        dialog.m_filter = kEditFilterFileName;
        // A dialog that cannot be created gives the same empty name as a cancelled one, and Rename
        // treats both as no change.
        if (!dialog.Create(Text(u"renamefolder"), u"", initial, kFolderNameUnits)) return {};
        if (dialog.DoModal() != 1) return {};
        return dialog.m_resultText;
    };
    ui.renameFiles = [](const std::vector<RenameEntry>& files) { return RunRenameDialog(files); };
    ui.busy = [](bool shown) {
        CRenderWindow* window = GetRenderWindow();
        if (window == nullptr) return;
        if (shown) window->ShowProgress(0, 0, 0, 0);
        else window->HideProgress();
    };
    ui.paste = MessageBoxPasteUi();
    return ui;
}

CAlbumFileOps::CAlbumFileOps(CSAlbumPhotoList& list) : m_list(list) {}

void CAlbumFileOps::Run(int32_t command, bool shift)
{
    switch (command) {
    case kCmdRotateLeft: LosslessRotate(false); break;
    case kCmdRotateRight: LosslessRotate(true); break;
    case kCmdRotateExif: RotateByExif(); break;
    case kCmdRename: Rename(); break;
    // Shift turns the trash off, which makes the delete permanent.
    case kCmdDelete: DeleteSelectedFiles(!shift); break;
    case kCmdCopy: CopySelectedFiles(); break;
    case kCmdCut: CutSelectedFiles(); break;
    case kCmdPaste: PasteClipboardFiles(); break;
    default: break;
    }
}

std::vector<std::u16string> CAlbumFileOps::CollectSelectedPaths(bool withFolders) const
{
    std::vector<std::u16string> paths;
    for (int32_t i = 0; i < m_list.ItemCount(); ++i) {
        const CPhotoItem* item = m_list.PhotoItem(i);
        // An unselected item is passed over, as is a folder unless withFolders is set and its
        // caption does not begin with a dot.
        if (!item->selected || (item->IsFolder() && (!withFolders || IsDotFolder(*item)))) continue;
        if (UsablePath(item->Path())) paths.emplace_back(item->Path());
    }
    return paths;
}

// For /a and /b the block is /a, 0, /b, 0, 0: seven units. With no paths it is a single 0.
std::u16string CAlbumFileOps::PathListBlock(const std::vector<std::u16string>& paths)
{
    std::u16string block;
    for (const std::u16string& path : paths) {
        block += path;
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

void CAlbumFileOps::PutOnClipboard(bool copy)
{
    // The copy flag also decides about folders: a copy takes selected folders along, a cut takes
    // files alone.
    const std::u16string block = PathListBlock(CollectSelectedPaths(copy));
    // The shortest block with a path in it has three units, so two or fewer means nothing usable
    // was selected and the clipboard keeps its contents.
    if (block.size() <= 2) return;
    PutFilesOnClipboard(copy ? 1 : 0, block.data(), block.size());
}

void CAlbumFileOps::CopySelectedFiles() { PutOnClipboard(true); }

void CAlbumFileOps::CutSelectedFiles() { PutOnClipboard(false); }

int32_t CAlbumFileOps::PasteClipboardFiles()
{
    const std::u16string folder = m_ui.currentFolder ? m_ui.currentFolder() : std::u16string();
    if (folder.empty()) return 0;
    const int32_t done = PasteFilesFromClipboard(folder, m_ui.paste);
    // Runs whatever the result, since a paste that failed part way may still have brought in some
    // files.
    if (m_ui.refresh) m_ui.refresh();
    return done;
}

int32_t CAlbumFileOps::DeleteSelectedFiles(bool toTrash)
{
    // The paths are copied before the question, so exactly the items counted in it are deleted,
    // even if the list changes while the question is open.
    const std::vector<std::u16string> paths = CollectSelectedPaths(true);
    if (paths.empty()) return 0;
    const int32_t count = static_cast<int32_t>(paths.size());
    const std::u16string question =
        toTrash ? Format(u"trashAsk", u"d", u"Move the %d selected item(s) to the trash?", {count})
                : Format(u"deleteAsk", u"d", u"Delete the %d selected item(s) for good? This cannot be undone.",
                         {count});
    // Without an ask callback nothing is deleted.
    if (!m_ui.ask || !m_ui.ask(question)) return 0;

    std::vector<std::u16string> failed;
    for (const std::u16string& path : paths) {
        const int32_t gone = toTrash ? platform::MoveToTrash(platform::ToUtf8(path)) : RemoveForGood(path);
        // A failure does not stop the loop; the remaining items are still tried.
        if (!gone) failed.push_back(path);
    }
    // The cells of the deleted files fade out where they are shown; the
    // folder watch reports the change and the list follows. The cells are
    // read under the list's lock, and faded after it: the fade takes the
    // window's lock, which comes before any sprite's.
    if (CRenderWindow* window = m_list.m_window) {
        std::vector<SpriteRect> cells;
        {
            platform::CSingleLock lock(m_list.m_lock);
            for (int32_t i = 0; i < m_list.ItemCount(); ++i) {
                const CPhotoItem* item = m_list.PhotoItem(i);
                if (!item->selected || item->IsFolder() || !item->onScreen) continue;
                // An item that could not be deleted stays in its folder, so its cell must not
                // fade.
                if (std::find(failed.begin(), failed.end(), item->Path()) != failed.end()) continue;
                const SpritePoint p =
                    m_list.ClientToWindow({item->shownX - m_list.m_scrollX, item->shownY - m_list.m_scrollY});
                cells.push_back({p.x, p.y, p.x + item->cellWidth, p.y + item->cellHeight});
            }
        }
        for (const SpriteRect& r : cells) window->StartFadeEffect(nullptr, r.left, r.top, r.right, r.bottom);
    }
    if (!failed.empty() && m_ui.tell) {
        // A file system without a trash keeps the files: nothing is deleted
        // for good unless the user asked for that.
        const char16_t* key = toTrash ? u"trashFailed" : u"deleteFailed";
        const char16_t* fallback = toTrash ? u"%s could not be moved to the trash; it was left in place."
                                           : u"%s could not be deleted.";
        // One notice is shown however many items failed, and it names the first.
        m_ui.tell(Format(key, u"s", fallback, {failed.front()}));
    }
    return failed.empty() ? 1 : 0;
}

int32_t CAlbumFileOps::Rename()
{
    // Selected files take precedence: if there is even one, selected folders are left alone and
    // the rename dialog handles the files.
    std::vector<RenameEntry> files;
    for (int32_t i = 0; i < m_list.ItemCount(); ++i) {
        const CPhotoItem* item = m_list.PhotoItem(i);
        if (item->selected && !item->IsFolder() && UsablePath(item->Path()))
            files.push_back({std::u16string(item->Path()), std::u16string(item->Caption())});
    }
    if (!files.empty()) {
        const int32_t done = m_ui.renameFiles ? m_ui.renameFiles(files) : 0;
        if (done && m_ui.refresh) m_ui.refresh();
        return done;
    }

    const CPhotoItem* folder = m_list.PhotoItem(m_list.GetFirstSelectedIndex());
    // ".." is the parent folder, and dot-folders are the system's: neither
    // is renamed from here.
    if (folder == nullptr || !folder->IsFolder() || IsDotFolder(*folder) || !UsablePath(folder->Path())) return 0;
    // Copied, so that nothing below depends on the list's item while the name dialog is open.
    const std::u16string caption(folder->Caption());
    const std::u16string path(folder->Path());
    const std::u16string name = m_ui.askFolderName ? m_ui.askFolderName(caption) : std::u16string();
    // Paths compare exactly here: a change of letter case is a new name.
    if (name.empty() || name == caption || name == u"." || name == u".." ||
        name.find(u'/') != std::u16string::npos)
        return 0;
    const size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string::npos) return 0;
    // The new name replaces what follows the last slash: /home/pics/Trip renamed to Tour becomes
    // /home/pics/Tour.
    const std::u16string target = path.substr(0, slash + 1) + name;
    if (!MovePathNoReplace(path, target)) {
        if (m_ui.tell) {
            m_ui.tell(Format(u"renameFailed", u"s", u"%s could not be renamed: that name may be taken.", {caption}));
        }
        return 0;
    }
    if (m_ui.refresh) m_ui.refresh();
    return 1;
}

void CAlbumFileOps::DropCachedImages(CPhotoItem* item)
{
    {
        // The list's lock is taken first and the loaders' after it; code that needs both must keep
        // this order, or two threads could wait for each other. Both are held so that no loader
        // works on the pictures while they are freed.
        platform::CSingleLock lock(m_list.m_lock);
        LockBothLoaders locks;
        FreeImageBuffer(item->image);
        item->FreeScaledImages();
        item->dirty = 1;
    }
    m_list.MarkDirty();
}

void CAlbumFileOps::LosslessRotate(bool right)
{
    if (m_ui.busy) m_ui.busy(true);
    bool skipped = false;
    std::vector<std::u16string> failed;
    for (int32_t i = 0; i < m_list.ItemCount(); ++i) {
        CPhotoItem* item = m_list.PhotoItem(i);
        if (!item->selected) continue;
        // Anything selected that is not a JPEG is only noted, for a single notice at the end.
        if (item->kind != kFileTypeJpeg) {
            skipped = true;
            continue;
        }
        // The type is checked again from the file, which may have changed since it was listed. The
        // turn is counted in quarters to the right, so left is 3.
        if (GetImageFileType(item->Path()) == kFileTypeJpeg && RotateJpegLossless(item->Path(), right ? 1 : 3)) {
            DropCachedImages(item);
        } else {
            failed.emplace_back(item->Caption());
        }
    }
    if (m_ui.busy) m_ui.busy(false);
    // Notices wait until the busy indicator is gone and the whole selection has been tried.
    if (m_ui.tell) {
        for (const std::u16string& caption : failed) m_ui.tell(Format(u"errorllr", u"s", u"%s cannot be rotated.", {caption}));
        if (skipped) m_ui.tell(Text(u"nonjpgcannotllr"));
    }
}

void CAlbumFileOps::RotateByExif()
{
    if (m_ui.busy) m_ui.busy(true);
    // Goes through the whole list, selected or not.
    for (int32_t i = 0; i < m_list.ItemCount(); ++i) {
        CPhotoItem* item = m_list.PhotoItem(i);
        if (item->kind != kFileTypeJpeg) continue;
        PhotoInfo info;
        if (!ReadPhotoInfo(info, item->Path()) || info.width <= info.height) continue;
        // A 4000 by 3000 photo with orientation 6 gets one quarter turn to the right, with 8 three
        // of them; other orientations are left alone. Portrait photos were already passed over
        // above.
        const int type = info.orientation == 6 ? 1 : info.orientation == 8 ? 3 : 0;
        if (type != 0 && RotateJpegLossless(item->Path(), type)) DropCachedImages(item);
    }
    if (m_ui.busy) m_ui.busy(false);
}
