/*
 * Lets a dialog run algorithms on the shared worker thread and follow them through messages.
 * StartRun hands a run over and counts it; OnMessage receives progress and run ends, and Draw
 * paints the bar from the stored percentage. A new request during a run cancels it and restarts
 * from OnComputeDone. Closing waits for the thread first, then moves the outstanding runs into a
 * count of ends to ignore, so late messages are not taken for current ones.
 */
#include "app/AlgorithmDialog.h"

#include <algorithm>

#include "algorithms/Algorithm.h"
#include "app/DialogHost.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteProgressReceiver.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kWaitStepMs = 100;

}  // namespace

CAlgorithmDialog::~CAlgorithmDialog()
{
    // A dialog that goes while its run still writes into its images (a loop
    // that ended without OK or Cancel) stops the run first.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    StopReceiving();
}

void CAlgorithmDialog::Release(int32_t flag)
{
    // The run may still be writing into images the dialog owns, so it has to stop before the base
    // class releases anything.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    CDialogSprite::Release(flag);
}

// Returns only when the thread is idle. Waiting in 100 ms slices lets the window keep presenting
// and the cancel flag be raised again; without cancel the run finishes normally.
void CAlgorithmDialog::WaitForAlgorithmThread(bool cancel)
{
    CAlgorithmThread& thread = CAlgorithmThread::Get();
    CRenderWindow* window = GetRenderWindow();
    for (;;) {
        // Raised again at every step: a run handed over but not yet begun
        // clears the flag when it begins.
        if (cancel && thread.IsBusy()) thread.SetCancel(true);
        if (thread.WaitUntilIdleFor(kWaitStepMs)) return;
        if (window != nullptr) window->Platform().WaitPresenting(0);
    }
}

void CAlgorithmDialog::BecomeReceiver()
{
    CSpriteProgressReceiver& receiver = GetSpriteProgressReceiver();
    if (ProgressReceiver::Get() != &receiver) ProgressReceiver::Set(&receiver);
    receiver.SetTarget(this);
}

void CAlgorithmDialog::StopReceiving()
{
    CSpriteProgressReceiver& receiver = GetSpriteProgressReceiver();
    // Another dialog may have become the target since; its messages must not be cut off.
    if (receiver.Target() == this) receiver.SetTarget(nullptr);
}

void CAlgorithmDialog::ForgetRunsInFlight()
{
    // End messages of these runs may still be queued. With two in flight, the next two ends are
    // swallowed by OnMessage.
    m_endsToIgnore += m_runsInFlight;
    m_runsInFlight = 0;
}

int32_t CAlgorithmDialog::StartRun(CAlgorithm* algorithm, ImageBGRA16* source, ImageBGRA16* destination,
                                   const void* params, int32_t callerId)
{
    CAlgorithmThread& thread = CAlgorithmThread::Get();
    if (!thread.IsRunning() && !thread.Start()) return 0;
    // Done before the run is handed over, so that its first messages already reach this dialog.
    BecomeReceiver();
    if (!RunAlgorithmAsync(algorithm, source, destination, params, callerId)) return 0;
    // Counted only once accepted: a run that was refused would leave the count too high.
    ++m_runsInFlight;
    return 1;
}

void CAlgorithmDialog::RequestCompute()
{
    UpdateData(1);
    if (IsComputing()) {
        // Set before the cancel, so the end of the cancelled run finds it. Several requests during
        // one run collapse into a single restart.
        m_restartPending = 1;
        CAlgorithmThread::Get().SetCancel(true);
        return;
    }
    BecomeReceiver();
    StartCompute();
}

void CAlgorithmDialog::ShowAlgorithmError()
{
    ShowMessageBox(GetLocalString(u"algorithmerror"), 0, kMessageBoxOk);
}

void CAlgorithmDialog::OnComputeDone(int32_t, int32_t ok)
{
    // A run cancelled for a restart ends early and reports 0: not an error.
    if (!ok && !m_restartPending) ShowAlgorithmError();
    if (m_restartPending) {
        // Cleared before StartCompute, so a request made during the new run can set it again.
        m_restartPending = 0;
        BecomeReceiver();
        StartCompute();
    }
    MarkDirty();
}

int32_t CAlgorithmDialog::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmAlgorithm) {
        const auto value = static_cast<uint32_t>(message.p1);
        // One message code carries both kinds: values below the base are percentages, the rest are
        // the base plus the caller's id, with the success flag in p2.
        if (value >= static_cast<uint32_t>(kAlgorithmEndBase)) {
            if (m_endsToIgnore > 0) {
                --m_endsToIgnore;
            } else {
                // Lowered before the handler, which may start the next run and raise the count
                // again.
                if (m_runsInFlight > 0) --m_runsInFlight;
                HandleRunEnd(static_cast<int32_t>(value - kAlgorithmEndBase), static_cast<int32_t>(message.p2));
                if (m_progressPercent.exchange(0) != 0) m_progressDirty = 1;
            }
        } else {
            const int32_t percent = static_cast<int32_t>(std::min<uint32_t>(value, 100));
            if (percent != m_progressPercent.load()) {
                m_progressPercent = percent;
                m_progressDirty = 1;
            }
        }
    }
    return CDialogSprite::OnMessage(message);
}

