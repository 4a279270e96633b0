/*
 * Runs a matting page from its creation to its closing. Runs go out through StartRun, which passes
 * the source as input and the result as output, and their reports come back to OnMessage as sprite
 * messages. m_runsInFlight and m_rerun together tell whether the page is busy: Rerun and
 * OnAlgorithmDone use them to keep a second run from starting on the same result, and OK waits on
 * both. Tools change the same result, so a run first deselects the active one. Before the page
 * goes, StopWork ends the runs and detaches the receiver.
 */
#include "matting/MaskPage.h"

#include <algorithm>
#include <cstring>

#include "algorithms/Algorithm.h"
#include "app/AlgorithmDialog.h"
#include "app/BrevantDlg.h"
#include "core/StringEllipsis.h"
#include "matting/MaskTool.h"
#include "matting/MattingWaitPopup.h"
#include "platform/WindowEvents.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteProgressReceiver.h"
#include "ui/SpriteRegistry.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kToolPageHeight = 100;
constexpr Pixel8 kProgressColour{0xE0, 0xE0, 0xE0, 0xFF};

const char16_t* Text(const char16_t* key)
{
    // A key without a local string is shown as it stands, so callers get a usable text for a
    // missing entry too.
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

CMaskPage::CMaskPage(std::u16string_view caption, uint32_t kind) : CSAppPage(caption, kind)
{
    m_toolPage.m_page = this;
}

CMaskPage::~CMaskPage()
{
    CSpriteProgressReceiver& receiver = GetSpriteProgressReceiver();
    if (receiver.Target() == this) receiver.SetTarget(nullptr);
    FreeMaskHistory(m_history);
}

int32_t CMaskPage::Attach(const ImageBGRA16& image, MattingDoneFn done)
{
    m_done = std::move(done);
    if (!image.HasPixels()) return 0;
    // Runs read m_source and write m_result. Both start as the same picture, so OK before any run
    // or tool change hands back the unchanged image.
    if (!CopyImageBGRA16(m_work.m_result, &image) || !CopyImageBGRA16(m_work.m_source, &image)) return 0;
    if (!CreateMaskHistory(m_history, &m_work)) return 0;
    m_history.m_owner = this;
    return 1;
}

void CMaskPage::SetPreviousPage(CSTabPage* page)
{
    m_previous = page;
    // The id is noted while the page exists. PreviousPage later checks it together with the
    // pointer, which alone could not tell a closed page from a living one.
    m_previousId = page != nullptr ? page->m_registryId : 0;
}

CSTabPage* CMaskPage::PreviousPage() const
{
    // The edit page may have been closed while this page was open.
    if (m_previous == nullptr || !IsSpriteIdAliveFor(m_previousId, m_previous)) return nullptr;
    return m_previous;
}

int32_t CMaskPage::OnCreate()
{
    const int32_t w = Width(), h = Height();
    m_view.Bind(this, &m_work, &m_history);
    m_view.SetImageSize(m_work.m_result.width, m_work.m_result.height);
    if (!m_view.Create(m_window, this, kMaskPageViewId, 0, 0, std::max(w - kMaskPageColumnWidth, 1), std::max(h, 1), 2)) {
        return 0;
    }
    AddChild(&m_view);
    if (!m_column.Create(m_window, this, kMaskPageColumnId, 0, 0, kMaskPageColumnWidth, std::max(h - 50, 1), 2)) {
        return 0;
    }
    AddChild(&m_column);
    m_column.SetRect(w - kMaskPageColumnWidth, 0, kMaskPageColumnWidth, std::max(h - 50, 1));
    if (!CreateParamPage()) return 0;
    char16_t caption[kTabCaptionUnits]{};
    CopyStringEllipsis(caption, kTabCaptionUnits, Text(u"pagemaskgeneraltool"));
    m_toolPage.SetCaption(caption);
    if (m_column.AddFrame(&m_toolPage, kFramesKeepOpenPriority, kToolPageHeight) < 0) return 0;
    if (!m_ok.Create(m_window, this, kMaskPageOkId, 0, 0, 154, 30, 3) ||
        !m_ok.Init(Text(u"maskreturn"), u"ok.png", 0, SpriteRect{0, 0, 154, 30})) {
        return 0;
    }
    AddChild(&m_ok);
    if (!m_cancel.Create(m_window, this, kMaskPageCancelId, 0, 0, 75, 30, 3) ||
        !m_cancel.Init(Text(u"Cancel"), u"", 0, SpriteRect{0, 0, 75, 30})) {
        return 0;
    }
    AddChild(&m_cancel);
    // The children were created at provisional positions; this call lays them out now that they
    // have their windows.
    SetRect(m_left, m_top, w, h);
    if (m_window != nullptr) {
        m_window->AddHotKey(this, 'Z', 0, 1);
        m_window->AddHotKey(this, 'Y', 0, 1);
    }
    return 1;
}

void CMaskPage::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CSAppPage::SetRect(left, top, width, height);
    MarkDirty();
    // Before OnCreate has made the view, only the page itself takes the new size; OnCreate repeats
    // the call at its end.
    if (m_view.m_window == nullptr) return;
    const int32_t w = width, h = height;
    // For a page of 1000 x 700 the view is 750 wide and the column starts at x 750 with a height
    // of 650. The 50 rows below it hold the progress bar (653 to 660) and the buttons (665 to
    // 694).
    m_view.SetRect(0, 0, std::max(w - kMaskPageColumnWidth, 1), h);
    m_column.SetRect(w - kMaskPageColumnWidth, 0, kMaskPageColumnWidth, std::max(h - 50, 1));
    m_column.Layout(kFramesRelayout);
    if (m_ok.m_window != nullptr) m_ok.SetRect(w - 245, h - 35, 154, 30);
    if (m_cancel.m_window != nullptr) m_cancel.SetRect(w - 84, h - 35, 75, 30);
}

