/*
 * Lets the user choose a colour by hue and saturation on a wheel, by lightness on a bar, or from
 * preset swatches. The choice is held twice, as a colour and as HSL words: a preset sets the
 * colour and derives the HSL words, while a wheel or bar click sets HSL words and derives the
 * colour. OnInitDialog computes the geometry that drawing and hit testing share. Draw repaints
 * wheel and bar pixel by pixel and, in the same pass, finds the pixels nearest the current HSL
 * words, where it then puts the markers.
 */
#include "ui/ColorPicker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/ColorConvert.h"
#include "ui/DrawKit.h"
#include "ui/DrawPrimitives.h"
#include "ui/UIResources.h"

namespace {

constexpr uint16_t kFull = 65535;
constexpr uint16_t kHalf = 32767;
constexpr uint16_t kQuarter = 16384;

// White, black, red, green, blue, cyan, magenta, yellow; mid grey, dark grey
// and the six light tints (blue, green, red, alpha).
constexpr Pixel16 kPresets[kColorPickerPresetCount] = {
    {kFull, kFull, kFull, kFull}, {0, 0, 0, kFull},
    {0, 0, kFull, kFull},         {0, kFull, 0, kFull},
    {kFull, 0, 0, kFull},         {kFull, kFull, 0, kFull},
    {kFull, 0, kFull, kFull},     {0, kFull, kFull, kFull},
    {kHalf, kHalf, kHalf, kFull}, {kQuarter, kQuarter, kQuarter, kFull},
    {kHalf, kHalf, kFull, kFull}, {kHalf, kFull, kHalf, kFull},
    {kFull, kHalf, kHalf, kFull}, {kFull, kFull, kHalf, kFull},
    {kFull, kHalf, kFull, kFull}, {kHalf, kFull, kFull, kFull},
};

constexpr uint32_t kOutlineColour = 0xE6E6E6;
constexpr Pixel8 kLineColour{0x5A, 0x5A, 0x5A, 255};
constexpr int32_t kSwatchSize = 12;
constexpr int32_t kPresetCell = 16;
constexpr int32_t kClickSlack = 5;

Pixel8 Opaque8(const Pixel16& colour)
{
    Pixel8 p = ConvertPixelToBGRA8(colour);
    p.a = 255;
    return p;
}

void FillRect(ImageBGRA8& image, int32_t left, int32_t top, int32_t right, int32_t bottom, Pixel8 colour)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width);
    bottom = std::min(bottom, image.height);
    // For a rectangle wholly to the right of the image, left exceeds the clamped right; the inner
    // max turns that into an empty fill instead of a backwards range.
    for (int32_t y = top; y < bottom; ++y) std::fill(image.Row(y) + left, image.Row(y) + std::max(left, right), colour);
}

}  // namespace

Pixel16 RunColorPicker(const Pixel16& initial)
{
    // Alpha is the answer's confirmation mark: 0 here, kFull once DoModal returns 1, whatever
    // alpha the initial colour had.
    Pixel16 cancelled = initial;
    cancelled.a = 0;
    CColorPickerDlg dialog;
    if (!dialog.CreateFromTemplate(kColorPickerLayout)) return cancelled;
    dialog.SetColour(initial);
    if (dialog.DoModal() != 1) return cancelled;
    Pixel16 chosen = dialog.Colour();
    chosen.a = kFull;
    return chosen;
}

CColorPickerDlg::CColorPickerDlg()
{
    std::copy(std::begin(kPresets), std::end(kPresets), m_presets);
}

CColorPickerDlg::~CColorPickerDlg() = default;

const Pixel16& CColorPickerDlg::Preset(int32_t index)
{
    return kPresets[std::clamp(index, 0, kColorPickerPresetCount - 1)];
}

void CColorPickerDlg::SetColour(const Pixel16& colour)
{
    platform::CSingleLock guard(m_lock);
    m_current = colour;
    HslFromColour();
    MarkDirty();
}

