/*
 * Drags out a rectangle and keeps it as a closed outline in the inherited point list, so the
 * polygon tool's drawing and mask code serve it unchanged. A press sets the anchor and begins the
 * shape, each move rebuilds the outline from anchor to pointer, and the release commits it.
 */
#include "editor/RectSelTool.h"

#include <algorithm>
#include <cstdlib>

#include "core/BVDoc.h"

int32_t CRectSelTool::OnButtonDown(int32_t, int32_t x, int32_t y, uint32_t)
{
    // A second button pressed during a drag must not move the anchor.
    if (m_drawing) return 1;
    ClearShape();
    m_anchor = ToolViewToImage(*this, x, y);
    BeginShape(x, y);
    DrawShape(m_anchor);
    return 1;
}

int32_t CRectSelTool::OnButtonUp(int32_t, int32_t, int32_t, uint32_t)
{
    if (m_drawing) CommitSelection();
    return 1;
}

int32_t CRectSelTool::OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y)
{
    CSelectTool::OnMouseMove(leftHeld, lastX, lastY, x, y);
    UpdateCursor();
    if (m_drawing) DrawShape(ToolViewToImage(*this, x, y));
    return 1;
}

void CRectSelTool::UpdateCursor() { CSelectTool::UpdateCursor(); }

SpritePoint CRectSelTool::ConstrainSquare(SpritePoint p) const
{
    if (!ShiftHeld()) return p;
    const CBVDoc* doc = Document();
    // With a selection present, Shift does not force a square.
    if (doc != nullptr && doc->m_selection.HasPixels()) return p;
    const int32_t dx = std::abs(p.x - m_anchor.x);
    const int32_t dy = std::abs(p.y - m_anchor.y);
    // The longer side is cut to the shorter: from anchor (10, 10), the point (50, 30) becomes (30,
    // 30).
    if (dx > dy) {
        p.x = p.x >= m_anchor.x ? m_anchor.x + dy : m_anchor.x - dy;
    } else {
        p.y = p.y >= m_anchor.y ? m_anchor.y + dx : m_anchor.y - dx;
    }
    return p;
}

void CRectSelTool::DrawShape(SpritePoint p)
{
    p = ConstrainSquare(p);
    std::lock_guard<std::mutex> guard(m_shapeLock);
    m_points.clear();
    m_current = p;
    if (p.x != m_anchor.x || p.y != m_anchor.y) {
        const int32_t left = std::min(p.x, m_anchor.x), right = std::max(p.x, m_anchor.x);
        const int32_t top = std::min(p.y, m_anchor.y), bottom = std::max(p.y, m_anchor.y);
        // A drag without width or height leaves the outline empty, and BuildShapeMask then returns
        // 0.
        if (right > left && bottom > top) {
            m_points = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
            // Ending on the first corner gives the last line in Draw no length.
            m_current = {left, top};
        }
    }
    MarkOverlayDirty();
}
