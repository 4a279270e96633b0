#include "platform/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace platform {

// "Below normal" is this many nice steps below the thread's current level: a
// clear step down that still gets time on a busy machine, unlike the idle class.
constexpr int kBelowNormalSteps = 5;
constexpr int kLowestNice = 19;

int SetCurrentThreadPriority(ThreadPriority priority)
{
    const id_t tid = static_cast<id_t>(::syscall(SYS_gettid));
    switch (priority) {
    case ThreadPriority::kNormal:
        return ::setpriority(PRIO_PROCESS, tid, 0) == 0 ? 1 : 0;
    case ThreadPriority::kBelowNormal: {
        // On Linux the nice value of PRIO_PROCESS with a thread id is per thread.
        errno = 0;
        const int current = ::getpriority(PRIO_PROCESS, tid);
        if (errno != 0) return 0;
        const int lowered = std::min(kLowestNice, current + kBelowNormalSteps);
        return ::setpriority(PRIO_PROCESS, tid, lowered) == 0 ? 1 : 0;
    }
    case ThreadPriority::kIdle: {
        sched_param param{};
        param.sched_priority = 0;
        if (::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param) == 0) return 1;
        return ::setpriority(PRIO_PROCESS, tid, kLowestNice) == 0 ? 1 : 0;
    }
    }
    return 0;
}

void SetCurrentThreadName(const std::string& name)
{
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

uint64_t CurrentThreadId()
{
    return static_cast<uint64_t>(::syscall(SYS_gettid));
}

std::thread StartThread(std::string name, std::function<void()> fn, ThreadPriority priority)
{
    try {
        return std::thread([name = std::move(name), fn = std::move(fn), priority] {
            SetCurrentThreadName(name);
            if (priority != ThreadPriority::kNormal) SetCurrentThreadPriority(priority);
            fn();
        });
    } catch (const std::system_error&) {
        return std::thread();
    }
}

}  // namespace platform
