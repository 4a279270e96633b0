/*
 * Collects an outline in image coordinates and turns it into a filled mask for ApplyShape. A left
 * press starts the shape; points then come from clicks or, when Freehand() is true, from mouse
 * moves, and EndShape closes, fills and applies the outline. The input handlers and Draw share
 * m_points and m_current under m_shapeLock, while m_drawing and m_closing carry the state from one
 * event to the next.
 */
#include "matting/MaskSelectTool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "matting/MaskView.h"
#include "matting/MaskWorkData.h"
#include "matting/PolygonFill.h"
#include "ui/DrawKit.h"
#include "ui/DrawPrimitives.h"

namespace {

constexpr uint32_t kOutlineWhite = 0xFFFFFFFF;

}  // namespace

std::vector<MaskPoint> CMaskSelectTool::Points() const
{
    std::lock_guard guard(m_shapeLock);
    return m_points;
}

void CMaskSelectTool::AppendPoint(MaskPoint p)
{
    std::lock_guard guard(m_shapeLock);
    m_points.push_back(p);
}

int32_t CMaskSelectTool::Activate()
{
    m_drawing = 0;
    m_closing = 0;
    std::lock_guard guard(m_shapeLock);
    m_points.clear();
    return 1;
}

// Leaving the tool completes an unfinished shape instead of discarding it.
void CMaskSelectTool::Deactivate()
{
    if (m_drawing) EndShape();
}

void CMaskSelectTool::BeginShape()
{
    {
        std::lock_guard guard(m_shapeLock);
        m_points.clear();
    }
    m_closing = 0;
    m_drawing = 1;
    // Drops the plane that EndShape made for the previous shape.
    FreeGray8(*m_filled);
    *m_filled = Gray8{};
    TakeMouse();
}

void CMaskSelectTool::DropShape()
{
    m_drawing = 0;
    ReleaseMouse();
    std::lock_guard guard(m_shapeLock);
    m_points.clear();
}

// Moves the points out under the lock and releases it before the fill, so Draw does not wait for
// the fill. Fewer than two points or a failed fill end the shape without ApplyShape.
void CMaskSelectTool::EndShape()
{
    m_drawing = 0;
    ReleaseMouse();
    std::vector<PolygonPoint> outline;
    {
        std::lock_guard guard(m_shapeLock);
        for (const MaskPoint& p : m_points) outline.push_back(PolygonPoint{p.x, p.y});
        m_points.clear();
    }
    m_closing = 0;
    MarkOverlayDirty();
    if (outline.size() < 2 || m_work == nullptr || !m_work->m_result.HasPixels()) return;
    // Closes the outline only if it is still open: (10,10), (50,10), (50,40) gets (10,10) as its
    // fourth point.
    if (outline.back().x != outline.front().x || outline.back().y != outline.front().y) {
        outline.push_back(outline.front());
    }
    const ImageBGRA16& result = m_work->m_result;
    // A plane that cannot be made ends the shape without effect.
    if (!CreateGray8(*m_filled, result.width, result.height)) return;
    std::memset(m_filled->data, 0, static_cast<size_t>(m_filled->byteSize));
    if (FillPolygonMask(static_cast<int32_t>(outline.size()), outline.data(), *m_filled) != 0) return;
    ApplyShape(*m_filled);
}

