// Drives the real program as a user would, for the whole-program tests: a
// script (BREVANT_SCRIPT, format in ScriptSteps.h and tests/program/README.md)
// feeds the headless window with timed input, answers the program's own
// message boxes and dialogs, answers file choosers, posts commands, checks a
// few generic things and dumps frames to PNG. Time runs on the headless fake
// clock, so a run is deterministic and fast.
//
// Steps run on the UI thread, one at a time, whenever the innermost running
// loop waits for input: a modal dialog's loop runs them as well as the main
// one. A step that fails (an unexpected message box, a check that does not
// hold, a box that never shows) prints "script line N: ..." on standard error
// and ends the process with kScriptFailedExitCode.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/ScriptSteps.h"

namespace platform {
class CWindow;
}
class CRenderWindow;
class CScriptRunner;

inline constexpr int kScriptFailedExitCode = 3;
inline constexpr const char* kScriptEnvironment = "BREVANT_SCRIPT";

class CProgramScript {
public:
    // The script named by BREVANT_SCRIPT; null when it is unset or empty. A
    // script that cannot be read or parsed gives null with error = 1 and a
    // message on standard error naming the line.
    static std::unique_ptr<CProgramScript> FromEnvironment(int& error);
    // A script from its text; relative paths of dump, signal and await are
    // taken inside folder. Null with message set on a bad script.
    static std::unique_ptr<CProgramScript> FromText(std::string_view text, const std::string& folder,
                                                    std::string& message);
    ~CProgramScript();

    // The headless window fed by the script (one per script).
    std::unique_ptr<platform::CWindow> MakeHost();
    // From now on the steps run against this window; postCommand posts a
    // menu command (an EditCommand id) to the program.
    void Attach(CRenderWindow& window, std::function<void(uint32_t command)> postCommand);

    // What happens on a failure once the message is printed; the default ends
    // the process with kScriptFailedExitCode. Tests of the driver record the
    // message instead: the script then stops and asks the program to quit.
    void SetFailureHandler(std::function<void(const std::string& message)> handler);
    bool Failed() const;
    // Steps not yet finished.
    size_t StepsLeft() const;

private:
    explicit CProgramScript(std::shared_ptr<CScriptRunner> runner);
    std::shared_ptr<CScriptRunner> m_runner;
};
