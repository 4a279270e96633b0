// CMaskPage: the base of the matting pages, the tab on which the user cuts
// the subject out of one image. It owns copies of the image (the work data)
// and the mask undo list, the view on the left, the right column with the
// tool page and the kind's parameter page, OK, Cancel and the progress bar.
// It runs the kind's algorithm on the algorithm thread, runs it once more
// when parameters change during a run, and hands the result to whoever
// opened it through the done callback (with the page on OK, with null on a
// confirmed Cancel; a non-zero answer closes the page).
//
// Runs: a page counts the runs it handed over whose end report has not come
// yet; it is busy while that count is above 0 (the thread is idle a moment
// before its report arrives). OK waits until no run is in flight and none is
// pending, so the callback never reads a half-written result.
//
// Threads: UI thread, except Draw (render thread), which reads only the
// progress words (atomics).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "app/AppPage.h"
#include "matting/MaskHistory.h"
#include "matting/MaskToolPage.h"
#include "matting/MaskView.h"
#include "matting/MaskWorkData.h"
#include "ui/SButton.h"
#include "ui/VerticalFrames.h"

class CAlgorithm;
class CBrevantDlg;
class CMaskPage;
class CMaskTool;

enum MattingMode : int32_t {
    kMattingChromakey = 0,
    kMattingInOut = 1,
};

using MattingDoneFn = std::function<int32_t(CMaskPage* page)>;

constexpr int32_t kMaskPageOkId = 2;
constexpr int32_t kMaskPageCancelId = 100;
constexpr int32_t kMaskPageViewId = 3;
constexpr int32_t kMaskPageColumnId = 1;
constexpr int32_t kMaskPageColumnWidth = 250;
// Posted to the main window by a page whose callback agreed to close it.
constexpr uint32_t kCmdCloseMattingPage = 23099;

class CMaskPage : public CSAppPage, public IMaskHistoryOwner {
public:
    CMaskPage(std::u16string_view caption, uint32_t kind = kPageKindMatting);
    ~CMaskPage() override;

    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t OnCreate() override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t StopWork() override;
    int32_t CanFocus() override { return 1; }

    // The kind's slots.
    virtual int32_t CreateParamPage() { return 1; }
    virtual int32_t OnAlgorithmDone(int32_t callerId, int32_t result);
    // Fills the parameters and starts the algorithm through StartRun; 1 when
    // a run was handed over.
    virtual int32_t StartMatting() { return 0; }
    // A plane of the image size filled with 255; 0 when it cannot be made.
    int32_t CreateFullMask(Gray8& plane);

    // Copies the image into the work data and makes the history's swap file.
    int32_t Attach(const ImageBGRA16& image, MattingDoneFn done);
    // Asks for a run: at once when none is in flight, else after the one in
    // flight (which is cancelled).
    void Rerun();
    int32_t SelectTool(CMaskTool* tool);
    void ReleaseToolButtons();
    int32_t HasTransparency() const;
    // The tool page's undo and redo buttons follow the history.
    void UpdateButtons() override;
    bool IsRunning() const { return m_runsInFlight > 0; }
    // Runs the loop until no run is in flight or pending (the window keeps
    // presenting). 1 when idle, 0 when the loop ended first.
    int32_t WaitUntilIdle();

    // The page that was current when this one opened (the edit page), or
    // null when there is none or it has gone since.
    CSTabPage* PreviousPage() const;
    void SetPreviousPage(CSTabPage* page);

    MaskWorkData& Work() { return m_work; }
    MaskHistory& History() { return m_history; }
    CMaskView& View() { return m_view; }
    CMaskToolPage& ToolPage() { return m_toolPage; }
    int32_t Progress() const { return m_progress.load(); }
    bool CloseRequested() const { return m_closeRequested != 0; }

    MattingDoneFn m_done;
    CSVerticalFrames m_column;
    CSButton m_ok;
    CSButton m_cancel;
    int32_t m_rerun = 0;
    std::atomic<int32_t> m_progress{1};
    std::atomic<int32_t> m_progressChanged{0};
    CSTabPage* m_previous = nullptr;
    int32_t m_previousId = 0;
    MaskWorkData m_work;
    MaskHistory m_history;
    CMaskView m_view;
    CMaskToolPage m_toolPage;
    std::vector<CMaskTool*> m_paramTools;
    // Tests answer the message boxes.
    std::function<int32_t(std::u16string_view text, int32_t icon, int32_t buttons)> showMessage;

protected:
    // RunAlgorithmAsync with the page as receiver of the reports; counts
    // the run. 1 when handed over.
    int32_t StartRun(CAlgorithm* algorithm, const void* params, int32_t callerId);
    int32_t Message(const char16_t* key, int32_t icon, int32_t buttons);
    // Asks the main window to close the page (after the callback agreed).
    void ClosePage();
    void DrawProgressBar();

    int32_t m_runsInFlight = 0;
    bool m_finishing = false;
    int32_t m_closeRequested = 0;
};

// Opens a matting page of the mode on a copy of image, after the current
// page of the main window's tab frame, and selects it. 1 opened; 0 for a
// mode that is neither 0 nor 1 (silently) or when the page could not be
// bound or added ("unexpect").
int32_t OpenMattingPage(CBrevantDlg& dlg, const ImageBGRA16& image, int32_t mode, MattingDoneFn done);
