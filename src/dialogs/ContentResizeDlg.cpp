/*
 * Carves the current layer in worker runs and writes the result back when the user confirms.
 * StartAnalysis comes first; when that run ends, OnComputeDone calls UpdateTarget, which turns the
 * handle's position into a target size and requests a preview run. The preview's result lands in
 * m_carved and, converted to 8 bits, in m_preview, which Draw reads under m_lock. Drags and
 * presets move m_handle and then go through UpdateTarget, while a new protect mask goes back to
 * StartAnalysis. OnOK may have to wait for a matching result: it sets m_okPending, and
 * OnComputeDone calls it again.
 */
#include "dialogs/ContentResizeDlg.h"

#include <algorithm>
#include <mutex>

#include "app/DialogHost.h"
#include "app/FilterDialog.h"
#include "core/BVDoc.h"
#include "core/ColorConvert.h"
#include "core/DocGeometry.h"
#include "core/HistoryStore.h"
#include "core/ImageResample.h"
#include "dialogs/DialogControls.h"
#include "dialogs/SizeDialogHelpers.h"
#include "ui/DrawKit.h"
#include "ui/DrawPrimitives.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr Pixel8 kFrameColour{0xE6, 0xE6, 0xE6, 0xFF};
constexpr Pixel8 kBlack{0, 0, 0, 0xFF};

// Falls back to the key itself when no translation is found, so callers can pass the result on
// without a null check.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

// Clips each pixel on its own, so an outline may run partly or wholly off the surface, as the
// dashed frame five pixels outside m_outer can.
void Put(ImageBGRA8& s, int32_t x, int32_t y, Pixel8 c)
{
    if (x >= 0 && y >= 0 && x < s.width && y < s.height) s.Row(y)[x] = c;
}

// A one-pixel rectangle outline, right and bottom inclusive; dashed: 4 on, 4 off.
void Outline(ImageBGRA8& s, int32_t l, int32_t t, int32_t r, int32_t b, Pixel8 c, bool dashed)
{
    for (int32_t x = l; x <= r; ++x) {
        // Bit 2 of the distance from the start makes the dashes: offsets 0 to 3 are drawn, 4 to 7
        // skipped, 8 to 11 drawn again.
        if (dashed && ((x - l) & 4)) continue;
        Put(s, x, t, c);
        Put(s, x, b, c);
    }
    for (int32_t y = t; y <= b; ++y) {
        if (dashed && ((y - t) & 4)) continue;
        Put(s, l, y, c);
        Put(s, r, y, c);
    }
}

// The part of a mask plane at (x, y) that lies on a w x h canvas; false
// when none does (the mask is then dropped).
bool CropMaskToCanvas(DocMask& mask, int32_t width, int32_t height)
{
    // A mask without pixels has nothing to cut and is kept.
    if (!mask.plane.HasPixels()) return true;
    // The bounds are in the mask's own pixels, right and bottom inclusive. A mask 50 wide at x =
    // -10 on a canvas 30 wide gives left = 10 and right = min(50, 40) - 1 = 39, so 30 columns
    // stay.
    const int32_t left = std::max(0, -mask.x), top = std::max(0, -mask.y);
    const int32_t right = std::min(mask.plane.width, width - mask.x) - 1;
    const int32_t bottom = std::min(mask.plane.height, height - mask.y) - 1;
    if (right < left || bottom < top) return false;
    if (left == 0 && top == 0 && right == mask.plane.width - 1 && bottom == mask.plane.height - 1) return true;
    // A failed crop counts as "drop the mask", since the uncut plane would still reach beyond the
    // canvas.
    if (!CropGray8(mask.plane, left, top, right, bottom)) return false;
    // The origin moves by what was cut off at the left and top, so the remaining pixels keep their
    // place on the canvas: -10 + 10 = 0 in the example above.
    mask.x += left;
    mask.y += top;
    return true;
}

}  // namespace

