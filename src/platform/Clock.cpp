/*
 * Answers with steady time in milliseconds, or with a hand-set value while the fake flag is on;
 * both are process-wide atomics, so calls may come from several threads.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {

std::atomic<bool> g_fakeSet{false};
std::atomic<uint32_t> g_fakeNow{0};

}  // namespace

uint32_t TickCount()
{
    if (g_fakeSet.load(std::memory_order_acquire)) return g_fakeNow.load(std::memory_order_acquire);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

void SetFakeClock(uint32_t ms)
{
    // The value goes in before the flag, so a reader that sees the flag turned on here also sees
    // this time.
    g_fakeNow.store(ms, std::memory_order_release);
    g_fakeSet.store(true, std::memory_order_release);
}

void AdvanceFakeClock(uint32_t ms)
{
    g_fakeNow.fetch_add(ms, std::memory_order_acq_rel);
}

void ClearFakeClock()
{
    g_fakeSet.store(false, std::memory_order_release);
}

bool IsFakeClockSet()
{
    return g_fakeSet.load(std::memory_order_acquire);
}

}  // namespace platform
