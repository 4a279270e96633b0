// CThresholdDlg: the layer in black and white (layout 166) by one of four
// methods chosen from the method button's menu: a fixed or adaptive
// threshold with a soft transition, error diffusion or halftone. OK records
// "hisThreshold" with StepType 24.
#pragma once

#include <cstdint>

#include "algorithms/Threshold.h"
#include "app/FilterDialog.h"

constexpr int32_t kThresholdLayout = 166;
constexpr int32_t kThresholdMethodButton = 1069;
constexpr int32_t kThresholdSlider = 1128;
constexpr int32_t kTransitionSlider = 1129;
constexpr int32_t kAdaptiveAreaSlider = 1130;
constexpr int32_t kThresholdMenuFirst = 200;  // + method

class CThresholdDlg : public CFilterDialog {
public:
    CThresholdDlg();
    ~CThresholdDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    int32_t OnOK() override;
    void OnCancel() override;

    // The method button's caption and which sliders the method uses.
    void UpdateMethodControls();
    void ChooseMethod(int32_t method);

    int32_t m_method = kThresholdFixed;
    ThresholdParams m_params{};
    CThreshold m_algorithm;
    CSMenu m_methodMenu;
};
