/*
 * Marks the sprite given to Follow and hides itself once that sprite is gone or out of sight.
 * SetRect restores full opacity, and the following Draw calls fade it and repaint until the faint
 * level is reached.
 */
#include "ui/SFocusIndicate.h"

#include <algorithm>
#include <cstring>

#include "ui/DrawPrimitives.h"
#include "ui/SpriteRegistry.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kFadeStep = 12;
constexpr int32_t kFaintOpacity = 32;
constexpr int32_t kPictureMinSide = 40;

}  // namespace

CSFocusIndicate::~CSFocusIndicate() { FreeImageBuffer(m_picture); }

int32_t CSFocusIndicate::OnCreate()
{
    FreeImageBuffer(m_picture);
    return LoadSkinImage(m_picture, GetBasicPath(u"kbd.png"));
}

void CSFocusIndicate::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    m_opacity = 255;
    Invalidate(0, 0, 0, 0, 1);
    CSprite::SetRect(left, top, width, height);
    m_dirty = 1;
}

void CSFocusIndicate::Follow(CMessageSprite* sprite)
{
    m_follows = sprite;
    // The id is kept beside the pointer so that Draw can ask the registry about the pair before
    // touching a sprite that may have been deleted.
    m_followsId = sprite != nullptr ? sprite->m_registryId : 0;
}

int32_t CSFocusIndicate::Draw(uint32_t)
{
    if (m_opacity > kFaintOpacity) {
        // From 255 this takes 19 draws: the eighteenth leaves 39, and the last is held at 32.
        m_opacity = std::max(m_opacity - kFadeStep, kFaintOpacity);
        m_dirty = 1;
    }
    CMessageSprite* f = m_follows;
    // The registry test must stay ahead of the reads through f.
    const bool gone = f == nullptr || !IsSpriteIdAliveFor(m_followsId, f) || !f->m_visible ||
                      (f->m_parent != nullptr && f->m_parent->IsAliveInRegistry() &&
                       !f->m_parent->IsVisibleChain());
    if (gone) {
        m_opacity = 0;
        Show(0);
        return 0;
    }
    if (!m_dirty || !m_surface.HasPixels()) {
        return 0;
    }
    std::memset(m_surface.data, 0, static_cast<size_t>(m_surface.byteSize));
    if (m_surface.width > kPictureMinSide && m_surface.height > kPictureMinSide && m_picture.HasPixels()) {
        AlphaBlendImage(m_surface, m_picture, 1, 1, true, 256);
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}
