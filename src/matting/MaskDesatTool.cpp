/*
 * Fades one picked hue toward grey under the brush. The tool alternates between picking and
 * painting through m_picking: a pick sets m_hue and rebuilds the weight table and the swatch, and
 * Apply then looks up each stroke pixel's hue in that table. While picking, mouse input is handled
 * here; while painting, it goes to CMaskPaintTool, apart from the right press that returns to
 * picking.
 */
#include "matting/MaskDesatTool.h"

#include <cstdlib>
#include <cstring>

#include "app/CurveBox.h"
#include "core/ColorConvert.h"
#include "ui/ColorPicker.h"
#include "ui/DrawPrimitives.h"
#include "ui/UIResources.h"

namespace {

const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

// RgbToHsl16 converts in place and leaves the hue in the red channel, so it works on a copy.
int32_t HueOf(const Pixel16& colour)
{
    Pixel16 p = colour;
    RgbToHsl16(&p, 1);
    return p.r;
}

CMaskDesatTool::~CMaskDesatTool()
{
    FreeImageBuffer(m_swatchImage);
}

int32_t CMaskDesatTool::CreateOptionPanel(int32_t id, const ImageBGRA8* buttonImage, std::u16string_view caption)
{
    if (!CMaskPaintTool::CreateOptionPanel(id, buttonImage, caption)) return 0;
    if (!m_panel.AddItem(kMaskDesatHueItem, kPanelPushButton, nullptr, Text(u"maskDesatHue"), nullptr, 120, 2, 156,
                         38)) {
        return 0;
    }
    // Needs the item added above, because it sets that item's image.
    BuildHueSwatch();
    return 1;
}

void CMaskDesatTool::BuildHueSwatch()
{
    if (m_hue >= 0) {
        // Builds the pure hue in the layout HueOf reads: half lightness in blue, full saturation
        // in green, hue in red. Without a picked hue the swatch is black.
        Pixel16 hsl{32768, 65535, static_cast<uint16_t>(m_hue), 65535};
        HslToRgb16(&hsl, 1);
        m_swatch = Pixel16{hsl.b, hsl.g, hsl.r, 65535};
    } else {
        m_swatch = Pixel16{0, 0, 0, 65535};
    }
    // The buffer is created once and reused; clearing it keeps the one-pixel margin around the 1
    // to 23 square transparent.
    if (!m_swatchImage.HasPixels() && !CreateImageBGRA8(m_swatchImage, 24, 24)) return;
    std::memset(m_swatchImage.data, 0, static_cast<size_t>(m_swatchImage.byteSize));
    const Pixel8 c = ConvertPixelToBGRA8(m_swatch);
    const uint32_t colour = 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    BlendFillRect(m_swatchImage, 1, 1, 23, 23, colour, 255);
    DrawRectFrame(m_swatchImage, 0xFFFFFFFFu, 128, 1, 1, 23, 23);
    m_panel.SetItemImage(kMaskDesatHueItem, &m_swatchImage);
    m_panel.MarkDirty();
}

void CMaskDesatTool::BuildWeights()
{
    for (int32_t h = 0; h < 65536; ++h) {
        int32_t d = std::abs(h - m_hue);
        // Hue is a circle, so the shorter way round counts: 65000 and 500 are 1036 apart, not
        // 64500.
        d = std::min(d, 65536 - d);
        uint8_t w = 0;
        if (d < 2500) w = 255;
        else if (d <= 4999) w = static_cast<uint8_t>((50000 - 10 * d) / 98);
        m_weights[static_cast<size_t>(h)] = w;
    }
}

int32_t CMaskDesatTool::Activate()
{
    m_picking = 1;
    m_hue = -1;
    m_weights.fill(0);
    m_swatch = Pixel16{0, 0, 0, 65535};
    BuildHueSwatch();
    return CMaskPaintTool::Activate();
}

void CMaskDesatTool::SetHueColour(const Pixel16& colour)
{
    m_hue = HueOf(colour);
    m_picking = 0;
    BuildWeights();
    BuildHueSwatch();
}

void CMaskDesatTool::PickHue(int32_t x, int32_t y)
{
    if (m_work == nullptr) return;
    const Pixel16 fromSource = SampleAverageColor(&m_work->m_source, 1, x, y);
    const Pixel16 fromResult = SampleAverageColor(&m_work->m_result, 1, x, y);
    // Where the result is nearly transparent its colour says little, so the source colour is taken
    // instead.
    SetHueColour(fromResult.a > 16 ? fromResult : fromSource);
}

void CMaskDesatTool::OnPanelMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelClicked && message.p1 == kMaskDesatHueItem) {
        const Pixel16 chosen = RunColorPicker(m_swatch);
        // A cancelled chooser answers with alpha 0: nothing changes.
        if (chosen.a != 0) SetHueColour(chosen);
        return;
    }
    CMaskPaintTool::OnPanelMessage(message);
}

int32_t CMaskDesatTool::OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t flags)
{
    if (!Stroking()) {
        if (m_picking && isLeft) {
            MaskPoint p{};
            // A press beside the image picks nothing and the tool stays in picking, but the press
            // still counts as handled.
            if (OverImage(x, y, p)) PickHue(p.x, p.y);
            UpdateCursor();
            return 1;
        }
        if (!m_picking && !isLeft) {
            m_picking = 1;
            m_hue = -1;
            BuildHueSwatch();
            UpdateCursor();
            return 1;
        }
    }
    return CMaskPaintTool::OnButtonDown(isLeft, x, y, flags);
}

int32_t CMaskDesatTool::OnMouseMove(int32_t buttons, int32_t px, int32_t py, int32_t x, int32_t y)
{
    if (!m_picking) return CMaskPaintTool::OnMouseMove(buttons, px, py, x, y);
    MaskPoint p{};
    if (!OverImage(x, y, p)) {
        SetArrowCursor();
        // Takes the brush outline away once the pointer leaves the image.
        if (CursorSet()) {
            m_cursorX = -1;
            m_cursorY = -1;
            MarkOverlayDirty();
        }
        return 1;
    }
    UpdateCursor();
    m_cursorX = x;
    m_cursorY = y;
    MarkOverlayDirty();
    return 1;
}

void CMaskDesatTool::UpdateCursor()
{
    SetCursorResource(m_picking ? kMaskCursorPick : -1);
}

void CMaskDesatTool::Apply(const MaskRect& rect)
{
    if (m_work == nullptr) return;
    ForEachStrokePixel(rect, [&](Pixel16& r, const Pixel16& s, uint8_t v, int32_t, int32_t) {
        // Table weight and brush value multiply: 127 and 128 give 16256 / 255 = 63, about a
        // quarter of the way to grey.
        const uint32_t f = m_weights[static_cast<size_t>(HueOf(s))] * uint32_t{v} / 255u;
        if (f == 0) return;
        const uint32_t grey = (3u * s.r + 6u * s.g + s.b) / 10u;
        // Mixes from s rather than r, so repeating it with the same s and brush value does not add
        // up. Alpha is left alone.
        r.r = static_cast<uint16_t>((grey * f + (255u - f) * s.r) / 255u);
        r.g = static_cast<uint16_t>((grey * f + (255u - f) * s.g) / 255u);
        r.b = static_cast<uint16_t>((grey * f + (255u - f) * s.b) / 255u);
    });
    m_work->m_dirty = 1;
}
