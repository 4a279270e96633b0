// CDefogDlg: haze removal (layout 175) with one strength slider. OK records
// "hisDefog" with StepType 30.
#pragma once

#include <cstdint>

#include "algorithms/Defog.h"
#include "app/FilterDialog.h"

constexpr int32_t kDefogLayout = 175;
constexpr int32_t kDefogAmountSlider = 1163;
constexpr int32_t kDefogWindow = 40;

class CDefogDlg : public CFilterDialog {
public:
    CDefogDlg();
    ~CDefogDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    int32_t OnOK() override;

    DefogParams m_params{};
    CDefog m_algorithm;
};
