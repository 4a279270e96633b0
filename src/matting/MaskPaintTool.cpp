/*
 * Paints on the matting result with a brush, one stroke at a time. BeginStroke keeps a copy of the
 * result and empties the stroke plane, StrokeTo stamps each mouse segment into the plane and
 * passes the changed area to Apply, and EndStroke records the stroke's rectangle in the undo list.
 * m_strokeRect ties these steps together: it bounds what the plane holds, what is recorded and
 * what the next stroke must clear. Activate must have succeeded first, as it makes the plane.
 */
#include "matting/MaskPaintTool.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/Settings.h"
#include "editor/BrushDlg.h"
#include "matting/MaskView.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

bool Empty(const MaskRect& r)
{
    // Unlike MaskRect::IsEmpty, this also takes a rectangle with swapped sides as empty.
    return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace

CMaskPaintTool::CMaskPaintTool(const char16_t* toolName)
{
    CopyToolName(toolName, m_toolName);
    m_brush.size = 1;
    m_brush.softness = 50;
    m_brush.opacity = 100;
    // The function captures this, so the tool must stay at its address for as long as it can be
    // called.
    m_brushDialog = [this](PaintBrush& brush, int32_t limit) {
        const SpritePoint corner = m_panel.ClientToWindow(SpritePoint{38, 38});
        return ShowBrushDialog(brush, limit, corner.x, corner.y);
    };
}

CMaskPaintTool::~CMaskPaintTool()
{
    DestroyBrush(m_brush);
}

int32_t CMaskPaintTool::ImageWidth() const
{
    return m_work != nullptr ? m_work->m_result.width : 0;
}

int32_t CMaskPaintTool::ImageHeight() const
{
    return m_work != nullptr ? m_work->m_result.height : 0;
}

int32_t CMaskPaintTool::CreateOptionPanel(int32_t id, const ImageBGRA8* buttonImage, std::u16string_view caption)
{
    CMaskTool::CreateOptionPanel(id, buttonImage, caption);
    CRenderWindow* window = m_view != nullptr ? m_view->m_window : nullptr;
    if (!m_panel.Create(window, m_view, kMaskOptionPanelBase + id, 0, 0, 200, 40, 5)) return 0;
    // Set only once the panel has been created; CMaskPage::Release reaches the panel through this
    // pointer.
    m_optionPanel = &m_panel;
    return AddBrushButton(m_panel, kMaskBrushButton, m_brush, Text(u"setbrush"), nullptr, 115);
}

int32_t CMaskPaintTool::Activate()
{
    m_stroking = 0;
    m_cursorX = -1;
    m_cursorY = -1;
    if (m_toolName[0] != 0) ReadToolBrush(m_brush, m_toolName);
    BuildBrushMask(m_brush);
    ShowBrushOnButton(m_panel, kMaskBrushButton, m_brush);
    // The brush is already loaded and shown at this point, but without a result there is nothing
    // to paint on; the 0 makes SelectTool drop the tool.
    if (m_work == nullptr || !m_work->m_result.HasPixels()) return 0;
    Gray8& plane = *m_plane;
    // A plane of the right size is reused and only zeroed. With the empty m_strokeRect below, this
    // sets up the rule BeginStroke relies on: outside that rectangle the plane is zero.
    if (plane.width != m_work->m_result.width || plane.height != m_work->m_result.height) {
        FreeGray8(plane);
        plane = Gray8{};
        if (!CreateGray8(plane, m_work->m_result.width, m_work->m_result.height)) return 0;
    }
    std::memset(plane.data, 0, static_cast<size_t>(plane.byteSize));
    m_strokeRect = MaskRect{0, 0, 0, 0};
    return 1;
}

void CMaskPaintTool::Deactivate()
{
    // An open stroke ends first, so that it reaches the undo list before the start copy is freed
    // and the mouse is given back.
    if (m_stroking.load()) EndStroke();
    m_cursor.Free();
    if (m_toolName[0] != 0) WriteToolBrush(m_brush, m_toolName);
    FreeImageBuffer(*m_strokeStart);
    if (m_mouseHeld) ReleaseMouse();
    m_cursorX = -1;
    m_cursorY = -1;
}

void CMaskPaintTool::OnPanelMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelClicked && message.p1 == kMaskBrushButton) OpenBrushDialog();
}

