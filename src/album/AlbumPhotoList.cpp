/*
 * Adds the album's behaviour to the photo list: details filled in for added files, an information
 * tip, a context menu and shortcut keys. Menu picks arrive as messages and, like the copy, cut,
 * paste, rename and refresh keys, end in RunCommand, which calls a hook or posts a message to the
 * album page. The hooks are optional, so each one is tested before its call. The photo information
 * kept in an item is shared with the first-pass loader, and is read and written here under that
 * loader's lock.
 */
#include "album/AlbumPhotoList.h"

#include <algorithm>

#include "album/PhotoScanDb.h"
#include "core/ImageCodec.h"
#include "core/PhotoFraction.h"
#include "core/PhotoMetadata.h"
#include "core/StringEllipsis.h"
#include "platform/WindowEvents.h"
#include "ui/DrawPrimitives.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteRegistry.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kContextMenuId = 100;
constexpr int32_t kContextMenuLayer = 201;
constexpr int32_t kTipUnits = 1024;
constexpr int32_t kIdNo = 7;
constexpr uint32_t kKeyF2 = 0x71;
constexpr uint32_t kKeyF5 = 0x74;

// A key without a translation is returned itself, so the text shows the key instead of staying
// blank.
const char16_t* Text(const char16_t* key)
{
    return HasLocalString(key) ? GetLocalString(key) : key;
}

std::u16string Format(const char16_t* format, std::initializer_list<FormatArg> args)
{
    return FormatText(format, args);
}

}  // namespace

// The caption row is not counted in lines; ShowInfoTip uses the count to place the tip. The
// exposure fraction may be reduced in place, so info is changed and a caller passing an item's own
// record must hold the loader's lock.
std::u16string BuildInfoTipText(std::u16string_view caption, PhotoInfo& info, int32_t& lines)
{
    lines = 0;
    char16_t cut[51];
    const std::u16string name(caption);
    CopyStringEllipsis(cut, 51, name.c_str());
    std::u16string text = std::u16string(cut) + u"\r\n";

    if (info.width != 0) {
        std::u16string line = Format(u"%dx%d ", {static_cast<int>(info.width), static_cast<int>(info.height)});
        // The size shares the row of the dimensions, so it is left out when the width is 0. 1536
        // bytes read as 1.5K.
        if (info.fileSize != 0) line += Format(u"%.1fK", {static_cast<double>(info.fileSize) / 1024});
        text += line + u"\r\n";
        ++lines;
    }

    std::u16string shooting;
    // A zero denominator stands for an unknown value here and below; testing it also keeps the
    // division valid.
    if (info.fNumber.denominator != 0) {
        shooting += Format(u"F%.1f ", {static_cast<double>(info.fNumber.numerator) / info.fNumber.denominator});
    }
    if (info.exposureTime.denominator != 0) {
        const double value = static_cast<double>(info.exposureTime.numerator) / info.exposureTime.denominator;
        // Above one second the time is a decimal, 5/2 giving 2.5; from one second down it stays a
        // fraction such as 1/125.
        if (value > 1) {
            shooting += Format(u"%.1f ", {value});
        } else {
            ReducePhotoFraction(info.exposureTime);
            shooting += Format(u"%d/%d ", {info.exposureTime.numerator, info.exposureTime.denominator});
        }
    }
    // 0xFFFF marks an unknown ISO, the same mark AddFileItem sets.
    if (info.iso != 0xFFFF) shooting += Format(u"ISO %d ", {static_cast<int>(info.iso)});
    if (info.flash == 1) shooting += Text(u"exifFlash");
    if (!shooting.empty()) {
        text += shooting + u"\r\n";
        ++lines;
    }

    // The shooting date wins over the digitized one; year 0 means that a date is absent.
    if (info.shootingDate.year != 0 || info.digitizedDate.year != 0) {
        const SystemTime& d = info.shootingDate.year != 0 ? info.shootingDate : info.digitizedDate;
        const char16_t* format = GetLocalFormat(GetUIResources().stringTable, u"ShotTime", u"ddd", u"%d/%d/%d");
        text += Format(format, {static_cast<int>(d.year), static_cast<int>(d.month), static_cast<int>(d.day)}) + u"\r\n";
        ++lines;
    }
    if (info.fileTime.year != 0) {
        const SystemTime& t = info.fileTime;
        const char16_t* format =
            GetLocalFormat(GetUIResources().stringTable, u"LastModify", u"ddddd", u"%d/%d/%d %02d:%02d");
        text += Format(format, {static_cast<int>(t.year), static_cast<int>(t.month), static_cast<int>(t.day),
                                static_cast<int>(t.hour), static_cast<int>(t.minute)});
        ++lines;
    }
    // One unit is kept back for a terminator, so at most 1023 units of text remain.
    if (text.size() >= kTipUnits) text.resize(kTipUnits - 1);
    return text;
}

