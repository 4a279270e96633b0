// CMaskFeatherTool ("MaskFeatherTool"): softens the alpha of the matting
// result under the brush toward the mean of each pixel's 3 x 3 block. It
// mixes into the alpha it wrote before, so a pixel under a soft brush edge
// moves further with every segment of the stroke. The image's outermost rows
// and columns stay as they are.
#pragma once

#include "matting/MaskPaintTool.h"

class CMaskFeatherTool : public CMaskPaintTool {
public:
    CMaskFeatherTool() : CMaskPaintTool(u"MaskFeatherTool") {}

    void Apply(const MaskRect& rect) override;
    bool MixesWithCurrent() const override { return true; }
};
