/*
 * Runs a blur removal that takes no parameters: OnInitDialog requests the computation itself, and
 * StartCompute passes a null block. OnOK leaves the history step to AddPlainLayerStep, which
 * accepts any filter dialog.
 */
#include "dialogs/AntiShakeBlurDlg.h"

#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "ui/UIResources.h"

CAntiShakeBlurDlg::CAntiShakeBlurDlg() = default;

CAntiShakeBlurDlg::~CAntiShakeBlurDlg()
{
    // The algorithm is a member: no run may outlive it.
    if (IsComputing()) WaitForAlgorithmThread(true);
}

int32_t CAntiShakeBlurDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    RequestCompute();
    return 1;
}

void CAntiShakeBlurDlg::StartCompute()
{
    if (m_live == nullptr) return;
    StartRun(&m_algorithm, &m_before, m_live, nullptr, 0);
}

int32_t CAntiShakeBlurDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    AddPlainLayerStep(*this, u"hisAntiShake");
    return 1;
}

// OnOK ignores the result, so a step that was not recorded does not keep the dialog open.
int32_t AddPlainLayerStep(CFilterDialog& dialog, const char16_t* nameKey)
{
    if (!dialog.m_autoDocument || dialog.m_historyTarget == nullptr) return 0;
    return HistoryAddStep(*dialog.m_historyTarget, kHistoryLayer, -1, GetLocalString(nameKey), 0, 0, nullptr, 0);
}
