// CFreeSelTool: the freehand lasso (tool 13). A press starts the outline,
// the pointer adds a point whenever it has moved more than one document
// pixel, and the release (or a lost capture) closes and commits it.
#pragma once

#include "editor/PolygonSelTool.h"

class CFreeSelTool : public CPolygonSelTool {
public:
    int32_t OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnButtonUp(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnDoubleClick(int32_t, int32_t, int32_t, uint32_t) override { return 1; }
    int32_t OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y) override;
    void UpdateCursor() override;

protected:
    int32_t CursorBase() const override { return kCursorShapeReplace; }
};
