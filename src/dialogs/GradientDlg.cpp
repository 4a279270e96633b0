/*
 * Lets the user set a two-colour transition, previews it as a disc and runs the filter on the
 * picture. Controls send messages, OnMessage turns them into RequestCompute, and StartCompute
 * gathers their values in m_params, which feeds both the disc and the run from m_before to m_live.
 * The blender holds the two colours in use, while m_colourPair keeps those of colour mode, and
 * SetMode moves them between the two. OnOK records the block StartCompute last filled.
 */
#include "dialogs/GradientDlg.h"

#include <algorithm>
#include <cmath>

#include "core/ColorConvert.h"
#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"
#include "dialogs/RadiusUnit.h"
#include "ui/ColorPicker.h"
#include "ui/DrawPrimitives.h"
#include "ui/SliderSprite.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kSwatchWidth = 30, kSwatchHeight = 10;
constexpr Pixel16 kBlack{0, 0, 0, 65535};
constexpr Pixel16 kWhite{65535, 65535, 65535, 65535};
constexpr Pixel16 kStartWhite{65525, 65525, 65525, 65535};
// Pixel16 lists blue first, so the third value is red.
constexpr Pixel16 kRed{0, 0, 65535, 65535};
constexpr Pixel16 kBlue{65535, 0, 0, 65535};

ToneColor ToTone(const Pixel16& p) { return ToneColor{p.b, p.g, p.r, p.a}; }
Pixel16 ToPixel(const ToneColor& c) { return Pixel16{c.blue, c.green, c.red, c.unused}; }

}  // namespace

// Projects a pixel inside the disc onto the gradient direction, turns that into a position from 0
// to 100, picks the colour there from the weights w1 and w2, and lays it over a grey checker. An
// image that already has the right size is reused.
int32_t DrawGradientPreview(ImageBGRA8& preview, int32_t w, int32_t h, const GradientParams& block,
                            int32_t w1, int32_t w2)
{
    if (w <= 0 || h <= 0) return 0;
    if (preview.width != w || preview.height != h) {
        FreeImageBuffer(preview);
        if (!CreateImageBGRA8(preview, w, h)) return 0;
    }
    const int32_t R = std::min(w, h) / 2 - 5;
    const double theta = block.angle * 3.14159265359 / 180;
    const int32_t plain[2] = {220, 100};
    int32_t adjusted[2] = {220, 100};
    const auto g = static_cast<int32_t>(block.exposure * 10);
    if (block.mode == 1 && g != 0) {
        // Brightening goes by tenths, darkening by twentieths. Exposure 0.5 gives g = 5 and a
        // factor of 1.5, so 220 is capped at 255 and 100 becomes 150; exposure -1 gives a factor
        // of 0.5, so 110 and 50.
        const double factor = g > 0 ? 1 + g / 10.0 : 1 + g / 20.0;
        for (int32_t& grey : adjusted) grey = std::min(255, static_cast<int32_t>(grey * factor));
    }
    Pixel8 from = ConvertPixelToBGRA8(ToPixel(block.from)), to = ConvertPixelToBGRA8(ToPixel(block.to));
    int32_t alpha = block.strength;
    // Strength is weighed against 255 below, so 100 covers about 39 percent in colour mode and,
    // raised to 150, about 59 percent in black-and-white mode.
    if (block.mode == 1) alpha = 3 * alpha / 2;
    for (int32_t y = 0; y < h; ++y) {
        Pixel8* row = preview.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t parity = (x / 10 + y / 10) % 2;
            const double dx = x - w / 2.0, dy = y - h / 2.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Tested first, as the rim lies on both sides of R.
            if (std::abs(d - R) < 1.5) {
                row[x] = Pixel8{64, 64, 64, 255};
                continue;
            }
            // A side below 12 pixels gives an R of 0 or less, which must not reach the division
            // below.
            if (d > R || R <= 0) {
                const auto v = static_cast<uint8_t>(plain[parity]);
                row[x] = Pixel8{v, v, v, 255};
                continue;
            }
            // At angle 0 only dy counts: the top of the disc gives 0, the centre 50 and the bottom
            // 100.
            const auto v = static_cast<int32_t>(50 * (1 + (dx * std::sin(theta) + dy * std::cos(theta)) / R));
            Pixel8 c = from;
            // Weights 33 and 33 give the first colour below 33 and the second from 66 on. In
            // between, v = 49 gives k = 16 * 255 / 33 = 123, nearly an even mix. With w2 at 0 this
            // first test takes everything from w1 on, so nothing divides by zero.
            if (v >= w1 + w2) {
                c = to;
            } else if (v >= w1 && w2 > 0) {
                const int32_t k = (v - w1) * 255 / w2;
                const auto mix = [k](uint8_t a, uint8_t b) { return static_cast<uint8_t>((k * b + (255 - k) * a) / 255); };
                c = Pixel8{mix(from.b, to.b), mix(from.g, to.g), mix(from.r, to.r), 255};
            }
            const int32_t grey = adjusted[parity];
            const auto over = [alpha, grey](uint8_t channel) {
                // White at alpha 50 over grey 220 gives (12750 + 45100) / 255 = 226.
                return static_cast<uint8_t>(std::clamp((channel * alpha + grey * (255 - alpha)) / 255, 0, 255));
            };
            row[x] = Pixel8{over(c.b), over(c.g), over(c.r), 255};
        }
    }
    return 1;
}

