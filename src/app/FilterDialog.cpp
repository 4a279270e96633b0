/*
 * Previews a filter in the document itself: m_live points at the current layer's own pixels, and
 * m_before holds the copy that results are blended against and restored from. A finished run comes
 * in through HandleRunEnd and goes to FinishRun, which blends and masks m_live in place. Apply and
 * OnOK call SettleRuns first, so that no run is still writing while they keep the pixels. A change
 * of mask or blend asks for a new run, since the layer already holds the mixed result. Positions
 * to the right of the controls are derived from m_controlsWidth, which has to be taken before the
 * dialog is enlarged.
 */
#include "app/FilterDialog.h"

#include <algorithm>
#include <cstring>

#include "app/DialogHost.h"
#include "app/FilterBlend.h"
#include "app/FilterBlendDlg.h"
#include "core/BVDoc.h"
#include "core/DocMask.h"
#include "core/HistoryStore.h"
#include "platform/File.h"
#include "platform/WindowEvents.h"
#include "platform/TempFiles.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kIconWidth = 16;
constexpr int32_t kPanelButton = 20;
constexpr int32_t kLineGrey = 128;
// Backup file: u32 width, u32 height, then the pixels as they lie in memory
// (little-endian u16 B, G, R, A).
constexpr size_t kBackupHeader = 8;

// The mode also sets the button's place: its id is kViewButtonFirst + mode and its top is mode *
// 20, so the order of the table does not matter. The icon is a separate index into m_viewIcons:
// kViewAboveBelow is mode 3 at top 60, but uses frame 2.
struct ViewButton {
    int32_t mode;
    const char16_t* tip;
    int32_t icon;
};
constexpr ViewButton kViewButtons[] = {
    {kViewBefore, u"viewBefore", 0},       {kViewAfter, u"viewAfter", 1}, {kViewSideBySide, u"viewCompH", 3},
    {kViewAboveBelow, u"viewCompV", 2}, {kViewDocument, u"viewPreview", 4},
};

// The pixels of source into target, keeping target's block when the byte
// sizes agree (the live image is a layer's own block). 1 or 0.
int32_t CopyPixelsInto(ImageBGRA16& target, const ImageBGRA16& source)
{
    if (!source.HasPixels()) return 0;
    // Equal byte sizes do not mean equal shapes: 20 x 30 and 30 x 20 take the same room. Width and
    // height are therefore copied along with the pixels.
    if (target.HasPixels() && target.byteSize == source.byteSize) {
        std::memcpy(target.data, source.data, static_cast<size_t>(source.byteSize));
        target.width = source.width;
        target.height = source.height;
        return 1;
    }
    return CopyImageBGRA16(target, &source);
}

// Clips to the surface, because Draw passes fixed coordinates: on a surface 200 pixels high, the
// rows 200 to 219 of the first line are dropped here.
void PutGrey(ImageBGRA8& surface, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) return;
    surface.Row(y)[x] = Pixel8{kLineGrey, kLineGrey, kLineGrey, 255};
}

}  // namespace

CFilterDialog::CFilterDialog()
{
    m_inputFlags |= 0x40;
}

CFilterDialog::~CFilterDialog()
{
    // The wait has to come before the buffers are freed, since a run computes from m_before and
    // would otherwise read released memory.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    m_runsInFlight = 0;
    m_maskMenu.Close(false);
    m_maskMenu.Release(0);
    DeleteBackup();
    FreeImageBuffer(m_before);
    FreeGray8(m_ownMask);
}

// A null document, or one without a current layer image, still counts as success and leaves m_live
// null, which is why the methods that touch the layer test it first. m_live and m_mask are
// borrowed from the document; m_before belongs to the dialog.
int32_t CFilterDialog::AttachLayer(CBVDoc* document)
{
    m_live = nullptr;
    m_mask = nullptr;
    if (document == nullptr) return 1;
    m_document = document;
    m_live = document->GetCurrentLayerImage();
    if (m_live != nullptr && !CopyImageBGRA16(m_before, m_live)) return 0;
    m_mask = document->GetSelection();
    return 1;
}

