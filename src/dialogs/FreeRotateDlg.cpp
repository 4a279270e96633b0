/*
 * Runs a slider-driven distortion on the layer image in the background and shows the outcome as a
 * fitted preview with two guide lines. A slider move leads through StartCompute and RunAlgorithm
 * into m_working, and OnComputeDone turns that into m_preview, which Draw scales and paints. OK
 * starts a separate run into m_final, told apart by its caller id, and that branch of
 * OnComputeDone swaps the pixels into the layer and closes the dialog. The barrel dialog plugs its
 * own RunAlgorithm and RecordStep into the same cycle.
 */
#include "dialogs/FreeRotateDlg.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/DialogHost.h"
#include "core/BVDoc.h"
#include "core/ColorConvert.h"
#include "core/HistoryStore.h"
#include "core/ImageResample.h"
#include "dialogs/DialogControls.h"
#include "dialogs/SizeDialogHelpers.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr double kPi = 3.1415926;
constexpr Pixel8 kGuideColour{0xE6, 0xE6, 0xE6, 0xFF};

const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

void FillBlack(ImageBGRA8& surface, const SpriteRect& r)
{
    const int32_t left = std::max(0, r.left), right = std::min(surface.width, r.right);
    for (int32_t y = std::max(0, r.top); y < std::min(surface.height, r.bottom); ++y) {
        // The test is needed because a rectangle wholly outside the surface leaves left beyond
        // right, and std::fill must not get a reversed range.
        if (right > left) std::fill(surface.Row(y) + left, surface.Row(y) + right, Pixel8{0, 0, 0, 255});
    }
}

void Put(ImageBGRA8& surface, int32_t x, int32_t y, Pixel8 colour)
{
    if (x >= 0 && y >= 0 && x < surface.width && y < surface.height) surface.Row(y)[x] = colour;
}

// Dashes of 4 pixels with gaps of 4.
void DashedLine(ImageBGRA8& surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (x0 == x1) {
        for (int32_t y = y0; y <= y1; ++y) {
            // Bit 2 of the offset is clear for 0 to 3 and set for 4 to 7, which gives the dash and
            // then the gap.
            if (((y - y0) & 4) == 0) Put(surface, x0, y, kGuideColour);
        }
    } else {
        for (int32_t x = x0; x <= x1; ++x) {
            if (((x - x0) & 4) == 0) Put(surface, x, y0, kGuideColour);
        }
    }
}

}  // namespace

CFreeRotateDlg::CFreeRotateDlg()
{
    m_autoDocument = 1;
    m_params.size = sizeof(RotateParams);
}

CFreeRotateDlg::~CFreeRotateDlg()
{
    // A run under way writes through a pointer to m_working or m_final, so it has to end before
    // those buffers are freed.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    m_runsInFlight = 0;
    FreeImageBuffer(m_working);
    FreeImageBuffer(m_final);
    FreeImageBuffer(m_preview);
    FreeImageBuffer(m_scaled);
}

int32_t CFreeRotateDlg::OnInitDialog()
{
    if (!CAlgorithmDialog::OnInitDialog()) return 0;
    FitToWorkspace(50);
    // Points at the layer's own pixels and is not owned here. Runs read from it, and OnComputeDone
    // compares it with the active layer before replacing anything.
    m_layerImage = m_document != nullptr ? m_document->GetCurrentLayerImage() : nullptr;
    if (m_layerImage == nullptr || !m_layerImage->HasPixels()) return 0;
    if (!CopyImageBGRA16(m_working, m_layerImage)) return 0;
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"rotateandbarrel.png")), m_icons, 24) ||
        m_icons.Count() < 4) {
        return 0;
    }
    ShowPreviewOf(m_working);
    // The barrel dialog sets m_iconBase to 2 in its constructor and gives this slider its own
    // range after this method returns.
    if (m_iconBase == 0) SetupSlider(*this, kFreeRotateSlider, -180, 180, 0);
    AddDataExchange(kFreeRotateAutoCrop, &m_autoCrop, kDdxUnsigned);
    UpdateData(0);
    return 1;
}

