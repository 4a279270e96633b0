/*
 * Tints the layer while the brush moves and hands the marked region to the inpainting when the
 * stroke ends. The layer and its stroke-start copy play different parts: the tint goes into the
 * layer, the repair into the copy, and restoring the copy brings the repair into the layer.
 */
#include "editor/RepairTool.h"

#include <algorithm>

#include "algorithms/ImageInpainting.h"
#include "app/ProgDlg.h"
#include "editor/ToolLayerHelpers.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

CRepairTool::CRepairTool() : CPaintTool(u"Repair") {}

void CRepairTool::Cancel()
{
    if (m_painting.exchange(0)) {
        EndStroke();
        m_discard = 1;
    }
    m_dragging = 0;
    m_pointerX = -1;
    m_pointerY = -1;
}

void CRepairTool::ApplyStroke(const LayerRect& frame)
{
    ForEachStrokePixel(frame, [](Pixel16& out, const Pixel16& start, uint8_t v, int32_t, int32_t) {
        // Full coverage gives pure green (0, 65535, 0). The sum for green is at most 255 * 65535,
        // which fits in 32 bits.
        const uint32_t rest = 255u - v;
        out.r = static_cast<uint16_t>(start.r * rest / 255);
        out.g = static_cast<uint16_t>((v * 65535u + start.g * rest) / 255);
        out.b = static_cast<uint16_t>(start.b * rest / 255);
    });
    m_discard = 0;
    MarkModified();
}

void CRepairTool::EndStroke()
{
    // With m_discard set, the stroke ends by taking the tint off, without a repair or a history
    // step.
    if (m_discard) {
        m_discard = 0;
        RestoreStrokeStart();
        MarkModified();
        return;
    }
    CBVLayer* layer = PaintedLayer();
    if (layer == nullptr) return;
    ScopedImage<Gray8> region;
    if (!ExtractLayerMask(*region, *layer, *m_plane)) return;
    // The inpainting takes its block size from the brush, within what it
    // can work with.
    InpaintParams params{region.get(),
                         std::clamp(m_brush.size, CImageInpainting::kMinBlock, CImageInpainting::kMaxBlock), 0, 1,
                         0};
    CImageInpainting algorithm;
    const char16_t* caption = GetLocalString(u"selinpaint");
    if (RunAlgorithmWithProgress(&algorithm, &params, caption != nullptr ? caption : u"", m_strokeStart.get())) {
        // The copy now holds the repaired pixels, so this restore is what puts the result into the
        // layer.
        RestoreStrokeStart();
        MarkModified();
        RecordStrokeStep(u"hisTempPainting", true);
        return;
    }
    const char16_t* text = GetLocalString(u"smarterasefaild");
    if (m_showMessage) m_showMessage(text != nullptr ? text : u"smarterasefaild", 0, kMessageBoxOk);
    // The stroke-start copy is untouched after a failed run: the tint goes.
    RestoreStrokeStart();
    MarkModified();
}

void CRepairTool::RecordLayerStep()
{
    RecordWholeLayerStep(u"hismarterase");
}