int32_t CFilterDialog::OnInitDialog()
{
    if (!CAlgorithmDialog::OnInitDialog()) return 0;
    // Taken before FitToWorkspace enlarges the dialog, while the size is still that of the layout.
    // Read later, m_controlsWidth would leave no room for the views beside the controls.
    m_controlsWidth = Width();
    m_controlsHeight = Height();
    if (!AttachLayer(GetDocument())) return 0;
    FitToWorkspace(0);
    PlaceButtons();
    if (!CreateViews()) return 0;
    // m_viewMode starts at -1, so this first call is not dropped as a repeat. It needs the panel
    // and both views, hence its place after CreateViews.
    SetViewMode(kViewAfter);
    // Nothing has been computed yet; HandleRunEnd enables the button once a run is over.
    SetApplyEnabled(false);
    return 1;
}

// The row hangs 40 pixels above the bottom edge, so this runs after FitToWorkspace has set the
// final height. A control that the layout lacks is skipped.
void CFilterDialog::PlaceButtons()
{
    const int32_t h = Height();
    if (CDialogControl* ok = GetControl(1)) ok->SetRect(5, h - 40, 60, 25);
    if (CDialogControl* cancel = GetControl(2)) cancel->SetRect(70, h - 40, 90, 25);
    if (auto* apply = dynamic_cast<CSButton*>(GetControl(kApplyButtonId))) {
        const size_t length = std::char_traits<char16_t>::length(apply->Caption());
        // Captions of up to five characters keep the width 70; longer ones get 14 pixels a
        // character, so 8 characters give 112.
        const int32_t width = length > 5 ? static_cast<int32_t>(length) * 14 : 70;
        apply->SetRect(165, h - 40, width, 25);
    }
}

// Builds the panel, its buttons and the two views to the right of the controls. A failure at any
// step returns 0, which makes OnInitDialog fail as well.
int32_t CFilterDialog::CreateViews()
{
    const int32_t w = m_controlsWidth;
    const int32_t h = Height();
    if (!m_viewPanel.Create(m_window, this, kViewPanelId, w + 10, 50, w + 30, 220, 2)) return 0;
    AddChild(&m_viewPanel);
    m_viewIcons.Clear();
    // The view buttons use frames 0 to 4, the blend button 5 and the mask button 6 or 7. Testing
    // for 8 frames here is what allows the indexing below without further checks.
    if (!LoadImageFrames(std::u16string_view(GetBasicPath(u"viewmode.png")), m_viewIcons, kIconWidth) ||
        m_viewIcons.Count() < 8)
        return 0;
    for (const ViewButton& b : kViewButtons) {
        const int32_t top = b.mode * kPanelButton;
        if (!m_viewPanel.AddItem(kViewButtonFirst + b.mode, kPanelToggleButton, nullptr, GetLocalString(b.tip),
                                 &m_viewIcons[b.icon], 0, top, kPanelButton, top + kPanelButton))
            return 0;
    }
    if (!m_viewPanel.AddItem(kBlendButtonId, kPanelPushButton, nullptr, GetLocalString(u"viewBlendMode"),
                             &m_viewIcons[5], 0, 120, kPanelButton, 140))
        return 0;
    // The mask button appears only when there is something to choose: a selection or at least one
    // named mask.
    if (m_document != nullptr && (m_document->GetSelection() != nullptr || !m_document->m_masks.empty())) {
        if (!m_viewPanel.AddItem(kMaskButtonId, kPanelPushButton, nullptr, GetLocalString(u"viewMask"),
                                 &m_viewIcons[m_mask ? 6 : 7], 0, 140, kPanelButton, 160))
            return 0;
    }
    // Kept as edges, not as a size. SetViewMode relies on the 35 pixels at the left and the 5 at
    // the right to work out the full width again.
    m_viewRect = {w + 35, 30, Width() - 5, h - 5};
    m_progressRect = {w + 5, 250, w + 20, h - 50};
    const SpriteRect v = m_viewRect;
    if (!m_beforeView.Create(m_window, this, kBeforeViewId, v.left, v.top, v.right, v.bottom, 2)) return 0;
    AddChild(&m_beforeView);
    // Both views start on the same rectangle; SetViewMode later divides it or hides one of them.
    m_beforeView.Show(0);
    m_beforeView.SetPlaneImage(&m_before, GetLocalString(u"viewBefore"));
    if (!m_afterView.Create(m_window, this, kAfterViewId, v.left, v.top, v.right, v.bottom, 2)) return 0;
    AddChild(&m_afterView);
    m_afterView.SetPlaneImage(m_live, GetLocalString(u"viewAfter"));
    return 1;
}

