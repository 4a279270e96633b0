// CColorRangeTool: the palette's colour range button (tool 4). It never
// becomes current: its activation runs the colour range dialog on the view's
// document and refuses, so the palette ends with no tool.
#pragma once

#include "editor/Tool.h"

class CColorRangeTool : public CTool {
public:
    int32_t Activate() override;
    int32_t OnMouseMove(int32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
};
