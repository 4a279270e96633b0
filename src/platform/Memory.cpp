#include "platform/Memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>

namespace platform {

namespace {
constexpr size_t kLargePage = size_t{2} << 20;
// Below this a block keeps the ordinary allocator: the rounding to whole
// large pages would waste more than it saves.
constexpr size_t kLargeBlock = size_t{8} << 20;
}  // namespace

void* AllocatePixelMemory(size_t bytes)
{
    if (bytes < kLargeBlock) return std::malloc(bytes);
    void* block = nullptr;
    if (posix_memalign(&block, kLargePage, bytes) != 0) return nullptr;
    // Advice only: without large pages the block works as it is.
    const size_t whole = bytes / kLargePage * kLargePage;
    ::madvise(block, whole, MADV_HUGEPAGE);
    return block;
}

void KeepFreedMemoryForReuse()
{
    // Setting either figure turns off the allocator's own adjustment of both.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace platform
