// CAlgorithm, the base of every image algorithm, and the services it gives
// them: row strips shared by the help threads (with margin rows filled by an
// edge rule), progress mapped through nested ranges, cancellation, and the
// bounded copy of parameter blocks. Including this header gives the whole
// framework: the algorithm thread, RunAlgorithmAsync and ProgressReceiver.
//
// Lock order: an algorithm's plan lock may be taken while nothing else is
// held, or inside a help thread's queue lock (attaching a helper); never the
// other way round.
#pragma once

#include "core/PixelBuffers.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

// How a strip buffer row outside the source image is filled.
constexpr int32_t kEdgeZero = 0;    // zero pixels, all four channels
constexpr int32_t kEdgeClamp = 1;   // the nearest edge row (default)
constexpr int32_t kEdgeMirror = 2;  // reflected, the edge row not repeated (any value >= 2)

// Strip states.
constexpr uint8_t kStripPending = 0;
constexpr uint8_t kStripRunning = 1;
constexpr uint8_t kStripDone = 2;
constexpr uint8_t kStripFailed = 255;

// Working set a strip aims at, and the image size below which a run is not
// split (pixels).
constexpr int64_t kStripBudgetPixels = 300000;
constexpr int64_t kSplitMinPixels = 900000;
constexpr int64_t kMaxMarginPixels = 150000;

class CAlgorithm;

// One strip of a plan. Output row r lies at buffer row r - firstSourceRow; the
// rows before firstOutputRow and from endOutputRow on are margins, read and
// never stored.
struct StripJob {
    int32_t firstSourceRow;  // may be negative: margin rows above the image
    int32_t endSourceRow;    // exclusive; may exceed the image height
    int32_t firstOutputRow;
    int32_t endOutputRow;    // exclusive
    ImageBGRA16* sourceStrip;
    ImageBGRA16* outputStrip;
    uint8_t state;
    CAlgorithm* owner;
};

class CAlgorithm {
public:
    CAlgorithm();
    virtual ~CAlgorithm();
    CAlgorithm(const CAlgorithm&) = delete;
    CAlgorithm& operator=(const CAlgorithm&) = delete;

    // The result reaches the receiver as the end value: 1 done, 0 failed.
    virtual int Run();
    // Reads strip.sourceStrip, writes strip.outputStrip; nonzero on success.
    // Gets either a margin strip (buffers of the source rows) or the single
    // whole-image strip (the source and destination images themselves).
    virtual int ProcessStrip(StripJob& strip);
    // With two or more strips: drops the strip's buffer pointers and reports
    // done x 100 / count as progress.
    virtual void OnStripDone(StripJob& strip);
    // Copies destination rows firstRow..endRow-1 from buffer rows bufferRow on.
    virtual void StoreStrip(const ImageBGRA16& buffer, int32_t firstRow, int32_t endRow,
                            int32_t bufferRow);
    // Nonzero when the override filled the buffers itself and set the strip's
    // two image pointers; 0 lets the framework fill them.
    virtual int PrepareStrip(StripJob& strip, ImageBGRA16& sourceBuffer,
                             ImageBGRA16& outputBuffer);

    // What RunAlgorithmAsync (or a parent) hands over.
    void SetImages(ImageBGRA16* source, ImageBGRA16* destination, const void* params);
    // Nested run: progress goes into start..end of the parent's scale; a range
    // with end <= start keeps it from reaching the parent at all.
    void SetParent(CAlgorithm* parent, int32_t start, int32_t end);
    // Narrows the range to the a..b percent of it; one level of saving.
    void PushProgressRange(int32_t a, int32_t b);
    void PopProgressRange();
    void SetProgress(int32_t percent);
    // True while the algorithm thread is busy and its cancel flag is set.
    static bool IsCancelled();

    // Plans row strips of the source: rowsPerStrip 0 = automatic. Makes an
    // empty destination a copy of the source first. 0 when there is no source
    // or that copy fails (the plan is then empty).
    int PlanStrips(int32_t rowsPerStrip, int32_t margin);
    // Processes the plan, returns when every strip has ended, clears the plan
    // and returns the success flag (0 when a strip failed or was skipped by a
    // cancel). The cancel flag is left for the rest of the run.
    int RunStrips();
    // The next pending strip with its buffers filled (edge mode -1: the
    // algorithm's own), or null when none is left.
    StripJob* FetchStrip(ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer, int32_t edgeMode);
    int AllStripsFinished();
    void ClearStrips();
    // A copy of the plan as it stands (for callers that inspect it).
    std::vector<StripJob> PlanSnapshot();

