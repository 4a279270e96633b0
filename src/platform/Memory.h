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

}  // namespace platform
