// The editor commands that open an adjustment dialog of this library on the
// current edit page. RegisterDialogCommands enters their launchers in the
// edit command table, so the edit page's dispatch (and the menus, which
// offer only commands with a handler) reach them.
#pragma once

#include <cstdint>

constexpr int32_t kCommandBrightnessContrast = 11004;

// Runs the brightness and contrast dialog modally on the current document;
// the dialog records its own history step. The dialog's result (1 OK, 2
// cancel), or 0 when it could not open.
int32_t RunBrightnessContrastDialog();

// Whether this library has the dialog of an edit command (the edit page
// enables the command's menu item only then).
bool HasAdjustmentDialog(int32_t command);

// The dialog of an edit command: its result as above, or -1 when the
// command opens no dialog of this library.
int32_t LaunchAdjustmentDialog(int32_t command);

// Registers the launcher of every command above (the program does this once
// at start-up).
void RegisterDialogCommands();
