// The handlers of the edit commands this build has, registered once at start
// (src/main.cpp): the languages, the main window's commands (close, about,
// help, settings) and a launcher for every dialog command that the dialogs
// library opens. Commands of features not built yet stay without a handler,
// so their menu items are disabled.
#pragma once

#include <cstdint>
#include <functional>

class CBrevantDlg;

// opensDialog answers whether the dialogs library has the dialog of a
// command; launchDialog runs it modally (the editor cannot include that
// library, so the program passes both).
void InstallEditCommands(const std::function<bool(int32_t command)>& opensDialog,
                         const std::function<int32_t(int32_t command)>& launchDialog);

// The commands an edit page hands to the main window (AppHooks::onCommand):
// closing the current edit page (21001), which cannot happen inside the
// page's own message handler. 1 when handled.
int32_t OnMainWindowEditCommand(CBrevantDlg& dlg, uint32_t command);

// The quick commands (turns, flips, automatic corrections, sharpen, edge,
// blur, smart erase), copy and paste, and the top panel's page dialogs that
// GetEditViewDialogs has (fill those hooks first).
void RegisterQuickCommands();
