/*
 * Runs noise reduction on the layer with settings gathered from one slider, two check boxes and a
 * pair of radio buttons. A change of any of them leads through RequestCompute to StartCompute,
 * where FillBlock turns the controls and m_method into m_params before the run starts. OnOK stores
 * that same block in the history.
 */
#include "dialogs/NRDlg.h"

#include <algorithm>

#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"

CNRDlg::CNRDlg()
{
    m_params.size = sizeof(NoiseReductionParams);
}

CNRDlg::~CNRDlg()
{
    // The run may still use this dialog's algorithm and block, which go
    // before the bases' destructors wait for it.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    m_runsInFlight = 0;
}

int32_t CNRDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    // Without pixels to measure, the slider opens at 50; an estimate outside 1..100 is brought to
    // the nearer end.
    const int32_t level = m_before.HasPixels() ? CNoiseReduction::EstimateNoiseLevel(m_before) : 50;
    if (!SetupSlider(*this, kNRAmountSlider, 1, 100, std::clamp(level, 1, 100))) return 0;
    AddDataExchange(kNRChromaSpotsCheck, &m_chromaSpots, kDdxUnsigned);
    AddDataExchange(kNRSmoothCheck, &m_smooth, kDdxUnsigned);
    UpdateControls();
    // The members go to the check boxes first and are then read back. In the other order the
    // boxes' initial state would overwrite the default of m_chromaSpots.
    UpdateData(0);
    UpdateData(1);
    RequestCompute();
    return 1;
}

void CNRDlg::UpdateControls()
{
    // Both radio buttons are set from m_method, so they cannot disagree with it.
    const bool texture = m_method == kNRMethodTexture;
    EnableControl(*this, kNRAmountSlider, texture);
    EnableControl(*this, kNRChromaSpotsCheck, texture);
    EnableControl(*this, kNRSmoothCheck, texture);
    SetControlChecked(*this, kNRTextureRadio, texture);
    SetControlChecked(*this, kNRColourOnlyRadio, !texture);
}

int32_t CNRDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmSliderMoved) {
        RequestCompute();
    } else if (message.code == kSmCheckToggled) {
        const auto id = static_cast<int32_t>(message.p1);
        if (id == kNRTextureRadio || id == kNRColourOnlyRadio) {
            m_method = id == kNRTextureRadio ? kNRMethodTexture : kNRMethodColourOnly;
            UpdateControls();
            RequestCompute();
        } else if (id == kNRChromaSpotsCheck || id == kNRSmoothCheck) {
            // The new state need not be fetched here, since FillBlock reads the boxes before each
            // run.
            RequestCompute();
        }
    }
    return CFilterDialog::OnMessage(message);
}

// Fills each field anew, so nothing remains from the method used before. The texture method with
// spots on and smooth off gives chroma 1, luminanceOff 0 and patchMode 1.
void CNRDlg::FillBlock()
{
    UpdateData(1);
    m_params.size = sizeof(NoiseReductionParams);
    m_params.alignment = 0;
    m_params.strength = SliderValue(*this, kNRAmountSlider);
    // The colour-only method always clears the spots and keeps the luminance.
    m_params.chroma = m_method == kNRMethodColourOnly ? 1 : (m_chromaSpots != 0 ? 1 : 0);
    m_params.luminanceOff = m_method != kNRMethodTexture ? 1 : 0;
    m_params.patchMode = m_smooth != 0 ? 2 : 1;
    // The whole structure is recorded as bytes in the history, so the filler bytes get a fixed
    // value too.
    std::fill(std::begin(m_params.alignment2), std::end(m_params.alignment2), uint8_t{0});
}

void CNRDlg::StartCompute()
{
    FillBlock();
    if (m_live == nullptr) return;
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CNRDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    // The block goes in as the last StartCompute filled it; the controls are not read again here.
    AddHistory(kStepNoiseReduction, u"hisNR", sizeof(NoiseReductionParams), &m_params);
    return 1;
}
