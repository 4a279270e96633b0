/*
 * Turns the steps of a parsed script into timed window events on a fake clock. The host passes
 * each wait for a system event to Next, which gives out queued input first and then runs the step
 * at hand. A step either queues its events and is done, or lets a little time pass and is tried
 * again at the next call. Steps about boxes and dialogs look at the topmost popup and click its
 * buttons through the same queue. The first failure stops the stepping for good.
 */
#include "app/ScriptRunner.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/ProgramScript.h"
#include "platform/Utf.h"
#include "ui/DialogSprite.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/SMenu.h"
#include "ui/STabFrame.h"
#include "ui/UIResources.h"

namespace {

using platform::EventType;
using platform::WindowEvent;

// Shares the modifier word of a step with the MK_ bits.
constexpr uint32_t kAltFlag = 0x20;
constexpr int32_t kMainTabFrameId = 100;
// Input is spread over the fake clock as a hand would spread it.
constexpr uint32_t kMoveDelayMs = 20;
constexpr uint32_t kPressDelayMs = 30;
constexpr uint32_t kReleaseDelayMs = 60;
// A box or dialog is looked at for this long before its button is pressed.
constexpr uint32_t kReadDelayMs = 150;
// While waiting for something to show: fake and real time per round.
constexpr uint32_t kWaitStepMs = 10;
// Real time is given up as well so that other threads can finish their work and post it.
constexpr int32_t kWaitRealMs = 1;
constexpr int32_t kDragSteps = 8;

std::string Utf8(std::u16string_view text) { return platform::ToUtf8(text); }

// The accepted box is remembered by this number and not by pointer, so nothing dangles once the
// box is gone.
int32_t RegistryIdOf(const CSprite* sprite) { return sprite ? sprite->m_registryId : 0; }

}  // namespace

// An unquoted text that is a key of the string table gives the local string; a quoted one, or one
// that is no key, stands as written.
std::u16string ResolveScriptText(const ScriptText& text)
{
    if (!text.quoted && !text.text.empty() && HasLocalString(text.text.c_str())) {
        return GetLocalString(text.text.c_str());
    }
    return text.text;
}

// A trailing star asks for the beginning alone: "Save*" matches "Save as", and "*" matches
// anything, an empty text too. A shown text shorter than the beginning does not match, as substr
// stops at its end.
bool ScriptTextMatches(const std::u16string& wanted, std::u16string_view shown)
{
    if (!wanted.empty() && wanted.back() == u'*') {
        return shown.substr(0, wanted.size() - 1) == std::u16string_view(wanted).substr(0, wanted.size() - 1);
    }
    return shown == wanted;
}

// ---------------------------------------------------------------- host

CScriptHost::CScriptHost(std::shared_ptr<CScriptRunner> runner) : m_runner(std::move(runner))
{
    // The runner keeps a plain pointer back to the host. The destructor clears it, after which
    // Next answers -1.
    m_runner->SetHost(this);
    const ProgramScriptText& script = m_runner->Script();
    SetUsableBounds(platform::WinRect{0, 0, script.screenWidth, script.screenHeight});
}

CScriptHost::~CScriptHost() { m_runner->SetHost(nullptr); }

void CScriptHost::ShowPlainMessage(std::u16string_view title, std::u16string_view text)
{
    CHeadlessWindow::ShowPlainMessage(title, text);
    std::fprintf(stderr, "plain message: %s\n", platform::ToUtf8(text).c_str());
}

// Waits in real time first, at most realMs and less when a post arrives, then moves the fake clock
// by the full fakeMs either way. With realMs 0 it does not wait and returns false.
bool CScriptHost::IdleFor(uint32_t fakeMs, int32_t realMs)
{
    const bool posted = realMs > 0 && WaitForPost(realMs);
    AdvanceTime(fakeMs);
    return posted;
}

int CScriptHost::WaitSystemEvent(platform::WindowEvent& event, int32_t timeoutMs)
{
    // The window's own events (a resize it queued) come first.
    if (ScriptedLeft() > 0) return CHeadlessWindow::WaitSystemEvent(event, timeoutMs);
    return m_runner->Next(event, timeoutMs);
}

