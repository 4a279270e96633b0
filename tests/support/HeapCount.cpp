/*
 * Adds up the bytes one thread requests from the heap while a callable runs, using the address
 * sanitizer's allocation hooks. The hooks fire for the whole process, so a thread-local switch
 * limits the sum to the measuring thread and the span of the call.
 */
#include "support/HeapCount.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define BREVANT_HEAP_COUNT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BREVANT_HEAP_COUNT 1
#endif
#endif

#ifdef BREVANT_HEAP_COUNT

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

thread_local bool t_counting = false;
thread_local int64_t t_bytes = 0;

void OnMalloc(const volatile void*, size_t size)
{
    if (t_counting) t_bytes += static_cast<int64_t>(size);
}

// Frees are not subtracted: allocating 100 bytes, freeing them and allocating 100 again counts
// 200.
void OnFree(const volatile void*) {}

}  // namespace

int64_t HeapBytesAllocatedDuring(const std::function<void()>& run)
{
    // The sanitizer keeps a few hook pairs and offers no removal: install once.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    t_bytes = 0;
    t_counting = true;
    run();
    t_counting = false;
    return installed ? t_bytes : -1;
}

#else

int64_t HeapBytesAllocatedDuring(const std::function<void()>& run)
{
    run();
    return -1;
}

#endif
