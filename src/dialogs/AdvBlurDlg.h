// CAdvBlurDlg: the Gaussian blur (layout 169), its radius in pixels or in
// percent of the picture. OK records "hisAdvBlur" (StepType 27) with the
// radius, one double.
#pragma once

#include <cstdint>

#include "algorithms/GaussBlur.h"
#include "app/FilterDialog.h"

constexpr int32_t kAdvBlurLayout = 169;

class CAdvBlurDlg : public CFilterDialog {
public:
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;
    void StartCompute() override;
    void Apply() override;

    void SetUnit(int32_t pixels);

    CGaussBlur m_algorithm;
    double m_radius = 0.5;  // the whole parameter block, in pixels
    int32_t m_pixelUnit = 1;
};