void CColorPickerDlg::HslFromColour()
{
    // The conversion works in place on a copy, leaving m_current alone; afterwards b holds
    // lightness, g saturation and r hue.
    m_hsl = m_current;
    RgbToHsl16(&m_hsl, 1);
}

void CColorPickerDlg::ColourFromHsl()
{
    m_current = m_hsl;
    HslToRgb16(&m_current, 1);
}

int32_t CColorPickerDlg::BuildPresets()
{
    const int32_t a = m_line.top;
    // The panel is 128 by 32 pixels, exactly eight columns and two rows of 16-pixel cells, centred
    // on the wheel's x.
    if (!m_presetsPanel.Create(m_window, this, kColorPickerPresetsId, m_wheelX - 64, a - 40, m_wheelX + 64, a - 8, 2)) {
        return 0;
    }
    AddChild(&m_presetsPanel);
    m_swatches.Clear();
    for (int32_t i = 0; i < kColorPickerPresetCount; ++i) {
        ScopedImage<ImageBGRA8> swatch;
        if (!CreateImageBGRA8(*swatch, kSwatchSize, kSwatchSize)) return 0;
        std::fill_n(swatch->Pixels(), swatch->pixelCount, Pixel8{0, 0, 0, 0});
        DrawRectFrame(*swatch, kOutlineColour, 255, 0, 0, kSwatchSize, kSwatchSize);
        FillRect(*swatch, 1, 1, kSwatchSize - 1, kSwatchSize - 1, Opaque8(m_presets[i]));
        const int32_t column = i % 8, row = i / 8;
        if (!m_presetsPanel.AddItem(i, kPanelPushButton, nullptr, nullptr, swatch.get(), kPresetCell * column,
                                    kPresetCell * row, kPresetCell * column + kPresetCell, kPresetCell * row + kPresetCell)) {
            return 0;
        }
        m_swatches.Append(*swatch);
    }
    return 1;
}

int32_t CColorPickerDlg::OnInitDialog()
{
    const DialogControlInfo* line = nullptr;
    for (const DialogControlInfo& info : m_controls) {
        if (info.controlId == kColorPickerLineId) line = &info;
    }
    if (line == nullptr) return 0;
    platform::CSingleLock guard(m_lock);
    const int32_t w = Width();
    const int32_t a = line->top;
    m_line = SpriteRect{line->left, line->top, line->right, line->bottom};
    // A layout 340 wide with the line at y = 340 gives a centre of (150, 160), radius 130 and a
    // bar from x 300 to 320 and y 40 to 320. BuildPresets reads m_line and m_wheelX, so they are
    // set before it runs.
    m_wheelX = (w - 40) / 2;
    m_wheelY = a / 2 - 10;
    m_radius = m_wheelX - 20;
    m_bar = SpriteRect{w - 40, 40, w - 20, a - 20};
    m_preview = SpriteRect{10, a + 8, 40, a + 38};
    // Sizes come from the layout file: a layout too small for a wheel or a
    // bar is refused instead of dividing by zero later.
    if (m_radius <= 0 || m_bar.bottom - m_bar.top <= 2) return 0;
    if (!BuildPresets()) return 0;
    // No platform colour dialog exists here: its button stays hidden.
    if (CDialogControl* button = GetControl(kColorPickerPlatformButton)) {
        button->Show(0);
        button->m_enabled = 0;
    }
    HslFromColour();
    MarkDirty();
    return 1;
}

