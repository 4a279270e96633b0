/*
 * Runs a sharpening filter whose radius, amount and weighting curve come from the dialog's
 * controls. Edits, unit changes and presets set the controls and call RequestCompute; StartCompute
 * then reads them into m_params and m_runTable and starts the run. OnOK stores the same values as
 * a history step. The radius slider depends on the unit, so SetUnit has to come before a radius is
 * set or read.
 */
#include "dialogs/SharpenDlg.h"

#include <algorithm>

#include "algorithms/ToneTables.h"
#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"
#include "dialogs/RadiusUnit.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"
#include "ui/UIResources.h"

namespace {

struct Preset {
    int32_t id;
    const char16_t* key;
    int32_t pixels;
    // 5 means 0.5 in pixels, where the slider's scale is 10, but 25 means 25 percent, where it is
    // 1.
    int32_t radius;  // raw slider value in the unit
    int32_t amount;
    int32_t curve;
};
constexpr Preset kPresets[] = {
    {201, u"dlgspSharpenPixel", 1, 5, 50, 0},
    {202, u"dlgspSharpenCCD", 1, 10, 40, 1},
    {203, u"dlgspSharenContrast", 0, 25, 5, 2},
    {204, u"dlgspSharpenTexture", 1, 5, 50, 3},
};

}  // namespace

// The first and last points are end points at x = 0 and 65535 with weight 0, so the smallest and
// largest differences get no weight; the two between are free. The table is rebuilt only after all
// four points are in place, since computations read the table and not the points.
void SetSharpenCurve(CCurveBox& box, int32_t curve)
{
    const int32_t texture[4][2] = {{0, 0}, {500, 2000}, {2000, 0}, {65535, 0}};
    const int32_t plain[4][2] = {{0, 0}, {8000, 16000}, {32767, 16000}, {65535, 0}};
    const auto& xy = curve == 3 ? texture : plain;
    {
        platform::CSingleLock guard(box.m_lock);
        box.m_points.clear();
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t kind = i == 0 || i == 3 ? kCurvePointEnd : kCurvePointFree;
            box.m_points.push_back(CurvePoint{xy[i][0], xy[i][1], kind, 1.0, {}});
        }
    }
    CCurveBox::BuildCurveTable(&box, 1);
}

CSharpenDlg::CSharpenDlg() : m_runTable(kCurveTableSize, 0)
{
    m_params.size = sizeof(SharpenParams);
}

CSharpenDlg::~CSharpenDlg()
{
    m_presetMenu.Close(false);
    m_presetMenu.Release(0);
}

int32_t CSharpenDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    if (!SetupSlider(*this, kSharpenAmountSlider, 0, 100, 50)) return 0;
    SetDropDownButton(*this, kRadiusUnitButton, nullptr);
    SetDropDownButton(*this, kSharpenPresetButton, nullptr);
    CDialogControl* frame = GetControl(kSharpenCurveFrame);
    if (frame == nullptr) return 0;
    frame->Show(0);
    if (!m_box.Create(m_window, this, kSharpenCurveBoxId, frame->m_left, frame->m_top, frame->m_right,
                      frame->m_bottom, 2))
        return 0;
    AddChild(&m_box);
    SetSharpenCurve(m_box, 0);
    // This also creates the range of the radius slider, which the first computation reads.
    SetUnit(1);
    RequestCompute();
    // Posted as if chosen from the menu, so the preset goes through OnMessage and ApplyPreset like
    // a user's choice.
    if (m_startWithContrast) PostSpriteMessage(this, kSmMenuCommand, kSharpenPresetContrast, 0, this);
    return 1;
}

void CSharpenDlg::SetUnit(int32_t pixels)
{
    m_pixelUnit = pixels ? 1 : 0;
    SetRadiusUnit(*this, m_pixelUnit);
}