int32_t CMaskPaintTool::BrushSizeLimit() const
{
    return BrushSizeLimitFor(ImageWidth(), ImageHeight());
}

void CMaskPaintTool::OpenBrushDialog()
{
    // When the dialog answers 0, nothing is rebuilt. Otherwise the mask comes first, because the
    // cursor is made from it.
    if (!m_brushDialog || !m_brushDialog(m_brush, BrushSizeLimit())) return;
    BuildBrushMask(m_brush);
    ShowBrushOnButton(m_panel, kMaskBrushButton, m_brush);
    BuildBrushCursor();
}

void CMaskPaintTool::BuildBrushCursor()
{
    m_cursor.Build(*m_brush.mask, m_view != nullptr ? m_view->Zoom() : 1.0);
}

void CMaskPaintTool::Draw(ImageBGRA8& overlay, uint32_t)
{
    if (!overlay.HasPixels()) return;
    // The cursor picture is built for one zoom, so a changed zoom is noticed here at the next
    // drawing.
    if (m_view != nullptr && m_view->Zoom() != m_cursor.Zoom()) BuildBrushCursor();
    m_cursor.Draw(overlay, m_cursorX.load(), m_cursorY.load(), m_stroking.load() ? 32 : 64);
}

void CMaskPaintTool::UpdateCursor()
{
    SetCursorResource(-1);
}

bool CMaskPaintTool::OverImage(int32_t x, int32_t y, MaskPoint& p) const
{
    p = ViewToImage(x, y);
    // The row is also checked against the visible image area, since a pointer outside it can still
    // map to a point of the image. Without a view the height is 0 and the answer is false.
    const int32_t areaHeight = m_view != nullptr ? m_view->ImageArea().bottom - m_view->ImageArea().top : 0;
    return p.x >= 0 && p.y >= 0 && p.x < ImageWidth() && p.y < ImageHeight() && y >= 0 && y < areaHeight;
}

int32_t CMaskPaintTool::OnMouseMove(int32_t, int32_t px, int32_t py, int32_t x, int32_t y)
{
    MaskPoint p{};
    if (!OverImage(x, y, p)) {
        if (CursorSet()) {
            m_cursorX = -1;
            m_cursorY = -1;
            // A stroke keeps the mouse (giving it back would end the stroke);
            // it stamps again when the pointer returns.
            if (!Stroking() && m_mouseHeld) ReleaseMouse();
            MarkOverlayDirty();
        }
        return 1;
    }
    UpdateCursor();
    if (!CursorSet() && !m_mouseHeld) TakeMouse();
    const MaskPoint q = ViewToImage(px, py);
    m_cursorX = x;
    m_cursorY = y;
    MarkOverlayDirty();
    // The segment needs both ends inside the image. On the first move back in, the previous point
    // is still outside and nothing is stamped, so no line is drawn from the edge.
    if (Stroking() && q.x >= 0 && q.y >= 0 && q.x < ImageWidth() && q.y < ImageHeight()) StrokeTo(q, p);
    return 1;
}

int32_t CMaskPaintTool::OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t)
{
    if (!isLeft || Stroking()) return 1;
    if (!BeginStroke()) return 1;
    const MaskPoint p = ViewToImage(x, y);
    // A segment of no length, so a click without a move already leaves one dab.
    StrokeTo(p, p);
    return 1;
}

int32_t CMaskPaintTool::OnButtonUp(int32_t, int32_t, int32_t, uint32_t)
{
    if (Stroking()) EndStroke();
    return 1;
}

void CMaskPaintTool::OnMouseLeave()
{
    // The mouse is already gone here, so it is only noted as such and not released again.
    m_mouseHeld = 0;
    if (Stroking()) EndStroke();
    m_cursorX = -1;
    m_cursorY = -1;
    MarkOverlayDirty();
}

