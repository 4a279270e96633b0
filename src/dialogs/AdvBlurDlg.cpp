/*
 * Previews a Gaussian blur whose radius is shown in pixels or percent. Slider moves and unit
 * changes request a computation, and StartCompute turns the slider's reading into pixels in
 * m_radius just before the run. OnOK records that same m_radius, so the step is in pixels
 * whichever unit was on show.
 */
#include "dialogs/AdvBlurDlg.h"

#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"
#include "dialogs/RadiusUnit.h"

int32_t CAdvBlurDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    if (GetControl(kRadiusSlider) == nullptr) return 0;
    SetDropDownButton(*this, kRadiusUnitButton, nullptr);
    SetUnit(1);
    RequestCompute();
    return 1;
}

void CAdvBlurDlg::SetUnit(int32_t pixels)
{
    m_pixelUnit = pixels ? 1 : 0;
    SetRadiusUnit(*this, m_pixelUnit);
}

int32_t CAdvBlurDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked && message.p1 == kRadiusUnitButton) {
        SetUnit(!m_pixelUnit);
        RequestCompute();
    } else if (message.code == kSmSliderMoved) {
        RequestCompute();
    }
    return CFilterDialog::OnMessage(message);
}

void CAdvBlurDlg::StartCompute()
{
    if (m_live == nullptr) return;
    m_radius = RadiusInPixels(*this, m_pixelUnit, m_live->width, m_live->height);
    StartRun(&m_algorithm, &m_before, m_live, &m_radius, 0);
}

void CAdvBlurDlg::Apply()
{
    CFilterDialog::Apply();
    // Back to pixels before the slider is set, so that the 5 is read as pixels.
    SetUnit(1);
    SetSliderValue(*this, kRadiusSlider, 5, true);
    RequestCompute();
}

int32_t CAdvBlurDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    if (m_autoDocument && m_historyTarget != nullptr) {
        AddHistory(kStepBlur, u"hisAdvBlur", sizeof m_radius, &m_radius);
    }
    return 1;
}