CGradientDlg::CGradientDlg() : m_pickColour(RunColorPicker)
{
    m_params.size = sizeof(GradientParams);
    // Matches the starting m_mode of 1; red and blue wait in m_colourPair for colour mode.
    m_blender.m_from = kBlack;
    m_blender.m_to = kStartWhite;
}

CGradientDlg::~CGradientDlg()
{
    for (ImageBGRA8& swatch : m_swatches) FreeImageBuffer(swatch);
    FreeImageBuffer(m_preview);
}

int32_t CGradientDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    CSliderSprite* exposure = SetupSlider(*this, kGradientExposureSlider, -10, 10, -10, 10);
    if (exposure == nullptr || !SetupSlider(*this, kGradientAmountSlider, 1, 100, 50) ||
        !SetupSlider(*this, kGradientRotationSlider, 0, 360, 0))
        return 0;
    exposure->SetSuffix(u"Ev");
    exposure->UpdateValueText();
    CDialogControl* preview = GetControl(kGradientPreviewFrame);
    CDialogControl* blender = GetControl(kGradientBlenderFrame);
    CDialogControl* colours = GetControl(kGradientColourFrame);
    if (preview == nullptr || blender == nullptr || colours == nullptr) return 0;
    // The three frames of the layout just mark places: their rectangles are taken over and the
    // frames themselves are hidden.
    m_previewRect = SpriteRect{preview->m_left, preview->m_top, preview->m_right, preview->m_bottom};
    preview->Show(0);
    blender->Show(0);
    if (!m_blender.Create(m_window, this, kGradientBlenderId, blender->m_left, blender->m_top, blender->m_right,
                          blender->m_bottom, 2))
        return 0;
    AddChild(&m_blender);
    colours->Show(0);
    if (!m_colourPanel.Create(m_window, this, kGradientPanelId, colours->m_left, colours->m_top, colours->m_right,
                              colours->m_bottom, 2))
        return 0;
    const int32_t w = colours->Width(), h = colours->Height();
    // The two ids are consecutive, which lets OnMessage turn a clicked id into a colour index.
    // With an odd width the second button takes the extra pixel.
    if (!m_colourPanel.AddItem(kGradientFromButton, kPanelPushButton, GetLocalString(u"GradientFrom"), nullptr,
                               nullptr, 0, 0, w / 2, h) ||
        !m_colourPanel.AddItem(kGradientFromButton + 1, kPanelPushButton, GetLocalString(u"GradientTo"), nullptr,
                               nullptr, w / 2, 0, w, h))
        return 0;
    m_colourPanel.m_background = 0;
    m_colourPanel.m_layoutMode = 2;
    AddChild(&m_colourPanel);
    UpdateControls();
    RequestCompute();
    return 1;
}

void CGradientDlg::UpdateControls()
{
    for (int32_t i = 0; i < 2; ++i) {
        ImageBGRA8& swatch = m_swatches[i];
        // A swatch that cannot be made is skipped.
        if (!swatch.HasPixels() && !CreateImageBGRA8(swatch, kSwatchWidth, kSwatchHeight)) continue;
        // The swatches show the kept pair, not the blender's colours, so the disabled buttons
        // still show what colour mode will bring back.
        Pixel8 p = ConvertPixelToBGRA8(m_colourPair[i]);
        p.a = 255;
        std::fill_n(swatch.Pixels(), swatch.pixelCount, p);
        m_colourPanel.SetItemImage(kGradientFromButton + i, &swatch);
    }
    SetControlChecked(*this, kGradientBlackWhiteRadio, m_mode == 1);
    SetControlChecked(*this, kGradientColourRadio, m_mode == 0);
    EnableControl(*this, kGradientExposureSlider, m_mode == 1);
    m_colourPanel.EnableItem(kGradientFromButton, m_mode == 0);
    m_colourPanel.EnableItem(kGradientFromButton + 1, m_mode == 0);
    m_colourPanel.MarkDirty();
    m_blender.MarkDirty();
}

