// CWBDlg: white balance from one click: the clicked pixel (one screen pixel)
// is taken as neutral grey. A transparent point runs the automatic estimate.
// OK records "WhiteBalance".
#pragma once

#include "algorithms/WhiteBalance.h"
#include "dialogs/ClickDlg.h"

class CWBDlg : public CClickDlg {
public:
    int32_t OnInitDialog() override;
    void StartCompute() override;
    int32_t OnOK() override;
    void OnPointPicked(int32_t x, int32_t y) override;

    CWhiteBalance m_algorithm;
};