std::vector<LockRatioPreset> PresetsForOrientation(const std::vector<LockRatioPreset>& presets, int32_t width,
                                                   int32_t height)
{
    std::vector<LockRatioPreset> shown;
    for (const LockRatioPreset& p : presets) {
        if (p.width <= 0 || p.height <= 0) continue;  // not a ratio
        // Both comparisons include equality, so a square preset suits landscape and portrait
        // documents alike.
        const bool suits = width == height || (height < width ? p.width >= p.height : p.height >= p.width);
        if (suits) shown.push_back(p);
    }
    return shown;
}

CContentResizeDlg::CContentResizeDlg() : m_messageBox(ShowMessageBox)
{
    m_params.size = 24;
}

CContentResizeDlg::~CContentResizeDlg()
{
    // A run holds the addresses of m_algorithm, m_carved, m_params and possibly m_ownPlane, all
    // members of this object, so it has to end before the buffers below are freed.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    m_runsInFlight = 0;
    m_menu.Close(false);
    m_menu.Release(0);
    FreeGray8(m_ownPlane);
    FreeImageBuffer(m_carved);
    FreeImageBuffer(m_preview);
    FreeImageBuffer(m_scaled);
    FreeImageBuffer(m_corner);
}

void CContentResizeDlg::LoadShownPresets()
{
    // Cleared first, so when the presets can't be loaded the list is empty and the menu offers
    // only the custom entry.
    m_shownPresets.clear();
    if (!LoadRatioPresets(m_presetList) || m_presetList.presets.empty() || m_document == nullptr) return;
    m_shownPresets = PresetsForOrientation(m_presetList.presets, m_document->m_width, m_document->m_height);
}

// Returns 0 when something the dialog needs is missing or the layer is under 2 pixels in either
// direction. StartAnalysis comes last because it reads m_layerImage and changes the state of the
// controls.
int32_t CContentResizeDlg::OnInitDialog()
{
    if (!CAlgorithmDialog::OnInitDialog()) return 0;
    FitToWorkspace(50);
    if (m_document == nullptr) return 0;
    LoadShownPresets();
    if (!LoadSkinImage(m_corner, GetSkinPath(u"corner.png"))) return 0;
    if (CDialogControl* label = GetControl(kContentResizeAnalyseLabel)) label->Show(0);
    // Points at the layer's own pixels, not at a copy; FinishOK compares this address with the
    // active layer before it writes.
    m_layerImage = m_document->GetCurrentLayerImage();
    if (m_layerImage == nullptr || m_layerImage->width < 2 || m_layerImage->height < 2) return 0;
    m_targetWidth = m_layerImage->width;
    m_targetHeight = m_layerImage->height;
    SetDropDownButton(*this, kContentResizeProtectButton, Text(u"dlgNone"));
    SetDropDownButton(*this, kContentResizePresetButton, Text(u"dlgCustom"));
    StartAnalysis();
    return 1;
}

// Lays everything out from the separator, whose left and right edges stay fixed: the left column
// ends at e, and the preview area takes the rest from r + 10. OK spans e - 160 to e - 90 and
// Cancel e - 80 to e - 10, so both gaps are 10 pixels.
void CContentResizeDlg::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CAlgorithmDialog::SetRect(left, top, width, height);
    const int32_t w = width, h = height;
    CDialogControl* separator = GetControl(kContentResizeSeparator);
    if (separator == nullptr) return;
    const int32_t e = separator->m_left, r = separator->m_right;
    if (CDialogControl* ok = GetControl(1)) ok->SetRect(e - 160, h - 35, 70, 25);
    if (CDialogControl* cancel = GetControl(2)) cancel->SetRect(e - 80, h - 35, 70, 25);
    m_closeButton.SetRect(w - 27, 7, 20, 20);
    separator->SetRect(e, separator->m_top, r - e, h - 40 - separator->m_top);
    if (CDialogControl* label = GetControl(kContentResizeAnalyseLabel)) label->SetRect(10, h - 90, e - 20, 20);
    m_progressRect = SpriteRect{10, h - 60, e - 10, h - 45};
    m_previewArea = SpriteRect{r + 10, 40, w - 10, h - 10};
    // Until the first preview arrives the handle is at -1 and there is no frame to refit;
    // OnComputeDone then lays it out.
    if (m_handle.x != -1) LayoutFrame();
    MarkDirty();
}