void CFilterDialog::SetApplyEnabled(bool enabled)
{
    if (CDialogControl* apply = GetControl(kApplyButtonId)) {
        apply->m_enabled = enabled ? 1 : 0;
        apply->MarkDirty();
    }
}

// Modes out of range and the mode already shown are ignored. The check marks are cleared and set
// here, so the panel also follows a change made by code, such as picking.
void CFilterDialog::SetViewMode(int32_t mode)
{
    if (mode < kViewBefore || mode > kViewDocument || mode == m_viewMode) return;
    m_viewPanel.UncheckAllItems();
    m_viewPanel.SetItemCheck(kViewButtonFirst + mode, 1);
    m_viewPanel.MarkDirty();
    const int32_t old = m_viewMode;
    m_viewMode = mode;
    const SpriteRect v = m_viewRect;
    // SetRect takes a width and a height, while m_viewRect holds edges.
    const int32_t vw = v.right - v.left;
    const int32_t vh = v.bottom - v.top;
    // The dialog was narrowed, so its full width has to be rebuilt before the views are placed.
    // With controls of 300 and a full width of 1000, the views span 335 to 995, vw is 660, and 300
    // + 660 + 40 gives 1000 again.
    if (old == kViewDocument) {
        SetRect(m_left, m_top, m_controlsWidth + vw + 40, Height());
        m_closeButton.SetRect(Width() - 27, 7, 20, 20);
    }
    switch (mode) {
    case kViewBefore:
        m_beforeView.SetRect(v.left, v.top, vw, vh);
        m_beforeView.Show(1);
        m_afterView.Show(0);
        break;
    case kViewAfter:
        m_afterView.SetRect(v.left, v.top, vw, vh);
        m_afterView.Show(1);
        m_beforeView.Show(0);
        break;
    case kViewSideBySide:
        m_beforeView.SetRect(v.left, v.top, vw / 2, vh);
        m_afterView.SetRect(v.left + vw / 2, v.top, vw / 2, vh);
        m_beforeView.Show(1);
        m_afterView.Show(1);
        break;
    case kViewAboveBelow:
        m_beforeView.SetRect(v.left, v.top, vw, vh / 2);
        m_afterView.SetRect(v.left, v.top + vh / 2, vw, vh / 2);
        m_beforeView.Show(1);
        m_afterView.Show(1);
        break;
    default:
        m_beforeView.Show(0);
        m_afterView.Show(0);
        // The 35 pixels beside the controls keep the button panel, which ends at m_controlsWidth +
        // 30, within reach, so another mode can still be chosen.
        SetRect(m_left, m_top, m_controlsWidth + 35, Height());
        // The close button stays on the narrowed dialog.
        m_closeButton.SetRect(Width() - 27, 7, 20, 20);
        // In the other modes FinishRun does not redraw the editor, so it may show an older result
        // at the moment it comes into view.
        MarkDocumentChanged(CurrentEditDoc());
        break;
    }
    MarkDirty();
}

// Switching on remembers the current mode, overwriting the one remembered before, so on and off
// calls have to alternate. If the before view is already shown, both mode changes have no effect
// and only the clicks and the cursor differ.
void CFilterDialog::SetBeforeViewPicking(bool on)
{
    if (on) {
        m_viewModeBeforePicking = m_viewMode;
        SetViewMode(kViewBefore);
        m_beforeView.m_reportClicks = 1;
        m_beforeView.m_cursor = static_cast<int32_t>(platform::CursorKind::Cross);
    } else {
        m_beforeView.m_reportClicks = 0;
        m_beforeView.m_cursor = -1;
        SetViewMode(m_viewModeBeforePicking);
    }
}

// p1 tells the view's messages apart: 1 is a click, 0 a change of zoom or scroll, which OnMessage
// handles. On false, x and y are left as they were.
bool CFilterDialog::IsBeforeViewClick(const SpriteMessage& message, int32_t& x, int32_t& y) const
{
    if (message.code != kSmPicViewChanged || message.p1 != 1 || message.sender != &m_beforeView) return false;
    // The position is packed with x in the low 16 bits and y in the high 16: 0x00140064 gives x =
    // 100 and y = 20.
    const auto packed = static_cast<uint32_t>(message.p2);
    x = static_cast<int32_t>(packed & 0xFFFF);
    y = static_cast<int32_t>(packed >> 16);
    return true;
}

