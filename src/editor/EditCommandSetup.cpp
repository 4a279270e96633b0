/*
 * Connects command numbers to the code that carries them out, in two directions. At start
 * InstallEditCommands fills the handler table: the basic handlers first, then the main window's
 * commands, the quick commands and finally the launchers, which it finds by walking the command
 * table. From then on a number dispatched by an edit page runs the handler stored here.
 * OnMainWindowEditCommand goes the other way: it takes a number that reached the main window and
 * either closes the current edit page or posts the number to it, so that the page's own dispatch
 * runs the handler.
 */
#include "editor/EditCommandSetup.h"

#include "app/AppHooks.h"
#include "app/AppPage.h"
#include "app/BrevantDlg.h"
#include "app/SettingsDlg.h"
#include "editor/CommandLaunchers.h"
#include "editor/EditCommand.h"
#include "editor/EditPage.h"
#include "editor/EditView.h"
#include "ui/SpriteMessage.h"

namespace {

constexpr uint32_t kCmdClosePage = 21001;
constexpr uint32_t kCmdAbout = 21003;
constexpr uint32_t kCmdHelp = 21004;
constexpr uint32_t kCmdSettings = 21006;
constexpr uint32_t kCmdFreeRotate = 10004;
constexpr uint32_t kCmdBarrel = 10007;
constexpr uint32_t kCmdApplyToOthers = 22003;
constexpr uint32_t kCmdLoadLayer = 23012;
constexpr uint32_t kCmdFirstSelection = 16001;
constexpr uint32_t kCmdLastSelection = 16009;

}  // namespace

void InstallEditCommands(const std::function<bool(int32_t command)>& opensDialog,
                         const std::function<int32_t(int32_t command)>& launchDialog)
{
    // The view hands the selection commands to the page; the history panel
    // takes undo and redo. Applying the steps to other photos needs the scheme
    // and batch dialogs, so that item stays disabled unless they are there.
    RegisterBasicEditCommands(true, true);
    // Has to come after RegisterBasicEditCommands, which registers 22003 together with undo and
    // redo; nullptr becomes an empty handler, and that removes the entry again.
    if (!GetAppHooks().applyStepsToOthers) RegisterEditCommand(kCmdApplyToOthers, nullptr);
    RegisterEditCommand(kCmdLoadLayer, [](IEditCommandTarget& t, uint32_t) {
        if (CSEditPage* page = t.Page()) page->m_layerPanel.LoadLayerFromFile();
    });
    // The number is only passed on to the main window; the page is closed later, in
    // OnMainWindowEditCommand.
    RegisterEditCommand(kCmdClosePage, [](IEditCommandTarget&, uint32_t id) {
        if (CBrevantDlg* dlg = GetMainDlg()) dlg->PostCommand(id);
    });
    RegisterEditCommand(kCmdAbout, [](IEditCommandTarget&, uint32_t) {
        if (CBrevantDlg* dlg = GetMainDlg()) dlg->ShowAbout();
    });
    RegisterEditCommand(kCmdHelp, [](IEditCommandTarget&, uint32_t) {
        if (CBrevantDlg* dlg = GetMainDlg()) dlg->OnHelpInfo();
    });
    RegisterEditCommand(kCmdSettings, [](IEditCommandTarget&, uint32_t) { ShowSettingsDialog(); });
    RegisterQuickCommands();
    for (const EditCommandInfo& row : EditCommands()) {
        // Without both callbacks no launcher is registered at all. opensDialog is asked only here,
        // once for each launcher row, and is not kept.
        if (row.route != CommandRoute::kLauncher || !opensDialog || !launchDialog ||
            !opensDialog(static_cast<int32_t>(row.id))) {
            continue;
        }
        // Copies the number and launchDialog into the handler: the handler stays in the table
        // after this function and its reference parameters are gone.
        auto launch = [id = row.id, launchDialog](IEditCommandTarget&) { launchDialog(static_cast<int32_t>(id)); };
        RegisterEditCommand(row.id, row.id == kCmdFreeRotate || row.id == kCmdBarrel
                                        ? SingleLayerLauncherHandler(launch)
                                        : LauncherHandler(launch));
    }
}