// ---------------------------------------------------------------- runner

CScriptRunner::CScriptRunner(ProgramScriptText script, std::string folder)
    : m_script(std::move(script)), m_folder(std::move(folder))
{
}

void CScriptRunner::Attach(CRenderWindow& window, std::function<void(uint32_t)> postCommand)
{
    m_window = &window;
    m_postCommand = std::move(postCommand);
}

// Before Attach the program's global render window stands in, so a message box shown during
// start-up is found too.
CRenderWindow* CScriptRunner::Window() const { return m_window ? m_window : GetRenderWindow(); }

CSMessageDlg* CScriptRunner::TopMessageBox() const
{
    CRenderWindow* window = Window();
    return window ? dynamic_cast<CSMessageDlg*>(window->TopPopup()) : nullptr;
}

// A message box is a dialog sprite as well and comes back from here; StepDialog sorts it out,
// while the Press step takes it like any dialog.
CDialogSprite* CScriptRunner::TopDialog() const
{
    CRenderWindow* window = Window();
    return window ? dynamic_cast<CDialogSprite*>(window->TopPopup()) : nullptr;
}

CSTabFrame* CScriptRunner::MainTabFrame() const
{
    CRenderWindow* window = Window();
    if (window == nullptr) return nullptr;
    // Held while the sprite list is walked, as the list belongs to the window.
    platform::CSingleLock guard(window->WindowLock());
    CSTabFrame* first = nullptr;
    for (CSprite* sprite : window->TopLevelSprites()) {
        auto* frame = dynamic_cast<CSTabFrame*>(sprite);
        if (frame == nullptr) continue;
        // The frame with the main id wins wherever it stands in the list; without one the first
        // frame found is taken.
        if (frame->m_id == kMainTabFrameId) return frame;
        if (first == nullptr) first = frame;
    }
    return first;
}

// A name starting with a slash is taken as it is, any other is put below the script's folder.
std::string CScriptRunner::PathOf(const std::u16string& name) const
{
    const std::string path = platform::ToUtf8(name);
    if (!path.empty() && path[0] == '/') return path;
    return m_folder + "/" + path;
}

int CScriptRunner::Fail(int line, const std::string& what)
{
    // The first failure is the one reported; what follows from it while the program unwinds stays
    // silent.
    if (m_failed) return kTimePassed;
    m_failed = true;
    std::fprintf(stderr, "script line %d: %s\n", line, what.c_str());
    std::fflush(stderr);
    if (m_onFailure) {
        m_onFailure(what);
    } else {
        // Ends the process without destructors or exit handlers, so other threads cannot hold it
        // up; the message is flushed before for that reason.
        std::_Exit(kScriptFailedExitCode);
    }
    // Handled: the program unwinds.
    m_input.clear();
    if (m_host) m_host->PostQuit();
    return kTimePassed;
}

bool CScriptRunner::DeadlinePassed() const
{
    // The signed difference stays right when a 32-bit tick count wraps: at tick 0xFFFFFFF0 with
    // the deadline at 5 it is -21, so not passed yet.
    return m_host && static_cast<int32_t>(m_host->Ticks() - m_deadline) >= 0;
}

bool CScriptRunner::WaitTimedOut() const
{
    // Both clocks must have run out. The fake one moves up to 10 ms per round of about 1 ms real
    // time, so a timeout of 5000 could be used up in half a second, too soon for work on other
    // threads.
    return DeadlinePassed() && std::chrono::steady_clock::now() >= m_realTimeout;
}

int CScriptRunner::WaitAWhile(int32_t timeoutMs)
{
    // Never longer than the caller's own timeout, so a timer due in 4 ms sees the clock move by 4
    // and not by 10. A negative timeout means no limit.
    const uint32_t step = timeoutMs >= 0 ? std::min<uint32_t>(kWaitStepMs, static_cast<uint32_t>(timeoutMs))
                                         : kWaitStepMs;
    m_host->IdleFor(step, kWaitRealMs);
    return kTimePassed;
}

