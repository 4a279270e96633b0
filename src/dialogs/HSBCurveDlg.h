// CHSBCurveDlg: colours adjusted by hue (layout 165). Three curves over a
// hue strip -- hue shift, saturation and luminance -- say for every hue how
// the pixels of that hue change; 32768 everywhere changes nothing. A curve
// chooser, a reset button and an eyedropper that marks a picked colour's hue.
// OK records "hisHSBCurve" (StepType 23) with the three tables packed to 132
// samples each (792 bytes); computations use the tables as packed, so a
// replayed step gives the dialog's pixels. Flat curves give the picture back
// unchanged and leave no step.
#pragma once

#include <cstdint>
#include <vector>

#include "algorithms/HSBCurve.h"
#include "dialogs/CurveDialogBase.h"
#include "dialogs/HSBCurveBox.h"

constexpr int32_t kHSBCurveLayout = 165;
constexpr int32_t kHSBToolFrame = 1121;
constexpr int32_t kHSBResetButton = 1122;
constexpr int32_t kHSBBoxFrame = 1123;
constexpr int32_t kHSBChooserButton = 1124;
constexpr int32_t kHSBBoxId = 9990;
constexpr int32_t kHSBToolPanelId = 9991;
constexpr int32_t kHSBEyedropper = kCurveToolEyedropper;
constexpr int32_t kHSBMenuFirst = 200;  // + curve (5..7)
constexpr int32_t kHSBStoredPoints = 15;
constexpr size_t kHSBCurveStepSize = 792;

class CHSBCurveDlg : public CCurveDialogBase {
public:
    CHSBCurveDlg();

    int32_t Draw(uint32_t tick) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;
    void StartCompute() override;

    // All curves flat at 32768, the saturation curve shown.
    void ResetCurves() override;
    // Shows curve 5..7; with store the shown curve's points are kept first.
    void SelectCurve(int32_t curve, int32_t store);
    void UpdateControls() override;
    void ShowCurveMenu();
    uint16_t* Table(int32_t index) { return m_tables.data() + static_cast<size_t>(index) * kCurveTableSize; }

    CHSBCurveBox m_box;
    std::vector<uint16_t> m_tables;     // hue, saturation, luminance
    std::vector<uint16_t> m_runTables;  // as packed, for the computation
    CurvePoint m_stored[3][kHSBStoredPoints]{};
    CHSBCurve m_algorithm;
    int32_t m_flat = 1;  // the last computation had flat curves (or none ran)
};
