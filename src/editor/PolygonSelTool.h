// CPolygonSelTool: the polygon lasso (tool 1). A left press starts the
// outline, each further press adds a corner (Shift held in replace mode snaps
// the new side to 0, 45 or 90 degrees), a right press takes the last corner
// back, and a press near the first corner or a double click closes and
// commits it. Also the point list, the outline drawing and the polygon fill
// of the freehand lasso and the rectangle, which derive from it.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "editor/SelectTool.h"

class CPolygonSelTool : public CSelectTool {
public:
    CPolygonSelTool() = default;

    void Draw(ImageBGRA8& canvas, uint32_t tick) override;
    int32_t OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnButtonUp(int32_t, int32_t, int32_t, uint32_t) override { return 1; }
    int32_t OnDoubleClick(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y) override;
    // The closed outline filled into a document-sized plane (255 inside);
    // 0 with fewer than 3 points or when the fill fails.
    int32_t BuildShapeMask(Gray8& out) override;

    // Shift held in replace mode with a corner placed: the side from the last
    // corner to p becomes horizontal, vertical or diagonal.
    SpritePoint ConstrainSegment(SpritePoint p) const;

    // A copy of the outline (the shape lock is taken).
    std::vector<SpritePoint> Points() const;

protected:
    void ClearShape() override;
    int32_t CursorBase() const override;
    // The first point in picture-area coordinates.
    SpritePoint FirstPointInView() const;
    void AppendPoint(SpritePoint p);

    std::vector<SpritePoint> m_points;  // document coordinates; m_shapeLock
};