// The id lasts until Release with a nonzero flag or the destructor, whichever comes first; m_ownId
// at 0 shows it was already given back.
CSAlbumPhotoList::CSAlbumPhotoList() { m_ownId = RegisterSprite(this); }

CSAlbumPhotoList::~CSAlbumPhotoList()
{
    if (m_ownId != 0) UnregisterSprite(m_ownId);
    FreeImageBuffer(m_background);
}

// The camera picture is required: when it cannot be loaded, creation fails before the hot keys are
// added. Escape has no case in OnKeyDown here and goes on to the base list.
int32_t CSAlbumPhotoList::OnCreate()
{
    if (!CSPhotoList::OnCreate()) return 0;
    const std::u16string camera = GetUIResources().programFolder + u"skin/camera.png";
    if (!LoadImageFile(std::u16string_view(camera), m_background)) return 0;
    if (m_window) {
        for (uint32_t key : {static_cast<uint32_t>(platform::VK_ESCAPE), kKeyF2, kKeyF5}) {
            m_window->AddHotKey(this, key, 0, 0);
        }
    }
    return 1;
}

// Only a nonzero flag gives up the sprite id and the window's hold on the menu; with 0 both stay,
// while the menu and the base list are still released.
void CSAlbumPhotoList::Release(int32_t flag)
{
    if (flag && m_ownId != 0) {
        UnregisterSprite(m_ownId);
        m_ownId = 0;
    }
    m_contextMenu.Release(0);
    // A menu shown once stays among the window's top-level sprites; the
    // list goes before the window does, so the window must forget it now.
    if (flag && m_window != nullptr) m_window->ForgetSprite(&m_contextMenu);
    CSPhotoList::Release(flag);
}

void CSAlbumPhotoList::ClearBackground()
{
    CListSprite::ClearBackground();
    // The picture sits in the bottom right corner and goes on after the base has cleared, or it
    // would be wiped. On an 800x600 surface a 100x80 picture starts at 700, 520.
    if (m_background.HasPixels()) {
        AlphaBlendImage(m_surface, m_background, m_surface.width - m_background.width,
                        m_surface.height - m_background.height, false, 256);
    }
}