int32_t CFilterDialog::Draw(uint32_t tick)
{
    // Read before the base class draws, so the decision rests on the state the dialog had on
    // entry.
    const bool full = m_dirty.load() && m_surface.HasPixels();
    int32_t changed = CAlgorithmDialog::Draw(tick);
    if (full && m_controlsWidth > 0) {
        const int32_t w = m_controlsWidth;
        // The dividing line runs down at the controls' edge, slants 30 pixels to the right below
        // the button panel, and goes on at w + 30. The bend leaves m_progressRect, which starts at
        // w + 5 and y = 250, on the controls' side.
        for (int32_t y = 40; y < 220; ++y) PutGrey(m_surface, w, y);
        for (int32_t d = 0; d < 30; ++d) PutGrey(m_surface, w + d, 220 + d);
        for (int32_t y = 250; y < m_surface.height - 10; ++y) PutGrey(m_surface, w + 30, y);
        // The right edge w + 31 takes in the lower line's column w + 30.
        Invalidate(w, 40, w + 31, m_surface.height - 10);
        changed = 1;
    }
    return changed;
}

// Whatever is handled here still goes on to the base class at the end, so a case must not assume
// that it is the last to see the message.
int32_t CFilterDialog::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmButtonClicked:
        if (message.p1 == kApplyButtonId) Apply();
        break;
    case kSmPanelClicked:
        if (message.sender == &m_viewPanel) {
            const auto id = static_cast<int32_t>(message.p1);
            if (id == kBlendButtonId) {
                ShowBlendDialog();
            } else if (id == kMaskButtonId) {
                ShowMaskMenu();
            } else if (id >= kViewButtonFirst && id <= kViewButtonFirst + kViewDocument) {
                SetViewMode(id - kViewButtonFirst);
            }
        }
        break;
    case kSmPicViewChanged:
        // Zoom and scroll follow between the two views.
        if (message.p1 == 0) {
            if (message.sender == &m_beforeView) m_afterView.CopyViewState(m_beforeView);
            if (message.sender == &m_afterView) m_beforeView.CopyViewState(m_afterView);
        }
        break;
    case kSmMenuCommand:
        OnMaskChoice(static_cast<int32_t>(message.p1));
        break;
    default:
        break;
    }
    return CAlgorithmDialog::OnMessage(message);
}

// Works in place on the fresh output of a run, so it may be applied once to a result. In normal
// mode at 50 percent opacity, a second pass would halve the change again.
void CFilterDialog::FinishRun()
{
    // The layer and the before image are combined pixel by pixel, which needs equal sizes;
    // otherwise the result stays as computed.
    if (m_live != nullptr && m_live->width == m_before.width && m_live->height == m_before.height) {
        // Blend, then mask, in one pass over the layer.
        const Gray8* mask = m_mask;
        // The mask is as large as the document, not the layer. One of another size cannot be lined
        // up and is treated as no mask.
        if (mask != nullptr && (m_document == nullptr || mask->width != m_document->m_width ||
                                mask->height != m_document->m_height))
            mask = nullptr;
        int32_t x0 = 0, y0 = 0;
        // The layer may lie anywhere in the document, so its offset is needed to find the mask
        // value that belongs to a layer pixel.
        LayerOffsetOfImage(m_document, m_live, x0, y0);
        FinishResultPixels(*m_live, m_before, static_cast<uint8_t>(m_blendMode), m_blendOpacity, mask, x0, y0);
    }
    m_afterView.MarkDirty();
    m_afterView.m_redrawPicture = 1;
    // The editor behind shows the layer only while the dialog is narrowed;
    // otherwise it is redrawn once, when the dialog ends.
    if (m_viewMode == kViewDocument) MarkDocumentChanged(m_document);
}

void CFilterDialog::HandleRunEnd(int32_t callerId, int32_t ok)
{
    // A run cancelled for a restart is overwritten by the next one.
    if (callerId == 0 && !m_restartPending) FinishRun();
    CAlgorithmDialog::HandleRunEnd(callerId, ok);
    // Asked after the base class has dealt with the end of the run, so Apply stays disabled if a
    // computation is still going on then.
    SetApplyEnabled(!IsComputing());
}