int32_t CMaskPage::Draw(uint32_t)
{
    if (!m_surface.HasPixels()) return 0;
    if (m_dirty.load() != 0) {
        Pixel8* p = m_surface.Pixels();
        std::fill_n(p, m_surface.pixelCount, Pixel8{0, 0, 0, 255});
        Invalidate(0, 0, 0, 0, 1);
        // A full redraw has lost the bar.
        if (m_progressChanged.load() != 0 || m_progress.load() != 1) DrawProgressBar();
        return 1;
    }
    if (m_progressChanged.load() == 0) return 0;
    DrawProgressBar();
    return 1;
}

void CMaskPage::DrawProgressBar()
{
    // Cleared before m_progress is read. OnMessage stores the value first and sets the flag after
    // it, so a value that arrives during the drawing sets the flag again and is drawn next time.
    m_progressChanged = 0;
    const int32_t w = Width(), h = Height();
    // Columns W - 245 to W - 5, both included: 100 % lights the last one.
    const int32_t left = w - 245, right = w - 4, top = h - 47, bottom = h - 39;
    if (left < 0 || top < 0 || right > m_surface.width || bottom > m_surface.height) return;
    const int32_t p = m_progress.load();
    // At 50 % this is left + 120, at 100 % left + 240, which is right - 1.
    const int32_t last = left + 240 * p / 100;
    for (int32_t y = top; y < bottom; ++y) {
        Pixel8* row = m_surface.Row(y);
        for (int32_t x = left; x < right; ++x) {
            // Columns are counted from the page's left edge, not the bar's; each fifth one stays
            // dark and cuts the bar into blocks of four pixels. At 0 the whole bar is black.
            const bool lit = p >= 1 && p <= 100 && x <= last && x % 5 != 4;
            row[x] = lit ? kProgressColour : Pixel8{0, 0, 0, 0xFF};
        }
    }
    Invalidate(left, top, right, bottom, 1);
}

void CMaskPage::Release(int32_t flag)
{
    // The option panels are reached through the tools, so they are released before the list is
    // cleared. The list holds plain pointers, and clearing it deletes no tool.
    if (flag) {
        for (CMaskTool* tool : m_paramTools) {
            if (tool != nullptr && tool->m_optionPanel != nullptr) tool->m_optionPanel->Release(1);
        }
    }
    m_paramTools.clear();
    CSAppPage::Release(flag);
}

