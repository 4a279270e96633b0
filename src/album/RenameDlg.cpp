/*
 * Runs a modal dialog that renames one photo or converts a batch, then works through the files one
 * by one. RunRenameDialog fills m_files, OnInitDialog derives the starting name and target format
 * from them, and menu commands change only m_targetFormat and the controls. Disk work starts in
 * OnOK, which hands each path through ProcessFile to ProcessRenameFile. There a file whose type
 * differs from the target is decoded, written to a temporary file and moved to a free name;
 * otherwise a single file is just moved.
 */
#include "album/RenameDlg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/BVDoc.h"
#include "core/ColorConvert.h"
#include "core/ImageCodec.h"
#include "core/JpegCodec.h"
#include "platform/Utf.h"
#include "ui/EditSprite.h"
#include "ui/MessageBox.h"
#include "ui/PasteFiles.h"
#include "ui/RenderWindow.h"
#include "ui/SCheckBox.h"
#include "ui/SProgress.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kNameEdit = 1003;
constexpr int32_t kFormatButton = 1199;
constexpr int32_t kRemoveCheck = 1202;
constexpr int32_t kMaxNameLength = 200;
constexpr int32_t kMenuJpeg = 101, kMenuBmp = 102, kMenuPng = 103;
constexpr int32_t kMaxFreeNames = 10000;

// Falls back to the key itself, so a text without a translation shows as "fmtBmp" rather than
// blank.
const char16_t* Text(const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; }

const char16_t* FormatKey(int32_t type)
{
    switch (type) {
    case kFileTypeBmp: return u"fmtBmp";
    case kFileTypePng: return u"fmtPng";
    default: return u"fmtJpg";
    }
}

// Falls back to JPEG exactly as FormatKey does, so the button label and the written extension
// agree.
const char16_t* Extension(int32_t type)
{
    switch (type) {
    case kFileTypeBmp: return u".bmp";
    case kFileTypePng: return u".png";
    default: return u".jpg";
    }
}

// An lstat error other than ENOENT counts as taken, so a folder that cannot be examined never
// offers a free name. lstat does not follow links, so a dangling symbolic link is taken too.
bool Exists(const std::u16string& path)
{
    struct stat st {};
    return ::lstat(platform::ToUtf8(path).c_str(), &st) == 0 || errno != ENOENT;
}

// A name for the output that nothing holds yet: "stem.ext", else
// "stem (2).ext" and on. Empty when none is free.
std::u16string FreeName(const std::u16string& folder, const std::u16string& stem, const std::u16string& ext)
{
    // With a.jpg and a (2).jpg present the result is a (3).jpg; the last number tried is 10000.
    // The answer holds only at the moment of the check, so the caller must still move without
    // replacing.
    std::u16string candidate = folder + stem + ext;
    for (int32_t n = 2; Exists(candidate); ++n) {
        if (n > kMaxFreeNames) return {};
        candidate = folder + stem + u" (" + platform::ToUtf16(std::to_string(n)) + u")" + ext;
    }
    return candidate;
}

// A private name beside the output, created exclusively, so that a
// half-written file never carries a name the user sees.
std::u16string TempBeside(const std::u16string& folder, const std::u16string& ext)
{
    const std::string pattern = platform::ToUtf8(folder) + ".brevant-convert-XXXXXX";
    std::string base = pattern;
    // mkstemp writes the chosen name into base in place, which is why a mutable copy of the
    // pattern is passed. The descriptor is closed at once because the writers open the file by
    // path.
    const int fd = ::mkstemp(base.data());
    if (fd < 0) return {};
    ::close(fd);
    const std::string withExt = base + platform::ToUtf8(ext);
    // The extension is needed because WriteConverted gives SaveImageFile nothing but the path to
    // tell BMP from PNG. If the longer name exists the rename fails, and the bare temporary file
    // is removed.
    if (::renameat2(AT_FDCWD, base.c_str(), AT_FDCWD, withExt.c_str(), RENAME_NOREPLACE) != 0) {
        ::unlink(base.c_str());
        return {};
    }
    return platform::ToUtf16(withExt);
}

int32_t WriteConverted(const ImageBGRA8& image, const std::u16string& path, int32_t target)
{
    if (target == kFileTypeJpeg) return SaveImageAsJpeg(image, std::u16string_view(path), nullptr, 195) ? 1 : 0;
    return SaveImageFile(image, std::u16string_view(path), 0) ? 1 : 0;
}

}  // namespace

