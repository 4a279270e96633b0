// A help thread: works through the strips of the algorithms appended to its
// queue, with two strip buffers of its own kept across the strips of one
// algorithm.
#pragma once

#include "core/PixelBuffers.h"
#include "platform/Sync.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

class CAlgorithm;

class CAlgorithmHelpThread {
public:
    CAlgorithmHelpThread();
    ~CAlgorithmHelpThread();
    CAlgorithmHelpThread(const CAlgorithmHelpThread&) = delete;
    CAlgorithmHelpThread& operator=(const CAlgorithmHelpThread&) = delete;

    int Start(int32_t index);
    // Finishes what is queued, then leaves the loop and sets the exit event.
    void Stop();

    // Waits until the queue is empty, then appends the algorithm.
    void Enqueue(CAlgorithm* algorithm);
    bool IsBusy() const { return m_busy.load() != 0; }
    // Manual-reset; set when the thread has left its loop.
    platform::CEvent& ExitEvent() { return m_exitEvent; }

    // True on a help thread (a nested run there works without the others).
    static bool IsHelpThread();

private:
    void InitInstance();  // the work loop

    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<CAlgorithm*> m_queue;  // guarded by m_queueLock
    bool m_stop = false;              // guarded by m_queueLock
    std::atomic<int32_t> m_busy{0};
    platform::CEvent m_exitEvent{true, false};
    std::thread m_thread;
};
