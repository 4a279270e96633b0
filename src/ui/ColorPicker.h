// The modal colour picker: a hue and saturation wheel, a lightness bar,
// sixteen preset swatches and a preview of the current colour, laid out from
// dialog layout 144. Colours are 16-bit working-space pixels; the alpha word
// of RunColorPicker's answer tells whether the user confirmed.
//
// Threads: input on the UI thread, Draw on the render thread; the colour,
// its HSL words and the markers change under the dialog's lock.
#pragma once

#include <cstdint>

#include "core/ImageList.h"
#include "core/PixelBuffers.h"
#include "ui/DialogSprite.h"
#include "ui/PanelSprite.h"

constexpr int32_t kColorPickerLayout = 144;
constexpr int32_t kColorPickerLineId = 1057;
constexpr int32_t kColorPickerPlatformButton = 1064;
constexpr int32_t kColorPickerPresetsId = 9999;
constexpr int32_t kColorPickerPresetCount = 16;

// The chosen colour with alpha 65535, or the initial colour with alpha 0
// when the picker was cancelled, closed or could not be shown.
Pixel16 RunColorPicker(const Pixel16& initial);

class CColorPickerDlg : public CDialogSprite {
public:
    struct WheelHit {
        bool inside = false;
        uint16_t hue = 0;
        uint16_t saturation = 0;
        double distance = 0;  // from the centre, pixels
    };

    CColorPickerDlg();
    ~CColorPickerDlg() override;

    // The colour the picker starts from (before DoModal).
    void SetColour(const Pixel16& colour);
    const Pixel16& Colour() const { return m_current; }
    const Pixel16& Hsl() const { return m_hsl; }
    static const Pixel16& Preset(int32_t index);

    // Hue grows counterclockwise from 0 at the right of the centre; slack
    // widens the wheel by that many pixels for clicks.
    WheelHit HitWheel(int32_t x, int32_t y, int32_t slack) const;
    // The wheel's pixel at (x, y) with its rim coverage as alpha; keeps the
    // wheel marker on the pixel nearest the current hue and saturation.
    Pixel8 WheelColourAt(int32_t x, int32_t y);
    // The bar's pixel of row y; keeps the lightness marker likewise.
    Pixel8 BarColourAt(int32_t y);

    int32_t OnInitDialog() override;
    void OnCommand(int32_t id) override;
    int32_t Draw(uint32_t tick) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    int32_t WheelCentreX() const { return m_wheelX; }
    int32_t WheelCentreY() const { return m_wheelY; }
    int32_t WheelRadius() const { return m_radius; }
    const SpriteRect& Bar() const { return m_bar; }
    const SpriteRect& PreviewBox() const { return m_preview; }
    SpritePoint WheelMarker() const { return {m_wheelMarkerX, m_wheelMarkerY}; }
    int32_t BarMarkerY() const { return m_barMarkerY; }
    CPanelSprite& PresetsPanel() { return m_presetsPanel; }

private:
    // Current colour from the HSL words (their alpha word taken along).
    void ColourFromHsl();
    void HslFromColour();
    int32_t BarLightness(int32_t y) const;
    int32_t BuildPresets();

    Pixel16 m_current{0, 0, 0, 0};
    Pixel16 m_presets[kColorPickerPresetCount]{};
    ImageList m_swatches;
    Pixel16 m_hsl{0, 0, 0, 0};  // lightness, saturation, hue, alpha
    int32_t m_wheelX = 0, m_wheelY = 0, m_radius = 0;
    SpriteRect m_bar{};
    SpriteRect m_preview{};
    SpriteRect m_line{};
    int32_t m_wheelMarkerX = 0, m_wheelMarkerY = 0;
    int32_t m_barMarkerY = 0;
    double m_bestWheel = 1000000.0;
    double m_bestBar = 1000000.0;
    CPanelSprite m_presetsPanel;
};
