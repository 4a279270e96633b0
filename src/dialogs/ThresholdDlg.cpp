/*
 * Keeps the chosen method and three sliders in step and turns them into compute runs. A menu
 * choice goes through ChooseMethod, a slider move straight to RequestCompute. StartCompute gathers
 * the current settings into m_params and starts the run, and OnOK stores that same block in the
 * history.
 */
#include "dialogs/ThresholdDlg.h"

#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"
#include "ui/UIResources.h"

namespace {

// Indexed by m_method and by the menu offset, so the order here must follow the method constants.
constexpr const char16_t* kMethodKeys[] = {u"TM_fix", u"TM_adaptive", u"TM_Diffuse", u"TM_Halftone"};

}  // namespace

CThresholdDlg::CThresholdDlg()
{
    m_params.size = sizeof(ThresholdParams);
}

CThresholdDlg::~CThresholdDlg()
{
    m_methodMenu.Close(false);
    m_methodMenu.Release(0);
}

int32_t CThresholdDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    if (!SetDropDownButton(*this, kThresholdMethodButton, nullptr)) return 0;
    if (!SetupSlider(*this, kThresholdSlider, 0, 100, 30) || !SetupSlider(*this, kTransitionSlider, 0, 100, 0) ||
        !SetupSlider(*this, kAdaptiveAreaSlider, 0, 100, 5))
        return 0;
    UpdateMethodControls();
    RequestCompute();
    return 1;
}

void CThresholdDlg::UpdateMethodControls()
{
    SetDropDownButton(*this, kThresholdMethodButton, GetLocalString(kMethodKeys[m_method]));
    const bool level = m_method == kThresholdFixed || m_method == kThresholdAdaptive;
    EnableControl(*this, kThresholdSlider, level);
    EnableControl(*this, kTransitionSlider, level);
    EnableControl(*this, kAdaptiveAreaSlider, m_method == kThresholdAdaptive);
}

void CThresholdDlg::ChooseMethod(int32_t method)
{
    // m_method indexes kMethodKeys without a further check, so values outside the table are turned
    // away here.
    if (method < kThresholdFixed || method > kThresholdHalftone) return;
    m_method = method;
    UpdateMethodControls();
    RequestCompute();
}

int32_t CThresholdDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked && message.p1 == kThresholdMethodButton) {
        // The menu is emptied before it is refilled; otherwise each click would add the four
        // entries again.
        m_methodMenu.Close(false);
        m_methodMenu.m_items.clear();
        for (int32_t i = 0; i < 4; ++i) {
            m_methodMenu.AddItem(u"", kThresholdMenuFirst + i, GetLocalString(kMethodKeys[i]), nullptr);
        }
        ShowMenuUnder(m_methodMenu, *this, kThresholdMethodButton);
    } else if (message.code == kSmMenuCommand && message.p1 >= kThresholdMenuFirst &&
               message.p1 < kThresholdMenuFirst + 4) {
        // Entry ids start at 200, so id 202 gives method 2. The command ends here and does not
        // reach the base class.
        ChooseMethod(static_cast<int32_t>(message.p1) - kThresholdMenuFirst);
        return 1;
    } else if (message.code == kSmSliderMoved) {
        RequestCompute();
    }
    return CFilterDialog::OnMessage(message);
}

void CThresholdDlg::StartCompute()
{
    if (m_live == nullptr) return;
    m_params.method = m_method;
    m_params.threshold = SliderValue(*this, kThresholdSlider);
    m_params.transition = SliderValue(*this, kTransitionSlider);
    m_params.adaptiveArea = SliderValue(*this, kAdaptiveAreaSlider);
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CThresholdDlg::OnOK()
{
    // If the base class refuses, nothing is recorded and the menu is left as it is.
    if (!CFilterDialog::OnOK()) return 0;
    m_methodMenu.Close(false);
    AddHistory(kStepThreshold, u"hisThreshold", sizeof(ThresholdParams), &m_params);
    return 1;
}

void CThresholdDlg::OnCancel()
{
    m_methodMenu.Close(false);
    CFilterDialog::OnCancel();
}