void CSharpenDlg::ShowPresetMenu()
{
    m_presetMenu.Close(false);
    // The menu object is reused, so the old entries go first; otherwise each opening would add the
    // four presets again.
    m_presetMenu.m_items.clear();
    for (const Preset& p : kPresets) m_presetMenu.AddItem(u"", p.id, GetLocalString(p.key), nullptr);
    CDialogControl* button = GetControl(kSharpenPresetButton);
    if (button == nullptr || m_window == nullptr) return;
    // The menu opens at the button's top right corner, in window coordinates.
    const SpritePoint corner = button->ClientToWindow(SpritePoint{button->Width(), 0});
    m_presetMenu.ShowMenu(m_window, true, true, this, corner.x, corner.y);
}

void CSharpenDlg::ApplyPreset(int32_t id)
{
    const auto* preset = std::find_if(std::begin(kPresets), std::end(kPresets),
                                      [id](const Preset& p) { return p.id == id; });
    if (preset == std::end(kPresets)) return;
    SetSharpenCurve(m_box, preset->curve);
    // The unit goes before the radius because SetUnit resets the slider. For preset 203 it sets
    // percent with a value of 1, then the next line sets 25; in the reverse order the 25 would be
    // lost.
    SetUnit(preset->pixels);
    SetSliderValue(*this, kRadiusSlider, preset->radius, true);
    SetSliderValue(*this, kSharpenAmountSlider, preset->amount, true);
    RequestCompute();
}

int32_t CSharpenDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmButtonClicked:
        if (message.p1 == kSharpenPresetButton) {
            ShowPresetMenu();
        } else if (message.p1 == kRadiusUnitButton) {
            // Switching the unit discards the radius: 12.0 pixels becomes 1 percent, and switching
            // back gives 0.5 pixels.
            SetUnit(!m_pixelUnit);
            RequestCompute();
        }
        break;
    case kSmMenuCommand:
        if (message.p1 >= kSharpenPresetFirst && message.p1 <= kSharpenPresetLast) {
            ApplyPreset(static_cast<int32_t>(message.p1));
            return 1;
        }
        break;
    case kSmSliderMoved:
        RequestCompute();
        break;
    case kSmCurveEdited:
        if (message.sender == &m_box) RequestCompute();
        break;
    default:
        break;
    }
    return CFilterDialog::OnMessage(message);
}

void CSharpenDlg::StartCompute()
{
    if (m_live == nullptr) return;
    m_params.size = sizeof(SharpenParams);
    m_params.radius = RadiusInPixels(*this, m_pixelUnit, m_live->width, m_live->height);
    m_params.amount = SliderValue(*this, kSharpenAmountSlider);
    // The curve as a replayed step will have it: sampled and expanded.
    uint16_t packed[kPackedCurveSamples];
    LutToCurvePoints(m_box.m_table.data(), packed);
    CurvePointsToLut(packed, m_runTable.data());
    // The block only points at the table, so the table is a member that outlives this call, and
    // its size stays fixed at kCurveTableSize.
    m_params.table = m_runTable.data();
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

void CSharpenDlg::Apply()
{
    CFilterDialog::Apply();
    // Back to the values of OnInitDialog, so that the same sharpening is not previewed again on
    // top of the applied result.
    SetSharpenCurve(m_box, 0);
    SetUnit(1);
    SetSliderValue(*this, kRadiusSlider, 5, true);
    SetSliderValue(*this, kSharpenAmountSlider, 50, true);
    RequestCompute();
}

int32_t CSharpenDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    m_presetMenu.Close(false);
    if (!m_autoDocument || m_historyTarget == nullptr) return 1;
    SharpenParams block = m_params;
    // The pointer means nothing outside this dialog; the curve travels in the record as samples,
    // 132 of 2 bytes after the 32-byte block, 296 in all.
    block.table = nullptr;
    PackedCurve curve{};
    // Taken from the table of the last started run, not from the curve box, so the record matches
    // what was computed.
    LutToCurvePoints(m_runTable.data(), curve.samples);
    uint8_t stored[kSharpenStoredSize];
    WriteSharpenStored(block, curve, stored);
    AddHistory(kStepSharpen, u"hisAdvSharpen", static_cast<uint16_t>(kSharpenStoredSize), stored);
    return 1;
}

void CSharpenDlg::OnCancel()
{
    m_presetMenu.Close(false);
    CFilterDialog::OnCancel();
}
