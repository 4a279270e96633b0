/*
 * Paints the bar column by column from the two inherited weights, then the handles and the outline
 * over it. Draw works only when the bar is dirty, and leaves the handle positions in m_firstX and
 * m_secondX.
 */
#include "dialogs/ColorBlender.h"

#include "core/ColorConvert.h"
#include "ui/DrawPrimitives.h"

namespace {

constexpr int32_t kHandleSize = 16;
constexpr Pixel8 kOutline{230, 230, 230, 255};

}  // namespace

CColorBlender::CColorBlender()
{
    m_red = 33;
    m_green = 33;
    m_blue = 33;
    NormalizeWeights();
}

int32_t CColorBlender::Draw(uint32_t)
{
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    NormalizeWeights();
    const int32_t width = m_surface.width, height = m_surface.height;
    // With a width of 200, red 25 and green 50, the blend starts at 50 and ends at 150.
    const int32_t e1 = width * m_red / 100;
    const int32_t e2 = width * (m_red + m_green) / 100;
    Pixel8 from = ConvertPixelToBGRA8(m_from), to = ConvertPixelToBGRA8(m_to);
    from.a = to.a = 255;
    for (int32_t x = 0; x < width; ++x) {
        Pixel8 c = x < e1 ? from : to;
        if (x >= e1 && x < e2) {
            // The condition above implies e2 > e1, so this never divides by zero. q runs from 0 to
            // below 256: with edges 50 and 150, x = 100 gives 128, an even mix.
            const int32_t q = (x - e1) * 256 / (e2 - e1);
            const auto mix = [q](uint8_t a, uint8_t b) { return static_cast<uint8_t>((q * b + (256 - q) * a) >> 8); };
            c = Pixel8{mix(from.b, to.b), mix(from.g, to.g), mix(from.r, to.r), 255};
        }
        for (int32_t y = 0; y < height; ++y) m_surface.Row(y)[x] = c;
    }
    if (m_handle.HasPixels()) {
        const int32_t top = (height - kHandleSize) / 2;
        // Half the handle size is taken off so that the handle is centred on its edge.
        AlphaBlendImage(m_surface, m_handle, e1 - kHandleSize / 2, top, false, 256);
        AlphaBlendImage(m_surface, m_handle, e2 - kHandleSize / 2, top, false, 256);
    }
    for (int32_t x = 0; x < width; ++x) {
        m_surface.Row(0)[x] = kOutline;
        m_surface.Row(height - 1)[x] = kOutline;
    }
    for (int32_t y = 0; y < height; ++y) {
        m_surface.Row(y)[0] = kOutline;
        m_surface.Row(y)[width - 1] = kOutline;
    }
    m_firstX = e1;
    m_secondX = e2;
    m_dirty = 0;
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}
