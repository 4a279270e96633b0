/*
 * Turns a path or an already loaded document into a selected tab, keeping the new page in a
 * unique_ptr until the tab frame has accepted it. A file that cannot be read or a tab that is
 * refused ends in an early return, which frees the page. Once the tab is selected, the first
 * history step is recorded and the start mode, the matting value and the settings choose what
 * follows: a matting command, the film adjustment, the wizard or nothing.
 */
#include "editor/DocumentOpener.h"

#include <memory>

#include "app/BrevantDlg.h"
#include "app/MainTabFrame.h"
#include "app/Settings.h"
#include "core/ImageCodec.h"
#include "core/PhotoMetadata.h"
#include "core/StringEllipsis.h"
#include "editor/EditPage.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

namespace {

// Both numbers must match the kMatting rows of the table in EditCommand.cpp, because the page gets
// them as menu commands.
constexpr int32_t kCmdChromaKey = 23001;
constexpr int32_t kCmdInOutMatting = 23002;
constexpr size_t kTitleRoom = 80;

}  // namespace

EditOpenHooks& GetEditOpenHooks()
{
    static EditOpenHooks hooks;
    return hooks;
}

void OpenDocumentInNewPage(CBrevantDlg& dlg, const std::u16string& path, int32_t mode,
                           const CBVDoc* document, int32_t matting)
{
    // The tab title: the file's name, cut to the tab's 32 units.
    char16_t name[kTitleRoom]{};
    if (!path.empty()) {
        MakeDocLayerName(name, path.c_str(), kTitleRoom);
    } else {
        CopyStringEllipsis(name, kTitleRoom, GetLocalString(u"Unknown"));
    }
    char16_t title[kTabCaptionUnits]{};
    CopyStringEllipsis(title, kTabCaptionUnits, name);

    auto page = std::make_unique<CSEditPage>(title, dlg.StartMode());
    if (dlg.StartMode() != 0) {
        page->m_hostHandOff = 1;
        page->handBack = GetEditOpenHooks().handBack;
    }
    if (mode == 0) {
        dlg.ShowProgress(0, 0, 0, 0);
        const int opened = page->m_doc.OpenImage(path);
        // Hidden before the result is tested, so a failed read does not leave the progress display
        // up beside its message.
        dlg.HideProgress();
        if (opened == 0) {
            ShowMessageBox(GetLocalString(u"Cannotopenfile"), 0, kMessageBoxOk);
            return;
        }
        ReadPhotoInfo(page->m_photoInfo, path);
    } else if (document != nullptr && page->m_doc.CopyFrom(*document)) {
        page->m_doc.SetPath(path.c_str());
        ReadPhotoInfo(page->m_photoInfo, path);
    }
    page->m_history.m_host = &dlg.HistoryHost();

    CSMainTabFrame& frame = dlg.MainTabFrame();
    if (frame.AddPage(page.get()) < 0) {
        ShowMessageBox(GetLocalString(u"unexpect"), 0, kMessageBoxOk);
        return;
    }
    // The unique_ptr gives the page up only after AddPage has succeeded; releasing it earlier
    // would leak it on the error return above.
    CSEditPage* shown = page.release();
    frame.SelectPage(shown, 0);
    shown->m_autoDelete = 1;

    HistoryAddStep(shown->m_history, 255, 0, GetLocalString(u"hisopen"), 0, 0, nullptr, 0);
    shown->RefreshHistoryPanel();
    dlg.MarkAllDirty();  // under the window lock
    if (dlg.StartMode() != 0 || mode == 2) {
        // A recovered page is listed for the next recovery at once, like any
        // other (a hand-off start keeps no such list).
        dlg.WriteStatusFlag();
        return;
    }
    if (matting == 1 || matting == 2) {
        PostSpriteMessage(shown, kSmMenuCommand, matting == 1 ? kCmdChromaKey : kCmdInOutMatting, 0, nullptr);
    } else if (matting == 0) {
        const EditOpenHooks& hooks = GetEditOpenHooks();
        // A raw file with the film setting on never reaches the wizard, even when the filmAdjust
        // hook is empty. With that setting off it is treated like other files, and the wizard
        // setting decides.
        if (GetImageFileType(path) == kFileTypeRaw &&
            ReadRegDword(setting::kFilmForRaw.name, setting::kFilmForRaw.def, setting::kFilmForRaw.section, true)) {
            if (hooks.filmAdjust) hooks.filmAdjust(*shown);
        } else if (ReadRegDword(setting::kAutoWizard.name, setting::kAutoWizard.def, setting::kAutoWizard.section,
                                true)) {
            if (hooks.wizard) hooks.wizard(*shown);
        }
    }
    dlg.WriteStatusFlag();
}