// Once the wait is over, no run in flight and no restart means that the end was already handled,
// and finishing again would blend twice. Otherwise the end is handled here. With a restart
// pending, the first pass starts the new run, the second waits for it, finds no further restart,
// and finishes it.
void CFilterDialog::SettleRuns()
{
    for (;;) {
        WaitForAlgorithmThread(false);
        if (!IsComputing() && !m_restartPending) return;
        const bool restart = m_restartPending != 0;
        ForgetRunsInFlight();
        m_restartPending = 0;
        if (restart) {
            StartCompute();
            // If no run is in flight after StartCompute, there is nothing to wait for and the
            // result is finished at once.
            if (IsComputing()) continue;
        }
        FinishRun();
        return;
    }
}

// Blends in place, so ApplyMask has to come after it, and calling it twice on one result applies
// the opacity twice. FinishRun does both steps through a single call instead.
void CFilterDialog::BlendResult()
{
    if (m_live == nullptr) return;
    BlendResultPixels(*m_live, m_before, static_cast<uint8_t>(m_blendMode), m_blendOpacity);
}

// Same conditions as in FinishRun: a mask that does not have the document's size changes nothing.
void CFilterDialog::ApplyMask(const Gray8* mask)
{
    if (m_live == nullptr || mask == nullptr || m_document == nullptr) return;
    if (mask->width != m_document->m_width || mask->height != m_document->m_height) return;
    int32_t x0 = 0, y0 = 0;
    LayerOffsetOfImage(m_document, m_live, x0, y0);
    ApplyMaskPixels(*m_live, m_before, *mask, x0, y0);
}

void CFilterDialog::ShowApplyError()
{
    ShowMessageBox(GetLocalString(u"errorApply"), 3, kMessageBoxOk);
}

// Saves m_before, so it must run before Apply overwrites that image. The path and the flag are set
// only after everything was written; until then RestoreLive relies on m_before.
int32_t CFilterDialog::WriteBackup()
{
    platform::CFile file;
    std::string path;
    if (!platform::CreateTempFile("filter", file, path)) return 0;
    const bool written = file.WriteU32(static_cast<uint32_t>(m_before.width)) &&
                         file.WriteU32(static_cast<uint32_t>(m_before.height)) &&
                         file.Write(m_before.data, static_cast<size_t>(m_before.byteSize)) && file.Flush();
    // Closed before the result is looked at, so the file is not open when it has to be deleted.
    file.Close();
    if (!written) {
        // A backup that cannot give the opening state back is no backup.
        platform::DeleteFileAt(path);
        return 0;
    }
    m_backupPath = path;
    m_backupWritten = 1;
    return 1;
}

// May be called repeatedly: the first call empties the path, so later ones, such as the
// destructor's after OnOK, delete nothing.
void CFilterDialog::DeleteBackup()
{
    if (!m_backupPath.empty()) platform::DeleteFileAt(m_backupPath);
    m_backupPath.clear();
    m_backupWritten = 0;
}

// The order matters: settle the runs, save the opening state, and only then let the result replace
// m_before. If the backup fails, m_before is untouched and Cancel can still restore from it.
void CFilterDialog::Apply()
{
    SettleRuns();
    if (m_live == nullptr || !m_before.HasPixels()) return;
    // Later Applies keep the first file, since by then m_before holds an applied result and no
    // longer the opening state.
    if (!m_backupWritten && !WriteBackup()) {
        ShowApplyError();
        return;
    }
    if (!CopyPixelsInto(m_before, *m_live)) {
        ShowApplyError();
        return;
    }
    m_beforeView.MarkDirty();
    m_beforeView.m_redrawPicture = 1;
    m_applied = 1;
    OnApplied();
    // The before image and the layer are now equal, so there is nothing to apply until another run
    // ends.
    SetApplyEnabled(false);
}

