/*
 * Runs a worker loop that takes algorithms from a queue and processes their strips with two reused
 * buffers. Enqueue and the loop share one lock and one condition variable, each waking the other,
 * so the queue holds one entry at most. Each queued algorithm is attached before the loop can see
 * it and detached after its last use. Stop lets queued work finish before it joins the thread.
 */
#include "algorithms/AlgorithmHelpThread.h"

#include "algorithms/Algorithm.h"
#include "platform/Parallel.h"
#include "platform/Thread.h"

#include <string>

namespace {
thread_local bool t_onHelpThread = false;
}

CAlgorithmHelpThread::CAlgorithmHelpThread() = default;

CAlgorithmHelpThread::~CAlgorithmHelpThread() { Stop(); }

bool CAlgorithmHelpThread::IsHelpThread() { return t_onHelpThread; }

int CAlgorithmHelpThread::Start(int32_t index)
{
    try {
        m_thread = platform::StartThread("algohelp" + std::to_string(index),
                                         [this] { InitInstance(); });
    } catch (...) {
        return 0;
    }
    return 1;
}

void CAlgorithmHelpThread::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_stop = true;
    }
    m_queueChanged.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CAlgorithmHelpThread::Enqueue(CAlgorithm* algorithm)
{
    std::unique_lock<std::mutex> guard(m_queueLock);
    m_queueChanged.wait(guard, [this] { return m_queue.empty(); });
    // Attached under the queue lock, so the loop cannot detach the algorithm before it was
    // counted.
    algorithm->AttachHelper();
    m_queue.push_back(algorithm);
    guard.unlock();
    m_queueChanged.notify_all();
}

void CAlgorithmHelpThread::InitInstance()
{
    t_onHelpThread = true;
    platform::MarkWorkerThread();
    ScopedImage<ImageBGRA16> sourceBuffer;
    ScopedImage<ImageBGRA16> outputBuffer;
    for (;;) {
        CAlgorithm* algorithm = nullptr;
        {
            std::unique_lock<std::mutex> guard(m_queueLock);
            // Queued work is finished even when asked to stop: the algorithm
            // that queued it waits for its strips.
            m_queueChanged.wait(guard, [this] { return m_stop || !m_queue.empty(); });
            // An empty queue here means the wait ended because of m_stop.
            if (m_queue.empty()) break;
            algorithm = m_queue.front();
            m_queue.pop_front();
        }
        m_queueChanged.notify_all();
        if (!algorithm) continue;
        m_busy.store(1);
        algorithm->WorkOnStrips(*sourceBuffer, *outputBuffer);
        m_busy.store(0);
        FreeImageBuffer(*sourceBuffer);
        FreeImageBuffer(*outputBuffer);
        // Comes last: once detached, the algorithm may end its run and be destroyed, so the
        // pointer is not used again.
        algorithm->DetachHelper();
    }
    m_exitEvent.Set();
}
