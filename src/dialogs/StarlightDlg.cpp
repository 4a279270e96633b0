/*
 * Adds star shapes to a picture, driven by four sliders, a row of shape buttons and two colour
 * radios. OnMessage stores the chosen shape and colour mode in members, UpdateControls shows them,
 * and RequestCompute asks for a new run. FillBlock reads the sliders and extracts the chosen
 * shape's plane, and StartCompute hands the result to the algorithm.
 */
#include "dialogs/StarlightDlg.h"

#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "dialogs/DialogControls.h"
#include "dialogs/ShapePanel.h"
#include "ui/UIResources.h"

// 0 degrees gives about 3.1416 and 90 degrees about 4.7124; 0 and 360 differ by a full turn and
// mean the same direction.
double ShapeRotationRadians(int32_t degrees)
{
    return degrees * 2 * 3.1415926536 / 360 + 3.1415926536;
}

CStarlightDlg::CStarlightDlg() = default;

CStarlightDlg::~CStarlightDlg()
{
    // The run may still use this dialog's algorithm and block, which go
    // before the bases' destructors wait for it.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    m_runsInFlight = 0;
}

int32_t CStarlightDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    if (!SetupSlider(*this, kStarRadiusSlider, 1, 64, 32) || !SetupSlider(*this, kStarHighlightSlider, 0, 100, 50) ||
        !SetupSlider(*this, kStarAmountSlider, 0, 100, 50) || !SetupSlider(*this, kStarRotationSlider, 0, 360, 0))
        return 0;
    if (!BuildShapePanel(*this, m_shapePanel, kStarShapeFrame, u"starlight.png", kStarShapes, 1, m_frames, m_icons))
        return 0;
    // Needs the panel's items, so it follows BuildShapePanel; it checks the starting shape, index
    // 4.
    UpdateControls();
    RequestCompute();
    return 1;
}

void CStarlightDlg::UpdateControls()
{
    CheckShapeItem(m_shapePanel, kStarShapes, m_shape);
    // Both radios are set from m_colourMode, so one is on and the other off. Clicking the radio
    // that is already on therefore leaves it checked.
    SetControlChecked(*this, kStarOriginalRadio, m_colourMode == 0);
    SetControlChecked(*this, kStarColourfulRadio, m_colourMode == 1);
}

int32_t CStarlightDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmSliderMoved) {
        // The value is not kept here; FillBlock reads the sliders when a run starts.
        RequestCompute();
    } else if (message.code == kSmPanelClicked && message.sender == &m_shapePanel && message.p1 >= 0 &&
               message.p1 < kStarShapes) {
        m_shape = static_cast<int32_t>(message.p1);
        UpdateControls();
        RequestCompute();
    } else if (message.code == kSmCheckToggled &&
               (message.p1 == kStarOriginalRadio || message.p1 == kStarColourfulRadio)) {
        m_colourMode = message.p1 == kStarOriginalRadio ? 0 : 1;
        UpdateControls();
        RequestCompute();
    }
    return CFilterDialog::OnMessage(message);
}

int32_t CStarlightDlg::FillBlock()
{
    // First, so that a shape that cannot be extracted leaves m_params untouched and StartCompute
    // starts nothing.
    if (!ShapePlane(m_frames, m_shape, *m_shapePlane)) return 0;
    m_params.size = SliderValue(*this, kStarRadiusSlider);
    m_params.amount = SliderValue(*this, kStarAmountSlider);
    m_params.highlight = SliderValue(*this, kStarHighlightSlider);
    m_params.colourful = m_colourMode;
    m_params.rotation = ShapeRotationRadians(SliderValue(*this, kStarRotationSlider));
    // The block refers to the member plane without owning it, so the plane must stay alive while a
    // run uses it; the destructor waits for that.
    m_params.shape = &*m_shapePlane;
    return 1;
}

void CStarlightDlg::StartCompute()
{
    if (!FillBlock() || m_live == nullptr) return;
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CStarlightDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    if (m_autoDocument && m_historyTarget != nullptr)
        HistoryAddStep(*m_historyTarget, kHistoryLayer, -1, GetLocalString(u"hisStarlight"), 0, 0, nullptr, 0);
    return 1;
}

// The sliders return to their values from OnInitDialog, while the chosen shape and colour mode
// stay.
void CStarlightDlg::OnApplied()
{
    SetSliderValue(*this, kStarRadiusSlider, 32, true);
    SetSliderValue(*this, kStarRotationSlider, 0, true);
    SetSliderValue(*this, kStarHighlightSlider, 50, true);
    SetSliderValue(*this, kStarAmountSlider, 50, true);
}
