// CBrevantApp: the start sequence of the process and every way it ends. A
// normal start with an empty command line first makes sure no other
// instance runs; then the per-user data, the main window (run until it
// closes) and, after a normal end, config.dat and the clean-up of this run's
// temporary files.
#pragma once

#include <functional>
#include <string>

#include "app/SingleInstance.h"
#include "platform/Window.h"

class CBrevantDlg;

// The arguments after the program's name, joined with single blanks (the
// command line the start modes are read from).
std::u16string JoinArguments(int argc, const char* const* argv);

// Exit codes of the ends that are not a normal close.
enum AppExitCode : int {
    kExitNormal = 0,
    kExitNoAppData = 1,     // "Init application data failed"
    kExitNoWindow = 2,      // the window or the interface's resources could not be made
};

class CBrevantApp {
public:
    // Runs the program on host (not yet created) and returns the exit code.
    // windowUp runs once the main window is initialised, before its loop.
    int InitInstance(const std::u16string& commandLine, platform::CWindow& host,
                     const std::function<void(CBrevantDlg& dlg)>& windowUp = {});

    // For tests: the runtime folder of the single-instance rule (default:
    // CSingleInstance::RuntimeFolder()) and the free space the window asks for.
    std::string m_runtimeFolder;
    int64_t m_minTempSpace = -1;

private:
    CSingleInstance m_instance;
};