void CContentResizeDlg::EnableButtons(bool enabled)
{
    for (int32_t id : {kContentResizePresetButton, kContentResizeProtectButton}) {
        if (CDialogControl* button = GetControl(id)) {
            button->m_enabled = enabled ? 1 : 0;
            button->m_opacity = enabled ? 255 : 100;
            button->MarkDirty();
        }
    }
}

void CContentResizeDlg::SetButtonCaption(int32_t id, const char16_t* text)
{
    // The cast gives null both for a missing control and for one that isn't a CSButton, so either
    // case is skipped.
    if (auto* button = dynamic_cast<CSButton*>(GetControl(id))) {
        button->SetText(text);
        button->MarkDirty();
    }
}

void CContentResizeDlg::StartAnalysis()
{
    // Set before anything else: from here on the handle, the two menus and OK hold back until
    // OnComputeDone clears it.
    m_analysing = 1;
    if (IsComputing()) {
        // A preview under way belongs to the old analysis.
        WaitForAlgorithmThread(true);
        ForgetRunsInFlight();
        // A queued preview restart is dropped as well, because the end of this analysis requests a
        // preview of its own.
        m_restartPending = 0;
    }
    if (CDialogControl* label = GetControl(kContentResizeAnalyseLabel)) label->Show(1);
    EnableButtons(false);
    // Reset only after the wait above, since a preview under way was given the address of these
    // same parameters.
    m_params = ContentAwareScaleParams{};
    m_params.size = 24;
    m_params.protectMask = m_protect;
    m_params.analyseOnly = 1;
    // Makes each earlier result stale: OnOK accepts one only if its m_resultAnalysis equals this
    // count.
    ++m_analysisCount;
    // A run that can't start goes through the same handler as one that failed, which hides the
    // label, enables the buttons and clears m_analysing.
    if (!StartRun(&m_algorithm, m_layerImage, &m_carved, &m_params, kContentResizeAnalysisRun)) {
        OnComputeDone(kContentResizeAnalysisRun, 0);
    }
}

// Uses the target as it stands at the time of the call, so several changes made before a run
// starts end in one preview of the latest size.
void CContentResizeDlg::StartCompute()
{
    if (m_layerImage == nullptr) return;
    m_params = ContentAwareScaleParams{};
    m_params.size = 24;
    m_params.targetWidth = m_targetWidth;
    m_params.targetHeight = m_targetHeight;
    m_params.protectMask = m_protect;
    m_params.analyseOnly = 0;
    if (!StartRun(&m_algorithm, m_layerImage, &m_carved, &m_params, kContentResizePreviewRun)) {
        OnComputeDone(kContentResizePreviewRun, 0);
    }
}

// Ends both kinds of run, told apart by callerId. An analysis leads on to a preview; a preview is
// stored for Draw and may complete a waiting OK.
void CContentResizeDlg::OnComputeDone(int32_t callerId, int32_t ok)
{
    if (callerId == kContentResizeAnalysisRun) {
        m_analysing = 0;
        if (CDialogControl* label = GetControl(kContentResizeAnalyseLabel)) label->Show(0);
        EnableButtons(true);
        MarkDirty();
        if (!ok) {
            // Without an analysis no preview follows, so a waiting OK is given up and its button
            // enabled for another try.
            m_okPending = 0;
            EnableOkButton(*this, true);
            CAlgorithmDialog::OnComputeDone(callerId, ok);
            return;
        }
        // Every analysis is followed by a preview at the handle's target, so
        // OK never finds a result of an older analysis.
        UpdateTarget();
        return;
    }
    if (ok && m_carved.HasPixels()) {
        // The conversion runs outside the lock and only the swap inside it, so drawing is held up
        // as briefly as possible.
        ImageBGRA8 fresh{};
        if (ConvertImageToBGRA8New(fresh, m_carved)) {
            std::lock_guard<std::recursive_mutex> guard(m_lock.Native());
            std::swap(m_preview, fresh);
            ++m_previewVersion;
        }
        // After the swap this holds the previous preview.
        FreeImageBuffer(fresh);
        // Recorded even when the 8-bit conversion failed, since OK writes m_carved and not the
        // preview.
        m_resultAnalysis = m_analysisCount;
        m_resultWidth = m_carved.width;
        m_resultHeight = m_carved.height;
        // The first result places the frame and the handle; from then on UpdateTarget reads the
        // target from the handle.
        if (m_handle.x == -1) LayoutFrame();
    }
    MarkDirty();
    // Read before the base handler runs, as that call may change the flag.
    const bool restart = m_restartPending != 0;
    CAlgorithmDialog::OnComputeDone(callerId, ok);
    // A failed run with a restart queued isn't the last word: the waiting OK stays pending for the
    // next run.
    if (!ok && !restart) {
        m_okPending = 0;
        EnableOkButton(*this, true);
    }
    // OnOK repeats all its checks, so if the target has moved meanwhile it requests another
    // preview instead of writing this one.
    if (m_okPending && !IsComputing() && !m_analysing) OnOK();
}