// Can return null, when AddFile does. A kind of 0 or less gets no details. Without a database
// record only the file time is filled in.
CPhotoItem* CSAlbumPhotoList::AddFileItem(int32_t kind, std::u16string_view path)
{
    CPhotoItem* item = AddFile(path, kind);
    if (item == nullptr || kind <= 0) return item;
    // Filled before any request for the item can be queued (it is drawn
    // later), and under the loader's lock all the same.
    platform::CSingleLock infoLock(FirstPassLoader().Lock());
    PhotoInfo& info = item->photoInfo;
    {
        PhotoDatabase& db = ThePhotoDatabase();
        // Taken while the loader's lock is already held; code that needs both must take them in
        // this order, or two threads can block each other. The record's values are copied out
        // before this lock ends.
        std::lock_guard<std::recursive_mutex> dbLock(db.lock);
        if (const PhotoRecordView record = PhotoDbFind(db, path)) {
            InitPhotoInfo(info);
            // Set before the exif test, because a record without exif skips the rest and the tip
            // would print any other value as a real ISO.
            info.iso = 0xFFFF;
            info.width = record.Width();
            info.height = record.Height();
            // Bit 0 tells that exif data exists, bits 1 to 4 hold the month, 5 to 9 the day and 10
            // to 23 the year. 0x1FA22B is thus 17 May 2024 with exif present.
            const uint32_t exif = record.ExifWord();
            if (exif & 1) {
                // The low two bits are the colour space and the top two the flash: 0x41 gives 1
                // for both. The tip names the flash only for the value 1.
                const uint8_t bits = record.FlashMetering();
                info.colorSpace = bits & 3;
                if (record.ExposureDenominator() != 0) {
                    info.exposureTime = {record.ExposureNumerator(), record.ExposureDenominator()};
                }
                info.flash = static_cast<int16_t>((bits >> 6) & 3);
                // The ISO is stored in steps of 50, so 8 means 400; 0 means unknown.
                info.iso = record.IsoBy50() != 0 ? static_cast<uint16_t>(record.IsoBy50() * 50) : 0xFFFF;
                // The record keeps ten times the F-number: shown as such.
                if (record.FNumberBy10() != 0) info.fNumber = {record.FNumberBy10(), 10};
                info.fileSize = record.FileSize();
                const uint16_t year = static_cast<uint16_t>((exif >> 10) & 0x3FFF);
                if (year != 0) {
                    // The third field is the day of the week, left at 0, so the day of the month
                    // comes fourth.
                    const SystemTime date{year, static_cast<uint16_t>((exif >> 1) & 15), 0,
                                          static_cast<uint16_t>((exif >> 5) & 31), 0, 0, 0, 0};
                    info.shootingDate = date;
                    info.digitizedDate = date;
                }
            }
        }
    }
    // Read from the disk, with or without a record; if that fails, the item's fileTime is left
    // alone.
    SystemTime written{};
    if (GetFileWriteTime(path, written)) info.fileTime = written;
    return item;
}

// Bit 1 of flags counts files and bit 2 folders. With three photos and one folder selected, 1
// gives 3, 2 gives 1 and 3 gives 4.
int32_t CSAlbumPhotoList::CountSelected(int32_t flags) const
{
    int32_t count = 0;
    for (int32_t i = 0; i < ItemCount(); ++i) {
        const CPhotoItem* item = PhotoItem(i);
        if (!item->selected) continue;
        if (item->IsFolder() ? (flags & 2) : (flags & 1)) ++count;
    }
    return count;
}

std::vector<std::u16string> CSAlbumPhotoList::SelectedFilePaths() const
{
    std::vector<std::u16string> paths;
    for (int32_t i = 0; i < ItemCount(); ++i) {
        const CPhotoItem* item = PhotoItem(i);
        if (item->selected && !item->IsFolder()) paths.emplace_back(item->Path());
    }
    return paths;
}