void CFreeRotateDlg::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CAlgorithmDialog::SetRect(left, top, width, height);
    const int32_t w = width, h = height;
    // Slider and check box share the middle two thirds. With w = 1200, t is 800 and e is 200, so
    // the slider covers x 200 to 750 and the check box 800 to 1000.
    const int32_t t = (2 * w) / 3, e = (w - t) / 2;
    CDialogControl* slider = GetControl(kFreeRotateSlider);
    if (slider != nullptr) slider->SetRect(e, h - 70, t - 250, 20);
    if (CDialogControl* check = GetControl(kFreeRotateAutoCrop)) check->SetRect(w - e - 200, h - 70, 200, 25);
    if (CDialogControl* separator = GetControl(kFreeRotateSeparator)) separator->SetRect(10, h - 40, w - 20, 2);
    m_progressRect = SpriteRect{e, h - 70 + 25, e + (t - 250) - 40, h - 70 + 25 + 4};
    if (CDialogControl* ok = GetControl(1)) ok->SetRect((w - 220) / 2, h - 30, 100, 20);
    if (CDialogControl* cancel = GetControl(2)) cancel->SetRect((w - 220) / 2 + 110, h - 30, 100, 20);
    m_closeButton.SetRect(w - 27, 7, 20, 20);
    m_previewArea = SpriteRect{10, 40, w - 10, h - 80};
    // Both guides start a third of the way into the preview area: w = 1200 gives 1210 / 3 = 403,
    // and h = 840 gives 840 / 3 = 280. A new layout puts dragged guides back here.
    m_guideX = (2 * (w / 2) + 10) / 3;
    m_guideY = (2 * ((h - 40) / 2) + 40) / 3;
    // Versions count up from 0, so -1 matches none of them and Draw has to scale again.
    m_scaledVersion = -1;
    MarkDirty();
}

SpriteRect CFreeRotateDlg::DisplayRect() const
{
    SpriteRect d{m_previewArea.left + 10, m_previewArea.top + 10, m_previewArea.right - 10,
                 m_previewArea.bottom - 10};
    const int64_t W = m_previewArea.right - m_previewArea.left, H = m_previewArea.bottom - m_previewArea.top;
    const int64_t w = m_preview.width, h = m_preview.height;
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return d;
    // Comparing cross products, in 64 bits against overflow, tells which direction has slack. A
    // 3000 x 1000 picture in an 1180 x 720 area gives 1180000 < 2160000, so s = 720 - 393 = 327:
    // the top moves down by 163 and the bottom up by 164, which accounts for the odd pixel.
    if (h * W < w * H) {
        const auto s = static_cast<int32_t>(H - h * W / w);
        d.top += s / 2;
        d.bottom = d.bottom + s / 2 - s;
    } else {
        const auto s = static_cast<int32_t>(W - w * H / h);
        d.left += s / 2;
        d.right = d.right + s / 2 - s;
    }
    return d;
}

void CFreeRotateDlg::ShowPreviewOf(const ImageBGRA16& image)
{
    // Conversion happens before the lock is taken, so the render thread is held up just for the
    // swap. On failure the former preview stays.
    ImageBGRA8 fresh{};
    if (!ConvertImageToBGRA8New(fresh, image)) return;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock.Native());
        std::swap(m_preview, fresh);
        ++m_previewVersion;
    }
    FreeImageBuffer(fresh);
    MarkDirty();
}

