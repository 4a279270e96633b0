/*
 * Takes the sprite capture on entry so that the move that leaves the control still arrives, while
 * each Draw glides the opacity one step.
 */
#include "ui/HoverBase.h"

#include "ui/RenderWindow.h"

CMoveOverSprite::CMoveOverSprite()
{
    m_inputFlags = 3;
    m_focusedChild = -1;
    m_enabled = 1;
    m_opacity = 0;
}

void CMoveOverSprite::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    CDialogControl::OnMouseMove(x, y, flags);
    if (PtInClient(x, y)) {
        if (!m_hovered) {
            m_hovered = 1;
            if (m_window) m_window->SetSpriteCapture(this);
        }
    } else {
        m_hovered = 0;
        if (m_window) m_window->ReleaseSpriteCapture(this);
    }
}

int32_t CMoveOverSprite::Draw(uint32_t)
{
    const int32_t before = m_opacity;
    // Zero marks a glide not yet started, which begins at the idle level.
    int32_t opacity = before == 0 ? m_idleOpacity : before;
    if (m_hovered) {
        // Integer steps from 192 go 213, 227, 236 and settle at 253.
        if (opacity < m_hoverOpacity) opacity = (m_hoverOpacity + 2 * opacity) / 3;
    } else if (opacity > m_idleOpacity) {
        opacity = (2 * opacity + m_idleOpacity) / 3;
    }
    m_opacity = opacity;
    if (opacity == before) return 0;
    Invalidate(0, 0, 0, 0, 1);
    MarkDirty();
    return 1;
}
