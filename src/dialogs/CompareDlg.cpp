/*
 * Shows the current layer beside three variants and lets a click choose one. OnInitDialog makes
 * four small copies and requests a run; each finished preview starts the next through
 * OnComputeDone. OnOK drops that chain and starts the full-size run, whose result is copied into
 * the layer under the document lock before Commit is called. RunVariant and Commit are empty here
 * and are supplied by the derived class. Index 0 to 3 means the same variant in m_small, m_views
 * and m_chosen.
 */
#include "dialogs/CompareDlg.h"

#include <algorithm>
#include <cstring>

#include "algorithms/ImageSize.h"
#include "core/BVDoc.h"
#include "ui/DrawKit.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kMargin = 50;
constexpr const char16_t* kViewCaptions[4] = {u"Original", u"ColorContrasty", u"SaturateImprove", u"PaintRGB"};

}  // namespace

// A picture within the limit on both sides keeps its size. Otherwise the longer side becomes the
// limit and the other follows in proportion, but never below 1: twice the limit wide and exactly
// the limit high gives the limit by half the limit.
void ComparePreviewSize(int32_t w, int32_t h, int32_t& outW, int32_t& outH)
{
    outW = w;
    outH = h;
    if (w <= kComparePreviewLimit && h <= kComparePreviewLimit) return;
    if (h < w) {
        outW = kComparePreviewLimit;
        outH = std::max(1, h * kComparePreviewLimit / w);
    } else {
        outW = std::max(1, w * kComparePreviewLimit / h);
        outH = kComparePreviewLimit;
    }
}

CCompareDlg::CCompareDlg() = default;

CCompareDlg::~CCompareDlg()
{
    // A run may still be using the images freed below, so the thread has to be finished with them
    // first.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    m_runsInFlight = 0;
    for (ImageBGRA16& image : m_small) FreeImageBuffer(image);
    FreeImageBuffer(m_full);
    FreeImageBuffer(m_checkImage);
}

int32_t CCompareDlg::OnInitDialog()
{
    if (!CAlgorithmDialog::OnInitDialog()) return 0;
    FitToWorkspace(kMargin);
    if (!SetTitle(GetLocalString(u"dlgVividColor"))) return 0;
    const int32_t w = Width(), h = Height();
    if (CDialogControl* ok = GetControl(1)) ok->SetRect(w / 2 - 110, h - 35, 100, 25);
    if (CDialogControl* cancel = GetControl(2)) cancel->SetRect(w / 2 + 10, h - 35, 100, 25);
    m_progressRect = {10, h - 45, w - 10, h - 40};

    // The layer, scaled when large, four times over.
    const ImageBGRA16* layer = m_document != nullptr ? m_document->GetCurrentLayerImage() : nullptr;
    if (layer == nullptr || !layer->HasPixels()) return 0;
    if (m_window != nullptr) m_window->ShowProgress(0, 0, w, h);
    int32_t sw = 0, sh = 0;
    ComparePreviewSize(layer->width, layer->height, sw, sh);
    bool made = false;
    if (sw == layer->width && sh == layer->height) {
        made = CopyImageBGRA16(m_small[0], layer) == 1;
    } else {
        CImageSize sizer;
        made = CreateImageBGRA16(m_small[0], sw, sh) == 1 &&
               CImageSize::ResizeBicubic(sizer, *layer, m_small[0], sw, sh, 0.33f, 0.73f) == 1;
    }
    // The loop stops at the first failed copy. Until its own run is done, each variant view shows
    // the unchanged picture.
    for (int32_t i = 1; made && i < 4; ++i) made = CopyImageBGRA16(m_small[i], &m_small[0]) == 1;
    if (m_window != nullptr) m_window->HideProgress();
    if (!made) return 0;

    // For a 1000 x 700 dialog the area is 980 x 620, its centre (500, 345) and each view 450 x
    // 280. The left views span x 30 to 480 and the right ones 520 to 970; the rows start at y 50
    // and 360.
    const int32_t areaW = w - 20, areaH = h - 45 - 35;
    const int32_t cx = 10 + areaW / 2, cy = 35 + areaH / 2;
    const int32_t vw = areaW / 2 - 40, vh = areaH / 2 - 30;
    const SpritePoint corners[4] = {{30, 50}, {cx + 20, 50}, {30, cy + 15}, {cx + 20, cy + 15}};
    for (int32_t i = 0; i < 4; ++i) {
        CSPicView& view = m_views[i];
        const SpritePoint c = corners[i];
        if (!view.Create(m_window, this, kCompareViewFirst + i, c.x, c.y, c.x + vw, c.y + vh, 2)) return 0;
        AddChild(&view);
        view.SetRect(c.x, c.y, vw, vh);  // lays out the header and the picture area
        view.SetPlaneImage(&m_small[i], GetLocalString(kViewCaptions[i]));
        view.m_reportClicks = 1;
        view.m_cursor = static_cast<int32_t>(platform::CursorKind::Hand);
    }
    if (!LoadSkinImage(m_checkImage, GetSkinPath(u"bigcheck.png"))) return 0;
    // The position given here is provisional: Choose, called below, moves the mark onto the chosen
    // view.
    if (!m_check.Create(m_window, this, kCompareCheckId, 0, 0, 64, 64, 4)) return 0;
    AddChild(&m_check);
    m_check.SetContent(&m_checkImage, nullptr);
    Choose(m_chosen);
    RequestCompute();
    return 1;
}

