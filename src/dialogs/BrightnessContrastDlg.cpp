/*
 * Previews brightness and contrast from two sliders that share one parameter block. StartCompute
 * copies the slider values into m_params and starts the run with it; OnOK records the values left
 * there by the last run. Apply makes the result the new starting point, so it has to bring sliders
 * and block back to zero together.
 */
#include "dialogs/BrightnessContrastDlg.h"

#include "core/HistoryEntry.h"
#include "ui/SliderSprite.h"

CBrightnessContrastDlg::CBrightnessContrastDlg()
{
    // The block carries its own size. It is set once here, and later code changes only the two
    // values.
    m_params.size = sizeof(BrightnessContrastParams);
}

CSliderSprite* CBrightnessContrastDlg::Slider(int32_t id)
{
    return dynamic_cast<CSliderSprite*>(GetControl(id));
}

int32_t CBrightnessContrastDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    // Both sliders must exist in the layout, or the dialog does not open.
    for (int32_t id : {kBrightnessSliderId, kContrastSliderId}) {
        CSliderSprite* slider = Slider(id);
        if (slider == nullptr) return 0;
        slider->m_minimum = -100;
        slider->m_maximum = 100;
        slider->m_scale = 1;
        slider->m_value = 0;
        slider->UpdateValueText();
        slider->MarkDirty();
    }
    return 1;
}

int32_t CBrightnessContrastDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmSliderMoved) RequestCompute();
    return CFilterDialog::OnMessage(message);
}

void CBrightnessContrastDlg::StartCompute()
{
    if (!UpdateData(1) || m_live == nullptr) return;
    CSliderSprite* brightness = Slider(kBrightnessSliderId);
    CSliderSprite* contrast = Slider(kContrastSliderId);
    if (brightness == nullptr || contrast == nullptr) return;
    m_params.brightness = brightness->m_value / brightness->m_scale;
    m_params.contrast = contrast->m_value / contrast->m_scale;
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CBrightnessContrastDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    AddHistory(kStepBrightnessContrast, u"hisBricon", sizeof(BrightnessContrastParams), &m_params);
    return 1;
}

void CBrightnessContrastDlg::Apply()
{
    CFilterDialog::Apply();
    // The applied result is the new starting point: both sliders are neutral
    // again, without a recomputation.
    for (int32_t id : {kBrightnessSliderId, kContrastSliderId}) {
        // A slider already at zero needs no redraw.
        if (CSliderSprite* slider = Slider(id); slider != nullptr && slider->m_value != 0) {
            slider->m_value = 0;
            slider->UpdateValueText();
            slider->MarkDirty();
        }
    }
    // Cleared by hand because no run follows that would refill the block; OnOK straight after
    // Apply then records zeros, not the values already applied.
    m_params.brightness = 0;
    m_params.contrast = 0;
}
