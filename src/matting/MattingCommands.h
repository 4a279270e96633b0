// How the program reaches the matting pages: the edit commands that open the
// chroma-key or the in/out page on the current layer of an edit page (its cut-out comes
// back through OnMattingDone, AfterMattingActions.h), and the main-window
// commands the pages need (opening from a posted command, closing a page
// whose callback agreed). src/main.cpp installs them after the editor's.
#pragma once

#include <cstdint>

class CBrevantDlg;

constexpr uint32_t kCmdChromaKeyMatting = 23001;
constexpr uint32_t kCmdInOutMatting = 23002;

// Registers the edit command and chains the main window's command hook.
void InstallMattingCommands();