void CCompareDlg::Choose(int32_t index)
{
    // An index outside the four views is ignored, so m_chosen stays a valid index.
    if (index < 0 || index > 3) return;
    m_chosen = index;
    const CSPicView& view = m_views[index];
    m_check.SetRect(view.m_left + 30, view.m_top + 60, 64, 64);
    m_check.MarkDirty();
    MarkDirty();
}

void CCompareDlg::StartCompute() { RunVariant(1); }

void CCompareDlg::RunVariant(int32_t) {}

void CCompareDlg::Commit() {}

void CCompareDlg::OnComputeDone(int32_t callerId, int32_t ok)
{
    CAlgorithmDialog::OnComputeDone(callerId, ok);
    // Runs 1, 2 and 3 follow one another instead of starting together. The next one starts even
    // when the last one failed.
    if (callerId == 1 || callerId == 2) RunVariant(callerId + 1);
    if (callerId >= 1 && callerId <= 3) {
        m_views[callerId].m_redrawPicture = 1;
        m_views[callerId].MarkDirty();
    }
    if (callerId != kCompareFullRun) return;
    // A failed full-size run leaves the layer as it was; the dialog stays
    // open for another choice or Cancel.
    ImageBGRA16* layer = m_document != nullptr ? m_document->GetCurrentLayerImage() : nullptr;
    // The copy below takes its length from the layer, so m_full must have the same dimensions, or
    // the copy could read beyond its end.
    const bool usable = ok == 1 && layer != nullptr && m_full.HasPixels() && m_full.width == layer->width &&
                        m_full.height == layer->height;
    if (!usable) {
        // Undoes the greying done in OnOK.
        if (CDialogControl* button = GetControl(1)) {
            button->m_enabled = 1;
            button->m_opacity = 255;
            button->MarkDirty();
        }
        return;
    }
    {
        // The lock covers only the copy; it is released before Commit runs.
        std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
        std::memcpy(layer->data, m_full.data, static_cast<size_t>(layer->byteSize));
    }
    Commit();
}

int32_t CCompareDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmPicViewChanged) {
        for (int32_t i = 0; i < 4; ++i) {
            if (message.sender != &m_views[i]) continue;
            // Zero means the view itself was moved or zoomed, and the other three take over its
            // state so that all show the same part. Other values are clicks that choose the view.
            if (message.p1 == 0) {
                for (int32_t k = 0; k < 4; ++k) {
                    if (k != i) m_views[k].CopyViewState(m_views[i]);
                }
            } else {
                Choose(i);
            }
        }
    }
    return CAlgorithmDialog::OnMessage(message);
}

int32_t CCompareDlg::OnOK()
{
    // Greyed so that OK is not pressed again while the full-size run is under way.
    if (CDialogControl* button = GetControl(1)) {
        button->m_enabled = 0;
        button->m_opacity = 100;
        button->MarkDirty();
    }
    // Variants still coming are not wanted any more.
    WaitForAlgorithmThread(false);
    ForgetRunsInFlight();
    m_restartPending = 0;
    RunVariant(kCompareFullRun);
    // The dialog is not finished yet. OnComputeDone calls Commit when the full-size result has
    // arrived.
    return 0;
}
