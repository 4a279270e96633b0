// CColorAdjDlg: colour balance or hue, saturation and lightness (layout
// 159), one section at a time by the two radio buttons; the change can be
// limited to a band of hues picked with a range selector. OK records
// "hisAdjColor" with StepType 20.
#pragma once

#include <cstdint>

#include "algorithms/ColorAdjust.h"
#include "app/FilterDialog.h"
#include "ui/RangeSelector.h"

constexpr int32_t kColorAdjLayout = 159;
constexpr int32_t kColorAdjRgbRadio = 1104;
constexpr int32_t kColorAdjHslRadio = 1105;
constexpr int32_t kColorAdjHueRangeCheck = 1106;
constexpr int32_t kColorAdjRedSlider = 1109;
constexpr int32_t kColorAdjGreenSlider = 1108;
constexpr int32_t kColorAdjBlueSlider = 1110;
constexpr int32_t kColorAdjHueSlider = 1111;
constexpr int32_t kColorAdjSatSlider = 1112;
constexpr int32_t kColorAdjLuminSlider = 1113;
constexpr int32_t kColorAdjRangeId = 9999;

class CColorAdjDlg : public CFilterDialog {
public:
    CColorAdjDlg();

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    int32_t OnOK() override;
    void Apply() override;
    int32_t Draw(uint32_t tick) override;

    // Enables the section of the mode and the range selector by the flag.
    void SyncControls();

    int32_t m_mode = 0;  // 1 colour balance, 0 hue, saturation and lightness
    uint32_t m_hueRange = 0;
    ColorAdjustParams m_params{};
    CColorAdjust m_algorithm;
    CRangeSelector m_range;
};
