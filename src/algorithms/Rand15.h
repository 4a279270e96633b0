// The 15-bit pseudo-random generator (values 0..32767) of the algorithms that
// draw noise: film grain and threshold diffusion. Every thread or strip owns
// its own state; one shared state would serialise the help threads and make
// the noise depend on how they interleave.
#pragma once

#include <cstdint>

class CRand15 {
public:
    explicit CRand15(uint32_t seed = 1) : m_state(seed) {}
    void Seed(uint32_t seed) { m_state = seed; }
    int32_t Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int32_t>((m_state >> 16) & 0x7FFF);
    }

    // The calling thread's generator, seeded from the clock on its first use
    // and never reseeded.
    static CRand15& ForThread();
    // A seed that differs from run to run (the monotonic clock).
    static uint32_t ClockSeed();
    // Mixes a run's seed with an index (a strip's first row, say), so strips
    // of one run never share a pattern.
    static uint32_t Derive(uint32_t runSeed, uint32_t index);

private:
    uint32_t m_state;
};
