// CSharpenDlg: advanced sharpening (layout 167). An unsharp mask whose
// strength follows a curve of the local difference, edited in a curve box:
// its x axis is the difference between a pixel and its blurred value, its y
// axis the weight. Radius in pixels or percent of the picture, an amount,
// and four presets. OK records "hisAdvSharpen" (StepType 25): the 32-byte
// block with its table slot 0, then the curve as 132 samples (296 bytes).
// Computations use the curve as packed, so a replayed step gives the
// dialog's pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "algorithms/Sharpen.h"
#include "app/CurveBox.h"
#include "app/FilterDialog.h"
#include "ui/SMenu.h"

constexpr int32_t kSharpenLayout = 167;
constexpr int32_t kSharpenAmountSlider = 1118;
constexpr int32_t kSharpenPresetButton = 1052;
constexpr int32_t kSharpenCurveFrame = 1123;
constexpr int32_t kSharpenCurveBoxId = 9990;
constexpr int32_t kSharpenPresetMenuId = 9991;
// Presets: fine detail, camera sensor, local contrast, texture.
constexpr int32_t kSharpenPresetFirst = 201;
constexpr int32_t kSharpenPresetContrast = 203;
constexpr int32_t kSharpenPresetLast = 204;

// The four points of a preset's weighting curve (0..2 share one shape, 3
// is the texture curve).
void SetSharpenCurve(CCurveBox& box, int32_t curve);

class CSharpenDlg : public CFilterDialog {
public:
    CSharpenDlg();
    ~CSharpenDlg() override;

    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;
    void OnCancel() override;
    void StartCompute() override;
    void Apply() override;

    void SetUnit(int32_t pixels);
    void ApplyPreset(int32_t id);
    void ShowPresetMenu();

    CSharpen m_algorithm;
    SharpenParams m_params{};
    CCurveBox m_box;
    CSMenu m_presetMenu;
    int32_t m_pixelUnit = 1;
    // Set by the launcher before the dialog shows: start with the local
    // contrast preset (the wizard's sharpening).
    int32_t m_startWithContrast = 0;
    std::vector<uint16_t> m_runTable;  // the curve as packed, for the computation
};