void CContentResizeDlg::LayoutFrame()
{
    if (m_layerImage == nullptr) return;
    const int64_t lw = m_layerImage->width, lh = m_layerImage->height;
    SpriteRect d{m_previewArea.left + 10, m_previewArea.top + 10, m_previewArea.right - 10,
                 m_previewArea.bottom - 10};
    const int64_t W = d.right - d.left, H = d.bottom - d.top;
    if (W <= 0 || H <= 0) return;
    // Compares the shapes by cross-multiplying, without fractions. A 2000 x 1000 layer in an 800 x
    // 600 area gives 800000 < 1200000, so the width is filled, the height becomes 400 and the top
    // moves down by 100.
    if (lh * W < lw * H) {
        const auto h = static_cast<int32_t>(lh * W / lw);
        d.top += static_cast<int32_t>(H - h) / 2;
        d.bottom = d.top + h;
    } else {
        const auto w = static_cast<int32_t>(lw * H / lh);
        d.left += static_cast<int32_t>(W - w) / 2;
        d.right = d.left + w;
    }
    m_outer = d;
    // Scales the target into the frame: a target 1000 wide for a layer 2000 wide puts the handle
    // 400 pixels into a frame of 800. UpdateTarget does the reverse.
    m_handle.x = m_outer.left + static_cast<int32_t>(m_targetWidth * (m_outer.right - m_outer.left) / lw);
    m_handle.y = m_outer.top + static_cast<int32_t>(m_targetHeight * (m_outer.bottom - m_outer.top) / lh);
    MarkDirty();
}

SpriteRect CContentResizeDlg::DrawnRect() const
{
    SpriteRect d = m_outer;
    const int64_t ow = m_outer.right - m_outer.left, oh = m_outer.bottom - m_outer.top;
    const int64_t rw = m_preview.width, rh = m_preview.height;
    // Without a preview the whole frame is returned, which also avoids dividing by zero.
    if (rw <= 0 || rh <= 0 || ow <= 0 || oh <= 0) return d;
    // Fits the result into the frame keeping its shape. In an 800 x 400 frame a 1000 x 1000 result
    // fills the height and is 400 wide, which is where the handle stands for that target.
    if (rh * ow < oh * rw) {
        d.bottom = d.top + static_cast<int32_t>(rh * ow / rw);
    } else {
        d.right = d.left + static_cast<int32_t>(oh * rw / rh);
    }
    return d;
}

void CContentResizeDlg::UpdateTarget()
{
    if (m_layerImage == nullptr) return;
    const int64_t lw = m_layerImage->width, lh = m_layerImage->height;
    const int64_t ow = m_outer.right - m_outer.left, oh = m_outer.bottom - m_outer.top;
    if (m_handle.x != -1 && m_preview.HasPixels() && ow > 0 && oh > 0) {
        // Adding half the frame's width rounds to the nearest pixel: offset 333 in a frame of 800
        // for a layer 2000 wide is 832.5 and gives 833. The frame's right edge gives exactly 2000,
        // so OnOK can recognise an unchanged size.
        const int64_t tw = ((m_handle.x - m_outer.left) * lw + ow / 2) / ow;
        const int64_t th = ((m_handle.y - m_outer.top) * lh + oh / 2) / oh;
        // The carving can only give a picture of at least one pixel.
        m_targetWidth = static_cast<int32_t>(std::clamp<int64_t>(tw, 1, lw));
        m_targetHeight = static_cast<int32_t>(std::clamp<int64_t>(th, 1, lh));
    } else {
        // Before there is a frame and a preview, the target is the layer's full size.
        m_targetWidth = static_cast<int32_t>(lw);
        m_targetHeight = static_cast<int32_t>(lh);
    }
    RequestCompute();
}

