// The engine behind CProgramScript: the headless window a script feeds
// (CScriptHost) and the step runner it asks for input whenever the program's
// innermost loop waits (CScriptRunner). UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "app/ScriptSteps.h"
#include "platform/HeadlessWindow.h"

class CRenderWindow;
class CDialogSprite;
class CSMessageDlg;
class CSTabFrame;
class CScriptRunner;

class CScriptHost : public platform::CHeadlessWindow {
public:
    explicit CScriptHost(std::shared_ptr<CScriptRunner> runner);
    ~CScriptHost() override;

    // Plain start-up messages are recorded and also printed on standard
    // error, where the tests read them.
    void ShowPlainMessage(std::u16string_view title, std::u16string_view text) override;

    // Lets fakeMs of the fake clock pass, waiting up to realMs real
    // milliseconds for a post from another thread meanwhile: true when one came.
    bool IdleFor(uint32_t fakeMs, int32_t realMs);

protected:
    int WaitSystemEvent(platform::WindowEvent& event, int32_t timeoutMs) override;

private:
    std::shared_ptr<CScriptRunner> m_runner;
};

class CScriptRunner {
public:
    CScriptRunner(ProgramScriptText script, std::string folder);

    void SetHost(CScriptHost* host) { m_host = host; }
    void Attach(CRenderWindow& window, std::function<void(uint32_t)> postCommand);
    void SetFailureHandler(std::function<void(const std::string&)> handler) { m_onFailure = std::move(handler); }
    bool Failed() const { return m_failed; }
    size_t StepsLeft() const { return m_script.steps.size() - m_index; }
    const ProgramScriptText& Script() const { return m_script; }

    // The host's wait: 1 with an event, 0 when time passed without one, -1
    // when nothing can ever come (only before the script is attached).
    int Next(platform::WindowEvent& event, int32_t timeoutMs);

private:
    struct Timed {
        uint32_t delayMs;
        platform::WindowEvent event;
    };
    enum StepResult { kEvent = 1, kTimePassed = 0, kStepDone = 2 };

    int RunStep(const ScriptStep& step, int32_t timeoutMs);
    int TakeInput(platform::WindowEvent& event, int32_t timeoutMs);
    // Waiting for something to show: a little fake time, a little real time.
    int WaitAWhile(int32_t timeoutMs);
    bool DeadlinePassed() const;
    // A step waiting for something to show gives up only once the timeout
    // has passed on the fake clock and in real time: fades and previews run
    // on other threads in real time.
    bool WaitTimedOut() const;
    int Fail(int line, const std::string& what);
    bool CheckForUnexpectedBox();

    void QueueMouse(platform::EventType type, int32_t x, int32_t y, uint32_t flags, uint32_t delayMs);
    void QueueClick(int32_t x, int32_t y, uint32_t modifiers);
    void QueueKey(uint32_t vk, uint32_t modifiers);
    int QueuePress(const ScriptStep& step, CDialogSprite& dialog, int32_t buttonId);

    int StepBox(const ScriptStep& step, int32_t timeoutMs);
    int StepDialog(const ScriptStep& step, int32_t timeoutMs);
    int StepPopup(const ScriptStep& step, int32_t timeoutMs);
    int StepMenu(const ScriptStep& step, int32_t timeoutMs);
    int StepDump(const ScriptStep& step);
    int StepCheck(const ScriptStep& step);
    int StepAwait(const ScriptStep& step, int32_t timeoutMs);

    CRenderWindow* Window() const;
    CSMessageDlg* TopMessageBox() const;
    CDialogSprite* TopDialog() const;
    CSTabFrame* MainTabFrame() const;
    std::string PathOf(const std::u16string& name) const;

    ProgramScriptText m_script;
    std::string m_folder;
    CScriptHost* m_host = nullptr;
    CRenderWindow* m_window = nullptr;
    std::function<void(uint32_t)> m_postCommand;
    std::function<void(const std::string&)> m_onFailure;
    size_t m_index = 0;
    bool m_stepStarted = false;
    bool m_fresh = false;  // the current step runs for the first time
    uint32_t m_deadline = 0;                                   // fake clock
    std::chrono::steady_clock::time_point m_realDeadline{};   // await
    std::chrono::steady_clock::time_point m_realTimeout{};    // box, dialog, popup, menu
    bool m_ending = false;
    bool m_failed = false;
    int32_t m_acceptedBox = 0;  // registry id of the box a step has matched
    uint32_t m_heldButtons = 0;
    std::deque<Timed> m_input;
};

// The text a script word stands for: a string-table key's text, else itself.
std::u16string ResolveScriptText(const ScriptText& text);
// Whether shown text matches: equal, or a prefix when the wanted text ends in '*'.
bool ScriptTextMatches(const std::u16string& wanted, std::u16string_view shown);
