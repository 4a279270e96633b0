// Splitting a loop over image rows across the processors. Only for work whose
// result does not depend on how the rows are split (each row written by
// exactly one task, no shared accumulators).
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Processors this process may run on (its affinity mask), at least 1.
int ProcessorCount();

// Calls fn(beginRow, endRow) over consecutive ranges that together cover
// 0..rows-1 once, each range holding at least minRowsPerTask rows (except when
// rows itself is smaller), one range per processor at most. The calling thread
// takes the first range; the call returns when every range is done. When no
// thread can be started, the caller runs the remaining ranges itself.
// Called from a thread that is itself one of several workers (a help thread
// of the algorithms, or a range of this function), it runs all rows on the
// caller: the processors are already busy.
void ParallelForRows(int32_t rows, int32_t minRowsPerTask,
                     const std::function<void(int32_t beginRow, int32_t endRow)>& fn);

// Marks the calling thread as a worker that shares the processors with
// others, so ParallelForRows does not split again from it.
void MarkWorkerThread();

}  // namespace platform
