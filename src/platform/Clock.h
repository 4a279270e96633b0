// The program's millisecond clock: monotonic, truncated to 32 bits so that
// unsigned differences of two readings stay right across the wrap. Tests and
// the headless UI backend replace it with a fake clock they advance by hand.
#pragma once

#include <cstdint>

namespace platform {

uint32_t TickCount();

// While a fake clock is set, TickCount returns its value instead of real time.
void SetFakeClock(uint32_t ms);
void AdvanceFakeClock(uint32_t ms);
void ClearFakeClock();
bool IsFakeClockSet();

}  // namespace platform
