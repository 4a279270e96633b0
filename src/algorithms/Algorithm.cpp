#include "algorithms/Algorithm.h"

#include "algorithms/AlgorithmHelpThread.h"

#include <algorithm>
#include <cstdlib>

using PlanGuard = std::unique_lock<std::recursive_mutex>;

int32_t EdgeSourceRow(int32_t row, int32_t height, int32_t edgeMode)
{
    if (height <= 0) return -1;
    if (row >= 0 && row < height) return row;
    if (edgeMode == kEdgeZero) return -1;
    if (edgeMode == kEdgeClamp) return row < 0 ? 0 : height - 1;
    // Reflection about the edge rows with period 2 x height. The last row of
    // each period would land on -1 (and every row of a one-row image does):
    // those take the nearest real row instead of reading before the image.
    const int64_t period = int64_t{2} * height;
    int64_t f = std::llabs(int64_t{row}) % period;
    if (f > height - 1) f = period - f - 2;
    return static_cast<int32_t>(std::clamp<int64_t>(f, 0, height - 1));
}

CAlgorithm::CAlgorithm() = default;

CAlgorithm::~CAlgorithm() = default;

int CAlgorithm::Run() { return 1; }

int CAlgorithm::ProcessStrip(StripJob&) { return 1; }

void CAlgorithm::OnStripDone(StripJob& strip)
{
    // Counted and reported under the plan lock, so that reports from several
    // help threads arrive in rising order.
    PlanGuard guard(m_planLock);
    const uint32_t count = static_cast<uint32_t>(m_plan.size());
    if (count < 2) return;
    strip.sourceStrip = nullptr;
    strip.outputStrip = nullptr;
    uint32_t done = 0;
    for (const StripJob& s : m_plan) {
        if (s.state == kStripDone) ++done;
    }
    SetProgress(static_cast<int32_t>(done * 100u / count));
}

void CAlgorithm::StoreStrip(const ImageBGRA16& buffer, int32_t firstRow, int32_t endRow,
                            int32_t bufferRow)
{
    if (!m_destination || !m_destination->HasPixels() || !buffer.HasPixels()) return;
    if (endRow > m_destination->height || buffer.width != m_destination->width) return;
    if (firstRow < 0 || bufferRow < 0 || endRow <= firstRow) return;
    if (int64_t{bufferRow} + (endRow - firstRow) > buffer.height) return;
    if (buffer.Row(bufferRow) == m_destination->Row(firstRow)) return;  // processed in place
    const size_t rowBytes = static_cast<size_t>(buffer.width) * sizeof(Pixel16);
    for (int32_t y = firstRow; y < endRow; ++y) {
        std::memcpy(m_destination->Row(y), buffer.Row(bufferRow + (y - firstRow)), rowBytes);
    }
}

int CAlgorithm::PrepareStrip(StripJob&, ImageBGRA16&, ImageBGRA16&) { return 0; }

void CAlgorithm::SetImages(ImageBGRA16* source, ImageBGRA16* destination, const void* params)
{
    m_source = source;
    m_destination = destination;
    m_params = params;
}

void CAlgorithm::SetParent(CAlgorithm* parent, int32_t start, int32_t end)
{
    m_parent = parent;
    m_progressStart = start;
    m_progressEnd = end;
    if (parent) m_depth = parent->m_depth + 1;
}

void CAlgorithm::PushProgressRange(int32_t a, int32_t b)
{
    m_savedProgressStart = m_progressStart;
    m_savedProgressEnd = m_progressEnd;
    const int32_t start = m_progressStart;
    const int32_t span = m_progressEnd - m_progressStart;
    m_progressStart = start + a * span / 100;
    m_progressEnd = start + b * span / 100;
}

void CAlgorithm::PopProgressRange()
{
    m_progressStart = m_savedProgressStart;
    m_progressEnd = m_savedProgressEnd;
}

void CAlgorithm::SetProgress(int32_t percent)
{
    int32_t p = percent;
    if (m_progressStart > 0 || m_progressEnd < 100) {
        p = static_cast<int32_t>(m_progressStart +
                                 int64_t{m_progressEnd - m_progressStart} * p / 100);
    }
    if (m_progressCurrent.exchange(p) == p) return;
    if (m_parent) {
        if (m_progressEnd > m_progressStart) m_parent->SetProgress(p);
        return;
    }
    ProgressReceiver::Post(p, 0);
}

bool CAlgorithm::IsCancelled()
{
    const CAlgorithmThread& thread = CAlgorithmThread::Get();
    return thread.IsBusy() && thread.IsCancelSet();
}

