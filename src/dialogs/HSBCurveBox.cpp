/*
 * Edits and draws a curve over hue, whose left and right ends are the same hue. MovePoint keeps
 * the two end points level and rebuilds the table, and Draw repaints the whole box from that table
 * and the points when it is dirty. Draw also leaves m_plot and the points' handles at the
 * positions it painted.
 */
#include "dialogs/HSBCurveBox.h"

#include <algorithm>
#include <cstdlib>

#include "core/ColorConvert.h"

namespace {

constexpr uint32_t kFrameColour = 0xFFC8C8C8;
constexpr uint32_t kOtherCurves = 0xFF808080;
constexpr uint32_t kOwnCurve = 0xFFF0F0F0;
constexpr uint32_t kPointEdge = 0xFFE6E6E6;

Pixel8 FromArgb(uint32_t argb)
{
    return Pixel8{static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb >> 16),
                  static_cast<uint8_t>(argb >> 24)};
}

void Put(ImageBGRA8& s, int32_t x, int32_t y, Pixel8 p)
{
    if (x >= 0 && y >= 0 && x < s.width && y < s.height) s.Row(y)[x] = p;
}

// The 8-bit colour of an HSL triple (16-bit values).
Pixel8 HslColour(int32_t hue, int32_t sat, int32_t lum)
{
    // The pixel carries luminance, saturation and hue in its blue, green and red places for
    // HslToRgb16. Hue wraps, so -32768 becomes 32768; the other two are clamped.
    Pixel16 p{static_cast<uint16_t>(std::clamp(lum, 0, 65535)), static_cast<uint16_t>(std::clamp(sat, 0, 65535)),
              static_cast<uint16_t>(hue & 0xFFFF), 65535};
    HslToRgb16(&p, 1);
    Pixel8 q = ConvertPixelToBGRA8(p);
    q.a = 255;
    return q;
}

}  // namespace

// Point 6 lies at 6 * 65536 / 12 = 32768. The last point is pinned to 65535, the highest value
// that fits in 16 bits.
int32_t HSBCurvePointX(int32_t j) { return j >= kHSBCurvePoints - 1 ? 65535 : j * 65536 / 12; }

int32_t CHSBCurveBox::MovePoint(int32_t index, int32_t x, int32_t y)
{
    const int32_t moved = CCurveBox::MovePoint(index, x, y);
    const auto n = static_cast<int32_t>(m_points.size());
    if (!moved || n < 2) return moved;
    // The two ends stand for one hue.
    if (index == 0) m_points.back().y = m_points.front().y;
    else if (index == n - 1) m_points.front().y = m_points.back().y;
    else return moved;
    // The partner's height changed after the base call, so the table has to follow.
    BuildCurveTable(this, 1);
    return moved;
}

int32_t CHSBCurveBox::Draw(uint32_t)
{
    if (!m_dirty.load() || !m_surface.HasPixels()) return 0;
    const int32_t w = m_surface.width, h = m_surface.height;
    std::fill_n(m_surface.Pixels(), m_surface.pixelCount, Pixel8{0, 0, 0, 255});
    const Pixel8 frame = FromArgb(kFrameColour);
    for (int32_t x = 5; x <= w - 6; ++x) {
        Put(m_surface, x, 5, frame);
        Put(m_surface, x, h - 6, frame);
    }
    for (int32_t y = 5; y <= h - 6; ++y) {
        Put(m_surface, 5, y, frame);
        Put(m_surface, w - 6, y, frame);
    }
    // Leaves rows h - 17 to h - 8 for the hue strip below the plot, inside the frame line at h -
    // 6.
    m_plot = {7, 7, w - 8, h - 18};
    const int32_t W = m_plot.right - m_plot.left, H = m_plot.bottom - m_plot.top;
    if (W > 0 && H > 0) {
        for (int32_t i = m_plot.left; i < m_plot.right; ++i) {
            const Pixel8 c = HslColour((i - m_plot.left) * 65535 / W, 65535, 20000);
            for (int32_t y = m_plot.bottom + 1; y <= m_plot.bottom + 10; ++y) Put(m_surface, i, y, c);
        }
        const Pixel8 dashed = FromArgb(0xFF464646), solid = FromArgb(0xFF646464);
        for (int32_t i = 1; i <= 11; ++i) {
            const int32_t x = m_plot.left + i * W / 12;
            for (int32_t y = m_plot.top; y <= m_plot.bottom; ++y) {
                if (i % 2 == 0) Put(m_surface, x, y, solid);
                else if ((y / 3) % 2 == 0) Put(m_surface, x, y, dashed);
            }
        }
        for (int32_t j = 1; j <= 3; ++j) {
            const int32_t y = m_plot.top + j * H / 4;
            for (int32_t x = m_plot.left; x <= m_plot.right; ++x) {
                if (j % 2 == 0) Put(m_surface, x, y, solid);
                else if ((x / 3) % 2 == 0) Put(m_surface, x, y, dashed);
            }
        }
        const int32_t own = m_channel - kHSBCurveHue;
        if (m_referenceTables != nullptr && own >= 0 && own < 3) {
            for (int32_t t = 0; t < 3; ++t) {
                // The tables lie one after another in channel order. The other channels go first,
                // so that this one's curve is painted on top.
                if (t != own) DrawTable(m_referenceTables + static_cast<size_t>(t) * kCurveTableSize, kOtherCurves);
            }
        }
        DrawTable(m_table.data(), kOwnCurve);
        const Pixel8 edge = FromArgb(kPointEdge);
        for (size_t k = 0; k < m_points.size(); ++k) {
            CurvePoint& p = m_points[k];
            // The product is taken in 64 bits because a very wide plot times 65535 would overflow
            // 32. Heights count up from the bottom, so the next line subtracts them.
            const int32_t cx = m_plot.left + static_cast<int32_t>(int64_t{W} * p.x / 65535);
            const int32_t cy = m_plot.bottom - static_cast<int32_t>(int64_t{H} * p.y / 65535);
            Pixel8 swatch{};
            // For hue the swatch shows the shifted result: the middle height 32768 leaves the hue
            // at x as it is, while height 0 at x = 0 gives -32768, which wraps to the opposite
            // hue.
            if (m_channel == kHSBCurveHue) swatch = HslColour(p.x + p.y - 32768, 65535, 32768);
            else if (m_channel == kHSBCurveSat) swatch = HslColour(p.x, p.y, 32768);
            else swatch = HslColour(p.x, 65535, p.y / 3);
            const int32_t s = k % 2 == 0 ? 4 : 3;
            for (int32_t y = cy - s; y <= cy + s + 1; ++y) {
                for (int32_t x = cx - s; x <= cx + s + 1; ++x) {
                    const bool border = x == cx - s || x == cx + s + 1 || y == cy - s || y == cy + s + 1;
                    Put(m_surface, x, y, border ? edge : swatch);
                }
            }
            // The handle spans cx - 3 to cx + 4 for large and small squares alike.
            p.handle[0] = cx - 3;
            p.handle[1] = cy - 3;
            p.handle[2] = cx + 4;
            p.handle[3] = cy + 4;
        }
    }
    m_dirty = 0;
    Invalidate(0, 0, w, h);
    return 1;
}
