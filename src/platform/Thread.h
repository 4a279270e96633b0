// Starting the program's worker threads: a name the debugger and `top` show,
// and the lowered priorities of the thumbnail loaders (below normal) and the
// photo scan (idle).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace platform {

enum class ThreadPriority { kNormal, kBelowNormal, kIdle };

// Starts fn on a new thread named name (cut to the 15 characters Linux keeps)
// at the given priority. A priority the system refuses leaves the thread at
// normal priority; the thread still runs. When no thread can be created the
// result is not joinable.
std::thread StartThread(std::string name, std::function<void()> fn,
                        ThreadPriority priority = ThreadPriority::kNormal);

// Lowers the calling thread's priority: 1 done, 0 refused by the system.
// Raising it again is not possible without privileges, so kNormal only
// succeeds on a thread that was never lowered.
int SetCurrentThreadPriority(ThreadPriority priority);
void SetCurrentThreadName(const std::string& name);
// The kernel's id of the calling thread (distinct across all threads).
uint64_t CurrentThreadId();

}  // namespace platform
