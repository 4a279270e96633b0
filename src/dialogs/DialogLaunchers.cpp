#include "dialogs/DialogLaunchers.h"

#include "dialogs/BrightnessContrastDlg.h"
#include "editor/CommandLaunchers.h"

int32_t RunBrightnessContrastDialog()
{
    return LaunchDialog<CBrightnessContrastDlg>(kBrightnessContrastLayout);
}

bool HasAdjustmentDialog(int32_t command)
{
    return command == kCommandBrightnessContrast;
}

int32_t LaunchAdjustmentDialog(int32_t command)
{
    switch (command) {
    case kCommandBrightnessContrast:
        return RunBrightnessContrastDialog();
    default:
        return -1;
    }
}

void RegisterDialogCommands()
{
    RegisterEditCommand(kCommandBrightnessContrast,
                        LauncherHandler([](IEditCommandTarget&) { RunBrightnessContrastDialog(); }));
}
