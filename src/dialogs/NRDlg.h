// CNRDlg: noise reduction (layout 173). It opens at the strength the picture's
// own noise suggests. Two methods: the texture-based one, with its strength,
// the clearing of colour spots and the smooth style; and the colour-only one,
// which always clears colour spots and leaves the luminance alone (its
// controls are disabled). OK records "hisNR" with StepType 29.
#pragma once

#include <cstdint>

#include "algorithms/NoiseReduction.h"
#include "app/FilterDialog.h"

constexpr int32_t kNRLayout = 173;
constexpr int32_t kNRAmountSlider = 1118;
constexpr int32_t kNRTextureRadio = 1150;
constexpr int32_t kNRColourOnlyRadio = 1155;
constexpr int32_t kNRChromaSpotsCheck = 1154;
constexpr int32_t kNRSmoothCheck = 1217;
constexpr int32_t kNRMethodTexture = 1;
constexpr int32_t kNRMethodColourOnly = 2;

class CNRDlg : public CFilterDialog {
public:
    CNRDlg();
    ~CNRDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    int32_t OnOK() override;

    // Enables the method's controls and checks its radio button.
    void UpdateControls();
    // The block as the controls stand.
    void FillBlock();

    int32_t m_method = kNRMethodTexture;
    uint32_t m_chromaSpots = 1;
    uint32_t m_smooth = 0;
    NoiseReductionParams m_params{};
    CNoiseReduction m_algorithm;
};
