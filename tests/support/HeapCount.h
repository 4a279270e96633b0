// Bytes the heap hands out (to any code of the calling thread, the C
// libraries included) while a callable runs, counted through the address
// sanitizer's allocation hooks: the way to show that a reader refuses a
// damaged header before it allocates for it.
#pragma once

#include <cstdint>
#include <functional>

// The total of the sizes allocated by this thread during run; -1 in a build
// without the address sanitizer (run is still called).
int64_t HeapBytesAllocatedDuring(const std::function<void()>& run);