// A message box no step asked for ends the run: the program would wait for
// an answer that never comes.
bool CScriptRunner::CheckForUnexpectedBox()
{
    CSMessageDlg* box = TopMessageBox();
    // A box already accepted by a step may stay up, for instance until the queued click on its
    // button arrives.
    if (box == nullptr || RegistryIdOf(box) == m_acceptedBox) return true;
    // A Box step at hand judges the box itself. Before Attach no step runs, so there a box is a
    // failure whatever the first step says.
    if (m_window && m_index < m_script.steps.size() && m_script.steps[m_index].op == ScriptOp::Box) return true;
    const int line = m_index < m_script.steps.size() ? m_script.steps[m_index].line
                                                     : (m_script.steps.empty() ? 0 : m_script.steps.back().line);
    Fail(line, "an unexpected message box showed: \"" + Utf8(box->m_text) + "\"");
    return false;
}

int CScriptRunner::Next(WindowEvent& event, int32_t timeoutMs)
{
    if (m_host == nullptr) return -1;
    // After a failure no more steps run; time goes on passing so that the program can wind down.
    if (m_failed) return WaitAWhile(timeoutMs);
    if (!CheckForUnexpectedBox()) return kTimePassed;
    // Steps and their deadlines wait for Attach. A wait without limit leaves the fake clock alone
    // and gives posts 200 ms of real time, with -1 when none came; a limited wait moves the clock
    // by its whole length.
    if (m_window == nullptr) {
        // Not attached yet: an idle headless window.
        if (timeoutMs < 0) return m_host->IdleFor(0, 200) ? kTimePassed : -1;
        m_host->IdleFor(static_cast<uint32_t>(timeoutMs), 0);
        return kTimePassed;
    }
    for (;;) {
        // Queued input goes out before the next step is looked at, so a check written after a
        // click runs once the click has been delivered.
        if (!m_input.empty()) return TakeInput(event, timeoutMs);
        if (m_index >= m_script.steps.size()) break;
        const ScriptStep& step = m_script.steps[m_index];
        // RunStep is entered again for a step that has to wait, so its deadlines are set at the
        // first try and not moved by later ones.
        if (!m_stepStarted) {
            m_stepStarted = true;
            m_fresh = true;
            m_deadline = m_host->Ticks() + m_script.timeoutMs;
            m_realTimeout = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_script.timeoutMs);
        }
        const int result = RunStep(step, timeoutMs);
        m_fresh = false;
        // With a failure handler set, Fail returns here instead of ending the process; the step
        // must not count as done then.
        if (m_failed) return kTimePassed;
        if (result != kStepDone) return result;
        ++m_index;
        m_stepStarted = false;
    }
    // The script is done: the program has to end by itself now.
    if (!m_ending) {
        // The program gets one more full timeout, counted from the end of the last step and on the
        // fake clock alone, to leave its loop.
        m_ending = true;
        m_deadline = m_host->Ticks() + m_script.timeoutMs;
    }
    if (DeadlinePassed()) {
        return Fail(m_script.steps.empty() ? 0 : m_script.steps.back().line,
                    "the program still runs after the last step");
    }
    return WaitAWhile(timeoutMs);
}

int CScriptRunner::TakeInput(WindowEvent& event, int32_t timeoutMs)
{
    Timed& next = m_input.front();
    if (next.delayMs > 0) {
        // With a delay of 30 and a timer due in 10, the clock moves by 10, the event stays queued
        // with 20 left, and the caller can serve its timer.
        if (timeoutMs >= 0 && next.delayMs > static_cast<uint32_t>(timeoutMs)) {
            // A timer is due first.
            m_host->AdvanceTime(static_cast<uint32_t>(timeoutMs));
            next.delayMs -= static_cast<uint32_t>(timeoutMs);
            return kTimePassed;
        }
        m_host->AdvanceTime(next.delayMs);
    }
    event = std::move(next.event);
    m_input.pop_front();
    switch (event.type) {
    case EventType::MouseMove: case EventType::LButtonDown: case EventType::LButtonUp:
    case EventType::LButtonDblClk: case EventType::RButtonDown: case EventType::RButtonUp:
    case EventType::MouseWheel: {
        int32_t wx = 0, wy = 0;
        // Events carry window coordinates while the global cursor is in screen coordinates, so the
        // window's position is added. This keeps code that asks for the cursor in step with the
        // event it handles.
        m_host->GetPosition(wx, wy);
        m_host->SetGlobalCursor(wx + event.x, wy + event.y);
        break;
    }
    default:
        break;
    }
    return kEvent;
}