int32_t CFreeRotateDlg::Draw(uint32_t tick)
{
    // Read before the base draws, because the base may clear the flag while repainting.
    const bool dirty = m_dirty.load() != 0;
    const int32_t changed = CAlgorithmDialog::Draw(tick);
    if (!dirty || !m_surface.HasPixels()) return changed;
    std::lock_guard<std::recursive_mutex> guard(m_lock.Native());
    FillBlack(m_surface, m_previewArea);
    if (CDialogControl* slider = GetControl(kFreeRotateSlider); slider != nullptr && m_icons.Count() >= 4) {
        AlphaBlendImage(m_surface, m_icons[m_iconBase], slider->m_left - 30, slider->m_top - 2, true, 256);
        AlphaBlendImage(m_surface, m_icons[m_iconBase + 1], slider->m_right + 6, slider->m_top - 2, true, 256);
    }
    const SpriteRect d = DisplayRect();
    if (m_preview.HasPixels() && d.right > d.left && d.bottom > d.top) {
        // Scaled once per result and size, not on every frame.
        if (m_scaledVersion != m_previewVersion || m_scaled.width != d.right - d.left ||
            m_scaled.height != d.bottom - d.top) {
            FreeImageBuffer(m_scaled);
            if (ResampleImageBGRA8(m_preview, m_scaled, d.right - d.left, d.bottom - d.top, 2, 0, 0, 0, 0)) {
                // Set on success alone: a failed scaling leaves the versions unequal, and the next
                // repaint tries again.
                m_scaledVersion = m_previewVersion;
            }
        }
        if (m_scaled.HasPixels()) AlphaBlendImage(m_surface, m_scaled, d.left, d.top, true, 256);
        const ImageList& icons = GetUIResources().kit.controlIcons;
        const ImageBGRA8* marker = icons.Count() > ControlIcon::kShiftMarker ? &icons[ControlIcon::kShiftMarker] : nullptr;
        DashedLine(m_surface, m_guideX, d.top, m_guideX, d.bottom);
        DashedLine(m_surface, d.left, m_guideY, d.right, m_guideY);
        if (marker != nullptr) {
            AlphaBlendImage(m_surface, *marker, m_guideX - 5, (d.top + d.bottom) / 2 - 5, true, 256);
            AlphaBlendImage(m_surface, *marker, (d.left + d.right) / 2 - 5, m_guideY - 5, true, 256);
        }
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

int32_t CFreeRotateDlg::GuideAt(int32_t x, int32_t y, int32_t reach) const
{
    const SpriteRect d = DisplayRect();
    if (x < d.left || x >= d.right || y < d.top || y >= d.bottom) return 0;
    if (std::abs(y - m_guideY) <= reach) return 2;
    if (std::abs(x - m_guideX) <= reach) return 1;
    return 0;
}

void CFreeRotateDlg::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    if (m_guideDrag != 0) {
        const SpriteRect d = DisplayRect();
        // The right and bottom edges are allowed here though GuideAt excludes them. A guide parked
        // at d.right = 1170 can still be grabbed from x 1166 to 1169.
        if (m_guideDrag == 1) m_guideX = std::clamp(x, d.left, d.right);
        if (m_guideDrag == 2) m_guideY = std::clamp(y, d.top, d.bottom);
        MarkDirty();
        return;
    }
    CAlgorithmDialog::OnMouseMove(x, y, flags);
}

int32_t CFreeRotateDlg::OnSetCursor(int32_t x, int32_t y)
{
    // A drag keeps its cursor even when the pointer has left the line.
    const int32_t guide = m_guideDrag != 0 ? m_guideDrag : GuideAt(x, y, 4);
    if (guide == 0 || ChildFromPoint(x, y) != nullptr) return CAlgorithmDialog::OnSetCursor(x, y);
    const auto kind = guide == 1 ? platform::CursorKind::SizeWE : platform::CursorKind::SizeNS;
    if (m_window != nullptr) m_window->Platform().SetCursor(static_cast<int32_t>(kind));
    return 1;
}

void CFreeRotateDlg::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (m_guideDrag != 0) return;
    const int32_t guide = GuideAt(x, y, 4);
    if (guide == 0) {
        CAlgorithmDialog::OnLButtonDown(x, y, flags);
        return;
    }
    m_guideDrag = guide;
    if (m_window != nullptr) m_window->SetSpriteCapture(this);
}

void CFreeRotateDlg::OnLButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    if (m_guideDrag == 0) {
        CAlgorithmDialog::OnLButtonUp(x, y, flags);
        return;
    }
    m_guideDrag = 0;
    if (m_window != nullptr) m_window->ReleaseSpriteCapture(this);
}

void CFreeRotateDlg::OnCaptureLost()
{
    // Without this, a drag whose release goes elsewhere would keep pulling the guide, and
    // OnLButtonDown would ignore the next press.
    m_guideDrag = 0;
}

int32_t CFreeRotateDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmSliderMoved && message.sender == GetControl(kFreeRotateSlider)) RequestCompute();
    return CAlgorithmDialog::OnMessage(message);
}

void CFreeRotateDlg::StartCompute()
{
    UpdateData(1);
    m_sliderValue = SliderValue(*this, kFreeRotateSlider);
    // The preview is never cropped.
    if (!RunAlgorithm(m_sliderValue, 0, &m_working, kFreeRotatePreviewRun)) m_restartPending = 0;
}

int32_t CFreeRotateDlg::RunAlgorithm(int32_t sliderValue, int32_t autoCrop, ImageBGRA16* destination,
                                     int32_t callerId)
{
    m_params = RotateParams{};
    m_params.size = sizeof(RotateParams);
    // Degrees become radians, 90 giving about 1.5708.
    m_params.angle = sliderValue * kPi / 180;
    m_params.autoCrop = autoCrop;
    // The source is the layer itself, not the last preview, so successive angles do not add up.
    return StartRun(&m_rotate, m_layerImage, destination, &m_params, callerId);
}

