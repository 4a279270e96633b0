// Memory for large pixel blocks. Every page of a fresh block costs a fault
// the first time it is written; blocks of many megabytes are therefore laid
// on 2 MB boundaries and offered the system's large pages, which cuts the
// faults of a 100 MB picture from tens of thousands to about fifty.
#pragma once

#include <cstddef>

namespace platform {

// A block of at least bytes bytes, released with std::free; null when the
// memory is not there. Large blocks start on a 2 MB boundary.
void* AllocatePixelMemory(size_t bytes);

// Lets the allocator keep up to 64 MB of freed memory in each of its pools
// and serve blocks below 32 MB from them, instead of handing freed pages back
// to the system at once. Work that is cut into tiles frees and takes blocks
// of a few megabytes over and over; returned pages fault again, and are
// zeroed again, at their next touch (a quarter of the processor time of the
// exact 2x enlargement). Blocks of 32 MB and more (whole pictures) still go
// back when freed. Called once, early, by the program and the benchmarks.
void KeepFreedMemoryForReuse();

}  // namespace platform
