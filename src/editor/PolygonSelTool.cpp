/*
 * Collects polygon corners in document coordinates, draws them in view coordinates with a last
 * line to the pointer, and turns the closed outline into a mask. The input handlers and Draw share
 * m_points and m_current under m_shapeLock, which is not recursive. Handlers therefore hold it for
 * short blocks and release it before calling ConstrainSegment, FirstPointInView or AppendPoint,
 * which lock it themselves. BuildShapeMask clears the outline only after a successful fill.
 */
#include "editor/PolygonSelTool.h"

#include <algorithm>
#include <cstdlib>

#include "core/BVDoc.h"
#include "editor/EditView.h"
#include "ui/DrawKit.h"
#include "ui/DrawPrimitives.h"

namespace {

constexpr uint32_t kOutlineWhite = 0xFFFFFFFF;

}  // namespace

std::vector<SpritePoint> CPolygonSelTool::Points() const
{
    std::lock_guard<std::mutex> guard(m_shapeLock);
    return m_points;
}

void CPolygonSelTool::ClearShape()
{
    std::lock_guard<std::mutex> guard(m_shapeLock);
    m_points.clear();
}

void CPolygonSelTool::AppendPoint(SpritePoint p)
{
    std::lock_guard<std::mutex> guard(m_shapeLock);
    m_points.push_back(p);
    // The moving end starts on the new corner, so the last line in Draw has no length until the
    // pointer moves.
    m_current = p;
}

int32_t CPolygonSelTool::CursorBase() const { return kCursorPolygonReplace; }

SpritePoint CPolygonSelTool::FirstPointInView() const
{
    std::lock_guard<std::mutex> guard(m_shapeLock);
    // An empty outline yields a default point that means nothing, so callers check for corners
    // first.
    return m_points.empty() ? SpritePoint{} : ToolImageToView(*this, m_points.front().x, m_points.front().y);
}

SpritePoint CPolygonSelTool::ConstrainSegment(SpritePoint p) const
{
    if (m_mode != kSelectionReplace || !ShiftHeld()) return p;
    std::lock_guard<std::mutex> guard(m_shapeLock);
    if (m_points.empty()) return p;
    const SpritePoint l = m_points.back();
    const int32_t dx = std::abs(p.x - l.x);
    const int32_t dy = std::abs(p.y - l.y);
    // Integer thirds choose the direction. With dx 90 and dy 20, 20 < 30 makes the side
    // horizontal; with dx 90 and dy 60 neither test holds, so p.x stays and p.y moves to 90 from
    // the last corner.
    if (dy < dx / 3) {
        p.y = l.y;
    } else if (dx < dy / 3) {
        p.x = l.x;
    } else {
        p.y = p.y < l.y ? l.y - dx : l.y + dx;
    }
    return p;
}

int32_t CPolygonSelTool::OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t)
{
    size_t count = 0;
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        count = m_points.size();
    }
    if (button == 1) {
        if (count == 0) {
            const SpritePoint p = BeginShape(x, y);
            AppendPoint(p);
            return 1;
        }
        const SpritePoint f = FirstPointInView();
        // The distance is measured in view coordinates, so the closing zone does not change with
        // the zoom. Below 3 means at most 2 on each axis, the same zone in which OnMouseMove shows
        // the closing cursor.
        if (std::abs(x - f.x) < 3 && std::abs(y - f.y) < 3) {
            CommitSelection();
            return 1;
        }
        AppendPoint(ConstrainSegment(ToolViewToImage(*this, x, y)));
        MarkOverlayDirty();
        return 1;
    }
    // Right press: the last corner goes, never the first.
    if (count < 2) return 1;
    const SpritePoint p = ConstrainSegment(ToolViewToImage(*this, x, y));
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        m_points.pop_back();
        m_current = p;
    }
    MarkOverlayDirty();
    return 1;
}

int32_t CPolygonSelTool::OnDoubleClick(int32_t, int32_t, int32_t, uint32_t)
{
    bool any = false;
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        any = !m_points.empty();
    }
    if (any) CommitSelection();
    return 1;
}

int32_t CPolygonSelTool::OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y)
{
    CSelectTool::OnMouseMove(leftHeld, lastX, lastY, x, y);
    if (leftHeld) return 1;
    bool empty = false;
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        empty = m_points.empty();
    }
    if (empty) {
        UpdateCursor();
        return 1;
    }
    const SpritePoint p = ConstrainSegment(ToolViewToImage(*this, x, y));
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        m_current = p;
    }
    const SpritePoint f = FirstPointInView();
    if (std::abs(x - f.x) <= 2 && std::abs(y - f.y) <= 2) SetCursor(kCursorPolygonClose);
    else UpdateCursor();
    MarkOverlayDirty();
    return 1;
}

int32_t CPolygonSelTool::BuildShapeMask(Gray8& out)
{
    std::vector<SpritePoint> outline = Points();
    CBVDoc* doc = Document();
    if (outline.size() < 3 || doc == nullptr) return 0;
    // The fill gets an outline that ends where it starts. The rectangle tool's outline already
    // does, so no point is added to it.
    if (outline.back().x != outline.front().x || outline.back().y != outline.front().y) {
        outline.push_back(outline.front());
    }
    if (!CreateGray8(out, doc->m_width, doc->m_height)) return 0;
    // Pixels that the fill leaves alone must count as outside.
    std::fill_n(out.data, out.byteSize, uint8_t{0});
    if (!FillSelectionShape(outline, out)) return 0;
    ClearShape();
    return 1;
}

void CPolygonSelTool::Draw(ImageBGRA8& canvas, uint32_t)
{
    if (!canvas.HasPixels()) return;
    // Clearing comes before the check for an empty outline, so that the lines of a committed or
    // dropped outline disappear.
    std::fill_n(canvas.data, canvas.byteSize, uint8_t{0});
    std::lock_guard<std::mutex> guard(m_shapeLock);
    if (m_points.empty() || m_view == nullptr) return;
    DrawKit pen;
    bool first = true;
    for (const SpritePoint& p : m_points) {
        const SpritePoint v = ToolImageToView(*this, p.x, p.y);
        // The first corner only places the pen; a line to it would start at the pen's default
        // position.
        if (first) {
            pen.penX = v.x;
            pen.penY = v.y;
            first = false;
        } else {
            DrawLineTo(pen, canvas, kOutlineWhite, 10, false, 255, v.x, v.y);
        }
    }
    const SpritePoint c = ToolImageToView(*this, m_current.x, m_current.y);
    DrawLineTo(pen, canvas, kOutlineWhite, 10, false, 255, c.x, c.y);
}
