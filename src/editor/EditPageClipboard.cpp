// The edit page's clipboard commands and its close question. Copy puts the
// active layer, or the part of it under the selection with the selection in
// its alpha, on the clipboard as a 32-bit bitmap; paste adds the clipboard's
// image (also one another program copied) as a layer above the active one.
#include <algorithm>
#include <mutex>

#include "app/BrevantDlg.h"
#include "app/ClipboardImage.h"
#include "core/ColorConvert.h"
#include "editor/EditPage.h"
#include "editor/LayerList.h"
#include "ui/ClipboardOps.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kIconWarning = 2;
constexpr int32_t kIconError = 3;
constexpr int32_t kAnswerYes = 6;

// The cut-out of the converted layer under the selection: the bounding box,
// in document coordinates, of the selected pixels over the layer. False when
// there is none or its image cannot be made.
bool CutOut(const ImageBGRA8& layerImage, int32_t lx, int32_t ly, const Gray8& sel, ImageBGRA8& out)
{
    const int64_t x0 = std::max<int64_t>(0, lx), y0 = std::max<int64_t>(0, ly);
    const int64_t x1 = std::min<int64_t>(sel.width, static_cast<int64_t>(lx) + layerImage.width);
    const int64_t y1 = std::min<int64_t>(sel.height, static_cast<int64_t>(ly) + layerImage.height);
    int64_t left = x1, top = y1, right = x0 - 1, bottom = y0 - 1;
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* row = sel.Row(static_cast<int32_t>(y));
        for (int64_t x = x0; x < x1; ++x) {
            if (row[x] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < left || bottom < top) return false;
    const auto w = static_cast<int32_t>(right - left + 1), h = static_cast<int32_t>(bottom - top + 1);
    if (!CreateImageBGRA8(out, w, h)) return false;
    for (int32_t y = 0; y < h; ++y) {
        const int64_t dy = top + y;
        const uint8_t* mask = sel.Row(static_cast<int32_t>(dy));
        const Pixel8* in = layerImage.Row(static_cast<int32_t>(dy - ly));
        Pixel8* row = out.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            const int64_t dx = left + x;
            const uint32_t s = mask[dx];
            if (s == 0) {
                row[x] = Pixel8{0, 0, 0, 0};
                continue;
            }
            Pixel8 p = in[dx - lx];
            p.a = static_cast<uint8_t>(p.a * s / 255);
            row[x] = p;
        }
    }
    return true;
}

}  // namespace

void CSEditPage::CopyToClipboard()
{
    ScopedImage<ImageBGRA8> converted;
    ScopedImage<ImageBGRA8> cut;
    bool haveCut = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_doc.m_lock);
        const CBVLayer* layer = m_doc.GetActiveLayer();
        if (layer == nullptr || !ConvertImageToBGRA8Dithered(*converted, layer->m_pixels)) return;
        if (m_doc.m_selection.HasPixels()) {
            haveCut = CutOut(*converted, layer->m_x, layer->m_y, m_doc.m_selection, *cut);
        }
    }
    PutImageOnClipboard(haveCut ? *cut : *converted);
}

int32_t CSEditPage::PasteFromClipboard()
{
    ScopedImage<ImageBGRA16> image;
    if (!ReadClipboardImage(*image)) return 0;
    SetActiveTool(nullptr);
    {
        std::lock_guard<std::recursive_mutex> guard(m_doc.m_lock);
        if (!m_doc.AddLayerFromImage(*image, LocalText(u"pastelayer"), m_doc.m_activeLayer + 1)) return 0;
        m_doc.m_modified = 1;
    }
    HistoryAddStep(m_history, kHistoryDocument, -1, LocalText(u"hisPaste"), 0, 0, nullptr, 0);
    m_view.ShowDocumentChange();
    return 1;
}

int32_t CSEditPage::QueryClose()
{
    SetActiveTool(nullptr);
    if (!HasUnsavedSteps()) {
        return 1;
    }
    if (m_hostHandOff != 0) {
        if (m_view.Tell(u"pluginapplyask", kIconWarning, kMessageBoxYesNo) == kAnswerYes &&
            handBack) {
            // The hand-back ends the process when it succeeds; returning
            // from it means it failed, and the page stays with its edits.
            handBack(*this);
            return 0;
        }
        return 1;
    }
    // A hidden page is brought in front first. When its document cannot be
    // read back, saving would write an empty picture: the page stays, with
    // its swap file.
    const bool hidden = m_visible == 0 || (m_parent != nullptr && m_parent->m_visible == 0) || m_swappedOut;
    if (hidden) {
        bool shown = false;
        if (showForClose) {
            shown = showForClose(*this);
        } else if (CBrevantDlg* dlg = GetMainDlg()) {
            shown = dlg->MainTabFrame().SelectPageWithoutAnimation(this, 1) != 0;
        } else {
            shown = SwapIn() != 0;
        }
        if (!shown || m_swappedOut) {
            m_view.Tell(u"unexpect", kIconError, kMessageBoxOk);
            return 0;
        }
    }
    if (m_view.Tell(u"onclosesave", kIconWarning, kMessageBoxYesNo) != kAnswerYes) {
        return 1;
    }
    m_view.OnSave();
    return m_history.m_current == m_savedIndex ? 1 : 0;
}
