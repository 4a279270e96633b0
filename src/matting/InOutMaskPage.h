// CInOutMaskPage: the matting page on which the user marks the subject
// roughly, inside marks on certain foreground and an outer boundary beyond
// which all is background, and then runs the in/out matting from the marks.
// The marks live in the work data's marker planes (0 inside, 1 outside).
// After every finished run the mask-level curve is applied and the mask
// history restarts from that result. Marks drawn after a run take effect
// with the next press of the create button.
#pragma once

#include <cstdint>
#include <string_view>

#include "matting/InOutMatting.h"
#include "matting/InOutParamPage.h"
#include "matting/MaskPage.h"

constexpr int32_t kInOutRunFromMarks = 2;

class CInOutMaskPage : public CMaskPage {
public:
    explicit CInOutMaskPage(std::u16string_view caption);
    ~CInOutMaskPage() override;

    int32_t CreateParamPage() override;
    int32_t StartMatting() override;
    int32_t OnAlgorithmDone(int32_t callerId, int32_t result) override;

    // The create button's action: drops the view's tool and runs now, or
    // once more after the run in flight.
    void RunFromMarks();
    // Hands the parameter page's show flags to the view and redraws it.
    void SyncShowFlags();

    const InOutMattingParams& Params() const { return m_params; }
    CInOutParamPage& ParamPage() { return m_paramPage; }

    int32_t m_runMode = 0;
    CInOutMatting m_algorithm;
    InOutMattingParams m_params{};
    CInOutParamPage m_paramPage;
};
