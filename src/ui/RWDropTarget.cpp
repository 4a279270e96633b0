/*
 * Answers drag-over queries by asking the sprite under the point, and hands an allowed drop to the
 * window as an ordinary event.
 */
#include "ui/RWDropTarget.h"

#include "platform/WindowEvents.h"
#include "ui/RenderWindow.h"

int32_t CRWDropTarget::OnDragOver(int32_t x, int32_t y)
{
    const SpritePoint p = m_window.ClientToLogical(x, y);
    CMessageSprite* hit = m_window.HitTest(p.x, p.y);
    if (hit == nullptr || !hit->IsAliveInRegistry()) return 0;
    return hit->QueryDrop(p.x - hit->m_left, p.y - hit->m_top) != 0 ? 1 : 0;
}

int32_t CRWDropTarget::OnDrop(int32_t x, int32_t y, const std::vector<std::u16string>& files)
{
    if (files.empty() || !OnDragOver(x, y)) return 0;
    platform::WindowEvent drop;
    drop.type = platform::EventType::DropFiles;
    // The event carries the client point as given, not the logical one of the hit test.
    drop.x = x;
    drop.y = y;
    drop.files = files;
    m_window.HandleEvent(drop);
    return 1;
}
