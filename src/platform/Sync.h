// Locks and events of the program. Critical sections are re-entrant, as every
// lock of the program may be taken again by the thread that holds it. Lock
// order, where two are held: window lock before document lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

namespace platform {

class CCriticalSection {
public:
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    // For code that takes a standard lock on the same section.
    std::recursive_mutex& Native() { return m_mutex; }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for the life of the guard.
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection& section) : m_section(section) { m_section.Lock(); }
    ~CSingleLock() { m_section.Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

private:
    CCriticalSection& m_section;
};

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// A signal between threads. A manual-reset event stays set until Reset; an
// auto-reset event lets exactly one wait through and clears itself.
class CEvent {
public:
    explicit CEvent(bool manualReset = false, bool initiallySet = false)
        : m_manualReset(manualReset), m_set(initiallySet) {}
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // 1 when the event was signalled, 0 when timeoutMs passed first.
    int Wait(uint32_t timeoutMs = kWaitForever);

    // Waits until every event is signalled (1) or the time is up (0); the
    // time counts for the whole set. Auto-reset events are consumed one by
    // one as they are met, so use manual-reset events where all must be seen
    // set at the same moment (the exit events of worker threads are).
    static int WaitAll(std::span<CEvent* const> events, uint32_t timeoutMs);

private:
    template <class Deadline>
    int WaitUntil(const Deadline& deadline, bool forever);

    const bool m_manualReset;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set;  // guarded by m_mutex
};

}  // namespace platform
