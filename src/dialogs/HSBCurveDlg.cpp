/*
 * Edits three hue curves through one box and runs them on the picture. An edit lands in m_tables;
 * StartCompute round-trips all three tables through the packed form into m_runTables, and both the
 * algorithm and the history step read that second set. Only one curve is in the box at a time,
 * while m_stored keeps the points of the others. OnInitDialog has to size the tables before
 * ResetCurves fills them and gives the box their address.
 */
#include "dialogs/HSBCurveDlg.h"

#include <algorithm>
#include <new>

#include "algorithms/ToneTables.h"
#include "core/ColorConvert.h"
#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr const char16_t* kCurveKeys[3] = {u"dlgHue", u"dlgSat", u"dlgLumin"};

// Filler for unused slots: after a reset thirteen of the fifteen stored points of a curve are real
// and the last two look like this.
CurvePoint Empty() { return CurvePoint{0, 0, kCurvePointFixed, 1.0, {}}; }

}  // namespace

CHSBCurveDlg::CHSBCurveDlg()
{
    for (auto& set : m_stored) std::fill(std::begin(set), std::end(set), Empty());
}

int32_t CHSBCurveDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    CDialogControl* boxFrame = GetControl(kHSBBoxFrame);
    if (boxFrame == nullptr || GetControl(kHSBToolFrame) == nullptr) return 0;
    // The frame control only lends its rectangle to the curve box, so it is hidden.
    boxFrame->Show(0);
    if (!m_box.Create(m_window, this, kHSBBoxId, boxFrame->m_left, boxFrame->m_top, boxFrame->m_right,
                      boxFrame->m_bottom, 2))
        return 0;
    AddChild(&m_box);
    if (!LoadCurveToolIcons(m_toolIcons)) return 0;
    if (!CreateToolPanel(kHSBToolFrame, kHSBToolPanelId)) return 0;
    if (!m_toolPanel.AddItem(kHSBEyedropper, kPanelToggleButton, nullptr, nullptr, &m_toolIcons[kEyedropperIcon], 0,
                             0, 30, 30))
        return 0;
    SetDropDownButton(*this, kHSBChooserButton, nullptr);
    m_box.SetModes(2, 2);
    try {
        // ResetCurves hands the box a raw pointer into m_tables, so the vector must not be resized
        // once this has run.
        m_tables.assign(3 * static_cast<size_t>(kCurveTableSize), kHSBCurveNeutral);
        m_runTables.assign(m_tables.size(), kHSBCurveNeutral);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ResetCurves();
    return 1;
}

void CHSBCurveDlg::ResetCurves()
{
    m_box.m_smooth = 1;
    m_box.m_histogramSource = nullptr;
    for (auto& set : m_stored) {
        std::fill(std::begin(set), std::end(set), Empty());
        for (int32_t j = 0; j < kHSBCurvePoints; ++j) {
            set[j] = CurvePoint{HSBCurvePointX(j), kHSBCurveNeutral, kCurvePointY, 1.0, {}};
        }
    }
    std::fill(m_tables.begin(), m_tables.end(), kHSBCurveNeutral);
    m_box.m_referenceTables = m_tables.data();
    // Store is 0 here: with 1 the box's old points would be written over the ones just reset.
    SelectCurve(kHSBCurveSat, 0);
    UpdateControls();
}

void CHSBCurveDlg::SelectCurve(int32_t curve, int32_t store)
{
    if (curve < kHSBCurveHue || curve > kHSBCurveLumin) return;
    const int32_t current = m_box.m_channel - kHSBCurveHue;
    // Channels 5..7 become indices 0..2. With any other channel in the box there is no slot to
    // keep its points in, so keep stays null.
    CurvePoint* keep = store && current >= 0 && current < 3 ? m_stored[current] : nullptr;
    SwitchBoxPoints(m_box, curve, keep, m_stored[curve - kHSBCurveHue], kHSBStoredPoints, m_box.m_histogramColour);
}

void CHSBCurveDlg::UpdateControls()
{
    const int32_t curve = std::clamp(m_box.m_channel, kHSBCurveHue, kHSBCurveLumin) - kHSBCurveHue;
    SetDropDownButton(*this, kHSBChooserButton, GetLocalString(kCurveKeys[curve]));
    m_toolPanel.SetItemCheck(kHSBEyedropper, m_eyedropper);
    UpdateEyedropperIcon();
    m_toolPanel.MarkDirty();
}

void CHSBCurveDlg::ShowCurveMenu()
{
    m_chooserMenu.Close(false);
    m_chooserMenu.m_items.clear();
    for (int32_t c = 0; c < 3; ++c) {
        // The command is 200 + 5 + c, thus 205..207; OnMessage takes off 200 to get the channel
        // back.
        m_chooserMenu.AddItem(u"", kHSBMenuFirst + kHSBCurveHue + c, GetLocalString(kCurveKeys[c]), nullptr);
    }
    ShowChooserMenu(kHSBChooserButton);
}