void CMaskPage::OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags)
{
    const uint32_t held = m_window != nullptr ? m_window->KeyStateHeld() : 0;
    // Ctrl is tested here; without it Z and Y go on to the base class like other keys.
    if ((held & platform::MK_CONTROL) != 0 && (key == 'Z' || key == 'Y')) {
        if (key == 'Z') UndoMaskHistory(m_history);
        else RedoMaskHistory(m_history);
        m_work.m_dirty = 1;
        UpdateButtons();
        return;
    }
    CSAppPage::OnKeyDown(key, repeat, flags);
}

int32_t CMaskPage::Message(const char16_t* key, int32_t icon, int32_t buttons)
{
    if (showMessage) return showMessage(Text(key), icon, buttons);
    return ShowMessageBox(Text(key), icon, buttons);
}

void CMaskPage::ClosePage()
{
    // The main window deletes the page: that cannot happen inside the
    // page's own message handler, so the window is asked by a command.
    m_closeRequested = 1;
    if (CBrevantDlg* dlg = GetMainDlg()) dlg->PostCommand(kCmdCloseMattingPage);
}

int32_t CMaskPage::OnMessage(const SpriteMessage& message)
{
    // Progress and end reports share this code. A p1 below kAlgorithmEndBase is a percentage; from
    // there on it is that base plus the caller id, and p2 carries the run's result.
    if (message.code == kSmAlgorithm && message.sender == nullptr) {
        const auto value = static_cast<int32_t>(message.p1);
        if (value >= kAlgorithmEndBase) {
            // Taken off before OnAlgorithmDone, which asks IsRunning whether the pending run may
            // start.
            if (m_runsInFlight > 0) --m_runsInFlight;
            OnAlgorithmDone(value - kAlgorithmEndBase, static_cast<int32_t>(message.p2));
            if (m_progress.exchange(0) != 0) m_progressChanged = 1;
        } else {
            const int32_t percent = std::clamp(value, 0, 100);
            if (percent != m_progress.load()) {
                m_progress = percent;
                m_progressChanged = 1;
            }
        }
    } else if (message.code == kSmButtonClicked && m_done && !m_closeRequested && !m_finishing) {
        if (message.p1 == kMaskPageOkId) {
            // The cut-out is taken only once no run writes it any more and
            // none is pending.
            m_finishing = true;
            // The wait runs the message loop, so further clicks can arrive during it; m_finishing
            // keeps them out of this branch. If the wait fails or the callback answers 0, the page
            // stays open.
            const int32_t idle = WaitUntilIdle();
            const int32_t close = idle ? m_done(this) : 0;
            m_finishing = false;
            if (close) {
                ClosePage();
                return 1;
            }
        } else if (Message(u"cancelmatwar", 1, kMessageBoxYesNo) == 6 && m_done(nullptr)) {
            ClosePage();
            return 1;
        }
    }
    return CSAppPage::OnMessage(message);
}

int32_t CMaskPage::WaitUntilIdle()
{
    if (m_runsInFlight == 0 && m_rerun == 0) return 1;
    // Without a window there is no loop to wait in, so a busy page reports that it is not idle.
    if (m_window == nullptr) return 0;
    RunWithWaitPopup(*m_window, [this] { return m_runsInFlight == 0 && m_rerun == 0; });
    return m_runsInFlight == 0 && m_rerun == 0 ? 1 : 0;
}

int32_t CMaskPage::OnAlgorithmDone(int32_t, int32_t result)
{
    if (result == 0) Message(u"algorithmerror", 0, kMessageBoxOk);
    if (m_rerun) {
        // The request is cleared first and put back only when another run is still in flight. That
        // run is cancelled, and its own end report leads here again to start the pending one.
        m_rerun = 0;
        if (IsRunning()) {
            m_rerun = 1;
            CAlgorithmThread::Get().SetCancel(true);
        } else {
            StartMatting();
        }
    }
    m_work.m_dirty = 1;
    MarkDirty();
    return 1;
}

void CMaskPage::Rerun()
{
    // A tool must not write the result while a run writes it.
    if (m_view.Tool() != nullptr && SelectTool(nullptr)) ReleaseToolButtons();
    if (!IsRunning()) {
        StartMatting();
        return;
    }
    // A flag, not a count: five parameter changes during one run lead to a single further run, for
    // which StartMatting fills in the parameters as they are then.
    m_rerun = 1;
    CAlgorithmThread::Get().SetCancel(true);
}

