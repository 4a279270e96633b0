/*
 * Lets the user tone a picture with three colours, a channel mix and two strengths, and previews
 * the tone map as a strip. The dialog owns the colours: PickColour changes one, ShowColours
 * repaints the swatches and has CTonePanel rebuild its strip, and RequestCompute asks for a new
 * run. StartCompute copies the blender weights, slider values and colours into m_params, the block
 * that OnOK later writes to the history.
 */
#include "dialogs/ToneMakerDlg.h"

#include <algorithm>

#include "core/ColorConvert.h"
#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"
#include "ui/ColorPicker.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kButtonBand = 49;  // the buttons' height at the panel's bottom
constexpr int32_t kSwatchWidth = 40, kSwatchHeight = 10;
// The fourth value, 65535, becomes the alpha when ToPixel hands a colour on.
constexpr ToneColor kStartColours[3] = {
    {15000, 15000, 15000, 65535}, {32768, 32768, 32768, 65535}, {50000, 50000, 50000, 65535}};
constexpr const char16_t* kButtonKeys[3] = {u"dlgShadow", u"dlgMid", u"dlgHigh"};

Pixel16 ToPixel(const ToneColor& c) { return Pixel16{c.blue, c.green, c.red, c.unused}; }

}  // namespace

// ---------------------------------------------------------------- panel

CTonePanel::~CTonePanel() { FreeImageBuffer(m_strip); }

SpriteRect CTonePanel::StripRect() const
{
    // The max calls keep right and bottom from falling below 1, so a panel that is too small gives
    // an empty rectangle. A panel of 200 by 150 gives 1, 1, 199, 99: a strip of 198 by 98.
    return SpriteRect{1, 1, std::max(1, Width() - 1), std::max(1, Height() - kButtonBand - 2)};
}

void CTonePanel::SetColours(const ToneColor (&colours)[3])
{
    ToneMakerParams block{};
    block.size = sizeof(ToneMakerParams);
    block.shadow = colours[0];
    block.midtone = colours[1];
    block.highlight = colours[2];
    const std::unique_ptr<uint16_t[]> tables = CToneMaker::BuildLuts(block);
    const SpriteRect r = StripRect();
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (tables == nullptr || w <= 0 || h <= 0) return;
    platform::CSingleLock guard(m_lock);
    if (m_strip.width != w || m_strip.height != h) {
        FreeImageBuffer(m_strip);
        if (!CreateImageBGRA8(m_strip, w, h)) return;
    }
    // One allocation holds three tables of 65536 entries each, in the order red, green, blue.
    const uint16_t* red = tables.get();
    const uint16_t* green = red + 65536;
    const uint16_t* blue = green + 65536;
    for (int32_t x = 0; x < w; ++x) {
        // Column x stands for an 8-bit grey, decoded to the 16-bit scale of the tables and encoded
        // again after the lookup. With w = 200, column 100 shows grey 127 (25500 / 200). All rows
        // of a column are alike.
        const uint16_t g = SrgbDecodeTable[static_cast<size_t>(x * 255 / w)];
        const Pixel8 p{SrgbEncodeTable[blue[g]], SrgbEncodeTable[green[g]], SrgbEncodeTable[red[g]], 255};
        for (int32_t y = 0; y < h; ++y) m_strip.Row(y)[x] = p;
    }
    m_dirty = 1;
}

int32_t CTonePanel::Draw(uint32_t tick)
{
    const int32_t drew = CPanelSprite::Draw(tick);
    // The strip lies on top of what the base class paints, so it is copied again only after the
    // base has drawn.
    if (!drew || !m_strip.HasPixels() || !m_surface.HasPixels()) return drew;
    const SpriteRect r = StripRect();
    for (int32_t y = 0; y < m_strip.height && r.top + y < m_surface.height; ++y) {
        // Clips to the surface; when the strip starts beyond its right edge, n is zero or negative
        // and the row is skipped.
        const int32_t n = std::min(m_strip.width, m_surface.width - r.left);
        if (n > 0) std::copy_n(m_strip.Row(y), n, m_surface.Row(r.top + y) + r.left);
    }
    return drew;
}

// ---------------------------------------------------------------- dialog

CToneMakerDlg::CToneMakerDlg() : m_pickColour(RunColorPicker)
{
    m_params.size = sizeof(ToneMakerParams);
    std::copy(std::begin(kStartColours), std::end(kStartColours), m_colours);
}

CToneMakerDlg::~CToneMakerDlg()
{
    for (ImageBGRA8& swatch : m_swatches) FreeImageBuffer(swatch);
}