// Without a backup, m_before is still the opening state and is copied back. With one, the file is
// read straight into the layer's own block.
void CFilterDialog::RestoreLive()
{
    if (m_live == nullptr) return;
    if (m_backupWritten) {
        bool restored = false;
        platform::CFile file;
        if (file.Open(m_backupPath, platform::CFile::kRead)) {
            uint32_t width = 0, height = 0;
            // The stored size must match the layer, because the read below fills exactly byteSize
            // bytes of the existing block.
            if (file.ReadU32(width) && file.ReadU32(height) && static_cast<int32_t>(width) == m_live->width &&
                static_cast<int32_t>(height) == m_live->height && m_live->HasPixels()) {
                restored = file.ReadExact(m_live->data, static_cast<size_t>(m_live->byteSize)) != 0;
            }
            file.Close();
        }
        // Also covers a read that broke off halfway: the whole layer is overwritten with m_before,
        // which then holds the state of the last Apply.
        if (!restored) CopyPixelsInto(*m_live, m_before);
        DeleteBackup();
    } else if (m_before.HasPixels()) {
        CopyPixelsInto(*m_live, m_before);
    }
}

void CFilterDialog::OnCancel()
{
    // The run has to be over before the restore, or it could write its result over the restored
    // pixels.
    WaitForAlgorithmThread(true);
    RestoreLive();
    MarkDocumentChanged(m_document);
    m_maskMenu.Close(false);
    CAlgorithmDialog::OnCancel();
}

int32_t CFilterDialog::OnOK()
{
    SettleRuns();
    // Needed in the modes that cover the editor, where FinishRun leaves the document unmarked.
    MarkDocumentChanged(m_document);
    const int32_t ok = CAlgorithmDialog::OnOK();
    // The backup goes only when the dialog really ends: a refused OK keeps
    // Cancel able to give the opening state back.
    if (ok) {
        DeleteBackup();
        m_maskMenu.Close(false);
    }
    return ok;
}

// AddHistory hands on only a type and the caller's parameters, and adds nothing about mask, blend
// or earlier Applies. The backup flag is tested besides m_applied because an Apply can write the
// file and then fail to copy the image.
bool CFilterDialog::IsReplayable() const
{
    return m_mask == nullptr && !m_applied && !m_backupWritten && m_blendMode == 0 && m_blendOpacity >= 100;
}

int32_t CFilterDialog::AddHistory(uint16_t stepType, const char16_t* nameKey, uint16_t paramSize,
                                  const void* params)
{
    if (!m_autoDocument || m_historyTarget == nullptr) return 0;
    const bool replayable = IsReplayable();
    return HistoryAddStep(*m_historyTarget, kHistoryLayer, -1, GetLocalString(nameKey), replayable ? 1 : 0,
                          replayable ? stepType : 0, replayable ? params : nullptr, replayable ? paramSize : 0);
}

// Frame 6 stands for a mask in use and 7 for none, as in CreateViews. The count is tested because
// the frames may not have been loaded.
void CFilterDialog::SetMaskIcon()
{
    if (m_viewIcons.Count() >= 8) m_viewPanel.SetItemImage(kMaskButtonId, &m_viewIcons[m_mask ? 6 : 7]);
}

void CFilterDialog::OnMaskChoice(int32_t id)
{
    if (id == kMaskMenuWhole) {
        // m_mask may point at m_ownMask, so it is redirected before that plane is freed; the
        // selection branch keeps the same order.
        m_mask = nullptr;
        FreeGray8(m_ownMask);
        m_chosenMask = -1;
    } else if (id == kMaskMenuSelection) {
        m_mask = m_document ? m_document->GetSelection() : nullptr;
        FreeGray8(m_ownMask);
        m_chosenMask = -1;
    } else if (id >= kMaskMenuFirstMask && id <= kMaskMenuLastMask) {
        const auto index = static_cast<size_t>(id - kMaskMenuFirstMask);
        if (m_document != nullptr && index < m_document->m_masks.size()) {
            // Built in a local plane first, so the mask in use survives if the copy fails. Command
            // 9003 gives index 2, which is checked against the document's present list.
            Gray8 plane{};
            if (CopyMaskToPlane(plane, *m_document->m_masks[index], m_document->m_width, m_document->m_height)) {
                FreeGray8(m_ownMask);
                m_ownMask = plane;
                m_mask = &m_ownMask;
                m_chosenMask = static_cast<int32_t>(index);
            } else {
                FreeGray8(plane);
            }
        }
    } else {
        // OnMessage passes on any menu command, so a foreign id must not start a run.
        return;
    }
    SetMaskIcon();
    // The pixels in the layer were already limited by the old mask, so the new one needs a fresh
    // result.
    RequestCompute();
}

