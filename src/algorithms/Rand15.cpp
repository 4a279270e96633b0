/*
 * Makes seeds for the 15-bit generator: the clock's 64 bits are mixed down to 32, and a thread's
 * own generator mixes such a seed again with the hashed thread id, so its start depends on more
 * than the clock.
 */
#include "algorithms/Rand15.h"

#include <chrono>
#include <thread>

uint32_t CRand15::ClockSeed()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const uint64_t ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    return Derive(static_cast<uint32_t>(ns), static_cast<uint32_t>(ns >> 32));
}

uint32_t CRand15::Derive(uint32_t runSeed, uint32_t index)
{
    // splitmix64 finaliser: neighbouring indices give unrelated seeds.
    uint64_t z = (uint64_t{runSeed} << 32 | index) + 0x9E3779B97F4A7C15ull;
    // The unsigned products wrap modulo 2^64, which the mixing relies on.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(z ^ (z >> 31));
}

CRand15& CRand15::ForThread()
{
    thread_local CRand15 generator(
        Derive(ClockSeed(), static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()))));
    return generator;
}