// Only the last dot of the last path component splits: /p/a.b.jpg gives "a.b" and ".jpg". The name
// is cut to 255 units and the extension to 31, its dot included.
void SplitFileName(std::u16string_view path, std::u16string& name, std::u16string& extension)
{
    name.clear();
    extension.clear();
    if (path.size() <= 1) {
        name = std::u16string(path);
        return;
    }
    const size_t slash = path.find_last_of(u'/');
    const std::u16string_view file = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of(u'.');
    // A leading dot belongs to the name, so ".hidden" has no extension.
    if (dot == std::u16string_view::npos || dot == 0) {
        name = std::u16string(file.substr(0, 255));
        return;
    }
    name = std::u16string(file.substr(0, std::min<size_t>(dot, 255)));
    extension = std::u16string(file.substr(dot, 31));
}

int32_t ProcessRenameFile(const std::u16string& path, const std::u16string& newName, bool single, int32_t target,
                          bool removeSource, std::u16string* output)
{
    const size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string::npos) return 0;
    const std::u16string folder = path.substr(0, slash + 1);
    std::u16string name, extension;
    SplitFileName(path, name, extension);
    const int32_t type = GetImageFileType(std::u16string_view(path));

    // A differing type means conversion, for one file or many. Loading and converting come before
    // TempBeside, so a file that cannot be decoded leaves nothing on disk.
    if (type != target) {
        CBVDoc doc;
        if (!doc.OpenImage(path)) return 0;
        const ImageBGRA16* layer = doc.GetCurrentLayerImage();
        if (layer == nullptr) return 0;
        ScopedImage<ImageBGRA8> image;
        if (!ConvertImageToBGRA8New(*image, *layer)) return 0;
        const std::u16string ext = Extension(target);
        const std::u16string temp = TempBeside(folder, ext);
        if (temp.empty()) return 0;
        if (!WriteConverted(*image, temp, target)) {
            ::unlink(platform::ToUtf8(temp).c_str());
            return 0;
        }
        // The next free name; one that is taken meanwhile is never replaced.
        const std::u16string stem = single ? newName : name;
        std::u16string placed;
        // FreeName's check and the move are separate steps, so another program may take the name
        // in between. EEXIST then starts a fresh search, at most eight in all; another error ends
        // the loop, as a different number would not cure it.
        for (int32_t attempt = 0; attempt < 8 && placed.empty(); ++attempt) {
            const std::u16string candidate = FreeName(folder, stem, ext);
            if (candidate.empty()) break;
            if (MovePathNoReplace(temp, candidate)) placed = candidate;
            else if (errno != EEXIST) break;
        }
        if (placed.empty()) {
            ::unlink(platform::ToUtf8(temp).c_str());
            return 0;
        }
        // Set before the source is removed: if that removal fails the result is 0, yet the
        // converted file stays and output names it.
        if (output) *output = placed;
        // Only now, with its own output whole on disk, may the source go.
        if (removeSource && ::unlink(platform::ToUtf8(path).c_str()) != 0) return 0;
        return 1;
    }
    if (!single) return 1;
    // The type already matches the target here, so the old extension is kept as spelled: IMG.JPEG
    // renamed to "sea" becomes sea.JPEG.
    const std::u16string renamed = folder + newName + extension;
    // Paths compare exactly: a change of letter case is a new name here.
    if (renamed == path) return 1;
    if (!MovePathNoReplace(path, renamed)) return 0;
    if (output) *output = renamed;
    return 1;
}

CRenameDlg::CRenameDlg() = default;

CRenameDlg::~CRenameDlg() = default;

void CRenameDlg::Release(int32_t flag)
{
    m_formatMenu.Release(0);
    CDialogSprite::Release(flag);
}

int32_t CRenameDlg::OnInitDialog()
{
    auto* edit = dynamic_cast<CEditSprite*>(GetControl(kNameEdit));
    auto* format = dynamic_cast<CSButton*>(GetControl(kFormatButton));
    CDialogControl* remove = GetControl(kRemoveCheck);
    if (edit == nullptr || format == nullptr || remove == nullptr || m_files.empty()) return 0;
    edit->m_maxLength = kMaxNameLength;
    edit->m_filter = kEditFilterFileName;
    // Ties the field to m_newName: UpdateData(0) shows the member and UpdateData(1) reads the
    // field back. The name must therefore be set before the UpdateData(0) at the end.
    AddDataExchange(kNameEdit, &m_newName, kDdxString);
    format->m_arrow = 1;
    if (m_files.size() == 1) {
        std::u16string extension;
        SplitFileName(m_files[0].path, m_newName, extension);
        format->SetText(extension);
        // Starting from the file's own type makes OK a plain rename until another format is
        // picked, so there is no source to remove and the checkbox starts hidden.
        m_targetFormat = GetImageFileType(std::u16string_view(m_files[0].path));
        remove->Show(0);
    } else {
        // Several files keep their own stems, so the field shows a fixed text and is disabled. The
        // target stays at the member's default, JPEG, until the menu changes it.
        m_newName = Text(u"dlgConvertonly");
        edit->m_enabled = 0;
        UpdateFormat();
    }
    if (m_window == nullptr) return 0;
    UpdateData(0);
    return 1;
}

