// CAntiShakeBlurDlg: removes the blur of a shaking camera (layout 189). It
// has no settings: the algorithm estimates the shake from the photo, once,
// when the dialog opens. OK keeps the result with a step that schemes do not
// replay ("hisAntiShake"), so that undo, the close question and crash
// recovery know of the change.
#pragma once

#include <cstdint>

#include "algorithms/AntiShakeBlur.h"
#include "app/FilterDialog.h"

constexpr int32_t kAntiShakeLayout = 189;

class CAntiShakeBlurDlg : public CFilterDialog {
public:
    CAntiShakeBlurDlg();
    ~CAntiShakeBlurDlg() override;

    int32_t OnInitDialog() override;
    void StartCompute() override;
    int32_t OnOK() override;

    CAntiShakeBlur m_algorithm;
};

// A one-layer step without parameters that schemes do not replay, named by
// the text of nameKey; nothing without a history target. 1 recorded.
int32_t AddPlainLayerStep(CFilterDialog& dialog, const char16_t* nameKey);