    // Fetch, process and store strips until none is left, with the caller's
    // two buffers: the loop of a help thread.
    void WorkOnStrips(ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer);

    // Fields that parents and the scheme runner set directly.
    ImageBGRA16* m_source = nullptr;
    ImageBGRA16* m_destination = nullptr;
    const void* m_params = nullptr;  // the caller's block; not owned
    CAlgorithm* m_parent = nullptr;
    int32_t m_progressStart = 0;
    std::atomic<int32_t> m_progressCurrent{0};  // set from several help threads
    int32_t m_progressEnd = 100;
    int32_t m_savedProgressStart = 0;
    int32_t m_savedProgressEnd = 100;
    int32_t m_edgeMode = kEdgeClamp;
    int32_t m_depth = 0;
    std::atomic<int32_t> m_success{1};

protected:
    // A PrepareStrip for algorithms without a margin that map pixels one to
    // one: the strip's two images become views of its rows in the source and
    // the destination, so the strip is processed where it lies, with no
    // buffer fill and no store. 0 (use the buffers) when the destination's
    // shape differs from the source's.
    int PrepareStripInPlace(StripJob& strip);

    // Replaces the plan by jobs laid out elsewhere (two-dimensional tiles,
    // say): RunStrips then runs them, each getting its buffers from
    // PrepareStrip.
    void SetPlan(std::vector<StripJob> jobs)
    {
        std::lock_guard<std::recursive_mutex> guard(m_planLock);
        m_plan = std::move(jobs);
        m_stripViews.assign(m_plan.size() * 2, ImageBGRA16{});
    }

    // Cleared by work that must finish whatever happens (the internal row
    // splitting of single-pass operations): its strips ignore a cancel and
    // its RunStrips leaves the cancel flag to the algorithm that runs it.
    bool m_cancellable = true;

private:
    friend class CAlgorithmHelpThread;
    void AttachHelper();
    void DetachHelper();
    void FailPendingStrips();  // under m_planLock
    int FillStripBuffers(StripJob& strip, ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer,
                         int32_t edgeMode);

    std::recursive_mutex m_planLock;               // guards m_plan, every strip's state, m_helpers
    std::condition_variable_any m_planChanged;     // a strip ended or a helper let go
    std::vector<StripJob> m_plan;
    std::vector<ImageBGRA16> m_stripViews;  // two a strip, sized with the plan
    int32_t m_helpers = 0;  // help threads holding this algorithm (queued or working)
};

// The source row that fills buffer row i of an image of the given height under
// an edge mode, or -1 for a zero row.
int32_t EdgeSourceRow(int32_t row, int32_t height, int32_t edgeMode);

// Parameter blocks are plain records whose first u16 holds their own size.
// Copies the caller's block into the algorithm's own record by the size the
// block states, never more than the record, then stamps the record's own size
// into the copy. 0 when there is no block or it states a size below 2.
template <class Block>
int CopyParamBlock(Block& own, const void* callerBlock)
{
    static_assert(sizeof(Block) >= 2);
    if (!callerBlock) return 0;
    uint16_t stated = 0;
    std::memcpy(&stated, callerBlock, 2);
    if (stated < 2) return 0;
    const size_t count = stated < sizeof(Block) ? stated : sizeof(Block);
    std::memcpy(static_cast<void*>(&own), callerBlock, count);
    const uint16_t ownSize = static_cast<uint16_t>(sizeof(Block));
    std::memcpy(static_cast<void*>(&own), &ownSize, 2);
    return 1;
}

// Blocks replayed from history and scheme files are outside input: every
// number is checked against the dialog's range before use.
inline bool InRange(int64_t value, int64_t lo, int64_t hi) { return value >= lo && value <= hi; }
inline bool FiniteInRange(double value, double lo, double hi)
{
    return std::isfinite(value) && value >= lo && value <= hi;
}

#include "algorithms/AlgorithmThread.h"
