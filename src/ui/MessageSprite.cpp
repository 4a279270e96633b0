/*
 * Passes input down a tree of sprites and walks the same tree for focus, refresh and the release
 * of surfaces. A default handler looks up the child under the point, shifts the point to that
 * child's origin and calls the same handler there, so the descent ends at the first override or
 * where no child is hit. Coordinates are therefore relative to whichever sprite receives them. The
 * tree walks use dynamic_cast because m_children may also hold plain sprites without an input
 * side.
 */
#include "ui/MessageSprite.h"

#include "ui/RenderWindow.h"

CMessageSprite::~CMessageSprite()
{
    // A window already gone (or never made) has nothing to forget.
    if (m_window != nullptr && m_window == GetRenderWindow()) {
        // The pointer is compared with the current window before it is followed, so one left over
        // from a destroyed window is not dereferenced.
        m_window->ForgetSprite(this);
    }
}

CMessageSprite* CMessageSprite::ChildFromPoint(int32_t x, int32_t y)
{
    if (!IsVisible()) {
        return nullptr;
    }
    // Later children lie on top of earlier ones, so the search runs from the back and stops at the
    // first hit.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        CSprite* child = *it;
        if ((child->m_inputFlags & kSpriteTakesInput) == 0 || !child->m_visible ||
            child->m_dismissed) {
            continue;
        }
        // Right and bottom are exclusive: a child from 10 to 20 covers 10 to 19, so two adjoining
        // children never both claim a point.
        if (x >= child->m_left && x < child->m_right && y >= child->m_top && y < child->m_bottom) {
            // The search ends here even if the cast fails. A plain sprite flagged as taking input
            // thus gives null and hides the siblings beneath it.
            return dynamic_cast<CMessageSprite*>(child);
        }
    }
    return nullptr;
}

void CMessageSprite::OnMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    if (CMessageSprite* c = ChildFromPoint(x, y)) {
        // For a child at (30, 10), the point (50, 40) becomes (20, 30).
        c->OnMouseWheel(x - c->m_left, y - c->m_top, delta);
    }
}

void CMessageSprite::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    if (CMessageSprite* c = ChildFromPoint(x, y)) {
        c->OnMouseMove(x - c->m_left, y - c->m_top, flags);
    }
}

// Button events that arrive through the capture are the capturer's own
// business; the defaults do not pass them down.
#define FORWARD_BUTTON(Name)                                                   \
    void CMessageSprite::Name(int32_t x, int32_t y, uint32_t flags)            \
    {                                                                          \
        if (flags & kCaptureFlag) {                                            \
            return;                                                            \
        }                                                                      \
        if (CMessageSprite* c = ChildFromPoint(x, y)) {                        \
            c->Name(x - c->m_left, y - c->m_top, flags);                       \
        }                                                                      \
    }
// Each line defines one complete handler, so a new button event needs its declaration in the class
// and a line before the #undef. OnMouseMove is written out separately because it forwards captured
// events too.
FORWARD_BUTTON(OnLButtonDown)
FORWARD_BUTTON(OnLButtonUp)
FORWARD_BUTTON(OnRButtonDown)
FORWARD_BUTTON(OnRButtonUp)
FORWARD_BUTTON(OnLButtonDblClk)
#undef FORWARD_BUTTON

int32_t CMessageSprite::OnSetCursor(int32_t x, int32_t y)
{
    if (CMessageSprite* c = ChildFromPoint(x, y)) {
        return c->OnSetCursor(x - c->m_left, y - c->m_top);
    }
    // Reached only by the sprite with no eligible child under the point, so a parent does not
    // overwrite the cursor a child has chosen.
    if (m_window != nullptr) {
        m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Arrow));
    }
    return 1;
}

int32_t CMessageSprite::OnMessage(const SpriteMessage& message)
{
    if (message.code != kSmRefresh) {
        return 0;
    }
    m_dirty = 1;
    for (CSprite* child : m_children) {
        if (child->m_inputFlags & kSpriteTakesInput) {
            if (auto* m = dynamic_cast<CMessageSprite*>(child)) {
                // Each message covers one level: the child marks itself and posts to its own
                // children when it handles this one. An override of OnMessage that swallows the
                // code also cuts off the refresh below it.
                PostSpriteMessage(m, kSmRefresh, 0, 0, nullptr);
            }
        }
    }
    return 1;
}

int32_t CMessageSprite::QueryDrop(int32_t x, int32_t y)
{
    if (CMessageSprite* c = ChildFromPoint(x, y)) {
        return c->QueryDrop(x - c->m_left, y - c->m_top);
    }
    // Drops are refused by default; a sprite that wants files overrides both this and OnDropFiles.
    return 0;
}

