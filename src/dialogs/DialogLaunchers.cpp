#include "dialogs/DialogLaunchers.h"

#include "dialogs/BrightnessContrastDlg.h"

int32_t RunBrightnessContrastDialog()
{
    CBrightnessContrastDlg dialog;
    if (!dialog.CreateFromTemplate(kBrightnessContrastLayout)) return 0;
    return dialog.DoModal();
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
