#include "editor/EditCommandSetup.h"

#include "app/AppPage.h"
#include "app/BrevantDlg.h"
#include "app/SettingsDlg.h"
#include "editor/CommandLaunchers.h"
#include "editor/EditCommand.h"
#include "editor/EditPage.h"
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
    // and batch dialogs, so that item stays disabled until they exist.
    RegisterBasicEditCommands(true, true);
    RegisterEditCommand(kCmdApplyToOthers, nullptr);
    RegisterEditCommand(kCmdLoadLayer, [](IEditCommandTarget& t, uint32_t) {
        if (CSEditPage* page = t.Page()) page->m_layerPanel.LoadLayerFromFile();
    });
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
    for (const EditCommandInfo& row : EditCommands()) {
        if (row.route != CommandRoute::kLauncher || !opensDialog || !launchDialog ||
            !opensDialog(static_cast<int32_t>(row.id))) {
            continue;
        }
        auto launch = [id = row.id, launchDialog](IEditCommandTarget&) { launchDialog(static_cast<int32_t>(id)); };
        RegisterEditCommand(row.id, row.id == kCmdFreeRotate || row.id == kCmdBarrel
                                        ? SingleLayerLauncherHandler(launch)
                                        : LauncherHandler(launch));
    }
}

int32_t OnMainWindowEditCommand(CBrevantDlg& dlg, uint32_t command)
{
    if (command == kCmdClosePage) {
        if (CSAppPage* page = dlg.GetCurrentEditPage()) dlg.ClosePage(page);
        return 1;
    }
    // The selection commands and loading a layer reach the current edit page
    // as its menus send them.
    if ((command >= kCmdFirstSelection && command <= kCmdLastSelection) || command == kCmdLoadLayer) {
        if (CSAppPage* page = dlg.GetCurrentEditPage()) {
            PostSpriteMessage(page, kSmMenuCommand, static_cast<intptr_t>(command), 0, nullptr);
            return 1;
        }
    }
    return 0;
}