// Puts the handle at the corner of the largest rectangle of this ratio in the frame, so one side
// keeps its full length. In an 800 x 400 frame, 1:1 gives 400 x 400 and 4:1 gives 800 x 200.
void CContentResizeDlg::ApplyRatio(int32_t ratioWidth, int32_t ratioHeight)
{
    if (ratioWidth <= 0 || ratioHeight <= 0 || m_handle.x == -1) return;
    const int64_t ow = m_outer.right - m_outer.left, oh = m_outer.bottom - m_outer.top;
    if (oh * ratioWidth < ow * ratioHeight) {
        m_handle = SpritePoint{m_outer.left + static_cast<int32_t>(oh * ratioWidth / ratioHeight), m_outer.bottom};
    } else {
        m_handle = SpritePoint{m_outer.right, m_outer.top + static_cast<int32_t>(ow * ratioHeight / ratioWidth)};
    }
    MarkDirty();
    UpdateTarget();
}

// The grip is the 24-pixel square up and left of the handle, the place where Draw puts the corner
// image.
bool CContentResizeDlg::InHandleBox(int32_t x, int32_t y) const
{
    return m_handle.x != -1 && x >= m_handle.x - 24 && x <= m_handle.x && y >= m_handle.y - 24 && y <= m_handle.y;
}

int32_t CContentResizeDlg::Draw(uint32_t tick)
{
    // Read before the base class draws, since that may clear the flag, and the preview must be
    // painted again whenever the base has redrawn the surface.
    const bool dirty = m_dirty.load() != 0;
    const int32_t changed = CAlgorithmDialog::Draw(tick);
    if (!dirty || !m_surface.HasPixels()) return changed;
    // Keeps OnComputeDone from swapping m_preview while it is being scaled.
    std::lock_guard<std::recursive_mutex> guard(m_lock.Native());
    const SpriteRect a = m_previewArea;
    for (int32_t y = std::max(0, a.top); y < std::min(m_surface.height, a.bottom); ++y) {
        const int32_t l = std::max(0, a.left), r = std::min(m_surface.width, a.right);
        if (r > l) std::fill(m_surface.Row(y) + l, m_surface.Row(y) + r, kBlack);
    }
    if (m_preview.HasPixels() && m_handle.x != -1) {
        const SpriteRect d = DrawnRect();
        // A very narrow result can round down to zero pixels on screen; at least one is kept so
        // there is a valid size to scale to.
        const int32_t dw = std::max(1, d.right - d.left), dh = std::max(1, d.bottom - d.top);
        // Scaled once per result and size, not on every frame of a drag.
        if (m_scaledVersion != m_previewVersion || m_scaled.width != dw || m_scaled.height != dh) {
            FreeImageBuffer(m_scaled);
            // The version moves on only after success, so a failed scaling is tried again at the
            // next redraw.
            if (ResampleImageBGRA8(m_preview, m_scaled, dw, dh, 2, 0, 0, 0, 0)) m_scaledVersion = m_previewVersion;
        }
        if (m_scaled.HasPixels()) AlphaBlendImage(m_surface, m_scaled, d.left, d.top, true, 256);
        const SpriteRect o = m_outer;
        // The dashed frame marks the full size. The solid one ends at the handle and has a black
        // line just inside the light one, so it shows on both bright and dark pictures.
        Outline(m_surface, o.left - 5, o.top - 5, o.right + 5, o.bottom + 5, kFrameColour, true);
        Outline(m_surface, o.left, o.top, m_handle.x, m_handle.y, kFrameColour, false);
        Outline(m_surface, o.left + 1, o.top + 1, m_handle.x - 1, m_handle.y - 1, kBlack, false);
        if (m_corner.HasPixels()) AlphaBlendImage(m_surface, m_corner, m_handle.x - 24, m_handle.y - 24, true, 256);
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

// During a drag only the handle moves; the target and the preview follow when the button is
// released, so no carving is started for each mouse step.
void CContentResizeDlg::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    if (!m_dragging) {
        CAlgorithmDialog::OnMouseMove(x, y, flags);
        return;
    }
    if (m_analysing) return;
    const int32_t R = m_outer.right, B = m_outer.bottom;
    // The side with the larger distance is the one that changes. With R = 800 and B = 400, a
    // pointer at (700, 350) is 100 from the right and 50 from the bottom, so the handle goes to
    // (700, 400) and the height stays full.
    if (B - y >= R - x) {
        m_handle = SpritePoint{R, y};
    } else {
        m_handle = SpritePoint{x, B};
    }
    // Never past the frame, and never past its left or top edge either.
    m_handle.x = std::clamp(m_handle.x, m_outer.left + 1, R);
    // The lower limits keep the rectangle at least one pixel wide and high.
    m_handle.y = std::clamp(m_handle.y, m_outer.top + 1, B);
    MarkDirty();
}

int32_t CContentResizeDlg::OnSetCursor(int32_t x, int32_t y)
{
    // A control lying under the pointer keeps its own cursor, even during a drag.
    if ((m_dragging || InHandleBox(x, y)) && ChildFromPoint(x, y) == nullptr) {
        if (m_window != nullptr) m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::SizeNWSE));
        return 1;
    }
    return CAlgorithmDialog::OnSetCursor(x, y);
}

