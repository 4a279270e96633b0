/*
 * Collects outline points between a press and a release, and leaves clearing, starting and
 * committing the shape to the inherited methods.
 */
#include "editor/FreeSelTool.h"

#include <cstdlib>

int32_t CFreeSelTool::OnButtonDown(int32_t, int32_t x, int32_t y, uint32_t)
{
    // A second press during a drag leaves the outline as it is.
    if (m_drawing) return 1;
    ClearShape();
    const SpritePoint p = BeginShape(x, y);
    AppendPoint(p);
    return 1;
}

int32_t CFreeSelTool::OnButtonUp(int32_t, int32_t, int32_t, uint32_t)
{
    if (m_drawing) CommitSelection();
    return 1;
}

int32_t CFreeSelTool::OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y)
{
    CSelectTool::OnMouseMove(leftHeld, lastX, lastY, x, y);
    UpdateCursor();
    if (!m_drawing) return 1;
    const SpritePoint p = ToolViewToImage(*this, x, y);
    bool added = false;
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        const SpritePoint last = m_points.empty() ? p : m_points.back();
        // The distance is taken from the last stored point, so slow moves add up: after (10, 10),
        // (11, 11) is skipped and (12, 11) is stored.
        if (m_points.empty() || std::abs(p.x - last.x) > 1 || std::abs(p.y - last.y) > 1) {
            m_points.push_back(p);
            added = true;
        }
        m_current = p;
    }
    if (added) MarkOverlayDirty();
    return 1;
}

void CFreeSelTool::UpdateCursor() { CSelectTool::UpdateCursor(); }
