// CGradientDlg: the graduated filter (layout 176). Along a direction the
// user turns, the picture passes from one treatment to another through a
// transition band set with the colour pair: exposure changes derived from an
// exposure bias (black-and-white mode) or tints by two chosen colours
// (colour mode). A drawn disc previews direction, band and colours. OK
// records "hisGradient" (StepType 31) with the 48-byte block.
#pragma once

#include <cstdint>
#include <functional>

#include "algorithms/GradientFilter.h"
#include "app/FilterDialog.h"
#include "dialogs/ColorBlender.h"
#include "ui/PanelSprite.h"

constexpr int32_t kGradientLayout = 176;
constexpr int32_t kGradientPreviewFrame = 1099;
constexpr int32_t kGradientAmountSlider = 1118;
constexpr int32_t kGradientRotationSlider = 1149;
constexpr int32_t kGradientBlackWhiteRadio = 1150;
constexpr int32_t kGradientColourRadio = 1151;
constexpr int32_t kGradientExposureSlider = 1164;
constexpr int32_t kGradientColourFrame = 1165;
constexpr int32_t kGradientBlenderFrame = 1168;
constexpr int32_t kGradientBlenderId = 9990;
constexpr int32_t kGradientPanelId = 9991;
constexpr int32_t kGradientFromButton = 9001;  // then 9002, the "to" colour

// The settings' preview: a checker disc of w x h pixels with the band of the
// two colours at the rotation (0 runs from top to bottom, 90 from left to
// right); 1, or 0 when the image cannot be made.
int32_t DrawGradientPreview(ImageBGRA8& preview, int32_t w, int32_t h, const GradientParams& block,
                            int32_t firstWeight, int32_t secondWeight);

class CGradientDlg : public CFilterDialog {
public:
    CGradientDlg();
    ~CGradientDlg() override;

    int32_t Draw(uint32_t tick) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;
    void StartCompute() override;
    void Apply() override;

    void UpdateControls();
    // Picks colour 0 (from) or 1 (to) in colour mode; a cancelled picker
    // keeps the colour.
    void PickColour(int32_t index);
    void SetMode(int32_t mode);

    // The colour picker; a test puts its own.
    std::function<Pixel16(const Pixel16&)> m_pickColour;

    CGradientFilter m_algorithm;
    GradientParams m_params{};
    SpriteRect m_previewRect{0, 0, 0, 0};
    CColorBlender m_blender;
    CPanelSprite m_colourPanel;
    ImageBGRA8 m_swatches[2]{};
    int32_t m_mode = 1;  // 1 black and white (exposure), 0 colour
    // The colours of colour mode, kept while black-and-white mode shows
    // black and white.
    Pixel16 m_colourPair[2]{{0, 0, 65535, 65535}, {65535, 0, 0, 65535}};
    ImageBGRA8 m_preview{};
};