void CContentResizeDlg::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (InHandleBox(x, y) && !m_analysing && !m_dragging) {
        m_dragging = 1;
        // With the capture, moves and the release reach the dialog even when the pointer leaves
        // it.
        if (m_window != nullptr) m_window->SetSpriteCapture(this);
        return;
    }
    CAlgorithmDialog::OnLButtonDown(x, y, flags);
}

void CContentResizeDlg::OnLButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    if (!m_dragging) {
        CAlgorithmDialog::OnLButtonUp(x, y, flags);
        return;
    }
    if (m_analysing) return;  // the drag goes on until the analysis ends
    // Cleared before the capture is released, so if that leads to OnCaptureLost it returns at once
    // and UpdateTarget runs only once.
    m_dragging = 0;
    if (m_window != nullptr) m_window->ReleaseSpriteCapture(this);
    // A size set by hand need no longer match the preset named on the button.
    SetButtonCaption(kContentResizePresetButton, Text(u"dlgCustom"));
    UpdateTarget();
}

// Losing the capture ends the drag like a release: the handle stays where it was and becomes the
// target.
void CContentResizeDlg::OnCaptureLost()
{
    if (!m_dragging) return;
    m_dragging = 0;
    UpdateTarget();
}

void CContentResizeDlg::ShowPresetMenu()
{
    m_menu.Close(false);
    m_menu.m_items.clear();
    m_menu.AddItem(u"", kContentResizeCustom, Text(u"dlgCustom"), nullptr);
    if (!m_shownPresets.empty()) {
        m_menu.AddItem(u"", 0, nullptr, nullptr);
        for (size_t k = 0; k < m_shownPresets.size(); ++k) {
            const std::u16string name(RatioPresetName(m_shownPresets[k]));
            // The command is the position in the shown list plus the first preset's number, so the
            // third entry is 203; OnMessage subtracts it again. The list therefore mustn't change
            // while the menu is open.
            m_menu.AddItem(u"", kContentResizeFirstPreset + static_cast<int32_t>(k), name.c_str(), nullptr);
        }
    }
    CDialogControl* button = GetControl(kContentResizePresetButton);
    if (button == nullptr || m_window == nullptr) return;
    const SpritePoint corner = button->ClientToWindow({button->Width(), 0});
    m_menu.ShowMenu(m_window, true, false, this, corner.x, corner.y);
}

