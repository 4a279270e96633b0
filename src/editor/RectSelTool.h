// CRectSelTool: the rectangle selection (tool 2). A press sets the anchor,
// the drag spans the rectangle to the pointer (a square while Shift is held
// and the document has no selection), the release commits it. A rectangle
// without width or height commits nothing.
#pragma once

#include "editor/PolygonSelTool.h"

class CRectSelTool : public CPolygonSelTool {
public:
    int32_t OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnButtonUp(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnDoubleClick(int32_t, int32_t, int32_t, uint32_t) override { return 1; }
    int32_t OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y) override;
    void UpdateCursor() override;

    // Rebuilds the outline from the anchor to document point p.
    virtual void DrawShape(SpritePoint p);
    // The square rule: the longer side is cut to the shorter one.
    SpritePoint ConstrainSquare(SpritePoint p) const;

    SpritePoint Anchor() const { return m_anchor; }

protected:
    int32_t CursorBase() const override { return kCursorShapeReplace; }

    SpritePoint m_anchor{};
};
