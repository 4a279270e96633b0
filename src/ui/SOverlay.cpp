/*
 * Repaints the overlay only while the dirty flag is set, from the borrowed picture if it has
 * pixels and otherwise through the drawer; the cursor variant also counts its frames and drops a
 * picture nobody refreshes.
 */
#include "ui/SOverlay.h"

#include <cstring>

#include "ui/DrawPrimitives.h"

namespace {

constexpr int32_t kCursorIdleFrames = 30;

}  // namespace

void CSOverlay::SetContent(const ImageBGRA8* picture, ISOverlayDraw* drawer)
{
    platform::CSingleLock guard(m_lock);
    m_picture = picture;
    m_drawer = drawer;
    m_dirty = 1;
}

void CSOverlay::ClearOverlay(int32_t x, int32_t y)
{
    if (m_picture == nullptr) {
        return;
    }
    m_clearX = x;
    m_clearY = y;
    platform::CSingleLock guard(m_lock);
    m_picture = nullptr;
    m_drawer = nullptr;
    m_dirty = 1;
}

int32_t CSOverlay::Draw(uint32_t tick)
{
    if (!m_dirty || !m_surface.HasPixels()) {
        return 0;
    }
    std::memset(m_surface.data, 0, static_cast<size_t>(m_surface.byteSize));
    if (m_picture != nullptr && m_picture->HasPixels()) {
        AlphaBlendImage(m_surface, *m_picture, 0, 0, true, 256);
    } else if (m_drawer != nullptr) {
        m_drawer->Draw(m_surface, tick);
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

int32_t CCursorSprite::Draw(uint32_t tick)
{
    // With a picture set, the 31st draw since the last reset clears it. ClearOverlay sets the
    // dirty flag, so the base Draw below can wipe the surface in the same frame.
    if (m_picture != nullptr && ++m_idleFrames > kCursorIdleFrames) {
        ClearOverlay(0, 0);
        m_idleFrames = 0;
    }
    return CSOverlay::Draw(tick);
}