void CContentResizeDlg::ShowProtectMenu()
{
    if (m_document == nullptr) return;
    // With neither a selection nor a mask there is nothing to choose from, so a message replaces
    // the menu.
    if (!m_document->m_selection.HasPixels() && m_document->m_masks.empty()) {
        m_messageBox(Text(u"nomasktoselect"), 0, kMessageBoxOk);
        return;
    }
    // Tells the menu what is in use: -2 for no protection, -1 for the selection, otherwise the
    // index of the mask.
    const int32_t choice = m_protect == nullptr ? -2 : m_chosenMask >= 0 ? m_chosenMask : -1;
    FillMaskMenu(m_menu, choice, *m_document);
    CDialogControl* button = GetControl(kContentResizeProtectButton);
    if (button == nullptr || m_window == nullptr) return;
    const SpritePoint corner = button->ClientToWindow({button->Width(), 0});
    m_menu.ShowMenu(m_window, true, false, this, corner.x, corner.y);
}

void CContentResizeDlg::ClearProtect()
{
    m_protect = nullptr;
    FreeGray8(m_ownPlane);
    m_chosenMask = -1;
}

// Call it after m_protect has been changed: the new analysis takes the pointer from there, and its
// end brings a preview at the handle's position.
void CContentResizeDlg::ProtectChanged()
{
    SetButtonCaption(kContentResizePresetButton, Text(u"dlgCustom"));
    MarkDirty();
    StartAnalysis();
}

// Handles the two buttons and the commands of both menus, all ignored during an analysis. Each
// message is passed on to the base class afterwards.
int32_t CContentResizeDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked && message.p1 == kContentResizePresetButton && !m_analysing) {
        ShowPresetMenu();
    } else if (message.code == kSmButtonClicked && message.p1 == kContentResizeProtectButton && !m_analysing) {
        ShowProtectMenu();
    } else if (message.code == kSmMenuCommand && m_document != nullptr && !m_analysing) {
        const auto command = static_cast<int32_t>(message.p1);
        if (command == kMaskMenuWhole) {
            // Choosing no protection when there is none already would only repeat the same
            // analysis.
            if (m_protect != nullptr) {
                ClearProtect();
                SetButtonCaption(kContentResizeProtectButton, Text(u"dlgNone"));
                ProtectChanged();
            }
        } else if (command == kMaskMenuSelection && m_document->m_selection.HasPixels()) {
            ClearProtect();
            // Borrowed from the document, so ClearProtect drops the pointer without freeing these
            // pixels.
            m_protect = &m_document->m_selection;
            SetButtonCaption(kContentResizeProtectButton, Text(u"menuMaskSelCur"));
            ProtectChanged();
        } else if (command >= kMaskMenuFirstMask && command <= kMaskMenuLastMask) {
            const auto index = static_cast<size_t>(command - kMaskMenuFirstMask);
            if (index < m_document->m_masks.size()) {
                const DocMask& mask = *m_document->m_masks[index];
                Gray8 plane{};
                // Copied before the old choice is cleared, so a failed copy leaves the protection
                // and its caption as they were.
                if (CopyMaskToPlane(plane, mask, m_document->m_width, m_document->m_height)) {
                    ClearProtect();
                    // The dialog now owns the copied plane; ClearProtect or the destructor frees
                    // it.
                    m_ownPlane = plane;
                    m_protect = &m_ownPlane;
                    m_chosenMask = static_cast<int32_t>(index);
                    SetButtonCaption(kContentResizeProtectButton, mask.name);
                    ProtectChanged();
                }
            }
        } else if (command == kContentResizeCustom) {
            // Changes only the caption; the handle and the target stay where they are.
            SetButtonCaption(kContentResizePresetButton, Text(u"dlgCustom"));
        } else if (command >= kContentResizeFirstPreset &&
                   static_cast<size_t>(command - kContentResizeFirstPreset) < m_shownPresets.size()) {
            const LockRatioPreset& preset = m_shownPresets[static_cast<size_t>(command - kContentResizeFirstPreset)];
            m_ratio[0] = preset.width;
            m_ratio[1] = preset.height;
            ApplyRatio(preset.width, preset.height);
            const std::u16string name(RatioPresetName(preset));
            SetButtonCaption(kContentResizePresetButton, name.c_str());
        }
    }
    return CAlgorithmDialog::OnMessage(message);
}