// The delay counts from the event ahead of it in the queue, not from the moment of queueing.
void CScriptRunner::QueueMouse(EventType type, int32_t x, int32_t y, uint32_t flags, uint32_t delayMs)
{
    WindowEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.flags = flags;
    m_input.push_back(Timed{delayMs, std::move(e)});
}

// The whole click takes 20 + 30 + 60 = 110 ms of fake time. The release no longer carries
// MK_LBUTTON, since the flags tell the state after the event.
void CScriptRunner::QueueClick(int32_t x, int32_t y, uint32_t modifiers)
{
    QueueMouse(EventType::MouseMove, x, y, modifiers, kMoveDelayMs);
    QueueMouse(EventType::LButtonDown, x, y, modifiers | platform::MK_LBUTTON, kPressDelayMs);
    QueueMouse(EventType::LButtonUp, x, y, modifiers, kReleaseDelayMs);
}

// Modifiers go down first and up last; a key gives the character the desktop
// would send with it (control codes as the SDL backend makes them).
void CScriptRunner::QueueKey(uint32_t vk, uint32_t modifiers)
{
    std::vector<uint32_t> held;
    if (modifiers & platform::MK_CONTROL) held.push_back(platform::VK_CONTROL);
    if (modifiers & platform::MK_SHIFT) held.push_back(platform::VK_SHIFT);
    if (modifiers & kAltFlag) held.push_back(platform::VK_MENU);
    auto key = [this](EventType type, uint32_t code, uint32_t delay) {
        WindowEvent e;
        e.type = type;
        e.vk = code;
        m_input.push_back(Timed{delay, std::move(e)});
    };
    for (uint32_t m : held) key(EventType::KeyDown, m, kMoveDelayMs);
    key(EventType::KeyDown, vk, kPressDelayMs);
    const bool ctrl = (modifiers & platform::MK_CONTROL) != 0;
    const bool alt = (modifiers & kAltFlag) != 0;
    const bool shift = (modifiers & platform::MK_SHIFT) != 0;
    char16_t ch = 0;
    // Ctrl with a letter gives its control code, so Ctrl+C sends 3. Keys outside this chain send
    // no character, and the Text step serves for those.
    if (ctrl && !alt && vk >= 'A' && vk <= 'Z') ch = static_cast<char16_t>(vk - 'A' + 1);
    else if (vk == platform::VK_BACK) ch = 8;
    else if (vk == platform::VK_RETURN) ch = 13;
    else if (vk == platform::VK_ESCAPE) ch = 27;
    else if (vk == platform::VK_TAB) ch = 9;
    else if (!ctrl && !alt && vk >= 'A' && vk <= 'Z') ch = static_cast<char16_t>(shift ? vk : vk - 'A' + 'a');
    else if (!ctrl && !alt && ((vk >= '0' && vk <= '9') || vk == platform::VK_SPACE)) ch = static_cast<char16_t>(vk);
    if (ch != 0) {
        WindowEvent c;
        c.type = EventType::Char;
        c.ch = ch;
        // No delay: the character belongs to the key press before it and arrives at the same tick.
        m_input.push_back(Timed{0, std::move(c)});
    }
    key(EventType::KeyUp, vk, kReleaseDelayMs);
    for (auto it = held.rbegin(); it != held.rend(); ++it) key(EventType::KeyUp, *it, kMoveDelayMs);
}