void CRenameDlg::SetDefaultFocus()
{
    if (CDialogControl* edit = GetControl(kNameEdit); edit && m_window) m_window->SetFocusSprite(edit, 0);
}

void CRenameDlg::UpdateFormat()
{
    if (auto* format = dynamic_cast<CSButton*>(GetControl(kFormatButton))) format->SetText(Text(FormatKey(m_targetFormat)));
    CDialogControl* remove = GetControl(kRemoveCheck);
    if (remove == nullptr) return;
    // With several files the box shows whatever their types are; ProcessRenameFile ignores the
    // tick for those already in the target format.
    const bool differs =
        m_files.size() > 1 || (m_files.size() == 1 && GetImageFileType(std::u16string_view(m_files[0].path)) != m_targetFormat);
    remove->Show(differs ? 1 : 0);
    MarkDirty();
}

void CRenameDlg::ShowFormatMenu()
{
    CDialogControl* button = GetControl(kFormatButton);
    if (button == nullptr || m_window == nullptr) return;
    // The one menu object is filled again on each opening, so it is released first. It opens at
    // the button's top right corner, in window coordinates.
    m_formatMenu.Release(0);
    m_formatMenu.AddItem(u"fmtJpg", kMenuJpeg, Text(u"fmtJpg"), nullptr);
    m_formatMenu.AddItem(u"fmtBmp", kMenuBmp, Text(u"fmtBmp"), nullptr);
    m_formatMenu.AddItem(u"fmtPng", kMenuPng, Text(u"fmtPng"), nullptr);
    const SpritePoint corner = button->ClientToWindow({button->Width(), 0});
    m_formatMenu.ShowMenu(m_window, true, true, this, corner.x, corner.y);
}

int32_t CRenameDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmMenuCommand) {
        switch (message.p1) {
        case kMenuJpeg: m_targetFormat = kFileTypeJpeg; break;
        case kMenuBmp: m_targetFormat = kFileTypeBmp; break;
        case kMenuPng: m_targetFormat = kFileTypePng; break;
        default: return CDialogSprite::OnMessage(message);
        }
        UpdateFormat();
        return 1;
    }
    if (message.code == kSmButtonClicked && message.p1 == kFormatButton) {
        ShowFormatMenu();
        return 1;
    }
    return CDialogSprite::OnMessage(message);
}

int32_t CRenameDlg::ProcessFile(const std::u16string& path)
{
    auto* remove = dynamic_cast<CSCheckBox*>(GetControl(kRemoveCheck));
    // The tick counts only while the box is visible, so one made before going back to the file's
    // own format has no effect.
    const bool removeSource = remove != nullptr && remove->m_visible.load() != 0 && remove->m_checked.load() != 0;
    return ProcessRenameFile(path, m_newName, m_files.size() == 1, m_targetFormat, removeSource);
}

int32_t CRenameDlg::OnOK()
{
    if (!UpdateData(1)) return 0;
    // A name of dots alone would name the folder itself or its parent.
    if (m_newName.empty() || m_newName.find_first_not_of(u'.') == std::u16string::npos) return 0;
    CRenderWindow* window = m_window;
    if (window) window->ShowProgress(0, 0, 0, 0);
    m_failed = 0;
    const size_t count = m_files.size();
    // A failed file is counted and the loop goes on, so the rest are still processed. Files
    // finished earlier are not rolled back.
    for (size_t i = 0; i < count; ++i) {
        if (!ProcessFile(m_files[i].path)) ++m_failed;
        if (window && window->BusyIndicator()) {
            // Counts finished files, so three files give 33, 66 and 100.
            window->BusyIndicator()->SetPercent(static_cast<int32_t>((i + 1) * 100 / count));
        }
    }
    if (window) window->HideProgress();
    if (m_failed > 0) ShowMessageBox(Text(u"errorrename"), 0, kMessageBoxOk);
    // The result is 1 even if files failed; failures show only in m_failed and the message box.
    m_result = 1;
    return 1;
}

int32_t RunRenameDialog(const std::vector<RenameEntry>& files)
{
    if (files.empty()) return 0;
    CRenameDlg dialog;
    // The list must be in place before OnInitDialog runs, which refuses an empty one.
    dialog.m_files = files;
    if (!dialog.CreateFromTemplate(kRenameDialogLayout)) return 0;
    return dialog.DoModal() == 1 ? 1 : 0;
}
