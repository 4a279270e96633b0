/*
 * Blurs alpha under the brush, reading neighbours from the image at the start of the stroke so
 * that the order of pixels does not matter.
 */
#include "matting/MaskFeatherTool.h"

void CMaskFeatherTool::Apply(const MaskRect& rect)
{
    if (m_work == nullptr) return;
    const int32_t w = ImageWidth(), h = ImageHeight();
    const ImageBGRA16& start = *m_strokeStart;
    // Keeps one pixel away from the border, so x - 1, x + 1 and the rows above and below exist.
    const MaskRect inner{std::max(rect.left, 1), std::max(rect.top, 1), std::min(rect.right, w - 1),
                         std::min(rect.bottom, h - 1)};
    ForEachStrokePixel(inner, [&](Pixel16& r, const Pixel16&, uint8_t v, int32_t x, int32_t y) {
        uint32_t sum = 0;
        for (int32_t dy = -1; dy <= 1; ++dy) {
            const Pixel16* row = start.Row(y + dy);
            sum += row[x - 1].a + row[x].a + row[x + 1].a;
        }
        const uint32_t mean = sum / 9;
        const uint32_t g = v;
        r.a = static_cast<uint16_t>((g * mean + (255u - g) * r.a) / 255u);
    });
    m_work->m_dirty = 1;
}