int32_t CAlgorithmDialog::OnInitDialog()
{
    m_document = GetDocument();
    if (m_autoDocument) m_historyTarget = CurrentEditHistory();
    return 1;
}

CBVDoc* CAlgorithmDialog::GetDocument()
{
    return CurrentEditDoc();
}

void CAlgorithmDialog::OnCancel()
{
    // The order matters: once the thread is idle no run can start or finish behind the
    // bookkeeping, and dropping the pending restart keeps a late end from launching one.
    WaitForAlgorithmThread(true);
    ForgetRunsInFlight();
    m_restartPending = 0;
    m_result = 2;
    StopReceiving();
}

int32_t CAlgorithmDialog::OnOK()
{
    // Unlike OnCancel this lets the run finish, so the accepted result is complete.
    WaitForAlgorithmThread(false);
    StopReceiving();
    if (!UpdateData(1)) return 0;
    ForgetRunsInFlight();
    m_result = 1;
    return 1;
}

int32_t CAlgorithmDialog::Draw(uint32_t tick)
{
    // A redrawn surface has lost the bar.
    if (m_dirty.load() && m_surface.HasPixels()) m_progressDirty = 1;
    // The base class draws first, so the bar lands on top of its picture.
    int32_t changed = CDialogSprite::Draw(tick);
    if (m_progressDirty.load()) {
        DrawProgress();
        changed = 1;
    }
    return changed;
}

void CAlgorithmDialog::DrawProgress()
{
    // Cleared before the percentage is read, so a change arriving during the drawing raises it
    // again.
    m_progressDirty = 0;
    const SpriteRect r = m_progressRect;
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    if (width <= 0 || height <= 0 || !m_surface.HasPixels()) return;
    // A bar reaching outside the surface is skipped whole, not clipped.
    if (r.left < 0 || r.top < 0 || r.right > m_surface.width || r.bottom > m_surface.height) return;
    const int32_t percent = m_progressPercent.load();
    auto grey = [](int32_t d, int32_t length, int32_t filled) {
        // The grey rises from 64 to at most 192 along the bar, and every fifth line is halved as a
        // tick. At d = 50 of 200 it is 96, halved to 48; beyond the filled part it is 0.
        int32_t g = d * 128 / length + 64;
        if (d % 5 == 0) g /= 2;
        return d > filled ? 0 : g;
    };
    if (width > height) {
        const int32_t filled = percent * width / 100;
        for (int32_t d = 0; d < width; ++d) {
            const auto g = static_cast<uint8_t>(grey(d, width, filled));
            for (int32_t y = r.top; y < r.bottom; ++y) {
                Pixel8& p = m_surface.Row(y)[r.left + d];
                p.b = p.g = p.r = g;
            }
        }
    } else {
        // A bar that is not wider than tall fills from the bottom up, as the distance is measured
        // from r.bottom.
        const int32_t filled = percent * height / 100;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const auto g = static_cast<uint8_t>(grey(r.bottom - y, height, filled));
            Pixel8* row = m_surface.Row(y);
            for (int32_t x = r.left; x < r.right; ++x) row[x].b = row[x].g = row[x].r = g;
        }
    }
    Invalidate(r.left, r.top, r.right, r.bottom);
}

void CAlgorithmDialog::FitToWorkspace(int32_t margin)
{
    SpriteRect area{};
    if (!CurrentWorkspaceRect(area)) {
        // Without a main tab frame the window's client area is the workspace.
        if (m_window == nullptr) return;
        area = SpriteRect{0, 0, m_window->LogicalWidth(), m_window->LogicalHeight()};
    }
    // The margin applies in full at the sides and by half above and below. An area of 1000 x 800
    // with margin 40 gives 920 x 760 at (40, 20).
    const int32_t left = area.left + margin;
    const int32_t top = area.top + margin / 2;
    const int32_t width = (area.right - margin) - left;
    const int32_t height = (area.bottom - margin / 2) - top;
    if (width <= 0 || height <= 0) return;
    SetRect(left, top, width, height);
    // Placed after SetRect because it uses the new width: at 920 the button starts at 893 and ends
    // 7 short of the right edge.
    m_closeButton.SetRect(Width() - 27, 7, 20, 20);
}
