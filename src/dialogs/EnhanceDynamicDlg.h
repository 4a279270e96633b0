// CEnhanceDynamicDlg: lifts the shadows and lowers the highlights (layout
// 179), by one tone curve or by local contrast. The first computation waits
// a second after the dialog opens, so that opening it stays quick; any
// change before that starts it at once. OK records "hisEnhanceDynamic" with
// StepType 35.
#pragma once

#include <atomic>
#include <cstdint>

#include "algorithms/EnhanceDynamic.h"
#include "app/FilterDialog.h"

constexpr int32_t kEnhanceDynamicLayout = 179;
constexpr int32_t kEnhanceCurveRadio = 1150;
constexpr int32_t kEnhanceLocalRadio = 1151;
constexpr int32_t kEnhanceShadowSlider = 1141;
constexpr int32_t kEnhanceHighlightSlider = 1140;
constexpr uint32_t kEnhanceFirstComputeDelay = 1000;  // ms

class CEnhanceDynamicDlg : public CFilterDialog {
public:
    CEnhanceDynamicDlg();
    ~CEnhanceDynamicDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t Draw(uint32_t tick) override;
    void StartCompute() override;
    int32_t OnOK() override;

    void SetMethod(int32_t method);
    // The delayed first computation, when it has not started yet.
    void StartFirstCompute();

    int32_t m_method = 1;
    EnhanceDynamicParams m_params{};
    CEnhanceDynamic m_algorithm;

private:
    std::atomic<int32_t> m_firstDue{0};  // set on the UI thread, read by Draw
    uint32_t m_dueTick = 0;              // render thread only
    int32_t m_runStarted = 0;
};