int CAlgorithm::PlanStrips(int32_t rowsPerStrip, int32_t margin)
{
    ClearStrips();
    if (!m_source || !m_source->HasPixels()) return 0;
    const int64_t w = m_source->width;
    const int64_t h = m_source->height;
    const int64_t n = m_source->pixelCount;
    const int64_t m = std::max(margin, 0);

    // A run started on a help thread cannot hand strips to the others (they
    // may all be busy with its parent): it counts as having none.
    const bool haveHelpers =
        CAlgorithmThread::Get().HelpThreadCount() > 0 && !CAlgorithmHelpThread::IsHelpThread();
    bool split = true;
    int64_t budget = 0;
    if (rowsPerStrip <= 0) {
        if (n < kSplitMinPixels || m * w * 2 > kMaxMarginPixels || !haveHelpers) split = false;
        budget = m * w * 2 + kStripBudgetPixels;
    } else {
        if (rowsPerStrip >= h) split = false;
        budget = int64_t{rowsPerStrip} * w;
    }

    if (m_destination && !m_destination->HasPixels()) {
        if (!CopyImageBGRA16(*m_destination, m_source)) return 0;
    }

    PlanGuard guard(m_planLock);
    m_plan.clear();
    if (!split) {
        m_plan.push_back(StripJob{0, static_cast<int32_t>(h), 0, static_cast<int32_t>(h), m_source,
                                  m_destination, kStripPending, this});
        return 1;
    }
    // A step below one row (a margin too wide for the budget, or a picture
    // wider than the budget) would plan strips without output rows forever.
    const int64_t step = std::max<int64_t>(budget / w - 2 * m, 1);
    for (int64_t f = 0; f < h; f += step) {
        const int64_t end = std::min(f + step, h);
        m_plan.push_back(StripJob{static_cast<int32_t>(f - m), static_cast<int32_t>(end + m),
                                  static_cast<int32_t>(f), static_cast<int32_t>(end), nullptr,
                                  nullptr, kStripPending, this});
    }
    m_stripViews.assign(m_plan.size() * 2, ImageBGRA16{});
    return 1;
}

int CAlgorithm::RunStrips()
{
    m_success.store(1);
    PlanGuard guard(m_planLock);
    const size_t count = m_plan.size();
    if (count == 1) {
        StripJob& strip = m_plan[0];
        if (strip.state == kStripPending) {
            strip.state = kStripRunning;
            guard.unlock();
            const int ok = ProcessStrip(strip);
            guard.lock();
            strip.state = ok ? kStripDone : kStripFailed;
            if (!ok) m_success.store(0);
        }
    } else if (count > 1) {
        CAlgorithmThread& thread = CAlgorithmThread::Get();
        const int32_t helpers = thread.HelpThreadCount();
        guard.unlock();
        if (helpers == 0 || CAlgorithmHelpThread::IsHelpThread()) {
            // Nobody to share with: the calling thread works the strips itself,
            // in plan order, with the same buffers and stores as a help thread.
            ScopedImage<ImageBGRA16> sourceBuffer;
            ScopedImage<ImageBGRA16> outputBuffer;
            WorkOnStrips(*sourceBuffer, *outputBuffer);
        } else {
            for (int32_t i = 0; i < helpers; ++i) thread.HelpThread(i)->Enqueue(this);
        }
        guard.lock();
        m_planChanged.wait(guard, [this] {
            if (m_helpers != 0) return false;
            for (const StripJob& s : m_plan) {
                if (s.state == kStripPending || s.state == kStripRunning) return false;
            }
            return true;
        });
    }
    m_plan.clear();
    guard.unlock();
    // The cancel flag stays set until the run ends (the algorithm thread
    // clears it then): clearing it here would let the later phases of a
    // multi-phase algorithm, or the phases around a nested one, run on as if
    // nothing had been asked.
    return m_success.load();
}

void CAlgorithm::FailPendingStrips()
{
    for (StripJob& s : m_plan) {
        if (s.state == kStripPending) s.state = kStripFailed;
    }
    m_success.store(0);
    m_planChanged.notify_all();
}

StripJob* CAlgorithm::FetchStrip(ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer,
                                 int32_t edgeMode)
{
    PlanGuard guard(m_planLock);
    if (m_plan.empty()) return nullptr;
    if (m_cancellable && IsCancelled()) {
        // Skipped strips count as finished so the phase ends, but the phase
        // did not do its work and must not report success.
        bool skipped = false;
        for (StripJob& s : m_plan) {
            if (s.state == kStripPending) {
                s.state = kStripDone;
                skipped = true;
            }
        }
        if (skipped) m_success.store(0);
        m_planChanged.notify_all();
        return nullptr;
    }
    StripJob* strip = nullptr;
    for (StripJob& s : m_plan) {
        if (s.state == kStripPending) {
            strip = &s;
            break;
        }
    }
    if (!strip) return nullptr;
    strip->state = kStripRunning;
    guard.unlock();

    int ok = 1;
    if (PrepareStrip(*strip, sourceBuffer, outputBuffer)) {
        ok = strip->sourceStrip && strip->sourceStrip->HasPixels() ? 1 : 0;
    } else {
        ok = FillStripBuffers(*strip, sourceBuffer, outputBuffer,
                              edgeMode == -1 ? m_edgeMode : edgeMode);
    }
    if (ok) return strip;

    // No memory for this strip: the phase cannot complete, so it fails now
    // rather than leaving strips that no helper will ever finish.
    guard.lock();
    strip->state = kStripFailed;
    strip->sourceStrip = nullptr;
    strip->outputStrip = nullptr;
    FailPendingStrips();
    return nullptr;
}

