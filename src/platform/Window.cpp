/*
 * Holds the part of the window that backends share: the scale choice, the event queues, the timers
 * and the loop that drains them. Each pass of the loop tries the queues, then due timers, then
 * system events at hand, and blocks in WaitSystemEvent only when all are empty, no longer than the
 * next timer allows. Posting threads fill m_posted under m_postLock, then signal the condition
 * variable and call Wake, since the UI thread may be waiting in either place. Dispatching Quit
 * sets m_quit, which ends nested loops one after another.
 */
#include "platform/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

std::atomic<double> g_scaleSetting{0.0};

double ValidScale(double s)
{
    // These three values are exact in binary, so == is enough; anything else, NaN included, turns
    // into 0, "no override".
    return (s == 1.0 || s == 1.5 || s == 2.0) ? s : 0.0;
}

}  // namespace

double ScaleFromDpi(double dpi)
{
    if (dpi < 140.0) {
        return 1.0;
    }
    if (dpi < 180.0) {
        return 1.5;
    }
    return 2.0;
}

void SetScaleOverride(double scale) { g_scaleSetting.store(ValidScale(scale)); }

double ScaleOverride()
{
    double s = g_scaleSetting.load();
    if (s != 0.0) {
        return s;
    }
    const char* env = std::getenv("BREVANT_SCALE");
    if (env == nullptr || *env == 0) {
        return 0.0;
    }
    char* end = nullptr;
    double v = std::strtod(env, &end);
    // Text after the number rejects the whole value: "1.5x" gives 0, not 1.5.
    if (end == env || *end != 0) {
        return 0.0;
    }
    return ValidScale(v);
}

double CWindow::DisplayScale() const
{
    double s = ScaleOverride();
    return s != 0.0 ? s : ScaleFromDpi(DisplayDpi());
}

void CWindow::PostWindowMessage(uint32_t message, intptr_t wParam, intptr_t lParam)
{
    {
        std::lock_guard<std::mutex> lock(m_postLock);
        m_posted.push_back(MakePosted(message, wParam, lParam));
    }
    m_postSignal.notify_all();
    Wake();
}

void CWindow::PostQuit()
{
    {
        std::lock_guard<std::mutex> lock(m_postLock);
        WindowEvent e;
        e.type = EventType::Quit;
        m_posted.push_back(e);
    }
    m_postSignal.notify_all();
    Wake();
}

void CWindow::RequestPresent()
{
    // Requests made before the loop takes the first one merge into a single Present; only the call
    // that flips the flag signals.
    if (!m_presentWanted.exchange(true)) {
        {
            // The empty lock matters: a waiter holds it from testing the flag until it sleeps, so
            // the signal cannot fall in between and be lost.
            std::lock_guard<std::mutex> lock(m_postLock);
        }
        m_postSignal.notify_all();
        Wake();
    }
}

void CWindow::PushFront(const WindowEvent& event) { m_front.push_back(event); }

int CWindow::WaitForPost(int32_t ms)
{
    std::unique_lock<std::mutex> lock(m_postLock);
    m_postSignal.wait_for(lock, std::chrono::milliseconds(ms),
                          [this] { return !m_posted.empty() || m_presentWanted.load(); });
    return (!m_posted.empty() || m_presentWanted.load()) ? 1 : 0;
}

void CWindow::SetTimer(uint32_t id, uint32_t periodMs)
{
    if (periodMs == 0) {
        periodMs = 1;
    }
    // Setting an id that already runs replaces its period and starts it anew.
    m_timers[id] = Timer{periodMs, Ticks() + periodMs};
}

void CWindow::KillTimer(uint32_t id) { m_timers.erase(id); }

// Order: re-injected input, then posted messages (as the classic queue hands
// posted messages out before input), then a pending present.
int CWindow::TakeQueued(WindowEvent& event)
{
    if (!m_front.empty()) {
        event = std::move(m_front.front());
        m_front.pop_front();
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(m_postLock);
        if (!m_posted.empty()) {
            event = std::move(m_posted.front());
            m_posted.pop_front();
            return 1;
        }
    }
    // The flag is cleared before the event is handled, so a request made during drawing yields
    // another Present.
    if (m_presentWanted.exchange(false)) {
        event = WindowEvent{};
        event.type = EventType::Present;
        return 1;
    }
    return 0;
}

int CWindow::TakeDueTimer(WindowEvent& event)
{
    uint32_t now = Ticks();
    for (auto& [id, timer] : m_timers) {
        // Unsigned difference: correct across the 32-bit wrap of the clock.
        if (static_cast<int32_t>(now - timer.due) >= 0) {
            // Counted from now, not from the old due time: a 10 ms timer found 35 ms late fires
            // once instead of catching up.
            timer.due = now + timer.period;
            event = WindowEvent{};
            event.type = EventType::Timer;
            event.wParam = static_cast<intptr_t>(id);
            return 1;
        }
    }
    return 0;
}

int32_t CWindow::MsToNextTimer() const
{
    if (m_timers.empty()) {
        return -1;
    }
    uint32_t now = Ticks();
    int32_t best = INT32_MAX;
    for (const auto& entry : m_timers) {
        int32_t left = static_cast<int32_t>(entry.second.due - now);
        if (left < best) {
            best = left;
        }
    }
    return best < 0 ? 0 : best;
}

void CWindow::Dispatch(const WindowEvent& event)
{
    if (event.type == EventType::Quit) {
        m_quit.store(true);
        return;
    }
    if (m_handler) {
        m_handler(event);
    }
}

int CWindow::RunLoopUntil(const std::function<bool()>& done)
{
    WindowEvent event;
    for (;;) {
        if (m_quit.load()) {
            return 0;
        }
        if (done && done()) {
            return 1;
        }
        if (TakeQueued(event) || TakeDueTimer(event) || PollSystemEvent(event)) {
            Dispatch(event);
            continue;
        }
        int r = WaitSystemEvent(event, MsToNextTimer());
        if (r > 0) {
            Dispatch(event);
        } else if (r < 0) {
            // Nothing queued, no timer, and the source is exhausted.
            WindowEvent late;
            // Another thread may have posted after the first look at the queues, so they are
            // checked once more before giving up.
            if (TakeQueued(late)) {
                Dispatch(late);
                continue;
            }
            return 0;
        }
    }
}

void CWindow::PauseFor(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_postLock);
    // A post signals too, but the predicate ignores it and the wait goes on.
    m_postSignal.wait_for(lock, std::chrono::milliseconds(ms),
                          [this] { return m_presentWanted.load(); });
}

void CWindow::WaitPresenting(uint32_t ms)
{
    const uint32_t end = Ticks() + ms;
    for (;;) {
        if (m_presentWanted.exchange(false)) {
            WindowEvent present;
            present.type = EventType::Present;
            Dispatch(present);
        }
        // The signed difference stays right when the 32-bit clock wraps between start and end.
        const int32_t left = static_cast<int32_t>(end - Ticks());
        if (left <= 0) {
            return;
        }
        PauseFor(static_cast<uint32_t>(std::min(left, 10)));
    }
}

void CWindow::PumpPending()
{
    WindowEvent event;
    while (!m_quit.load() &&
           (TakeQueued(event) || TakeDueTimer(event) || PollSystemEvent(event))) {
        Dispatch(event);
    }
}

}  // namespace platform
