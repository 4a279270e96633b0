// The algorithm thread: runs one CAlgorithm at a time, handed over by
// RunAlgorithmAsync, and reports its end (and its progress) to the
// ProgressReceiver as code 11101. It owns the help threads that share the
// strips of split runs.
//
// Lock order: the hand-over lock is never held while a run executes, so an
// algorithm may take its plan lock and the help threads' queue locks freely.
#pragma once

#include "algorithms/ProgressReceiver.h"
#include "core/PixelBuffers.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CAlgorithm;
class CAlgorithmHelpThread;

constexpr int32_t kMaxHelpThreads = 8;

class CAlgorithmThread {
public:
    // The one process-wide instance.
    static CAlgorithmThread& Get();

    // Starts the thread and its help threads (InitInstance). helpCount 0
    // decides by the processors this process may use. 1 when running.
    int Start(int32_t helpCount = 0);
    // Lets the run in hand end, then ends the thread and every help thread.
    void Stop();
    bool IsRunning() const { return m_running.load(); }

    // Thread message 11101 with word parameter 0 starts the current
    // algorithm; anything else is ignored.
    void PostThreadMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void OnRunAlgorithm(uintptr_t wParam, intptr_t lParam);

    // The hand-over of RunAlgorithmAsync: waits while busy, then as one step
    // stores the pointers, makes the algorithm current and marks busy.
    int HandOver(CAlgorithm* algorithm, ImageBGRA16* source, ImageBGRA16* destination,
                 const void* params, int32_t callerId);

    bool IsBusy() const { return m_busy.load() != 0; }
    void SetCancel(bool cancel) { m_cancel.store(cancel ? 1 : 0); }
    bool IsCancelSet() const { return m_cancel.load() != 0; }
    void WaitUntilIdle();
    // false when still busy after timeoutMs (for waits that must keep a
    // window painting in between).
    bool WaitUntilIdleFor(int32_t timeoutMs);

    int32_t HelpThreadCount() const { return static_cast<int32_t>(m_helpThreads.size()); }
    CAlgorithmHelpThread* HelpThread(int32_t index) const;

    // The number of help threads for a processor count: 0 counts as 1, more
    // than 8 as 8.
    static int32_t DecideHelpThreadCount(int64_t processors);

    ~CAlgorithmThread();

private:
    CAlgorithmThread();
    struct ThreadMessage {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    static constexpr uint32_t kQuitMessage = 0x12;
    void MessageLoop();

    std::atomic<int32_t> m_busy{0};
    std::atomic<int32_t> m_cancel{0};
    std::atomic<bool> m_running{false};
    CAlgorithm* m_current = nullptr;  // guarded by m_handOverLock
    int32_t m_callerId = 0;           // guarded by m_handOverLock
    std::mutex m_handOverLock;
    std::condition_variable m_idle;

    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<ThreadMessage> m_messages;  // guarded by m_queueLock

    std::mutex m_startLock;  // serialises Start and Stop
    std::thread m_thread;
    std::vector<std::unique_ptr<CAlgorithmHelpThread>> m_helpThreads;  // fixed while running
};

// Starts an algorithm on the algorithm thread with its images, parameter block
// and caller id, after the previous run has ended; returns at once. The caller
// keeps everything alive until the end report (caller id + 1000). 0 when the
// algorithm thread is not running (nothing was handed over).
int RunAlgorithmAsync(CAlgorithm* algorithm, ImageBGRA16* source, ImageBGRA16* destination,
                      const void* params, int32_t callerId);