int32_t CMessageSprite::OnDropFiles(int32_t x, int32_t y, const std::vector<std::u16string>& files)
{
    if (CMessageSprite* c = ChildFromPoint(x, y)) {
        return c->OnDropFiles(x - c->m_left, y - c->m_top, files);
    }
    return 0;
}

void CMessageSprite::CollectFocusable(std::vector<CMessageSprite*>& list)
{
    for (CSprite* child : m_children) {
        auto* m = dynamic_cast<CMessageSprite*>(child);
        if (m == nullptr) {
            continue;
        }
        // A sprite is listed before its own descendants, so it comes first in the tab order.
        if (m->TakesInput() && m->CanFocus() && m->IsVisible()) {
            list.push_back(m);
        }
        // The descent does not depend on the sprite being focusable itself, so a mere container
        // still contributes its controls. A hidden sprite drops its whole subtree.
        if (m->m_visible) {
            m->CollectFocusable(list);
        }
    }
}

int32_t CMessageSprite::SetFocusState(uint8_t state)
{
    // An unchanged state returns before anything is marked dirty, so repeated calls cost no
    // redraw.
    if (state == m_focusState) {
        return 1;
    }
    // m_focusedChild is an index into m_children, not a pointer, so it is checked against the
    // present size; one out of range is treated like -1.
    if (m_focusedChild >= 0 && m_focusedChild < static_cast<int32_t>(m_children.size())) {
        if (auto* m = dynamic_cast<CMessageSprite*>(m_children[static_cast<size_t>(m_focusedChild)])) {
            m->SetFocusState(state);
        }
    } else {
        for (size_t i = 0; i < m_children.size(); ++i) {
            auto* m = dynamic_cast<CMessageSprite*>(m_children[i]);
            if (m != nullptr && m->TakesInput()) {
                m->SetFocusState(state);
                m_focusedChild = static_cast<int32_t>(i);
            }
        }
    }
    m_focusState = state;
    m_dirty = 1;
    return 1;
}

void CMessageSprite::ReleaseHiddenSurfaces() { ReleaseHiddenSurfacesBelow(false); }

void CMessageSprite::ReleaseHiddenSurfacesBelow(bool hiddenAbove)
{
    // Hiding is inherited: a child whose own m_visible is set still gives up its surface when an
    // ancestor is hidden.
    const bool hidden = hiddenAbove || !m_visible;
    if (hidden) {
        // The lock covers only the freeing and ends with this block, so this walk does not hold a
        // parent's lock while taking a child's.
        platform::CSingleLock guard(m_lock);
        FreeImageBuffer(m_surface);
    }
    for (CSprite* child : m_children) {
        if (auto* m = dynamic_cast<CMessageSprite*>(child)) {
            m->ReleaseHiddenSurfacesBelow(hidden);
        } else if (hidden || !child->m_visible) {
            // Plain sprites follow the same rule, but the walk goes no deeper through them.
            child->ReleaseSurfaces();
        }
    }
}

SpritePoint CMessageSprite::ClientToWindow(SpritePoint p) const
{
    int32_t ox = 0, oy = 0;
    OriginInWindow(ox, oy);
    // With the sprite's origin at (100, 50) in the window, (5, 5) becomes (105, 55);
    // WindowToClient is the exact reverse.
    return SpritePoint{p.x + ox, p.y + oy};
}

SpritePoint CMessageSprite::WindowToClient(SpritePoint p) const
{
    int32_t ox = 0, oy = 0;
    OriginInWindow(ox, oy);
    return SpritePoint{p.x - ox, p.y - oy};
}

SpriteRect CMessageSprite::ClientRectToWindow(SpriteRect r) const
{
    int32_t ox = 0, oy = 0;
    OriginInWindow(ox, oy);
    // Both corners shift by the same amount, so the size is unchanged.
    return SpriteRect{r.left + ox, r.top + oy, r.right + ox, r.bottom + oy};
}

SpriteRect CMessageSprite::WindowRectToClient(SpriteRect r) const
{
    int32_t ox = 0, oy = 0;
    OriginInWindow(ox, oy);
    return SpriteRect{r.left - ox, r.top - oy, r.right - ox, r.bottom - oy};
}

void CPopupSprite::OnShow()
{
    // The tooltip needs a window, but the two flags are set even without one. An override should
    // call this version or set them itself.
    if (m_window != nullptr) {
        m_window->HideTip();
    }
    m_visible = 1;
    m_dirty = 1;
}