void CFreeRotateDlg::RecordStep()
{
    // m_params still holds the values of OK's run, since OnOK stops previews before it starts that
    // run.
    HistoryAddStep(*m_historyTarget, kHistoryLayer, -1, Text(u"hisRotate"), 1, kStepFreeRotate, &m_params,
                   sizeof(RotateParams));
}

int32_t CFreeRotateDlg::OnOK()
{
    if (!UpdateData(1)) return 0;
    // Keeps a second OK from starting another final run; the failure branch of OnComputeDone
    // enables the button again.
    EnableOkButton(*this, false);
    // A preview still under way is not wanted any more.
    WaitForAlgorithmThread(true);
    ForgetRunsInFlight();
    m_restartPending = 0;
    m_sliderValue = SliderValue(*this, kFreeRotateSlider);
    if (m_sliderValue == 0) {
        OnCancel();
        return 0;
    }
    FreeImageBuffer(m_final);
    // A run that cannot start takes the same error path as one that fails. Returning 0 leaves the
    // dialog open; OnComputeDone closes it through the base OnOK once the pixels are in place.
    if (!RunAlgorithm(m_sliderValue, m_autoCrop, &m_final, kFreeRotateFinalRun)) {
        OnComputeDone(kFreeRotateFinalRun, 0);
    }
    return 0;
}

void CFreeRotateDlg::OnComputeDone(int32_t callerId, int32_t ok)
{
    if (callerId != kFreeRotateFinalRun) {
        if (ok) ShowPreviewOf(m_working);
        if (m_restartPending) {
            // Cleared first, so that a request made during the new run is not wiped.
            m_restartPending = 0;
            BecomeReceiver();
            StartCompute();
        }
        MarkDirty();
        return;
    }
    CBVLayer* layer = m_document != nullptr ? m_document->GetActiveLayer() : nullptr;
    // The active layer may have changed during the run, and the result must not land in another
    // one.
    if (!ok || !m_final.HasPixels() || layer == nullptr || &layer->m_pixels != m_layerImage) {
        // The document was never touched.
        FreeImageBuffer(m_final);
        ShowAlgorithmError();
        EnableOkButton(*this, true);
        return;
    }
    for (int64_t i = 0; i < m_final.pixelCount; ++i) m_final.Pixels()[i].a = 65535;
    {
        // Pixels, origin, size, selection and masks change together under both locks, so that a
        // reader holding them sees no half-replaced document.
        std::lock_guard<std::recursive_mutex> docGuard(m_document->m_lock);
        std::lock_guard<std::recursive_mutex> layerGuard(layer->m_lock);
        std::swap(layer->m_pixels, m_final);
        layer->m_x = 0;
        layer->m_y = 0;
        // The swap has already happened, so these are the result's dimensions. The selection and
        // masks were made for the old picture and are dropped.
        m_document->m_width = layer->m_pixels.width;
        m_document->m_height = layer->m_pixels.height;
        FreeGray8(m_document->m_selection);
        m_document->m_masks.clear();
        m_document->m_modified = 1;
    }
    FreeImageBuffer(m_final);
    MarkDocumentChanged(m_document);
    if (m_autoDocument && m_historyTarget != nullptr) RecordStep();
    CAlgorithmDialog::OnOK();
}

CBarrelDistortDlg::CBarrelDistortDlg()
{
    m_iconBase = 2;
    m_barrelParams.size = sizeof(BarrelParams);
}

int32_t CBarrelDistortDlg::OnInitDialog()
{
    if (!CFreeRotateDlg::OnInitDialog()) return 0;
    SetupSlider(*this, kFreeRotateSlider, -100, 100, 0);
    SetTitle(Text(u"Correct Barrel Distort"));
    return 1;
}

int32_t CBarrelDistortDlg::RunAlgorithm(int32_t sliderValue, int32_t autoCrop, ImageBGRA16* destination,
                                        int32_t callerId)
{
    m_barrelParams = BarrelParams{};
    m_barrelParams.size = sizeof(BarrelParams);
    // The sign is reversed: slider 50 gives -0.5 and slider -100 gives 1.0.
    m_barrelParams.strength = sliderValue / -100.0;
    m_barrelParams.autoCrop = autoCrop;
    return StartRun(&m_barrel, m_layerImage, destination, &m_barrelParams, callerId);
}

void CBarrelDistortDlg::RecordStep()
{
    HistoryAddStep(*m_historyTarget, kHistoryDocument, -1, Text(u"hisBarrel"), 1, kStepBarrel, &m_barrelParams,
                   sizeof(BarrelParams));
}