void CFilterDialog::ShowMaskMenu()
{
    if (m_document == nullptr || m_window == nullptr) return;
    int32_t choice = -2;
    // m_chosenMask is -1 both for the whole layer and for the selection; m_mask tells the two
    // apart.
    if (m_mask != nullptr && m_chosenMask < 0) {
        choice = -1;
    } else if (m_chosenMask >= 0 && static_cast<size_t>(m_chosenMask) < m_document->m_masks.size()) {
        choice = m_chosenMask;
    }
    FillMaskMenu(m_maskMenu, choice, *m_document);
    // In panel coordinates this is the right end of the mask button's top edge, as the button
    // fills 0 to 20 across and 140 to 160 down.
    const SpritePoint at = m_viewPanel.ClientToWindow({20, 140});
    m_maskMenu.ShowMenu(m_window, true, true, this, at.x, at.y);
}

// The modal dialog edits its own copies, so leaving it with anything but 1 changes nothing here.
// The opacity is limited to 0 to 100 before the comparison, so 130 counts as 100 and starts no run
// if it was 100 already.
void CFilterDialog::ShowBlendDialog()
{
    CFilterBlendDlg dialog;
    if (!dialog.CreateFromTemplate(kFilterBlendLayout)) return;
    dialog.m_blendMode = m_blendMode;
    dialog.m_blendOpacity = m_blendOpacity;
    if (dialog.DoModal() != 1) return;
    const auto opacity = static_cast<uint16_t>(std::clamp(dialog.m_blendOpacity, 0, 100));
    if (dialog.m_blendMode == m_blendMode && opacity == m_blendOpacity) return;
    m_blendMode = dialog.m_blendMode;
    m_blendOpacity = opacity;
    RequestCompute();
}

void FillMaskMenu(CSMenu& menu, int32_t choice, const CBVDoc& document)
{
    // Closed and emptied first, as the same menu object is filled again each time it is shown.
    menu.Close(false);
    menu.m_items.clear();
    menu.AddItem(u"A", kMaskMenuWhole, GetLocalString(u"menuMaskSelAll"), nullptr);
    menu.CheckItem(kMaskMenuWhole, choice == -2);
    if (document.m_selection.HasPixels()) {
        menu.AddItem(u"C", kMaskMenuSelection, GetLocalString(u"menuMaskSelCur"), nullptr);
        menu.CheckItem(kMaskMenuSelection, choice == -1);
    }
    if (!document.m_masks.empty()) {
        // A row without text and with id 0 separates the fixed choices from the named masks.
        menu.AddItem(u"", 0, nullptr, nullptr);
        menu.m_items.back()->rowHeight = 10;
        for (size_t i = 0; i < document.m_masks.size(); ++i) {
            const auto command = static_cast<int32_t>(kMaskMenuFirstMask + i);
            menu.AddItem(u"", command, document.m_masks[i]->name, nullptr);
            menu.CheckItem(command, choice == static_cast<int32_t>(i));
        }
    }
}

// Copies the part of the mask that lies inside the document; the rest of the plane stays 0. A mask
// without pixels gives an all-zero plane and still counts as done.
int32_t CopyMaskToPlane(Gray8& plane, const DocMask& mask, int32_t docWidth, int32_t docHeight)
{
    if (!CreateGray8(plane, docWidth, docHeight)) return 0;
    std::memset(plane.data, 0, static_cast<size_t>(plane.byteSize));
    const Gray8& source = mask.plane;
    if (!source.HasPixels()) return 1;
    for (int32_t y = 0; y < source.height; ++y) {
        // Computed in 64 bits, so a large offset cannot overflow before it is compared with the
        // document's height.
        const int64_t docY = int64_t{mask.y} + y;
        if (docY < 0 || docY >= docHeight) continue;
        // From and to are columns of the mask. With x = -5, a mask 20 wide and a document 10 wide,
        // they are 5 and 15: ten bytes go to the plane's columns 0 to 9.
        const int64_t from = std::max<int64_t>(0, -int64_t{mask.x});
        const int64_t to = std::min<int64_t>(source.width, int64_t{docWidth} - mask.x);
        if (to <= from) continue;
        std::memcpy(plane.Row(static_cast<int32_t>(docY)) + mask.x + from, source.Row(y) + from,
                    static_cast<size_t>(to - from));
    }
    return 1;
}