// Clicks the button's middle as a user would, after a moment to read.
int CScriptRunner::QueuePress(const ScriptStep& step, CDialogSprite& dialog, int32_t buttonId)
{
    CDialogControl* button = dialog.GetControl(buttonId);
    // A button hidden through one of its parents counts as not shown, as a user could not click it
    // either.
    if (button == nullptr || !button->IsVisibleChain()) {
        return Fail(step.line, "the dialog shows no button " + std::to_string(buttonId));
    }
    int32_t x = 0, y = 0;
    button->OriginInWindow(x, y);
    // Sprites are laid out unscaled while events are in window pixels: a button at x 100, 80 wide,
    // at scale 1.5 is clicked at 210.
    const double scale = m_window ? m_window->Scale() : 1.0;
    const auto cx = static_cast<int32_t>((x + button->Width() / 2) * scale);
    const auto cy = static_cast<int32_t>((y + button->Height() / 2) * scale);
    QueueMouse(EventType::MouseMove, cx, cy, 0, kReadDelayMs);
    QueueMouse(EventType::LButtonDown, cx, cy, platform::MK_LBUTTON, kPressDelayMs);
    QueueMouse(EventType::LButtonUp, cx, cy, 0, kReleaseDelayMs);
    return kStepDone;
}

// Gives kStepDone when the script may go on and kTimePassed when the same step has to be tried
// again at the next call. Input steps are done as soon as their events are queued, before the
// program has seen them.
int CScriptRunner::RunStep(const ScriptStep& step, int32_t timeoutMs)
{
    const auto& n = step.numbers;
    switch (step.op) {
    case ScriptOp::Wait: {
        // The step's length replaces the general timeout set by Next, so a wait may be longer than
        // that timeout.
        if (m_fresh) m_deadline = m_host->Ticks() + static_cast<uint32_t>(n[0]);
        const auto left = static_cast<int32_t>(m_deadline - m_host->Ticks());
        if (left <= 0) return kStepDone;
        // A wait of 500 with a timer due each 100 ms is passed in five calls, the timers being
        // served in between.
        const int32_t pass = timeoutMs >= 0 ? std::min(left, timeoutMs) : left;
        m_host->IdleFor(static_cast<uint32_t>(pass), 0);
        return kTimePassed;
    }
    case ScriptOp::Move:
        QueueMouse(EventType::MouseMove, n[0], n[1], step.flags, kMoveDelayMs);
        return kStepDone;
    case ScriptOp::Click:
        QueueClick(n[0], n[1], step.flags);
        return kStepDone;
    case ScriptOp::RClick:
        QueueMouse(EventType::MouseMove, n[0], n[1], step.flags, kMoveDelayMs);
        QueueMouse(EventType::RButtonDown, n[0], n[1], step.flags | platform::MK_RBUTTON, kPressDelayMs);
        QueueMouse(EventType::RButtonUp, n[0], n[1], step.flags, kReleaseDelayMs);
        return kStepDone;
    case ScriptOp::DblClick:
        QueueClick(n[0], n[1], step.flags);
        // The second press comes as LButtonDblClk in place of a second LButtonDown, the order
        // Windows uses, and has a release of its own.
        QueueMouse(EventType::LButtonDblClk, n[0], n[1], step.flags | platform::MK_LBUTTON, kPressDelayMs);
        QueueMouse(EventType::LButtonUp, n[0], n[1], step.flags, kReleaseDelayMs);
        return kStepDone;
    case ScriptOp::Down:
        QueueMouse(EventType::MouseMove, n[0], n[1], step.flags, kMoveDelayMs);
        QueueMouse(EventType::LButtonDown, n[0], n[1], step.flags | platform::MK_LBUTTON, kPressDelayMs);
        return kStepDone;
    case ScriptOp::Up:
        QueueMouse(EventType::MouseMove, n[0], n[1], step.flags | platform::MK_LBUTTON, kMoveDelayMs);
        QueueMouse(EventType::LButtonUp, n[0], n[1], step.flags, kReleaseDelayMs);
        return kStepDone;
    case ScriptOp::Drag: {
        QueueMouse(EventType::MouseMove, n[0], n[1], step.flags, kMoveDelayMs);
        QueueMouse(EventType::LButtonDown, n[0], n[1], step.flags | platform::MK_LBUTTON, kPressDelayMs);
        // Goes in equal parts from start to end. From 0 to 100 the moves come at 12, 25, 37 and so
        // on; the last one falls exactly on the end, since the product is divided last.
        for (int32_t i = 1; i <= kDragSteps; ++i) {
            const int32_t x = n[0] + (n[2] - n[0]) * i / kDragSteps;
            const int32_t y = n[1] + (n[3] - n[1]) * i / kDragSteps;
            QueueMouse(EventType::MouseMove, x, y, step.flags | platform::MK_LBUTTON, kMoveDelayMs);
        }
        QueueMouse(EventType::LButtonUp, n[2], n[3], step.flags, kReleaseDelayMs);
        return kStepDone;
    }
    case ScriptOp::Wheel: {
        QueueMouse(EventType::MouseMove, n[0], n[1], step.flags, kMoveDelayMs);
        WindowEvent e;
        e.type = EventType::MouseWheel;
        e.x = n[0];
        e.y = n[1];
        e.flags = step.flags;
        // The script counts in wheel notches; the event wants them in units of kWheelDelta.
        e.wheelDelta = n[2] * platform::kWheelDelta;
        m_input.push_back(Timed{kMoveDelayMs, std::move(e)});
        return kStepDone;
    }
    case ScriptOp::Key:
        QueueKey(static_cast<uint32_t>(n[0]), step.flags);
        return kStepDone;
    case ScriptOp::Text:
        // Sends characters without key presses, one event per UTF-16 unit, so a character outside
        // the basic plane arrives as two events.
        for (char16_t c : step.text.text) {
            WindowEvent e;
            e.type = EventType::Char;
            e.ch = c;
            m_input.push_back(Timed{kMoveDelayMs, std::move(e)});
        }
        return kStepDone;
    case ScriptOp::Drop: {
        WindowEvent e;
        e.type = EventType::DropFiles;
        e.x = n[0];
        e.y = n[1];
        for (const std::u16string& path : step.texts) e.files.push_back(platform::ToUtf16(PathOf(path)));
        QueueMouse(EventType::MouseMove, n[0], n[1], 0, kMoveDelayMs);
        m_input.push_back(Timed{kMoveDelayMs, std::move(e)});
        return kStepDone;
    }
    case ScriptOp::Close: {
        WindowEvent e;
        e.type = EventType::Close;
        m_input.push_back(Timed{kMoveDelayMs, std::move(e)});
        return kStepDone;
    }
    case ScriptOp::Quit:
        m_host->PostQuit();
        return kStepDone;
    case ScriptOp::Minimize:
        m_host->Minimize();
        return kStepDone;
    case ScriptOp::Post:
        // A null function given to Attach makes this step fail instead of throwing on the call.
        if (!m_postCommand) return Fail(step.line, "the program takes no posted commands");
        m_postCommand(static_cast<uint32_t>(n[0]));
        return kStepDone;
    case ScriptOp::Choose:
        if (step.hasAnswer) m_host->ScriptChooserAnswer(platform::ToUtf16(PathOf(step.texts[0])));
        else m_host->ScriptChooserAnswer(std::nullopt);
        return kStepDone;
    case ScriptOp::Box:
        return StepBox(step, timeoutMs);
    case ScriptOp::Dialog:
        return StepDialog(step, timeoutMs);
    case ScriptOp::Press: {
        // Does not wait: the dialog has to be open already, so a Dialog or Box step belongs before
        // it.
        CDialogSprite* dialog = TopDialog();
        if (dialog == nullptr) return Fail(step.line, "no dialog is open");
        return QueuePress(step, *dialog, n[0]);
    }
    case ScriptOp::Popup:
        return StepPopup(step, timeoutMs);
    case ScriptOp::Menu:
        return StepMenu(step, timeoutMs);
    case ScriptOp::Dump:
        return StepDump(step);
    case ScriptOp::CheckTabs: case ScriptOp::CheckCaption: case ScriptOp::CheckTitle:
    case ScriptOp::CheckMinimized: case ScriptOp::CheckPopup:
        return StepCheck(step);
    case ScriptOp::Signal: {
        // Opening the stream creates the file, or empties an old one, and that is the whole
        // signal; nothing is written. Await looks for the existence of such a file.
        std::ofstream out(PathOf(step.text.text));
        if (!out) return Fail(step.line, "cannot write " + PathOf(step.text.text));
        return kStepDone;
    }
    case ScriptOp::Await:
        return StepAwait(step, timeoutMs);
    }
    return Fail(step.line, "unknown step");
}

