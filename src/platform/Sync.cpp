/*
 * Implements a signal as a flag under a mutex with a condition variable. Both waits go through
 * WaitUntil, which tests the flag under the lock, so a Set that came before the wait is not lost.
 */
#include "platform/Sync.h"

#include <chrono>

namespace platform {

using SteadyClock = std::chrono::steady_clock;

void CEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    if (m_manualReset)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void CEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool CEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

template <class Deadline>
int CEvent::WaitUntil(const Deadline& deadline, bool forever)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (forever)
        m_cv.wait(lock, [this] { return m_set; });
    else if (!m_cv.wait_until(lock, deadline, [this] { return m_set; }))
        return 0;
    // Cleared while the lock is still held, so of several woken waiters just one takes an
    // auto-reset signal.
    if (!m_manualReset) m_set = false;
    return 1;
}

int CEvent::Wait(uint32_t timeoutMs)
{
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    return WaitUntil(deadline, timeoutMs == kWaitForever);
}

int CEvent::WaitAll(std::span<CEvent* const> events, uint32_t timeoutMs)
{
    // One deadline for the whole set: with 100 ms, a first event that takes 60 leaves 40 for the
    // rest. Null entries are skipped.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (CEvent* event : events) {
        if (event && !event->WaitUntil(deadline, timeoutMs == kWaitForever)) return 0;
    }
    return 1;
}

}  // namespace platform
