/*
 * Draws an expanding, fading ring whose radius and opacity both follow from the time elapsed since
 * Start, and closes the sprite once the end tick has been reached.
 */
#include "ui/ClickWave.h"

#include <cmath>

#include "platform/Clock.h"
#include "ui/RenderWindow.h"

int32_t CClickWave::Start(CSprite* parent, CRenderWindow* window, int32_t id, int32_t left,
                          int32_t top, int32_t right, int32_t bottom, int32_t layer)
{
    m_startTick = platform::TickCount();
    m_endTick = m_startTick + kClickWaveMs;
    return Create(window, parent, id, left, top, right, bottom, layer);
}

int32_t CClickWave::Render(uint32_t tick)
{
    platform::CSingleLock guard(m_lock);
    if (!EnsureSurface() || !m_surface.HasPixels()) {
        return 0;
    }
    int32_t e;
    // The signed difference keeps the comparison right when the 32-bit tick counter wraps between
    // start and end.
    if (static_cast<int32_t>(tick - m_endTick) < 0) {
        e = static_cast<uint8_t>(255 - GetAnimationProgress(tick));
    } else {
        e = 0;
        Invalidate(0, 0, 0, 0, 1);
        m_closed = 1;  // the window drops and deletes it at the end of this frame
    }
    // Integer steps: e = 255 gives an outer radius of 10 and e = 0 gives 99, while the ring's
    // alpha falls from 63 to 0, so the last frame leaves the surface clear.
    const double outer = (255 - e) * 90 / 256 + 10;
    const double cx = m_surface.width / 2, cy = m_surface.height / 2;
    const Pixel8 ring{255, 255, 255, static_cast<uint8_t>(e / 4)};
    for (int32_t y = 0; y < m_surface.height; ++y) {
        Pixel8* row = m_surface.Row(y);
        for (int32_t x = 0; x < m_surface.width; ++x) {
            const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            row[x] = (d > outer - 20 && d < outer) ? ring : Pixel8{0, 0, 0, 0};
        }
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}
