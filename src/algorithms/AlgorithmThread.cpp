/*
 * Runs algorithms one after another on a single thread. HandOver waits until m_busy is zero,
 * stores the algorithm and caller id, marks busy and posts a message; the message loop picks it
 * up, runs it, posts the result to ProgressReceiver, then clears m_busy and signals m_idle.
 * m_handOverLock guards the current run, m_queueLock the messages, and m_startLock keeps Start and
 * Stop apart. Start must have succeeded before a hand-over is accepted.
 */
#include "algorithms/AlgorithmThread.h"

#include "algorithms/Algorithm.h"
#include "algorithms/AlgorithmHelpThread.h"
#include "platform/Parallel.h"
#include "platform/Thread.h"

#include <algorithm>
#include <chrono>

CAlgorithmThread& CAlgorithmThread::Get()
{
    static CAlgorithmThread instance;
    return instance;
}

// The receiver slot starts empty on its own; clearing it here would drop a
// receiver set before the first use of the thread object.
CAlgorithmThread::CAlgorithmThread() = default;

CAlgorithmThread::~CAlgorithmThread() { Stop(); }

int32_t CAlgorithmThread::DecideHelpThreadCount(int64_t processors)
{
    // Clamped in 64 bits before narrowing, so a huge count cannot wrap: 0 gives 1, 6 gives 6 and
    // 64 gives kMaxHelpThreads.
    return static_cast<int32_t>(std::clamp<int64_t>(processors, 1, kMaxHelpThreads));
}

int CAlgorithmThread::Start(int32_t helpCount)
{
    std::lock_guard<std::mutex> startGuard(m_startLock);
    if (m_running.load()) return 1;
    const int32_t count =
        DecideHelpThreadCount(helpCount > 0 ? int64_t{helpCount} : int64_t{platform::ProcessorCount()});
    for (int32_t i = 0; i < count; ++i) {
        auto help = std::make_unique<CAlgorithmHelpThread>();
        // A help thread that cannot start is left out; the rest still work.
        if (help->Start(i)) m_helpThreads.push_back(std::move(help));
    }
    m_cancel.store(0);
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_messages.clear();
    }
    try {
        m_thread = platform::StartThread("algorithm", [this] { MessageLoop(); });
    } catch (...) {
        // The helpers already started are joined here, so a failed Start leaves no threads behind
        // and can be tried again.
        for (auto& help : m_helpThreads) help->Stop();
        m_helpThreads.clear();
        return 0;
    }
    m_running.store(true);
    return 1;
}

void CAlgorithmThread::Stop()
{
    std::lock_guard<std::mutex> startGuard(m_startLock);
    if (!m_running.load()) return;
    // The quit message goes behind those already queued, so a run posted earlier is still carried
    // out before the join returns.
    PostThreadMessage(kQuitMessage, 0, 0);
    if (m_thread.joinable()) m_thread.join();
    m_running.store(false);
    for (auto& help : m_helpThreads) help->Stop();
    m_helpThreads.clear();
    // A hand-over that raced the stop never ran: release anyone waiting.
    {
        std::lock_guard<std::mutex> guard(m_handOverLock);
        m_current = nullptr;
        m_busy.store(0);
    }
    // m_running is already false, so a HandOver woken here returns 0.
    m_idle.notify_all();
}

CAlgorithmHelpThread* CAlgorithmThread::HelpThread(int32_t index) const
{
    if (index < 0 || index >= HelpThreadCount()) return nullptr;
    return m_helpThreads[static_cast<size_t>(index)].get();
}

void CAlgorithmThread::PostThreadMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_messages.push_back(ThreadMessage{message, wParam, lParam});
    }
    m_queueChanged.notify_one();
}

void CAlgorithmThread::MessageLoop()
{
    for (;;) {
        ThreadMessage msg{};
        {
            std::unique_lock<std::mutex> guard(m_queueLock);
            m_queueChanged.wait(guard, [this] { return !m_messages.empty(); });
            msg = m_messages.front();
            m_messages.pop_front();
        }
        if (msg.message == kQuitMessage) return;
        if (msg.message == static_cast<uint32_t>(kAlgorithmMessage)) {
            OnRunAlgorithm(msg.wParam, msg.lParam);
        }
    }
}

void CAlgorithmThread::OnRunAlgorithm(uintptr_t wParam, intptr_t)
{
    if (wParam != 0) return;
    CAlgorithm* algorithm = nullptr;
    int32_t callerId = 0;
    {
        // Only the copying is locked, so Run executes without m_handOverLock and other threads can
        // still wait on it.
        std::lock_guard<std::mutex> guard(m_handOverLock);
        algorithm = m_current;
        callerId = m_callerId;
    }
    if (!algorithm) return;
    m_busy.store(1);
    m_cancel.store(0);
    const int result = algorithm->Run();
    // Posted while still busy, so the end report goes out before the next hand-over can begin.
    ProgressReceiver::Post(intptr_t{callerId} + kAlgorithmEndBase, result);
    {
        std::lock_guard<std::mutex> guard(m_handOverLock);
        m_cancel.store(0);
        m_busy.store(0);
        m_current = nullptr;
    }
    m_idle.notify_all();
}

int CAlgorithmThread::HandOver(CAlgorithm* algorithm, ImageBGRA16* source,
                               ImageBGRA16* destination, const void* params, int32_t callerId)
{
    {
        std::unique_lock<std::mutex> guard(m_handOverLock);
        // Calling this from inside a run would never return, as m_busy drops only after Run has
        // ended.
        m_idle.wait(guard, [this] { return m_busy.load() == 0 || !m_running.load(); });
        if (!m_running.load() || !algorithm) return 0;
        algorithm->SetImages(source, destination, params);
        m_current = algorithm;
        m_callerId = callerId;
        // Set before the lock is released, so a second waiting caller sees busy and cannot replace
        // m_current.
        m_busy.store(1);
    }
    PostThreadMessage(static_cast<uint32_t>(kAlgorithmMessage), 0, 0);
    return 1;
}

void CAlgorithmThread::WaitUntilIdle()
{
    std::unique_lock<std::mutex> guard(m_handOverLock);
    m_idle.wait(guard, [this] { return m_busy.load() == 0; });
}

bool CAlgorithmThread::WaitUntilIdleFor(int32_t timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_handOverLock);
    // A negative timeout counts as 0 and only checks the state.
    return m_idle.wait_for(guard, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                           [this] { return m_busy.load() == 0; });
}

int RunAlgorithmAsync(CAlgorithm* algorithm, ImageBGRA16* source, ImageBGRA16* destination,
                      const void* params, int32_t callerId)
{
    return CAlgorithmThread::Get().HandOver(algorithm, source, destination, params, callerId);
}
