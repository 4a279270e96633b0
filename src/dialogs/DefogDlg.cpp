/*
 * Removes haze with one strength slider. Opening the dialog and each slider move request a
 * computation; StartCompute then reads the slider into m_params and hands it to StartRun with the
 * before image and the live layer. OnOK records that same block, so the history step holds the
 * values StartCompute last read.
 */
#include "dialogs/DefogDlg.h"

#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"

CDefogDlg::CDefogDlg()
{
    m_params.size = sizeof(DefogParams);
    m_params.window = kDefogWindow;
}

CDefogDlg::~CDefogDlg()
{
    // The run may still use this dialog's algorithm and block, which go
    // before the bases' destructors wait for it.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    m_runsInFlight = 0;
    // Freed only after the wait above, since a run still in flight could be using the estimate.
    FreeImageBuffer(m_algorithm.m_estimate);
}

int32_t CDefogDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    if (!SetupSlider(*this, kDefogAmountSlider, 0, 100, 50)) return 0;
    UpdateData(1);
    RequestCompute();
    return 1;
}

int32_t CDefogDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmSliderMoved) RequestCompute();
    return CFilterDialog::OnMessage(message);
}

void CDefogDlg::StartCompute()
{
    m_params.size = sizeof(DefogParams);
    m_params.alignment = 0;
    m_params.window = kDefogWindow;
    m_params.strength = SliderValue(*this, kDefogAmountSlider);
    // The block is filled before this test, so m_params follows the slider even when there is no
    // live layer to run on.
    if (m_live == nullptr) return;
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CDefogDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    AddHistory(kStepDefog, u"hisDefog", sizeof(DefogParams), &m_params);
    return 1;
}