CColorPickerDlg::WheelHit CColorPickerDlg::HitWheel(int32_t x, int32_t y, int32_t slack) const
{
    WheelHit hit;
    if (m_radius <= 0) return hit;
    const double dx = x - m_wheelX;
    const double dy = m_wheelY - y;
    const double d = std::sqrt(dx * dx + dy * dy);
    hit.distance = d;
    hit.inside = d <= m_radius || (slack > 0 && d <= m_radius + slack);
    const double radius = m_radius;
    // Capping the distance at the radius keeps a click in the slack ring at full saturation,
    // 65535, instead of overflowing the 16-bit word.
    hit.saturation = static_cast<uint16_t>(std::trunc(std::min(d, radius) / radius * 65535));
    double angle;
    if (dx == 0) {
        // The vertical is handled apart because dy / dx would divide by zero. The centre itself
        // also lands here, where the hue does not matter because the saturation is 0.
        angle = dy > 0 ? 1.570796325 : -1.570796325;
    } else {
        angle = std::atan(dy / dx);
        // atan covers only the right half; adding half a turn moves points left of the centre to
        // their own side.
        if (dx < 0) angle += 3.14159265;
    }
    // Straight up gives turned = -16383 and hue 16383; straight down gives 16383 and hue 49153.
    // The double modulo keeps the result within 0 to 65535 for either sign.
    const int64_t turned = static_cast<int64_t>(std::trunc(angle * -65535 / 6.2831853));
    hit.hue = static_cast<uint16_t>(((65536 - turned) % 65536 + 65536) % 65536);
    return hit;
}

Pixel8 CColorPickerDlg::WheelColourAt(int32_t x, int32_t y)
{
    const WheelHit hit = HitWheel(x, y, 0);
    Pixel16 colour{0, 0, 0, kFull};
    if (hit.inside) {
        // Painted at middle lightness whatever the bar says, so the wheel's colours do not change
        // with the current lightness.
        colour = Pixel16{32768, hit.saturation, hit.hue, kFull};
        HslToRgb16(&colour, 1);
        const double distance = std::abs(static_cast<int32_t>(hit.hue) - m_hsl.r) +
                                std::abs(static_cast<int32_t>(hit.saturation) - m_hsl.g);
        // Strictly less, so among equally near pixels the first one scanned keeps the marker. Draw
        // must reset m_bestWheel before each scan, or the marker could stay at an older colour's
        // pixel.
        if (distance < m_bestWheel) {
            m_bestWheel = distance;
            m_wheelMarkerX = x;
            m_wheelMarkerY = y;
        }
    }
    Pixel8 out = ConvertPixelToBGRA8(colour);
    const double d = hit.distance;
    if (m_radius - 1 > d) out.a = 255;
    else if (m_radius > d) out.a = static_cast<uint8_t>(std::trunc((m_radius - d) * 255));
    else out.a = 0;
    return out;
}

int32_t CColorPickerDlg::BarLightness(int32_t y) const
{
    const int32_t span = m_bar.bottom - m_bar.top - 2;
    if (span <= 0) return 0;
    // For a bar from 40 to 320 the span is 278: row 41 gives 0 and row 180 gives 32767. Rows in
    // the click slack can fall outside 0 to 65535, which is why OnLButtonDown clamps the result.
    return static_cast<int32_t>(static_cast<int64_t>(y - m_bar.top - 1) * 65535 / span);
}

Pixel8 CColorPickerDlg::BarColourAt(int32_t y)
{
    const uint16_t lightness = static_cast<uint16_t>(BarLightness(y));
    const double distance = std::abs(static_cast<int32_t>(lightness) - m_hsl.b);
    if (distance < m_bestBar) {
        m_bestBar = distance;
        m_barMarkerY = y;
    }
    Pixel16 colour{lightness, m_hsl.g, m_hsl.r, kFull};
    HslToRgb16(&colour, 1);
    return Opaque8(colour);
}

