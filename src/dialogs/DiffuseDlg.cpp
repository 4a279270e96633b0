/*
 * Adds a diffuse glow in one of two modes, chosen by a pair of radio buttons. Slider moves and
 * mode changes request a computation, and StartCompute turns the controls into m_params, with the
 * radius converted from percent to suit the layer's size. Apply puts the sliders back to their
 * opening values, while OnOK records the block only under certain conditions.
 */
#include "dialogs/DiffuseDlg.h"

#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"
#include "dialogs/RadiusUnit.h"
#include "ui/SCheckBox.h"
#include "ui/SliderSprite.h"

CDiffuseDlg::CDiffuseDlg()
{
    m_params.size = sizeof(DiffuseParams);
}

int32_t CDiffuseDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    // Raw 0 to 250 at scale 10 is 0.0 to 25.0 percent; the opening value of 30 is 3.0 percent.
    CSliderSprite* radius = SetupSlider(*this, kRadiusSlider, 0, 250, 30, 10);
    if (radius == nullptr || !SetupSlider(*this, kDiffuseAmountSlider, 0, 100, 35) ||
        !SetupSlider(*this, kDiffuseHighlightSlider, 0, 100, 0) || !SetupSlider(*this, kDiffuseShadowSlider, 0, 100, 0))
        return 0;
    radius->SetSuffix(u"%");
    // SetupSlider has already written the label without the suffix, so the text has to be made
    // again.
    radius->UpdateValueText();
    UpdateModeControls();
    RequestCompute();
    return 1;
}

// Brings the controls in line with m_mode. Both radios are set each time, so that one is checked
// and the other cleared, and the shadow slider can be used in normal mode only.
void CDiffuseDlg::UpdateModeControls()
{
    SetControlChecked(*this, kDiffuseNormalRadio, m_mode == 0);
    SetControlChecked(*this, kDiffuseHighlightRadio, m_mode == 1);
    EnableControl(*this, kDiffuseShadowSlider, m_mode == 0);
}

int32_t CDiffuseDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmSliderMoved) {
        RequestCompute();
    } else if (message.code == kSmCheckToggled &&
               (message.p1 == kDiffuseNormalRadio || message.p1 == kDiffuseHighlightRadio)) {
        // The mode follows from which radio sent the message, not from its check state.
        m_mode = message.p1 == kDiffuseHighlightRadio ? 1 : 0;
        UpdateModeControls();
        RequestCompute();
    }
    return CFilterDialog::OnMessage(message);
}

void CDiffuseDlg::StartCompute()
{
    if (m_live == nullptr) return;
    m_params.size = sizeof(DiffuseParams);
    m_params.mode = static_cast<uint8_t>(m_mode);
    // No 0.1 minimum here: a radius of 0 reaches the filter.
    m_params.radius = PercentRadius(SliderReal(*this, kRadiusSlider), m_live->width, m_live->height);
    m_params.amount = SliderValue(*this, kDiffuseAmountSlider);
    m_params.highlight = SliderValue(*this, kDiffuseHighlightSlider);
    // Read in both modes: in highlight mode the slider is disabled but its value still goes into
    // the block.
    m_params.shadow = SliderValue(*this, kDiffuseShadowSlider);
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

void CDiffuseDlg::Apply()
{
    // The base applies first, while the sliders still hold the user's values. Resetting them
    // before this would change what is applied.
    CFilterDialog::Apply();
    // Raw values, the same as in OnInitDialog, so 30 is 3.0 percent. Each reset notifies as a
    // user's move would, which requests a new computation. The mode is left as it was.
    SetSliderValue(*this, kRadiusSlider, 30, true);
    SetSliderValue(*this, kDiffuseAmountSlider, 35, true);
    SetSliderValue(*this, kDiffuseHighlightSlider, 0, true);
    SetSliderValue(*this, kDiffuseShadowSlider, 0, true);
}

int32_t CDiffuseDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    // Without an automatic document and a history target no step is recorded, yet OK still
    // succeeds.
    if (m_autoDocument && m_historyTarget != nullptr) {
        AddHistory(kStepDiffuse, u"hisDiffuse", sizeof(DiffuseParams), &m_params);
    }
    return 1;
}
