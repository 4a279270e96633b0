// CToneMakerDlg: the photo as a toned monochrome picture (layout 161). The
// RGB blender sets the monochrome mix, two sliders its strength and the
// toning's; a colour panel shows the tone map of the shadow, mid-tone and
// highlight colours and picks each with the colour picker. OK records
// "hisToneMaker" with StepType 21.
#pragma once

#include <cstdint>
#include <memory>

#include "algorithms/ToneMaker.h"
#include "app/FilterDialog.h"
#include "dialogs/RGBBlender.h"
#include "ui/PanelSprite.h"

constexpr int32_t kToneMakerLayout = 161;
constexpr int32_t kToneBlenderFrame = 1115;
constexpr int32_t kToneMonoSlider = 1062;
constexpr int32_t kToneHelpButton = 1116;
constexpr int32_t kToneColourFrame = 1117;
constexpr int32_t kToneAmountSlider = 1118;
constexpr int32_t kToneBlenderId = 9991;
constexpr int32_t kToneColourPanelId = 9990;
constexpr int32_t kToneShadowButton = 9001;  // then mid-tone, highlight

// The colour panel: three colour buttons along its bottom and, above them,
// a strip showing what the three colours make of the grey levels.
class CTonePanel : public CPanelSprite {
public:
    ~CTonePanel() override;
    int32_t Draw(uint32_t tick) override;
    // The strip's rectangle inside the panel.
    SpriteRect StripRect() const;
    // Fills the strip from the tone map of the three colours.
    void SetColours(const ToneColor (&colours)[3]);

    ImageBGRA8 m_strip{};
};

class CToneMakerDlg : public CFilterDialog {
public:
    CToneMakerDlg();
    ~CToneMakerDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    int32_t OnOK() override;

    // Picks colour i (0 shadow, 1 mid-tone, 2 highlight); a cancelled
    // picker keeps the colour it had.
    void PickColour(int32_t index);
    // The swatches of the three buttons and the strip.
    void ShowColours();
    // The picker; a test puts its own.
    std::function<Pixel16(const Pixel16&)> m_pickColour;

    ToneColor m_colours[3]{};
    ToneMakerParams m_params{};
    CToneMaker m_algorithm;
    CRGBBlender m_blender;
    CTonePanel m_colourPanel;

private:
    ImageBGRA8 m_swatches[3]{};
};