int32_t CMaskPaintTool::BeginStroke()
{
    if (m_work == nullptr || !m_plane->HasPixels()) return 0;
    ImageBGRA16& result = m_work->m_result;
    // The result can have changed its size since Activate; the plane would then no longer match it
    // pixel by pixel.
    if (m_plane->width != result.width || m_plane->height != result.height) return 0;
    MaskHistory* history = m_view != nullptr ? m_view->m_history : nullptr;
    // The first stroke needs an earlier state to undo to, so the untouched result is recorded
    // before anything is painted.
    if (history != nullptr && history->m_entries.empty()) AddMaskHistory(*history, kMaskWholePatch, nullptr);
    // Without its start copy a stroke would mix stale pixels in: it does
    // not start.
    if (!CopyImageBGRA16(*m_strokeStart, &result)) return 0;
    // The plane holds values only inside the last stroke's rectangle.
    const MaskRect& last = m_strokeRect;
    // Clearing just this rectangle spares a pass over the whole plane for each stroke. It is
    // enough only as long as StrokeTo adds every stamped area to m_strokeRect.
    if (!Empty(last)) {
        const int32_t left = std::max(last.left, 0), right = std::min(last.right, m_plane->width);
        for (int32_t row = std::max(last.top, 0); row < std::min(last.bottom, m_plane->height); ++row) {
            if (right > left) std::memset(m_plane->Row(row) + left, 0, static_cast<size_t>(right - left));
        }
    }
    m_strokeRect = MaskRect{0, 0, 0, 0};
    if (!m_mouseHeld) TakeMouse();
    m_stroking = 1;
    return 1;
}

void CMaskPaintTool::StrokeTo(MaskPoint a, MaskPoint b)
{
    if (!Stroking() || !m_plane->HasPixels()) return;
    const int32_t w = m_plane->width, h = m_plane->height;
    // For the first segment, from (10, 20) to (14, 20), this gives 10, 20, 15, 21, with the right
    // and bottom sides exclusive. The brush's width comes in through the union with the touched
    // area below.
    if (m_strokeRect.right == m_strokeRect.left) {
        // The segment's own box, clipped so that it never leaves the image.
        m_strokeRect = MaskRect{std::clamp(std::min(a.x, b.x), 0, w), std::clamp(std::min(a.y, b.y), 0, h),
                                std::clamp(std::max(a.x, b.x) + 1, 0, w), std::clamp(std::max(a.y, b.y) + 1, 0, h)};
    }
    const LayerRect t = StampPlaneSegment(*m_plane, *m_brush.mask, m_brush.opacity, a.x, a.y, b.x, b.y);
    const MaskRect touched{t.left, t.top, t.right, t.bottom};
    if (!Empty(touched)) {
        if (Empty(m_strokeRect)) {
            m_strokeRect = touched;
        } else {
            m_strokeRect = MaskRect{std::min(m_strokeRect.left, touched.left), std::min(m_strokeRect.top, touched.top),
                                    std::max(m_strokeRect.right, touched.right),
                                    std::max(m_strokeRect.bottom, touched.bottom)};
        }
    }
    // Where the stroke mixes with the current pixels, the whole stroke so far is applied again;
    // otherwise the area of this segment is enough.
    const MaskRect apply = MixesWithCurrent() ? m_strokeRect : touched;
    if (!Empty(apply)) Apply(apply);
    if (m_work != nullptr) m_work->m_dirty = 1;
}

void CMaskPaintTool::EndStroke()
{
    m_stroking = 0;
    MaskHistory* history = m_view != nullptr ? m_view->m_history : nullptr;
    // Recorded after the last Apply, since the patch takes the result's pixels as they are now. A
    // stroke that touched nothing adds no entry.
    if (!Empty(m_strokeRect) && history != nullptr) AddMaskHistory(*history, kMaskRectPatch, &m_strokeRect);
    OnStrokeEnd();
    MarkOverlayDirty();
}
