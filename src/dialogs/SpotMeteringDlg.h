// CSpotMeteringDlg: exposure set so that the clicked spot becomes a
// mid-tone. The spot is a disc of 16 screen pixels; a transparent spot does
// nothing. OK records "SpotMetering".
#pragma once

#include "algorithms/SpotMetering.h"
#include "dialogs/ClickDlg.h"

class CSpotMeteringDlg : public CClickDlg {
public:
    int32_t OnInitDialog() override;
    void StartCompute() override;
    int32_t OnOK() override;
    void OnPointPicked(int32_t x, int32_t y) override;

    CSpotMetering m_algorithm;
};