int CScriptRunner::StepBox(const ScriptStep& step, int32_t timeoutMs)
{
    const std::u16string wanted = ResolveScriptText(step.text);
    // A box accepted by an earlier step is passed over, so two Box steps in a row need two boxes.
    if (CSMessageDlg* box = TopMessageBox(); box != nullptr && RegistryIdOf(box) != m_acceptedBox) {
        // The wanted text is shortened to the box's length limit before comparing. Another text
        // fails at once, without waiting for a later box.
        if (!ScriptTextMatches(CopyTextEllipsis(wanted, kMessageBoxTextUnits), box->m_text)) {
            return Fail(step.line, "expected the message box \"" + Utf8(wanted) + "\", but \"" + Utf8(box->m_text) +
                                       "\" showed");
        }
        // From here on CheckForUnexpectedBox lets this box stand. A button number of 0 leaves it
        // open for a later step to answer.
        m_acceptedBox = RegistryIdOf(box);
        return step.numbers[0] > 0 ? QueuePress(step, *box, step.numbers[0]) : kStepDone;
    }
    if (WaitTimedOut()) return Fail(step.line, "the message box \"" + Utf8(wanted) + "\" did not show");
    return WaitAWhile(timeoutMs);
}

int CScriptRunner::StepDialog(const ScriptStep& step, int32_t timeoutMs)
{
    const std::u16string wanted = ResolveScriptText(step.text);
    CDialogSprite* dialog = TopDialog();
    if (dialog != nullptr && dynamic_cast<CSMessageDlg*>(dialog) == nullptr) {
        // The title may match the local string or the text as written in the script. A dialog with
        // another title does not fail at once, as the wanted one may still open over it.
        if (ScriptTextMatches(wanted, dialog->Title()) || ScriptTextMatches(step.text.text, dialog->Title())) {
            return step.numbers[0] > 0 ? QueuePress(step, *dialog, step.numbers[0]) : kStepDone;
        }
    }
    if (WaitTimedOut()) {
        const std::string shown = dialog ? "; \"" + Utf8(dialog->Title()) + "\" is open" : "";
        return Fail(step.line, "the dialog \"" + Utf8(wanted) + "\" did not show" + shown);
    }
    return WaitAWhile(timeoutMs);
}