void CGradientDlg::PickColour(int32_t index)
{
    // The index is computed from a clicked id, so values other than 0 and 1 are turned away here.
    if (m_mode != 0 || index < 0 || index > 1 || !m_pickColour) return;
    Pixel16& current = index == 0 ? m_blender.m_from : m_blender.m_to;
    const Pixel16 picked = m_pickColour(current);
    // Alpha 0: the picker was cancelled and the colour stays.
    if (picked.a != 0) current = Pixel16{picked.b, picked.g, picked.r, 65535};
    m_colourPair[index] = current;
    UpdateControls();
    RequestCompute();
}

void CGradientDlg::SetMode(int32_t mode)
{
    // Only a change of mode moves the colours: a second click on the checked
    // button must not overwrite the kept pair with black and white.
    if (mode == m_mode) return;
    if (mode == 1) {
        m_colourPair[0] = m_blender.m_from;
        m_colourPair[1] = m_blender.m_to;
        m_blender.m_from = kBlack;
        m_blender.m_to = kWhite;
    } else {
        m_blender.m_from = m_colourPair[0];
        m_blender.m_to = m_colourPair[1];
    }
    // Set before UpdateControls, which reads it to check the radio buttons and enable the
    // controls.
    m_mode = mode;
    UpdateControls();
    RequestCompute();
}

int32_t CGradientDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmSliderMoved:
        RequestCompute();
        break;
    case kSmViewChanged:
        if (message.sender == &m_blender) RequestCompute();
        break;
    case kSmPanelClicked:
        // Id 9001 becomes 0 and 9002 becomes 1.
        if (message.sender == &m_colourPanel) PickColour(static_cast<int32_t>(message.p1) - kGradientFromButton);
        break;
    case kSmCheckToggled:
        if (message.p1 == kGradientBlackWhiteRadio) SetMode(1);
        else if (message.p1 == kGradientColourRadio) SetMode(0);
        break;
    default:
        break;
    }
    return CFilterDialog::OnMessage(message);
}

void CGradientDlg::StartCompute()
{
    if (m_live == nullptr) return;
    // Must come before the weights are read, since start, end and the preview use them.
    m_blender.NormalizeWeights();
    m_params.size = sizeof(GradientParams);
    m_params.mode = m_mode;
    m_params.exposure = SliderReal(*this, kGradientExposureSlider);
    m_params.strength = SliderValue(*this, kGradientAmountSlider);
    m_params.angle = SliderValue(*this, kGradientRotationSlider);
    m_params.start = m_blender.m_red;
    // The second weight is the width of the band: 33 and 33 put it from 33 to 66.
    m_params.end = m_blender.m_red + m_blender.m_green;
    m_params.from = ToTone(m_blender.m_from);
    m_params.to = ToTone(m_blender.m_to);
    // A preview that cannot be made is skipped; the computation still runs.
    {
        // Draw reads the preview on the render thread under the same lock.
        platform::CSingleLock guard(m_lock);
        DrawGradientPreview(m_preview, m_previewRect.right - m_previewRect.left,
                            m_previewRect.bottom - m_previewRect.top, m_params, m_blender.m_red, m_blender.m_green);
    }
    MarkDirty();
    m_blender.MarkDirty();
    // The source is m_before, so repeated changes do not pile up in m_live.
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

void CGradientDlg::Apply()
{
    CFilterDialog::Apply();
    m_blender.m_from = kBlack;
    m_blender.m_to = kStartWhite;
    m_colourPair[0] = kRed;
    m_colourPair[1] = kBlue;
    // Set directly: SetMode(1) coming from colour mode would copy the blender's colours over the
    // pair just reset.
    m_mode = 1;
    SetSliderValue(*this, kGradientAmountSlider, 50, true);
    SetSliderValue(*this, kGradientRotationSlider, 0, true);
    SetSliderValue(*this, kGradientExposureSlider, 0, true);
    m_blender.m_red = m_blender.m_green = m_blender.m_blue = 33;
    m_blender.NormalizeWeights();
    UpdateControls();
}

int32_t CGradientDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    if (m_autoDocument && m_historyTarget != nullptr) {
        AddHistory(kStepGradient, u"hisGradient", sizeof(GradientParams), &m_params);
    }
    return 1;
}

int32_t CGradientDlg::Draw(uint32_t tick)
{
    // Taken before the base call, which may clear the flag. The disc has to be painted again when
    // the base has repainted under it.
    const bool full = m_dirty.load() && m_surface.HasPixels();
    const int32_t changed = CFilterDialog::Draw(tick);
    if (!full || !m_preview.HasPixels()) return changed;
    AlphaBlendImage(m_surface, m_preview, m_previewRect.left, m_previewRect.top, false, 256);
    Invalidate(m_previewRect.left, m_previewRect.top, m_previewRect.right, m_previewRect.bottom);
    return 1;
}