// Commands that do not fit the selection are mostly shown disabled, not left out. The menu should
// be empty on entry, since a command already in it is skipped and keeps its old enabled state.
void CSAlbumPhotoList::BuildContextMenu(CSMenu& menu)
{
    const int32_t f = CountSelected(1), d = CountSelected(2);
    auto add = [&menu](const char16_t* key, int32_t command, bool enabled, const char16_t* icon = nullptr,
                       const char16_t* accelerator = nullptr) {
        if (menu.FindItem(nullptr, command) != -1) return;
        menu.AddItemEx(key, command, Text(key), icon, accelerator, nullptr);
        if (!enabled) menu.EnableItem(command, 0);
    };
    auto separator = [&menu] { menu.AddItem(u"", 0, u"", nullptr); };
    add(u"AlbumView", kCmdView, f == 1);
    add(u"AlbumEdit", kCmdEdit, f == 1);
    if (m_korvelEdition) {
        add(u"maskBlue", kCmdChromaKey, f == 1);
        add(u"maskInout", kCmdInOut, f == 1);
    }
    add(u"menuBatchPrint", kCmdBatchPrint, f != 0);
    separator();
    add(u"Batch", kCmdBatch, f != 0);
    add(u"LLRL", kCmdRotateLeft, f != 0);
    add(u"LLRR", kCmdRotateRight, f != 0);
    add(u"Rotate as Exif", kCmdRotateExif, true);
    separator();
    add(u"AlbumRename", kCmdRename, !(f == 0 && d == 0));
    add(u"AlbumDelete", kCmdDelete, !(f == 0 && d == 0));
    add(u"FileCopy", kCmdCopy, !(f == 0 && d == 0), u"menucopy.png");
    add(u"FileCut", kCmdCut, !(f == 0 && d == 0), u"menucut.png");
    const bool files = m_hooks.clipboardHasFiles && m_hooks.clipboardHasFiles();
    const bool searchTab = m_hooks.searchTabCurrent && m_hooks.searchTabCurrent();
    // In the search tab pasting needs a selected tag node as well as files on the clipboard, and
    // New Folder is not offered. A missing hook counts as no.
    if (searchTab) {
        const bool tagNode = m_hooks.tagNodeSelected && m_hooks.tagNodeSelected();
        add(u"FilePasteTag", kCmdPasteTag, tagNode && files, u"menupaste.png");
    } else {
        add(u"FilePaste", kCmdPaste, files, u"menupaste.png");
    }
    separator();
    add(u"menuMultiNr", kCmdMultiShot, f >= 2);
    add(u"menuMultiHDR", kCmdMultiHdr, f == 2 || f == 3);
    add(u"menuMulti3D", kCmdMulti3D, f == 2);
    separator();
    add(u"AddTag", kCmdAddTag, f == 1);
    add(u"Property", kCmdProperty, f == 1);
    if (!searchTab) add(u"menuNewFolder", kCmdNewFolder, true);
    add(u"Refresh", kCmdRefresh, true, nullptr, u"F5");
}

// Folders are deselected, not just passed over, so a delete or copy after Ctrl+A applies to files
// alone. The lock covers the direct walk over m_items.
void CSAlbumPhotoList::SelectAllFiles()
{
    platform::CSingleLock lock(m_lock);
    for (CListItem* base : m_items) {
        auto* item = static_cast<CPhotoItem*>(base);
        item->selected = item->IsFolder() ? 0 : 1;
        item->dirty = 1;
    }
}

// Works on the first selected item, and does nothing if that is a folder. RunCommand passes
// matting 0 for plain editing, 1 for kCmdChromaKey and 2 for kCmdInOut.
void CSAlbumPhotoList::OpenFocused(int32_t matting)
{
    const CPhotoItem* item = PhotoItem(GetFirstSelectedIndex());
    if (item == nullptr || item->IsFolder()) return;
    if (m_window) m_window->HideTip();
    if (m_hooks.openDocument) m_hooks.openDocument(std::u16string(item->Path()), matting);
}

void CSAlbumPhotoList::ShowExifDialog(int32_t index)
{
    const CPhotoItem* item = PhotoItem(index);
    if (item == nullptr || item->IsFolder() || !m_hooks.showExif) return;
    const std::u16string path(item->Path());
    // Read anew from the file into a local record, so the loader's lock is not needed and the
    // dialog does not depend on what the item holds so far.
    PhotoInfo info;
    if (ReadPhotoInfo(info, std::u16string_view(path))) m_hooks.showExif(path, info);
}