int CScriptRunner::StepPopup(const ScriptStep& step, int32_t timeoutMs)
{
    CMessageSprite* top = m_window->TopPopup();
    const int32_t wanted = step.numbers[0];
    // A negative number waits until no popup is left; otherwise the popup with this id has to be
    // the topmost.
    if ((wanted < 0 && top == nullptr) || (wanted >= 0 && top != nullptr && top->m_id == wanted)) return kStepDone;
    if (WaitTimedOut()) {
        const std::string shown = top ? "popup " + std::to_string(top->m_id) + " is on top" : "no popup is open";
        return Fail(step.line, (wanted < 0 ? std::string("the popups did not close") :
                                             "popup " + std::to_string(wanted) + " did not show") + "; " + shown);
    }
    return WaitAWhile(timeoutMs);
}

int CScriptRunner::StepMenu(const ScriptStep& step, int32_t timeoutMs)
{
    auto* menu = dynamic_cast<CSMenu*>(m_window->TopPopup());
    // A menu that is open but not yet fully shown keeps the step waiting, so a click after it does
    // not come too early.
    if (menu != nullptr && menu->IsShown()) return kStepDone;
    if (WaitTimedOut()) {
        return Fail(step.line, menu != nullptr ? std::string("the menu did not finish showing")
                                               : std::string("no menu showed"));
    }
    return WaitAWhile(timeoutMs);
}