int32_t CHSBCurveDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmButtonClicked:
        if (message.p1 == kHSBResetButton) {
            ResetCurves();
            RequestCompute();
        } else if (message.p1 == kHSBChooserButton) {
            ShowCurveMenu();
        }
        break;
    case kSmMenuCommand:
        if (message.p1 >= kHSBMenuFirst + kHSBCurveHue && message.p1 <= kHSBMenuFirst + kHSBCurveLumin) {
            SelectCurve(static_cast<int32_t>(message.p1) - kHSBMenuFirst, 1);
            UpdateControls();
            // Choosing a curve writes no table here and asks for no computation; the message also
            // stops here instead of going on to the base class.
            return 1;
        }
        break;
    case kSmPanelClicked:
        if (message.sender == &m_toolPanel && message.p1 == kHSBEyedropper) SetEyedropper(!m_eyedropper);
        break;
    case kSmPicViewChanged:
        OnEyedropperClick(message);
        break;
    case kSmCurveEdited:
        if (message.sender == &m_box) {
            const int32_t curve = m_box.m_channel - kHSBCurveHue;
            // The box's table may not be longer than kCurveTableSize, or the copy would run into
            // the next curve's table.
            if (curve >= 0 && curve < 3) std::copy(m_box.m_table.begin(), m_box.m_table.end(), Table(curve));
            RequestCompute();
        }
        break;
    default:
        break;
    }
    return CFilterDialog::OnMessage(message);
}

void CHSBCurveDlg::StartCompute()
{
    if (m_live == nullptr || m_tables.empty()) return;
    for (size_t i = 0; i < 3; ++i) {
        RoundTripCurveTable(m_tables.data() + i * kCurveTableSize, m_runTables.data() + i * kCurveTableSize);
    }
    // Flat curves change nothing; the HSL round trip of the algorithm would
    // still move some values by a unit or two, so the picture is simply
    // given back.
    m_flat = std::all_of(m_runTables.begin(), m_runTables.end(),
                         [](uint16_t v) { return v == kHSBCurveNeutral; });
    if (m_flat) {
        // No thread is started on this path, so the run is finished by hand, and only when the
        // copy succeeded.
        if (CopyImageBGRA16(*m_live, &m_before)) FinishRun();
        return;
    }
    m_algorithm.m_tables = m_runTables.data();
    StartRun(&m_algorithm, &m_before, m_live, m_runTables.data(), 0);
}

int32_t CHSBCurveDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    m_chooserMenu.Close(false);
    // Flat curves (also when nothing was computed) leave no step.
    if (m_flat || !m_autoDocument || m_historyTarget == nullptr || m_runTables.empty()) return 1;
    uint8_t block[kHSBCurveStepSize];
    uint16_t packed[kPackedCurveSamples];
    for (size_t i = 0; i < 3; ++i) {
        // Packed from m_runTables, not m_tables, so that the step describes the curves the last
        // computation used.
        LutToCurvePoints(m_runTables.data() + i * kCurveTableSize, packed);
        for (int32_t k = 0; k < kPackedCurveSamples; ++k) {
            // Low byte first: 32768 is stored as 0, 128. With 132 samples a curve takes 264 bytes,
            // so saturation starts at byte 264 and luminance at 528.
            block[i * sizeof(PackedCurve) + 2 * k] = static_cast<uint8_t>(packed[k]);
            block[i * sizeof(PackedCurve) + 2 * k + 1] = static_cast<uint8_t>(packed[k] >> 8);
        }
    }
    AddHistory(kStepHSBCurve, u"hisHSBCurve", static_cast<uint16_t>(kHSBCurveStepSize), block);
    return 1;
}

int32_t CHSBCurveDlg::Draw(uint32_t tick)
{
    // Read before the base class draws, because the flag may have changed afterwards and the
    // marker belongs to full redraws only.
    const bool full = m_dirty.load() && m_surface.HasPixels();
    int32_t changed = CFilterDialog::Draw(tick);
    if (!full || SampleLuma(m_sample) == 0) return changed;
    Pixel16 hsl = m_sample;
    RgbToHsl16(&hsl, 1);
    // After the conversion the red slot carries the hue.
    const int32_t hue = hsl.r;
    // Leaves a margin of 6 pixels on both sides: in a box 613 wide, hue 0 falls on left + 6, 32768
    // on left + 306 and 65535 on left + 606.
    const int32_t x = m_box.m_left + 6 + (m_box.Width() - 13) * hue / 65535;
    const int32_t bottom = m_box.m_bottom;
    const int32_t panelTop = m_toolPanel.m_top;
    DrawEyedropperMarker(x, bottom - 1, (panelTop + bottom + 10) / 2, m_toolPanel.m_left + 8);
    Invalidate(m_box.m_left, bottom - 1, m_box.m_right, std::max(panelTop, bottom + 12));
    return 1;
}
