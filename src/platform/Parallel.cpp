/*
 * Cuts a row range into nearly equal parts, runs the first on the caller and the others on threads
 * started for this call, then joins them. A thread-local flag marks threads already sharing the
 * processors, which keeps nested calls serial.
 */
#include "platform/Parallel.h"

#include <sched.h>

#include <algorithm>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {
thread_local bool t_isWorker = false;
}

void MarkWorkerThread()
{
    t_isWorker = true;
}

int ProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    // Reached when the mask cannot be read; hardware_concurrency may itself answer 0.
    return std::max(1u, std::thread::hardware_concurrency());
}

void ParallelForRows(int32_t rows, int32_t minRowsPerTask,
                     const std::function<void(int32_t, int32_t)>& fn)
{
    if (rows <= 0) return;
    const int64_t minRows = std::max<int32_t>(1, minRowsPerTask);
    // Rounding down keeps each range at the minimum or above: 100 rows with a minimum of 30 give 3
    // tasks at most, as 0-33, 33-66 and 66-100.
    const int64_t byRows = std::max<int64_t>(1, rows / minRows);
    const int tasks =
        t_isWorker ? 1 : static_cast<int>(std::min<int64_t>(ProcessorCount(), byRows));
    if (tasks <= 1) {
        fn(0, rows);
        return;
    }
    auto begin = [&](int task) { return static_cast<int32_t>(int64_t{rows} * task / tasks); };

    std::vector<std::thread> threads;
    threads.reserve(tasks - 1);
    int task = 1;
    for (; task < tasks; ++task) {
        try {
            threads.emplace_back(
                [&fn](int32_t first, int32_t end) {
                    MarkWorkerThread();
                    fn(first, end);
                },
                begin(task), begin(task + 1));
        } catch (const std::system_error&) {
            // task now names the first range without a thread, where the caller's loop below picks
            // up.
            break;
        }
    }
    {
        // The caller works one range too: nested splits from it stay serial.
        const bool wasWorker = std::exchange(t_isWorker, true);
        fn(0, begin(1));
        // Ranges no thread could be started for run here, in order.
        for (int rest = task; rest < tasks; ++rest) fn(begin(rest), begin(rest + 1));
        t_isWorker = wasWorker;
    }
    for (auto& thread : threads) thread.join();
}

}  // namespace platform