// Can be passed several times for one click: it writes only when nothing is running and the result
// matches the current target and analysis, and otherwise leaves a request that OnComputeDone picks
// up.
int32_t CContentResizeDlg::OnOK()
{
    if (m_layerImage == nullptr) return 0;
    if (m_analysing || IsComputing() || m_restartPending) {
        // Finished when the run under way has ended.
        m_okPending = 1;
        EnableOkButton(*this, false);
        return 0;
    }
    // At full size there is nothing to carve, so the dialog closes as if cancelled and records no
    // history step.
    if (m_targetWidth == m_layerImage->width && m_targetHeight == m_layerImage->height) {
        m_okPending = 0;
        OnCancel();
        return 0;
    }
    // All three must match: a result of the right size may still come from an analysis with
    // another protect mask.
    if (m_resultAnalysis != m_analysisCount || m_resultWidth != m_targetWidth || m_resultHeight != m_targetHeight) {
        m_okPending = 1;
        EnableOkButton(*this, false);
        RequestCompute();
        return 0;
    }
    m_okPending = 0;
    FinishOK();
    return 0;
}

void CContentResizeDlg::FinishOK()
{
    CBVLayer* layer = m_document->GetActiveLayer();
    // If another layer is active by now, the result doesn't belong to it and nothing is written.
    if (layer == nullptr || &layer->m_pixels != m_layerImage) return;
    {
        // The document is locked before the layer; code that takes both needs the same order to
        // avoid a deadlock.
        std::lock_guard<std::recursive_mutex> docGuard(m_document->m_lock);
        std::lock_guard<std::recursive_mutex> layerGuard(layer->m_lock);
        // The swap hands the carved pixels to the layer without copying them; m_carved then holds
        // the old ones, which are freed once the locks are released.
        std::swap(layer->m_pixels, m_carved);
        // Only layer 0 sets the size of the canvas. Carving another layer leaves the document's
        // size, selection and masks alone.
        if (m_document->m_activeLayer == 0) {
            m_document->m_width = layer->m_pixels.width;
            m_document->m_height = layer->m_pixels.height;
        }
    }
    FreeImageBuffer(m_carved);
    // It may point at the document's selection, which is freed or cropped below.
    m_protect = nullptr;
    if (m_document->m_activeLayer == 0 &&
        (m_document->m_selection.HasPixels() || !m_document->m_masks.empty())) {
        // Asked before the lock: the view keeps drawing behind the box.
        const bool remove = m_messageBox(Text(u"CavasChangeToDeleteMask"), 1, kMessageBoxYesNo) == 6;
        std::lock_guard<std::recursive_mutex> docGuard(m_document->m_lock);
        const int32_t w = m_document->m_width, h = m_document->m_height;
        if (remove) {
            FreeGray8(m_document->m_selection);
            m_document->m_masks.clear();
        } else {
            // The selection and masks must keep to the canvas: cut to it.
            if (m_document->m_selection.HasPixels() &&
                !CropGray8(m_document->m_selection, 0, 0, w - 1, h - 1)) {
                FreeGray8(m_document->m_selection);
            }
            auto& masks = m_document->m_masks;
            // Masks that lie wholly outside the smaller canvas, or can't be cropped, are removed;
            // the others are cut to it.
            masks.erase(std::remove_if(masks.begin(), masks.end(),
                                       [w, h](const std::unique_ptr<DocMask>& m) { return !CropMaskToCanvas(*m, w, h); }),
                        masks.end());
        }
    }
    m_document->m_modified = 1;
    MarkDocumentChanged(m_document);
    // Recorded after the layer, canvas size and masks are final, so the whole-document step holds
    // them all in the same state.
    if (m_autoDocument && m_historyTarget != nullptr) {
        HistoryAddStep(*m_historyTarget, kHistoryDocument, -1, Text(u"CAR"), 0, 0, nullptr, 0);
    }
    CAlgorithmDialog::OnOK();
}
