/*
 * Gives the mask tools their shared link to the view: it turns area points into image pixels,
 * takes and returns the mouse capture, reads Shift and Ctrl, sets cursors and asks for overlay
 * redraws. The owner sets m_view; the helpers that need it test it first and skip the view's part
 * while it is null.
 */
#include "matting/MaskTool.h"

#include "editor/SelectTool.h"
#include "matting/MaskView.h"
#include "platform/WindowEvents.h"
#include "ui/RenderWindow.h"
#include "core/StringEllipsis.h"

#include <string>

int32_t CMaskTool::CreateOptionPanel(int32_t id, const ImageBGRA8* buttonImage, std::u16string_view caption)
{
    m_id = id;
    m_buttonImage = buttonImage;
    // The string view need not end in a null character, so a terminated copy is made first.
    CopyStringEllipsis(m_caption, std::size(m_caption), std::u16string(caption).c_str());
    return 1;
}

MaskPoint CMaskTool::ViewToImage(int32_t x, int32_t y) const
{
    if (m_view == nullptr) return MaskPoint{x, y};
    const SpriteRect& area = m_view->ImageArea();
    const SpriteRect& dest = m_view->DestRect();
    const SpriteRect& src = m_view->SourceRect();
    const double zoom = m_view->Zoom();
    // At zoom 2, with both left edges 0 and a source left of 10, x = 101 gives int(50.5 + 0.5) +
    // 10 = 61.
    return MaskPoint{static_cast<int32_t>((x + area.left - dest.left) / zoom + 0.5) + src.left,
                     static_cast<int32_t>((y + area.top - dest.top) / zoom + 0.5) + src.top};
}

void CMaskTool::TakeMouse()
{
    m_mouseHeld = 1;
    if (m_view != nullptr && m_view->m_window != nullptr) m_view->m_window->SetSpriteCapture(m_view);
}

void CMaskTool::ReleaseMouse()
{
    m_mouseHeld = 0;
    if (m_view != nullptr && m_view->m_window != nullptr) m_view->m_window->ReleaseSpriteCapture(m_view);
}

uint32_t CMaskTool::HeldModifiers() const
{
    if (m_view == nullptr) return 0;
    uint32_t held = m_view->m_eventModifiers;
    // Mouse flags and keyboard state are joined, so a key counts when either reports it.
    if (m_view->m_window != nullptr) held |= m_view->m_window->KeyStateHeld();
    return held & (platform::MK_SHIFT | platform::MK_CONTROL);
}

void CMaskTool::SetCursorResource(int32_t resource) const
{
    if (m_view == nullptr || m_view->m_window == nullptr) return;
    const int32_t cursor = resource >= 0 ? LoadSelectToolCursor(m_view->m_window, resource) : -1;
    m_view->m_window->Platform().SetCursor(cursor >= 0 ? cursor : static_cast<int32_t>(platform::CursorKind::Cross));
}

void CMaskTool::SetArrowCursor() const
{
    if (m_view == nullptr || m_view->m_window == nullptr) return;
    m_view->m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Arrow));
}

void CMaskTool::MarkOverlayDirty() const
{
    if (m_view != nullptr) m_view->m_overlay.MarkDirty();
}