int32_t CColorPickerDlg::Draw(uint32_t tick)
{
    if (!CDialogSprite::Draw(tick)) return 0;
    ImageBGRA8& s = m_surface;
    // The line that parts the picker from the preview and the buttons.
    FillRect(s, m_line.left, m_line.top, m_line.right, m_line.top + 1, kLineColour);

    m_bestWheel = 1000000.0;
    const int32_t x0 = std::max(m_wheelX - m_radius, 0), x1 = std::min(m_wheelX + m_radius, s.width);
    const int32_t y0 = std::max(m_wheelY - m_radius, 0), y1 = std::min(m_wheelY + m_radius, s.height);
    for (int32_t y = y0; y < y1; ++y) {
        Pixel8* row = s.Row(y);
        for (int32_t x = x0; x < x1; ++x) {
            const Pixel8 c = WheelColourAt(x, y);
            if (c.a == 0) continue;
            Pixel8& v = row[x];
            v.b = static_cast<uint8_t>(v.b + ((c.b - v.b) * c.a) / 255);
            v.g = static_cast<uint8_t>(v.g + ((c.g - v.g) * c.a) / 255);
            v.r = static_cast<uint8_t>(v.r + ((c.r - v.r) * c.a) / 255);
            v.a = 255;
        }
    }

    DrawRectFrame(s, kOutlineColour, 255, m_bar.left, m_bar.top, m_bar.right, m_bar.bottom);
    m_bestBar = 1000000.0;
    // Starting at top + 1 and stopping at bottom - 2 keeps BarLightness within 16 bits, so the
    // cast in BarColourAt loses nothing.
    for (int32_t y = m_bar.top + 1; y <= m_bar.bottom - 2; ++y) {
        if (y < 0 || y >= s.height) continue;
        FillRect(s, m_bar.left + 1, y, m_bar.right - 1, y + 1, BarColourAt(y));
    }

    DrawRectFrame(s, kOutlineColour, 255, m_preview.left - 1, m_preview.top - 1, m_preview.right + 1,
                  m_preview.bottom + 1);
    FillRect(s, m_preview.left, m_preview.top, m_preview.right, m_preview.bottom, Opaque8(m_current));

    ImageList& icons = GetUIResources().kit.controlIcons;
    if (ControlIcon::kEdgeHandle < icons.Count()) {
        const ImageBGRA8& marker = icons[ControlIcon::kEdgeHandle];
        AlphaBlendImage(s, marker, m_wheelMarkerX - 5, m_wheelMarkerY - 5, true, 256);
        AlphaBlendImage(s, marker, (m_bar.left + m_bar.right) / 2 - 5, m_barMarkerY - 5, true, 256);
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

void CColorPickerDlg::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    const WheelHit hit = HitWheel(x, y, kClickSlack);
    const bool onBar = x >= m_bar.left - kClickSlack && x < m_bar.right + kClickSlack &&
                       y >= m_bar.top - kClickSlack && y < m_bar.bottom + kClickSlack;
    if (!hit.inside && !onBar) {
        CDialogSprite::OnLButtonDown(x, y, flags);
        return;
    }
    platform::CSingleLock guard(m_lock);
    // The wheel is drawn at lightness 32768, so setting the same value here makes the chosen
    // colour match the clicked pixel.
    if (hit.inside) {
        // A wheel click always brings the lightness back to the middle.
        m_hsl.b = 32768;
        m_hsl.g = hit.saturation;
        m_hsl.r = hit.hue;
    } else {
        m_hsl.b = static_cast<uint16_t>(std::clamp(BarLightness(y), 0, 65535));
    }
    // Only this direction is computed: deriving HSL back from black or white would lose the hue
    // and saturation that the next bar click needs.
    ColourFromHsl();
    MarkDirty();
}

int32_t CColorPickerDlg::OnMessage(const SpriteMessage& message)
{
    // The range check protects the array index; the message goes on to the base class in either
    // case.
    if (message.code == kSmPanelClicked && message.sender == &m_presetsPanel && message.p1 >= 0 &&
        message.p1 < kColorPickerPresetCount) {
        SetColour(m_presets[message.p1]);
    }
    return CDialogSprite::OnMessage(message);
}

void CColorPickerDlg::OnCommand(int32_t id)
{
    // Button 1064 would open the platform's colour dialog; there is none, so
    // it is hidden and its command does nothing.
    if (id == kColorPickerPlatformButton) return;
    CDialogSprite::OnCommand(id);
}