int32_t CMaskSelectTool::OnMouseMove(int32_t, int32_t, int32_t, int32_t x, int32_t y)
{
    const MaskPoint current = ViewToImage(x, y);
    {
        std::lock_guard guard(m_shapeLock);
        m_current = current;
    }
    m_closing = 0;
    if (!m_drawing) {
        ReadModifiers();
        UpdateCursor();
        return 1;
    }
    if (Freehand()) {
        std::lock_guard guard(m_shapeLock);
        const MaskPoint last = m_points.empty() ? MaskPoint{-1, -1} : m_points.back();
        // Measured from the last stored point, so slow movement still adds up: after (10,10), the
        // point (11,11) is skipped and (12,11) is stored.
        if (std::abs(last.x - current.x) > 1 || std::abs(last.y - current.y) > 1) m_points.push_back(current);
    } else {
        if (m_view != nullptr) m_view->AutoScroll(x + m_view->ImageArea().left, y + m_view->ImageArea().top);
        const double zoom = m_view != nullptr ? m_view->Zoom() : 1.0;
        // The closing distance is in image pixels and grows when zoomed out: zoom 0.25 gives 12,
        // while zoom 2 stays at the minimum of 3.
        const int32_t e = std::max(3, static_cast<int32_t>(3 / zoom));
        std::lock_guard guard(m_shapeLock);
        if (!m_points.empty() && std::abs(m_points.front().x - current.x) <= e &&
            std::abs(m_points.front().y - current.y) <= e) {
            m_closing = 1;
        }
    }
    UpdateCursor();
    MarkOverlayDirty();
    return 1;
}

int32_t CMaskSelectTool::OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t)
{
    const MaskPoint p = ViewToImage(x, y);
    if (isLeft) {
        // The first press of a clicked outline also stores its first point: BeginShape sets
        // m_drawing and clears m_closing, so the code below appends.
        if (!m_drawing) BeginShape();
        if (m_drawing && !Freehand()) {
            if (m_closing) EndShape();
            else AppendPoint(p);
        }
    } else if (m_drawing) {
        bool empty = false;
        {
            std::lock_guard guard(m_shapeLock);
            if (!m_points.empty()) m_points.pop_back();
            empty = m_points.empty();
        }
        // DropShape locks m_shapeLock itself, so it runs after the guard above has ended.
        if (empty) DropShape();
    }
    MarkOverlayDirty();
    return 1;
}

int32_t CMaskSelectTool::OnButtonUp(int32_t, int32_t, int32_t, uint32_t)
{
    return 1;
}

int32_t CMaskSelectTool::OnDoubleClick(int32_t, int32_t, int32_t, uint32_t)
{
    bool any = false;
    {
        std::lock_guard guard(m_shapeLock);
        any = !m_points.empty();
    }
    if (any) EndShape();
    return 1;
}

int32_t CMaskSelectTool::OnModifierKey(uint32_t)
{
    // Modifiers are left alone during a shape, so a key pressed midway does not change them for
    // the outline in progress.
    if (!m_drawing) {
        ReadModifiers();
        UpdateCursor();
    }
    return 1;
}

void CMaskSelectTool::Draw(ImageBGRA8& overlay, uint32_t)
{
    if (!overlay.HasPixels()) return;
    // Cleared before the early returns, so a finished or dropped outline disappears.
    std::memset(overlay.data, 0, static_cast<size_t>(overlay.byteSize));
    if (!m_drawing.load() || m_view == nullptr) return;
    const double zoom = m_view->Zoom();
    const SpriteRect& src = m_view->SourceRect();
    const SpriteRect& dest = m_view->DestRect();
    const SpriteRect& area = m_view->ImageArea();
    const auto place = [&](const MaskPoint& p) {
        // With zoom 2, src.left 100, dest.left 20 and area.left 5, image x = 110 gives 20 + 20 - 5
        // = 35 on the overlay.
        return MaskPoint{static_cast<int32_t>(0.5 + zoom * (p.x - src.left)) + dest.left - area.left,
                         static_cast<int32_t>(0.5 + zoom * (p.y - src.top)) + dest.top - area.top};
    };
    std::lock_guard guard(m_shapeLock);
    if (m_points.empty()) return;
    DrawKit pen;
    const MaskPoint first = place(m_points.front());
    pen.penX = first.x;
    pen.penY = first.y;
    for (size_t i = 1; i < m_points.size(); ++i) {
        const MaskPoint v = place(m_points[i]);
        DrawLineTo(pen, overlay, kOutlineWhite, 10, false, 255, v.x, v.y);
    }
    const MaskPoint c = place(m_current);
    // The last line follows the pointer and previews the next edge; the outline is not closed on
    // screen.
    DrawLineTo(pen, overlay, kOutlineWhite, 10, false, 255, c.x, c.y);
}
