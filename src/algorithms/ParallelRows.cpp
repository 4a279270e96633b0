#include "algorithms/ParallelRows.h"

#include "algorithms/Algorithm.h"
#include "algorithms/AlgorithmHelpThread.h"

#include <algorithm>

namespace {

// Strips without buffers: each strip is a range of rows handed to fn.
class CRowTask : public CAlgorithm {
public:
    CRowTask(int32_t rows, const std::function<void(int32_t, int32_t)>& fn) : m_fn(fn)
    {
        m_cancellable = false;
        // A one-pixel-wide stand-in: planning needs only the shape of the work.
        m_rowsShape = ImageBGRA16{nullptr, &m_dummy.b, 1, rows, int64_t{rows} * 8, rows};
        SetImages(&m_rowsShape, nullptr, nullptr);
    }
    int PrepareStrip(StripJob& strip, ImageBGRA16&, ImageBGRA16&) override
    {
        strip.sourceStrip = &m_rowsShape;
        strip.outputStrip = nullptr;
        return 1;
    }
    int ProcessStrip(StripJob& strip) override
    {
        m_fn(strip.firstOutputRow, strip.endOutputRow);
        return 1;
    }
    void OnStripDone(StripJob&) override {}
    void StoreStrip(const ImageBGRA16&, int32_t, int32_t, int32_t) override {}

private:
    const std::function<void(int32_t, int32_t)>& m_fn;
    Pixel16 m_dummy{};
    ImageBGRA16 m_rowsShape{};
};

}  // namespace

void RunRowsInParallel(int32_t rows, int32_t minRows,
                       const std::function<void(int32_t firstRow, int32_t endRow)>& fn)
{
    if (rows <= 0) return;
    const int32_t helpers = CAlgorithmThread::Get().HelpThreadCount();
    const int32_t least = std::max(minRows, 1);
    if (helpers <= 0 || CAlgorithmHelpThread::IsHelpThread() || rows < 2 * least) {
        fn(0, rows);
        return;
    }
    // Help threads busy with another run (a caller outside the algorithm
    // thread, such as the variation grid) would make this caller wait for
    // that run's strips: it does its rows itself instead.
    for (int32_t i = 0; i < helpers; ++i) {
        const CAlgorithmHelpThread* help = CAlgorithmThread::Get().HelpThread(i);
        if (help && help->IsBusy()) {
            fn(0, rows);
            return;
        }
    }
    // A few ranges per helper evens out helpers that start late.
    const int32_t tasks = std::min(helpers * 4, rows / least);
    const int32_t step = std::max((rows + tasks - 1) / tasks, least);
    CRowTask task(rows, fn);
    if (!task.PlanStrips(step, 0)) {
        fn(0, rows);
        return;
    }
    task.RunStrips();
}