// A null item hides the tip, which is how OnMessage reports one that has left the list. A folder
// returns early and leaves a tip already on screen as it is.
void CSAlbumPhotoList::ShowInfoTip(int32_t show, CPhotoItem* item)
{
    if (m_window == nullptr) return;
    const bool pageHidden = m_albumPage != nullptr && m_albumPage->IsAliveInRegistry() && !m_albumPage->IsVisible();
    if (item == nullptr || !IsSpriteIdAlive(item->itemId) || pageHidden || !IsVisible()) {
        m_window->HideTip();
        return;
    }
    if (item->IsFolder()) return;
    if (!show) {
        m_window->HideTip();
        return;
    }
    int32_t lines = 0;
    std::u16string text;
    {
        // The lock is held only while the text is built, not during the window calls below.
        platform::CSingleLock info(FirstPassLoader().Lock());
        text = BuildInfoTipText(item->Caption(), item->photoInfo, lines);
    }
    // The tip is raised by 14 for each counted row plus 10: three rows put it 52 above the exif
    // mark.
    const SpritePoint p = ClientToWindow({item->exifRect.left, item->exifRect.top - 14 * lines - 10});
    m_window->ShowTip(p.x, p.y, text, 0);
}

// Shortcut keys get here without passing the menu's enabled states, so the commands that need a
// certain selection test it again.
void CSAlbumPhotoList::RunCommand(int32_t command)
{
    const int32_t files = CountSelected(1);
    switch (command) {
    case kCmdView: {
        const int32_t index = GetFirstSelectedIndex();
        CPhotoItem* item = PhotoItem(index);
        if (item != nullptr && !item->IsFolder() && m_albumPage != nullptr) {
            PostSpriteMessage(m_albumPage, kSmListActivated, index, reinterpret_cast<intptr_t>(item), this);
        }
        break;
    }
    case kCmdEdit:
        // One photo opens for editing, several go to batch conversion. With none selected
        // OpenFocused finds no photo and returns.
        if (files <= 1) OpenFocused(0);
        else if (m_hooks.batchConvert) m_hooks.batchConvert(SelectedFilePaths());
        break;
    case kCmdBatch:
        if (files > 0 && m_hooks.batchConvert) m_hooks.batchConvert(SelectedFilePaths());
        break;
    case kCmdBatchPrint: {
        if (files == 0 || !m_hooks.batchPrint) break;
        // Camera raw files cannot be printed: the others go, after asking.
        std::vector<std::u16string> printable;
        bool raw = false;
        for (const std::u16string& path : SelectedFilePaths()) {
            if (GetImageFileType(std::u16string_view(path)) == kFileTypeRaw) raw = true;
            else printable.push_back(path);
        }
        // Answering No drops the whole print job; any other answer prints without the raw files.
        if (raw && ShowMessageBox(Text(u"RawCannotprint"), 1, 5) == kIdNo) break;
        m_hooks.batchPrint(printable);
        break;
    }
    case kCmdChromaKey:
    case kCmdInOut:
        if (files == 1) OpenFocused(command == kCmdChromaKey ? 1 : 2);
        break;
    case kCmdProperty:
        if (files == 1) ShowExifDialog(GetFirstSelectedIndex());
        break;
    case kCmdAddTag: {
        const CPhotoItem* item = PhotoItem(GetFirstSelectedIndex());
        if (files == 1 && item != nullptr && !item->IsFolder() && m_hooks.addTag) m_hooks.addTag(std::u16string(item->Path()));
        break;
    }
    case kCmdRotateLeft:
    case kCmdRotateRight:
    case kCmdRotateExif:
    case kCmdRename:
    case kCmdDelete:
    case kCmdCopy:
    case kCmdCut:
    case kCmdPaste:
    case kCmdPasteTag:
        // The false stands for Shift not held; the Delete key calls this hook itself to pass the
        // real state.
        if (m_hooks.fileCommand) m_hooks.fileCommand(command, false);
        break;
    case kCmdNewFolder:
        if (m_hooks.newFolder) m_hooks.newFolder();
        break;
    case kCmdRefresh:
        if (m_hooks.refresh) m_hooks.refresh();
        break;
    case kCmdMultiShot:
    case kCmdMultiHdr:
    case kCmdMulti3D:
        if (m_albumPage != nullptr) PostSpriteMessage(m_albumPage, kSmMenuCommand, command, 0, this);
        break;
    default:
        break;
    }
}