int32_t CToneMakerDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    CDialogControl* colourFrame = GetControl(kToneColourFrame);
    CDialogControl* blenderFrame = GetControl(kToneBlenderFrame);
    if (colourFrame == nullptr || blenderFrame == nullptr) return 0;
    // The frame control of the layout only marks a place: the panel takes over its rectangle and
    // the frame is hidden. The blender below is placed the same way.
    const int32_t l = colourFrame->m_left, t = colourFrame->m_top;
    const int32_t w = colourFrame->Width(), h = colourFrame->Height();
    colourFrame->Show(0);
    if (!m_colourPanel.Create(m_window, this, kToneColourPanelId, l, t, l + w, t + h, 2)) return 0;
    AddChild(&m_colourPanel);
    const int32_t top = h - kButtonBand, third = w / 3;
    // With w = 300 the edges are 2, 102, 202 and 302; less the gap of 4, the buttons span 2 to 98,
    // 102 to 198 and 202 to 298.
    const int32_t edges[4] = {2, third + 2, 2 * third + 2, w + 2};
    for (int32_t i = 0; i < 3; ++i) {
        if (!m_colourPanel.AddItem(kToneShadowButton + i, kPanelPushButton, GetLocalString(kButtonKeys[i]), nullptr,
                                   nullptr, edges[i], top, edges[i + 1] - 4, h))
            return 0;
    }
    if (!SetupSlider(*this, kToneMonoSlider, 0, 100, 100) || !SetupSlider(*this, kToneAmountSlider, 0, 100, 20))
        return 0;
    blenderFrame->Show(0);
    if (!m_blender.Create(m_window, this, kToneBlenderId, blenderFrame->m_left, blenderFrame->m_top,
                          blenderFrame->m_left + blenderFrame->Width(),
                          blenderFrame->m_top + blenderFrame->Height(), 2))
        return 0;
    AddChild(&m_blender);
    std::copy(std::begin(kStartColours), std::end(kStartColours), m_colours);
    ShowColours();
    RequestCompute();
    return 1;
}

void CToneMakerDlg::ShowColours()
{
    for (int32_t i = 0; i < 3; ++i) {
        ImageBGRA8& swatch = m_swatches[i];
        // A swatch is allocated on first use and refilled afterwards. If the allocation fails,
        // this button is passed over and the others are still done.
        if (!swatch.HasPixels() && !CreateImageBGRA8(swatch, kSwatchWidth, kSwatchHeight)) continue;
        Pixel8 p = ConvertPixelToBGRA8(ToPixel(m_colours[i]));
        p.a = 255;
        std::fill_n(swatch.Pixels(), swatch.pixelCount, p);
        m_colourPanel.SetItemImage(kToneShadowButton + i, &swatch);
    }
    m_colourPanel.SetColours(m_colours);
    m_colourPanel.MarkDirty();
}

void CToneMakerDlg::PickColour(int32_t index)
{
    // OnMessage passes on the item id less kToneShadowButton unchecked, so an item other than the
    // three buttons is stopped here.
    if (index < 0 || index > 2 || !m_pickColour) return;
    const Pixel16 picked = m_pickColour(ToPixel(m_colours[index]));
    // Alpha 0: cancelled; the colour stays as it was.
    if (picked.a != 0) m_colours[index] = ToneColor{picked.b, picked.g, picked.r, 65535};
    ShowColours();
    RequestCompute();
}

int32_t CToneMakerDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmPanelClicked:
        if (message.sender == &m_colourPanel) PickColour(static_cast<int32_t>(message.p1) - kToneShadowButton);
        break;
    case kSmButtonClicked:
        if (message.p1 == kToneHelpButton) ShowMessageBox(GetLocalString(u"refColorTip"), 0, kMessageBoxOk);
        break;
    case kSmSliderMoved:
        RequestCompute();
        break;
    case kSmViewChanged:
        if (message.sender == &m_blender) RequestCompute();
        break;
    default:
        break;
    }
    return CFilterDialog::OnMessage(message);
}

void CToneMakerDlg::StartCompute()
{
    if (m_live == nullptr) return;
    // Comes before the weights are read, so that the run and the history step get the normalized
    // mix.
    m_blender.NormalizeWeights();
    m_params.weightRed = m_blender.m_red;
    m_params.weightGreen = m_blender.m_green;
    m_params.weightBlue = m_blender.m_blue;
    m_params.monochrome = SliderValue(*this, kToneMonoSlider);
    m_params.toning = SliderValue(*this, kToneAmountSlider);
    m_params.shadow = m_colours[0];
    m_params.midtone = m_colours[1];
    m_params.highlight = m_colours[2];
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CToneMakerDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    // m_params still holds what StartCompute last put there, so the step records the settings of
    // the last run prepared.
    AddHistory(kStepToneMaker, u"hisToneMaker", sizeof(ToneMakerParams), &m_params);
    return 1;
}
