/*
 * Blends a half-strength green mark into the layer while the brush moves. The end of the stroke
 * removes the mark and runs the red-eye correction on the layer's own pixels.
 */
#include "editor/RedeyeTool.h"

#include "algorithms/RedEye.h"
#include "app/ProgDlg.h"
#include "editor/ToolLayerHelpers.h"
#include "ui/UIResources.h"

CRedeyeTool::CRedeyeTool() : CPaintTool(u"Redeye") {}

void CRedeyeTool::ApplyStroke(const LayerRect& frame)
{
    // Outside the stroke nothing changes, so the segment's frame is enough.
    ForEachStrokePixel(frame, [](Pixel16& out, const Pixel16& start, uint8_t v, int32_t, int32_t) {
        // Half the coverage caps the mark at 127 of 255, so the picture shows through: at v = 255
        // a red of 65535 becomes 65535 * 128 / 255 = 32896.
        const uint32_t h = v / 2u;
        if (h == 0) return;
        const uint32_t rest = 255 - h;
        out.r = static_cast<uint16_t>(start.r * rest / 255);
        out.g = static_cast<uint16_t>((h * 65535 + start.g * rest) / 255);
        out.b = static_cast<uint16_t>(start.b * rest / 255);
    });
    MarkModified();
}

void CRedeyeTool::EndStroke()
{
    CBVLayer* layer = PaintedLayer();
    if (layer == nullptr) return;
    ScopedImage<Gray8> region;
    if (!ExtractLayerMask(*region, *layer, *m_plane)) return;
    // The tint must be gone first, because the algorithm works directly on the layer's pixels.
    if (!RestoreStrokeStart()) return;
    MarkModified();
    CRedEye algorithm;
    RedEyeParams params{region.get()};
    const char16_t* caption = GetLocalString(u"hisRedeye");
    if (!RunAlgorithmWithProgress(&algorithm, &params, caption != nullptr ? caption : u"", &layer->m_pixels)) return;
    MarkModified();
    RecordStrokeStep(u"hisTempPainting", true);
}

void CRedeyeTool::RecordLayerStep()
{
    RecordWholeLayerStep(u"hisRedeye");
}
