// Row splitting for single-pass operations that run as one strip (tone
// tables, colour conversions): the rows are shared by the help threads when
// there are some and the caller is not one of them. Only for work whose
// result does not depend on the split (each row written by one task, no
// shared accumulators). Cancel requests are not seen by it. While the help
// threads are busy with another run, the caller does all rows itself rather
// than wait behind that run.
#pragma once

#include <cstdint>
#include <functional>

// Calls fn(firstRow, endRow) over ranges that together cover 0..rows-1 once,
// each at least minRows rows (unless rows is smaller); returns when all are
// done.
void RunRowsInParallel(int32_t rows, int32_t minRows,
                       const std::function<void(int32_t firstRow, int32_t endRow)>& fn);