void CSAlbumPhotoList::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    const int32_t index = ItemFromPoint(x, y);
    if (const CPhotoItem* item = PhotoItem(index)) {
        const SpriteRect& r = item->exifRect;
        // A click on the exif mark opens the dialog and skips the base handling, so the selection
        // stays as it was. The right and bottom edges lie outside the mark.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            ShowExifDialog(index);
            return;
        }
    }
    CSPhotoList::OnLButtonDown(x, y, flags);
}

void CSAlbumPhotoList::OnRButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    const int32_t mode = (flags & platform::MK_CONTROL) ? 2 : (flags & platform::MK_SHIFT) ? 1 : 0;
    const int32_t index = ItemFromPoint(x, y);
    const CListItem* item = GetItem(index);
    // A right click on a selected item keeps the whole selection, so the menu acts on all of it.
    // Otherwise the selection is changed first, because the menu's states are worked out from it;
    // Ctrl takes precedence over Shift.
    if (item == nullptr || !item->selected) {
        if (item == nullptr && mode == 0) SelectItem(-1, 3);
        else SelectItem(index, mode);
        MarkDirty();
    }
    // Emptied before each build, or BuildContextMenu would skip the commands still present and
    // show the states of an earlier selection.
    m_contextMenu.Release(0);
    BuildContextMenu(m_contextMenu);
    if (m_window) {
        const SpritePoint p = ClientToWindow({x, y});
        m_contextMenu.ShowMenu(m_window, true, true, this, p.x, p.y);
    }
}

// Ctrl and Shift come from the window's held keys, not from flags. A, C, X and V without Ctrl are
// swallowed here and do not reach the base list.
void CSAlbumPhotoList::OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags)
{
    const uint32_t held = m_window != nullptr ? m_window->KeyStateHeld() : 0;
    const bool ctrl = (held & platform::MK_CONTROL) != 0, shift = (held & platform::MK_SHIFT) != 0;
    switch (key) {
    case platform::VK_DELETE:
        if (m_hooks.fileCommand) m_hooks.fileCommand(kCmdDelete, shift);
        return;
    case 'A':
        if (ctrl) SelectAllFiles();
        return;
    case 'C':
        if (ctrl) RunCommand(kCmdCopy);
        return;
    case 'X':
        if (ctrl) RunCommand(kCmdCut);
        return;
    case 'V':
        if (ctrl) RunCommand(kCmdPaste);
        return;
    case kKeyF2:
        RunCommand(kCmdRename);
        return;
    case kKeyF5:
        RunCommand(kCmdRefresh);
        return;
    default:
        CSPhotoList::OnKeyDown(key, repeat, flags);
    }
}

int32_t CSAlbumPhotoList::OnMessage(const SpriteMessage& message)
{
    // There is no return after either branch: the base list gets the message too.
    if (message.code == kSmMenuCommand) {
        RunCommand(static_cast<int32_t>(message.p1));
    } else if (message.code == kSmListHoverDone && (m_viewMode == kListThumbs || m_viewMode == kListLarge)) {
        auto* item = reinterpret_cast<CPhotoItem*>(message.p2);
        // The item may have gone since the glow posted: only a listed one.
        const bool listed = std::find(m_items.begin(), m_items.end(), item) != m_items.end();
        ShowInfoTip(static_cast<int32_t>(message.p1), listed ? item : nullptr);
    }
    return CSPhotoList::OnMessage(message);
}
