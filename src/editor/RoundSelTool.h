// CRoundSelTool: the ellipse selection (tool 15). Dragged like the
// rectangle (a circle with Shift); the ellipse inscribed in the rectangle is
// drawn as a closed outline and committed anti-aliased in nine levels.
#pragma once

#include "editor/RectSelTool.h"

// The ellipse inscribed in (left, top)-(right, bottom) into a plane of
// width x height: each pixel counts which of its 3 x 3 sub-samples
// u = 2 (j - left) / w - 1 + s / w, v likewise (s, t in -1, 0, 1; w, h the
// rectangle's width and height) have sqrt(u^2 + v^2) <= 1, and becomes
// count x 255 / 9. Only the rectangle is visited: no sample outside it can
// count. 0 when the rectangle has no width or height or the plane cannot be
// created.
int32_t BuildEllipseMask(Gray8& out, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                         int32_t bottom);

class CRoundSelTool : public CRectSelTool {
public:
    int32_t BuildShapeMask(Gray8& out) override;
    void DrawShape(SpritePoint p) override;

    SpriteRect Ellipse() const { return m_ellipse; }

private:
    SpriteRect m_ellipse{};  // document coordinates, of the current drag
};