// The frame as the window shows it now: drawn on this thread, presented,
// written as PNG.
int CScriptRunner::StepDump(const ScriptStep& step)
{
    for (int pass = 0; pass < 2; ++pass) {
        m_window->RenderFrame(m_host->Ticks());
        m_window->PresentFrame();
    }
    const std::string path = PathOf(step.text.text);
    if (!m_host->DumpFramePng(path)) return Fail(step.line, "cannot write the frame to " + path);
    return kStepDone;
}

// Looks once and does not wait, unlike the Popup and Menu steps, so the script has to let the
// state settle first.
int CScriptRunner::StepCheck(const ScriptStep& step)
{
    const auto& n = step.numbers;
    switch (step.op) {
    case ScriptOp::CheckTabs: {
        CSTabFrame* frame = MainTabFrame();
        // -1 tells a window without a tab frame from a frame holding 0 tabs.
        const int32_t count = frame ? frame->PageCount() : -1;
        if (count != n[0]) {
            return Fail(step.line, frame ? "the tab frame holds " + std::to_string(count) + " tabs, not " +
                                               std::to_string(n[0])
                                         : std::string("the window has no tab frame"));
        }
        return kStepDone;
    }
    case ScriptOp::CheckCaption: {
        CSTabFrame* frame = MainTabFrame();
        CSTabPage* page = frame ? frame->GetCurrentPage() : nullptr;
        if (page == nullptr) return Fail(step.line, "no tab is current");
        const std::u16string wanted = ResolveScriptText(step.text);
        const std::u16string_view shown = page->Caption();
        if (!ScriptTextMatches(wanted, shown)) {
            return Fail(step.line, "the current tab is \"" + Utf8(shown) + "\", not \"" + Utf8(wanted) + "\"");
        }
        return kStepDone;
    }
    case ScriptOp::CheckTitle: {
        const std::u16string wanted = ResolveScriptText(step.text);
        if (!ScriptTextMatches(wanted, m_host->Title())) {
            return Fail(step.line, "the window title is \"" + Utf8(m_host->Title()) + "\", not \"" + Utf8(wanted) + "\"");
        }
        return kStepDone;
    }
    case ScriptOp::CheckMinimized:
        if (m_host->IsMinimized() != (n[0] != 0)) {
            return Fail(step.line, m_host->IsMinimized() ? "the window is minimised" : "the window is not minimised");
        }
        return kStepDone;
    case ScriptOp::CheckPopup: {
        CMessageSprite* top = m_window->TopPopup();
        // A negative number asks that no popup is open.
        const bool ok = n[0] < 0 ? top == nullptr : (top != nullptr && top->m_id == n[0]);
        if (!ok) {
            return Fail(step.line, top ? "popup " + std::to_string(top->m_id) + " is on top"
                                       : std::string("no popup is open"));
        }
        return kStepDone;
    }
    default:
        return Fail(step.line, "unknown check");
    }
}

// Waits in real time for a file another process makes, handling what other
// threads post meanwhile; the fake clock follows real time.
int CScriptRunner::StepAwait(const ScriptStep& step, int32_t timeoutMs)
{
    const auto now = std::chrono::steady_clock::now();
    // Uses a real-time deadline of its own from the step's number; the script's general timeout
    // plays no part here.
    if (m_fresh) m_realDeadline = now + std::chrono::milliseconds(step.numbers[0]);
    std::error_code ec;
    // Looked at before the deadline, so a file that is there at the last try still counts. An
    // error while looking is taken as not there yet.
    if (std::filesystem::exists(PathOf(step.text.text), ec)) return kStepDone;
    if (now >= m_realDeadline) return Fail(step.line, "nothing made " + PathOf(step.text.text) + " in time");
    const uint32_t fake = timeoutMs >= 0 ? std::min<uint32_t>(kWaitStepMs, static_cast<uint32_t>(timeoutMs)) : kWaitStepMs;
    // Up to 10 ms of real time go with at most 10 ms on the fake clock, so timers of the program
    // do not race ahead while the other process works.
    m_host->IdleFor(fake, static_cast<int32_t>(kWaitStepMs));
    return kTimePassed;
}