int CAlgorithm::FillStripBuffers(StripJob& strip, ImageBGRA16& sourceBuffer,
                                 ImageBGRA16& outputBuffer, int32_t edgeMode)
{
    const ImageBGRA16& source = *m_source;
    const int32_t rows = strip.endSourceRow - strip.firstSourceRow;
    if (!CreateImageBGRA16(sourceBuffer, source.width, rows)) return 0;
    if (!(outputBuffer.HasPixels() && outputBuffer.pixelCount == sourceBuffer.pixelCount)) {
        if (!CreateImageBGRA16(outputBuffer, source.width, rows)) return 0;
    }
    outputBuffer.width = source.width;
    outputBuffer.height = rows;
    const size_t rowBytes = static_cast<size_t>(source.width) * sizeof(Pixel16);
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t from = EdgeSourceRow(strip.firstSourceRow + i, source.height, edgeMode);
        if (from < 0) {
            std::memset(sourceBuffer.Row(i), 0, rowBytes);
        } else {
            std::memcpy(sourceBuffer.Row(i), source.Row(from), rowBytes);
        }
    }
    const Pixel16* in = sourceBuffer.Pixels();
    Pixel16* out = outputBuffer.Pixels();
    for (int64_t i = 0; i < sourceBuffer.pixelCount; ++i) out[i].a = in[i].a;
    strip.sourceStrip = &sourceBuffer;
    strip.outputStrip = &outputBuffer;
    return 1;
}

int CAlgorithm::AllStripsFinished()
{
    PlanGuard guard(m_planLock);
    for (const StripJob& s : m_plan) {
        if (s.state == kStripPending || s.state == kStripRunning) return 0;
    }
    return 1;
}

void CAlgorithm::ClearStrips()
{
    PlanGuard guard(m_planLock);
    m_plan.clear();
}

int CAlgorithm::PrepareStripInPlace(StripJob& strip)
{
    if (!m_source || !m_destination || !m_source->HasPixels() || !m_destination->HasPixels()) {
        return 0;
    }
    if (m_destination->width != m_source->width || m_destination->height != m_source->height) {
        return 0;
    }
    if (strip.firstSourceRow != strip.firstOutputRow || strip.endSourceRow != strip.endOutputRow) {
        return 0;
    }
    size_t index = 0;
    {
        PlanGuard guard(m_planLock);
        index = static_cast<size_t>(&strip - m_plan.data());
        if (index >= m_plan.size() || 2 * index + 1 >= m_stripViews.size()) return 0;
    }
    auto view = [&](ImageBGRA16& record, const ImageBGRA16& image) {
        const int32_t rows = strip.endOutputRow - strip.firstOutputRow;
        // No raw block: freeing a view releases nothing.
        record = ImageBGRA16{nullptr, image.data + int64_t{strip.firstOutputRow} * image.width * 4,
                             image.width, rows, int64_t{rows} * image.width * 8,
                             int64_t{rows} * image.width};
        return &record;
    };
    strip.sourceStrip = view(m_stripViews[2 * index], *m_source);
    // An in-place run gets one view for both, so that the algorithm sees
    // that its output is its input.
    strip.outputStrip = m_source->data == m_destination->data
                            ? strip.sourceStrip
                            : view(m_stripViews[2 * index + 1], *m_destination);
    return 1;
}

std::vector<StripJob> CAlgorithm::PlanSnapshot()
{
    PlanGuard guard(m_planLock);
    return m_plan;
}

void CAlgorithm::WorkOnStrips(ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer)
{
    while (StripJob* strip = FetchStrip(sourceBuffer, outputBuffer, m_edgeMode)) {
        const int ok = ProcessStrip(*strip);
        if (ok) {
            {
                PlanGuard guard(m_planLock);
                strip->state = kStripDone;
            }
            if (strip->outputStrip) {
                StoreStrip(*strip->outputStrip, strip->firstOutputRow, strip->endOutputRow,
                           strip->firstOutputRow - strip->firstSourceRow);
            }
            OnStripDone(*strip);
        }
        PlanGuard guard(m_planLock);
        if (!ok) {
            strip->state = kStripFailed;
            m_success.store(0);
        }
        strip->sourceStrip = nullptr;
        strip->outputStrip = nullptr;
        m_planChanged.notify_all();
    }
}

void CAlgorithm::AttachHelper()
{
    PlanGuard guard(m_planLock);
    ++m_helpers;
}

void CAlgorithm::DetachHelper()
{
    // The last touch of the algorithm by a help thread: RunStrips may return
    // (and the algorithm be destroyed) as soon as the lock is released.
    PlanGuard guard(m_planLock);
    --m_helpers;
    m_planChanged.notify_all();
}
