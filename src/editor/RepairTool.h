// CRepairTool: the smart-erase brush (tool id 8). While the button is held
// the marked area shows green; on release the inpainting algorithm refills
// it from its surroundings behind the progress dialog, working on the
// stroke-start copy (the layer without the tint). A successful run is
// recorded as a "hisTempPainting" step of the stroke's rectangle; a failed
// one is reported and leaves the layer as it was before the stroke.
#pragma once

#include "editor/PaintTool.h"

class CRepairTool : public CPaintTool {
public:
    CRepairTool();

    void Cancel() override;
    void ApplyStroke(const LayerRect& frame) override;
    void EndStroke() override;
    void RecordLayerStep() override;

    int32_t m_discard = 0;
};
