// brevant: the photo editor's program entry. Fills in what the main window
// needs of the libraries above it, picks the window (the real one, or the
// headless one a test script drives) and runs the program.
#include <memory>

#include "album/AlbumPage.h"
#include "album/ExifDlg.h"
#include "core/PhotoMetadata.h"
#include "album/HelpLoaderThread.h"
#include "app/AppHooks.h"
#include "app/BrevantApp.h"
#include "app/BrevantDlg.h"
#include "app/UpdateClient.h"
#include "app/ProgramScript.h"
#include "dialogs/DialogLaunchers.h"
#include "editor/DocumentOpener.h"
#include "editor/EditCommandSetup.h"
#include "editor/EditPage.h"
#include "editor/EditView.h"
#include "editor/EditTools.h"
#include "editor/SelectTool.h"
#include "matting/HostHandOff.h"
#include "matting/MattingCommands.h"
#include "matting/SelectionShapeFill.h"
#include "output/OutputCommands.h"
#include "output/SaveDlg.h"
#include "output/BatchPrintDlg.h"
#include "output/PrinterChoice.h"
#include "output/SinglePrintDlg.h"
#include "output/WizardDlg.h"
#include "output/AlbumMerges.h"
#include "platform/Memory.h"
#include "platform/SdlWindow.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

namespace {

void InstallHooks()
{
    AppHooks& hooks = GetAppHooks();
    hooks.makeAlbumPage = [](const std::u16string& caption) -> std::unique_ptr<CSAppPage> {
        auto page = std::make_unique<CSAlbumPage>(caption);
        page->PhotoList().m_hooks.mergePhotos = RunAlbumMerge;
        return page;
    };
    hooks.thumbnailLoaders[0] = &FirstPassLoader();
    hooks.thumbnailLoaders[1] = &SecondPassLoader();
    hooks.openDocument = OpenDocumentInNewPage;
    hooks.onCommand = OnMainWindowEditCommand;
    // The edit view's "info" button: the album's photo information dialog on
    // the document's file; the page's own record is read again afterwards,
    // since the dialog may have written to the file.
    GetEditViewDialogs().photoInfo = [](CSEditView& view) -> int32_t {
        if (view.m_page == nullptr) return 0;
        const std::u16string path(view.m_page->m_doc.m_path);
        PhotoInfo info;
        if (path.empty() || !ReadPhotoInfo(info, std::u16string_view(path))) {
            ShowMessageBox(GetLocalString(u"cannotloadexif"), 3, kMessageBoxOk);
            return 0;
        }
        RunExifDialog(path, info);
        ReadPhotoInfo(view.m_page->Info(), std::u16string_view(path));
        return 1;
    };
    // The save dialog of the edit view, and applying the history's steps to
    // other photos (scheme and batch dialogs).
    GetEditViewDialogs().save = [](CSEditView& view) -> int32_t {
        CBVDoc* document = view.Document();
        if (document == nullptr || view.m_page == nullptr) return 0;
        return RunSaveDialog(*document, view.m_page->Info()) == 1 ? 1 : 0;
    };
    InstallOutputCommands();
    // The edit view's print button: the document on one page.
    InstallPrinterChoice();
    GetEditViewDialogs().print = [](CSEditView& view) -> int32_t {
        return view.Document() != nullptr ? RunSinglePrintDialog(*view.Document()) : 0;
    };
    hooks.batchPrint = [](const std::vector<std::u16string>& paths) { RunBatchPrintDialog(paths); };
    // The edit view's wizard button, and the wizard after a photo opens
    // (Editor\AutoWizard). Its local-contrast sharpening opens the sharpen
    // dialog in that mode; every other choice becomes an editing command.
    GetEditViewDialogs().wizard = [](CSEditView&, int32_t& task) -> int32_t {
        const int32_t result = RunWizardDialog(task);
        if (result != 1 || task != kWizardSharpenContrast) return result;
        RunSharpenDialog(1);
        return 0;
    };
    GetEditOpenHooks().wizard = [](CSEditPage& page) { page.View().OnWizard(); };
    InstallEditCommands(HasAdjustmentDialog, LaunchAdjustmentDialog);
    // A camera raw file opens through the film adjustment, when the setting asks.
    GetEditOpenHooks().filmAdjust = [](CSEditPage&) { RunFilmAdjustDialog(); };
    InstallMattingCommands();
    InstallHostHandOff();
    hooks.initEditTools = InitEditTools;
    hooks.endAllTools = EndAllTools;
    SetSelectionShapeFill(FillSelectionOutline);
    hooks.showServerMessage = [](const ServerMessageBlock& message) {
        CBrevantDlg* dlg = GetMainDlg();
        if (auto* album = dlg ? dynamic_cast<CSAlbumPage*>(dlg->AlbumPage()) : nullptr) {
            album->ShowServerMessage(message.caption, message.message, message.link);
        }
    };
}

}  // namespace

int main(int argc, char** argv)
{
    platform::KeepFreedMemoryForReuse();
    int scriptError = 0;
    std::unique_ptr<CProgramScript> script = CProgramScript::FromEnvironment(scriptError);
    if (scriptError) return 3;
    std::unique_ptr<platform::CWindow> host;
    if (script) host = script->MakeHost();
    else host = std::make_unique<platform::CSdlWindow>();
    InstallHooks();
    ConstructEditTools();
    CBrevantApp app;
    const int code = app.InitInstance(JoinArguments(argc, argv), *host, [&script](CBrevantDlg& dlg) {
        if (script) script->Attach(dlg, [&dlg](uint32_t command) { dlg.PostCommand(command); });
    });
    // The window has gone, so the loaders have left their loops.
    FirstPassLoader().Stop();
    SecondPassLoader().Stop();
    DestroyEditTools();
    host.reset();
    platform::ShutdownWindowSystem();
    return code;
}
