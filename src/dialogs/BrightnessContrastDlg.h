// CBrightnessContrastDlg: brightness and contrast of the current layer
// (layout 157), previewed live; two sliders -100..100 fill the 12-byte block
// of CBrightnessContrast. OK records "hisBricon" with StepType 18.
#pragma once

#include <cstdint>

#include "algorithms/BrightnessContrast.h"
#include "app/FilterDialog.h"

constexpr int32_t kBrightnessContrastLayout = 157;
constexpr int32_t kBrightnessSliderId = 1100;
constexpr int32_t kContrastSliderId = 1101;

class CSliderSprite;

class CBrightnessContrastDlg : public CFilterDialog {
public:
    CBrightnessContrastDlg();

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    int32_t OnOK() override;
    void Apply() override;

    BrightnessContrastParams m_params{};
    CBrightnessContrast m_algorithm;

private:
    CSliderSprite* Slider(int32_t id);
};