void RegisterQuickCommands()
{
    // Turns a plain function on the page into a handler that does nothing when the target has no
    // page. The parameter is a function pointer, so the lambdas passed in cannot capture anything;
    // what varies has to come through the number.
    auto onPage = [](void (*run)(CSEditPage&, uint32_t)) {
        return [run](IEditCommandTarget& t, uint32_t id) {
            if (CSEditPage* page = t.Page()) run(*page, id);
        };
    };
    // These four share one method, which tells them apart by the number it is given.
    for (uint32_t id : {10002u, 10003u, 10005u, 10006u}) {
        RegisterEditCommand(id, onPage([](CSEditPage& p, uint32_t n) { p.RotateOrFlip(static_cast<int32_t>(n)); }));
    }
    for (uint32_t id : {11001u, 11002u, 11011u, 11012u}) {
        RegisterEditCommand(id, onPage([](CSEditPage& p, uint32_t n) {
            p.AutoLevelOrContrast(static_cast<int32_t>(n));
        }));
    }
    RegisterEditCommand(12001, onPage([](CSEditPage& p, uint32_t) { p.AutoColor(); }));
    RegisterEditCommand(13004, onPage([](CSEditPage& p, uint32_t) { p.QuickSharpen(); }));
    RegisterEditCommand(13019, onPage([](CSEditPage& p, uint32_t) { p.QuickTextureSharpen(); }));
    RegisterEditCommand(13006, onPage([](CSEditPage& p, uint32_t) { p.QuickEdgeEnhance(); }));
    RegisterEditCommand(13007, onPage([](CSEditPage& p, uint32_t) { p.QuickBlur(); }));
    RegisterEditCommand(13015, onPage([](CSEditPage& p, uint32_t) { p.SmartEraseCommand(); }));
    RegisterEditCommand(22004, onPage([](CSEditPage& p, uint32_t) { p.CopyToClipboard(); }));
    RegisterEditCommand(22005, onPage([](CSEditPage& p, uint32_t) { p.PasteFromClipboard(); }));
    // The page dialogs of the top panel, where the program has them.
    const EditViewDialogs& dialogs = GetEditViewDialogs();
    // The hooks are tested now, while registering, so a hook filled in after this call leaves its
    // command without a handler.
    if (dialogs.save) RegisterEditCommand(20001, onPage([](CSEditPage& p, uint32_t) { p.View().OnSave(); }));
    if (dialogs.print) RegisterEditCommand(20002, onPage([](CSEditPage& p, uint32_t) { p.View().OnPrint(); }));
    if (dialogs.wizard) RegisterEditCommand(18001, onPage([](CSEditPage& p, uint32_t) { p.View().OnWizard(); }));
    if (dialogs.photoInfo) {
        RegisterEditCommand(18002, onPage([](CSEditPage& p, uint32_t) { p.View().ShowPhotoInfo(); }));
    }
}

int32_t OnMainWindowEditCommand(CBrevantDlg& dlg, uint32_t command)
{
    if (command == kCmdClosePage) {
        // Closing counts as handled even when no edit page is current.
        if (CSAppPage* page = dlg.GetCurrentEditPage()) dlg.ClosePage(page);
        return 1;
    }
    // The selection commands, loading a layer, the quick commands, copy and
    // paste, the view's page commands and the history panel's reach the
    // current edit page as its menus send them.
    const EditCommandInfo* row = FindEditCommand(command);
    // FindEditCommand answers a number inside a range with the row of the range's first number, so
    // the ids are compared to accept exact rows only. For example, 16010 finds the row of 16001,
    // fails this test, lies above kCmdLastSelection as well, and ends in the 0 below.
    const bool quick = row != nullptr && row->id == command &&
                       (row->route == CommandRoute::kQuick || row->route == CommandRoute::kClipboard ||
                        row->route == CommandRoute::kPanel || row->route == CommandRoute::kHistory);
    if ((command >= kCmdFirstSelection && command <= kCmdLastSelection) || command == kCmdLoadLayer || quick) {
        if (CSAppPage* page = dlg.GetCurrentEditPage()) {
            // The answer 1 means that the number was posted; whether a handler exists is found out
            // when the page dispatches it.
            PostSpriteMessage(page, kSmMenuCommand, static_cast<intptr_t>(command), 0, nullptr);
            return 1;
        }
    }
    return 0;
}
