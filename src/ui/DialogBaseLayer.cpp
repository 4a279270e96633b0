/*
 * Keeps a dimmed grey copy of the back buffer: TakeBackdropSnapshot writes the pixels and sets the
 * dirty flag under the layer's lock, and the next Render invalidates the layer once and clears the
 * flag.
 */
#include "ui/DialogBaseLayer.h"

#include <cstring>

CDialogBaseLayer::CDialogBaseLayer() { m_inputFlags = 3; }

int32_t CDialogBaseLayer::Render(uint32_t)
{
    platform::CSingleLock guard(m_lock);
    if (!m_surface.HasPixels() || !m_dirty) {
        return 0;
    }
    Invalidate(0, 0, 0, 0, 1);
    m_dirty = 0;
    return 1;
}

int32_t TakeBackdropSnapshot(const ImageBGRA8& backBuffer, CDialogBaseLayer& backdrop)
{
    if (!backBuffer.HasPixels()) {
        return 0;
    }
    platform::CSingleLock guard(backdrop.m_lock);
    if (backdrop.m_surface.width != backBuffer.width || backdrop.m_surface.height != backBuffer.height ||
        !backdrop.m_surface.HasPixels()) {
        FreeImageBuffer(backdrop.m_surface);
        FreeGray8(backdrop.m_tileMap);
        backdrop.m_tileMap = Gray8{};
        // The tile map has one entry per 64 x 64 tile, rounded up: 1920 x 1080 needs 30 x 17.
        if (!CreateImageBGRA8(backdrop.m_surface, backBuffer.width, backBuffer.height) ||
            !CreateGray8(backdrop.m_tileMap, (backBuffer.width + 63) / 64, (backBuffer.height + 63) / 64)) {
            FreeImageBuffer(backdrop.m_surface);
            return 0;
        }
        std::memset(backdrop.m_tileMap.data, 0, static_cast<size_t>(backdrop.m_tileMap.byteSize));
    }
    for (int64_t i = 0; i < backBuffer.pixelCount; ++i) {
        const Pixel8 p = backBuffer.Pixels()[i];
        // The weights add up to 10, so dividing by 20 halves the brightness: white becomes 2550 /
        // 20 = 127.
        const uint8_t grey = static_cast<uint8_t>((p.b + 6 * p.g + 3 * p.r) / 20);
        backdrop.m_surface.Pixels()[i] = Pixel8{grey, grey, grey, 255};
    }
    backdrop.m_dirty = 1;
    return 1;
}