int32_t CMaskPage::StartRun(CAlgorithm* algorithm, const void* params, int32_t callerId)
{
    CAlgorithmThread& thread = CAlgorithmThread::Get();
    if (!thread.IsRunning() && !thread.Start()) return 0;
    CSpriteProgressReceiver& receiver = GetSpriteProgressReceiver();
    if (ProgressReceiver::Get() != &receiver) ProgressReceiver::Set(&receiver);
    // The receiver has one target at a time, so each run claims it for its page; StopWork and the
    // destructor clear it only if it is still this page.
    receiver.SetTarget(this);
    if (!RunAlgorithmAsync(algorithm, &m_work.m_source, &m_work.m_result, params, callerId)) return 0;
    // Counted only after a successful hand-over, since OnMessage takes one off for an end report;
    // a failed start would otherwise leave the page busy for good.
    ++m_runsInFlight;
    return 1;
}

int32_t CMaskPage::SelectTool(CMaskTool* tool)
{
    // When the view refuses the change, the buttons and the current tool stay as they are.
    if (!m_view.SetTool(tool)) return 0;
    ReleaseToolButtons();
    // A deactivated tool may have brought another display mode back.
    m_toolPage.UpdateButtons();
    if (tool == nullptr) return 1;
    // Set before Activate, which may need them: the paint tools size their plane after the result
    // and fail without work data.
    tool->m_work = &m_work;
    tool->m_view = &m_view;
    if (!tool->Activate()) {
        m_view.SetTool(nullptr);
        return 0;
    }
    // The button or panel item is marked only after Activate succeeded, so a tool that could not
    // start does not look selected.
    if (tool->m_ownerKind == kMaskOwnerButton) {
        if (auto* button = dynamic_cast<CSButton*>(tool->m_owner)) {
            button->m_toggled = 1;
            button->MarkDirty();
        }
    } else if (tool->m_ownerKind == kMaskOwnerPanel) {
        if (auto* panel = dynamic_cast<CPanelSprite*>(tool->m_owner)) panel->SetItemCheck(tool->m_id, 1);
    }
    return 1;
}

void CMaskPage::ReleaseToolButtons()
{
    for (CMaskTool* tool : m_paramTools) {
        if (tool == nullptr || tool->m_owner == nullptr) continue;
        if (tool->m_ownerKind == kMaskOwnerButton) {
            if (auto* button = dynamic_cast<CSButton*>(tool->m_owner)) button->m_toggled = 0;
        } else if (tool->m_ownerKind == kMaskOwnerPanel) {
            if (auto* panel = dynamic_cast<CPanelSprite*>(tool->m_owner)) panel->SetItemCheck(tool->m_id, 0);
        }
        tool->m_owner->MarkDirty();
    }
}

int32_t CMaskPage::StopWork()
{
    if (m_window != nullptr) m_window->RemoveHotKeys(this);
    if (SelectTool(nullptr)) ReleaseToolButtons();
    // Dropped before the wait, so that an end report handled meanwhile does not start another run.
    m_rerun = 0;
    CAlgorithmDialog::WaitForAlgorithmThread(true);
    // The reports of the runs just ended must not reach a page that goes.
    m_runsInFlight = 0;
    CSpriteProgressReceiver& receiver = GetSpriteProgressReceiver();
    if (receiver.Target() == this) receiver.SetTarget(nullptr);
    return 1;
}

int32_t CMaskPage::HasTransparency() const
{
    const ImageBGRA16& r = m_work.m_result;
    if (!r.HasPixels()) return 0;
    const Pixel16* p = r.Pixels();
    // Stops at the first pixel below full alpha; only a fully opaque result is read to its end.
    for (int64_t i = 0; i < r.pixelCount; ++i) {
        if (p[i].a < 0xFFFF) return 1;
    }
    return 0;
}

int32_t CMaskPage::CreateFullMask(Gray8& plane)
{
    if (!CreateGray8(plane, m_work.m_result.width, m_work.m_result.height)) return 0;
    std::memset(plane.data, 255, static_cast<size_t>(plane.byteSize));
    return 1;
}

void CMaskPage::UpdateButtons()
{
    m_toolPage.UpdateButtons();
}
