// CDiffuseDlg: diffuse glow (layout 170). The picture blurred by a radius in
// percent of the picture, either mixed with itself (normal) or added as a
// glow of its highlights; amount, highlight and shadow sliders (the shadow
// only counts in normal mode). OK records "hisDiffuse" (StepType 28) with
// the 32-byte block.
#pragma once

#include <cstdint>

#include "algorithms/DiffuseGlow.h"
#include "app/FilterDialog.h"

constexpr int32_t kDiffuseLayout = 170;
constexpr int32_t kDiffuseAmountSlider = 1118;
constexpr int32_t kDiffuseHighlightSlider = 1140;
constexpr int32_t kDiffuseShadowSlider = 1141;
constexpr int32_t kDiffuseNormalRadio = 1137;
constexpr int32_t kDiffuseHighlightRadio = 1041;

class CDiffuseDlg : public CFilterDialog {
public:
    CDiffuseDlg();

    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;
    void StartCompute() override;
    void Apply() override;

    void UpdateModeControls();

    CDiffuseFilter m_algorithm;
    DiffuseParams m_params{};
    int32_t m_mode = 0;  // 0 normal, 1 highlight glow
};
