// CAlgorithmDialog: the base of every dialog that runs an algorithm on the
// algorithm thread while it is open. It owns the compute protocol: a control
// change asks for a computation (RequestCompute); while a run is under way the
// request only cancels it and leaves one restart pending, so at most one
// further run follows, with the values of the last change; OK and Cancel wait
// for the thread before the dialog closes. It also draws the progress bar,
// finds the document and history the dialog works on and can cover the
// workspace.
//
// Threads: everything here runs on the UI thread except Draw (render
// thread), which reads the two progress words; those are atomics. The
// algorithm thread's busy and cancel flags are atomics of the thread object.
//
// Runs: a subclass starts every run through StartRun, which counts the runs
// whose end report has not been handled yet. A dialog is computing while that
// count is above 0 -- not merely while the thread is busy, since the thread
// is idle again before its end report reaches the dialog.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/PixelBuffers.h"
#include "ui/DialogSprite.h"

class CAlgorithm;
class CBVDoc;
class HistoryStore;

class CAlgorithmDialog : public CDialogSprite {
public:
    CAlgorithmDialog() = default;
    ~CAlgorithmDialog() override;

    // Asks for a (new) computation after a control changed.
    void RequestCompute();
    // Places the dialog over the main tab frame, shrunk by margin on the left
    // and right and margin / 2 at the top and bottom.
    void FitToWorkspace(int32_t margin);

    // Fills the parameter block and starts the run with StartRun.
    virtual void StartCompute() {}
    // The end of a run: the error box for a genuine failure (a run whose
    // cancel this dialog asked for is not one), then a pending restart.
    virtual void OnComputeDone(int32_t callerId, int32_t ok);
    virtual void DrawProgress();
    // The current tab's document when that tab is an edit page.
    virtual CBVDoc* GetDocument();

    int32_t Draw(uint32_t tick) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    void OnCancel() override;
    int32_t OnOK() override;
    // The dialog closes: a run still in flight is stopped and waited for
    // here, while every derived dialog's algorithm and images still exist.
    void Release(int32_t flag) override;

    // RunAlgorithmAsync with the dialog as the receiver of the run's reports;
    // starts the algorithm thread when it is not running. 1 when handed over.
    int32_t StartRun(CAlgorithm* algorithm, ImageBGRA16* source, ImageBGRA16* destination,
                     const void* params, int32_t callerId);
    bool IsComputing() const { return m_runsInFlight > 0; }
    // Waits until the algorithm thread is idle, raising its cancel flag
    // first when asked; the window keeps presenting meanwhile.
    static void WaitForAlgorithmThread(bool cancel);

    int32_t m_restartPending = 0;
    std::atomic<int32_t> m_progressPercent{0};
    std::atomic<int32_t> m_progressDirty{0};
    CBVDoc* m_document = nullptr;
    HistoryStore* m_historyTarget = nullptr;
    SpriteRect m_progressRect{0, 0, 0, 0};
    int32_t m_autoDocument = 1;

protected:
    // The error box of a failed run; tests count it instead.
    virtual void ShowAlgorithmError();
    // An end report that belongs to a run still counted: OnComputeDone here;
    // subclasses finish their own work on the result first.
    virtual void HandleRunEnd(int32_t callerId, int32_t ok) { OnComputeDone(callerId, ok); }
    void BecomeReceiver();
    void StopReceiving();
    // After a wait that ended runs whose end reports are still queued: the
    // reports of those runs are ignored when they arrive.
    void ForgetRunsInFlight();

    int32_t m_runsInFlight = 0;  // handed over, end not handled yet
    int32_t m_endsToIgnore = 0;  // ends handled by a wait, reports still to come
};
