// CRedeyeTool: a brush that marks red eyes (tool id 9). While the button is
// held the marked area shows green; on release the layer returns to its
// stroke-start pixels and the red-eye algorithm runs over the marked region
// behind the progress dialog. A successful run is recorded as a
// "hisTempPainting" step of the stroke's rectangle.
#pragma once

#include "editor/PaintTool.h"

class CRedeyeTool : public CPaintTool {
public:
    CRedeyeTool();

    void ApplyStroke(const LayerRect& frame) override;
    void EndStroke() override;
    void RecordLayerStep() override;
};
