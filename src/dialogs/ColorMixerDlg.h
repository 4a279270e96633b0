// CColorMixerDlg: the channel mixer (layout 158). The output button's menu
// picks the mode (three colour outputs, or one luminance output Y) and the
// output channel whose row of weights the four sliders show: red, green and
// blue source weights and a constant, -200..200. OK records "hisColorMix"
// with StepType 19.
#pragma once

#include <cstdint>

#include "algorithms/ColorMixer.h"
#include "app/FilterDialog.h"

constexpr int32_t kColorMixerLayout = 158;
constexpr int32_t kMixerOutputButton = 1102;
constexpr int32_t kMixerRedSlider = 1103;     // then green, blue, constant
constexpr int32_t kMixerConstantSlider = 1106;
constexpr int32_t kMixerMenuRgb = 200;
constexpr int32_t kMixerMenuLuma = 201;
constexpr int32_t kMixerMenuFirstChannel = 202;  // red, green, blue, Y
constexpr int32_t kMixerChannelY = 3;

// The defaults: the identity in RGB mode, Y from 30 % red, 60 % green, 10 % blue.
ColorMixerParams DefaultColorMixerParams();

class CColorMixerDlg : public CFilterDialog {
public:
    CColorMixerDlg();
    ~CColorMixerDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    int32_t OnOK() override;
    void OnCancel() override;
    void Apply() override;

    // A choice of the output menu (ids 200 to 205); 1 when it was one.
    int32_t OnOutputChoice(int32_t id);
    ColorMixerRow& Row(int32_t channel);
    // The output button's caption and the sliders from the chosen row; the
    // sliders post their change, so a recomputation follows.
    void ShowChannel();

    ColorMixerParams m_params{};
    int32_t m_channel = 0;  // 0 red, 1 green, 2 blue, 3 Y
    CColorMixer m_algorithm;
    CSMenu m_outputMenu;
};
