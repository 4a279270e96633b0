/*
 * Gathers six sliders, a mode and an optional hue band into one parameter block and runs the
 * colour adjustment on the before image. Control changes arrive in OnMessage, which updates the
 * mode or flag, calls SyncControls where the enabled section may differ, and requests a
 * computation. StartCompute then reads the controls into m_params, the same block that OnOK stores
 * in the history. Draw adds colour boxes on top of what the base dialog painted.
 */
#include "dialogs/ColorAdjDlg.h"

#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"
#include "ui/SCheckBox.h"

#include <algorithm>

namespace {

// The order matters: SyncControls treats the first three as the colour balance section and the
// last three as the hue, saturation and lightness section.
constexpr int32_t kSliders[] = {kColorAdjRedSlider, kColorAdjGreenSlider, kColorAdjBlueSlider,
                                kColorAdjHueSlider, kColorAdjSatSlider,   kColorAdjLuminSlider};
constexpr int32_t kRangeHeight = 32;

// Writes the check state straight into the control. An id that is missing or belongs to another
// kind of control is skipped, because the cast then gives null.
void SetChecked(CDialogSprite& dialog, int32_t id, bool on)
{
    if (auto* box = dynamic_cast<CSCheckBox*>(dialog.GetControl(id))) {
        box->m_checked = on ? 1 : 0;
        box->MarkDirty();
    }
}

// Right and bottom are exclusive. The box is clipped to the surface, so one that lies partly or
// wholly outside is cut or draws nothing.
void FillBox(ImageBGRA8& surface, int32_t left, int32_t top, int32_t right, int32_t bottom, Pixel8 colour)
{
    for (int32_t y = std::max(0, top); y < std::min(surface.height, bottom); ++y) {
        Pixel8* row = surface.Row(y);
        for (int32_t x = std::max(0, left); x < std::min(surface.width, right); ++x) row[x] = colour;
    }
}

}  // namespace

CColorAdjDlg::CColorAdjDlg()
{
    m_params.size = sizeof(ColorAdjustParams);
}

int32_t CColorAdjDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    m_mode = 0;
    m_hueRange = 0;
    for (int32_t id : kSliders) {
        if (!SetupSlider(*this, id, -100, 100, 0)) return 0;
    }
    CDialogControl* check = GetControl(kColorAdjHueRangeCheck);
    if (check == nullptr) return 0;
    // Ties the check box to m_hueRange: UpdateData(0) below shows the field in the control, and
    // UpdateData(1) reads the control back into the field.
    AddDataExchange(kColorAdjHueRangeCheck, &m_hueRange, kDdxUnsigned);
    const int32_t left = check->m_left + 20;
    const int32_t top = check->m_top + check->Height() + 10;
    const int32_t right = check->m_left + check->Width() - 10;
    if (!m_range.Create(m_window, this, kColorAdjRangeId, left, top, right, top + kRangeHeight, 2)) return 0;
    AddChild(&m_range);
    UpdateData(0);
    SyncControls();
    return 1;
}

void CColorAdjDlg::SyncControls()
{
    // A slider is enabled when its section and the mode agree. In mode 0, slider 0 compares true
    // with false and is off, while slider 3 compares false with false and is on.
    for (int32_t i = 0; i < 6; ++i) EnableControl(*this, kSliders[i], (i < 3) == (m_mode == 1));
    SetChecked(*this, kColorAdjRgbRadio, m_mode == 1);
    SetChecked(*this, kColorAdjHslRadio, m_mode == 0);
    m_range.m_enabled = m_hueRange != 0 ? 1 : 0;
    m_range.MarkDirty();
    MarkDirty();
}

int32_t CColorAdjDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmSliderMoved:
    case kSmRangeChanged:
        RequestCompute();
        break;
    case kSmCheckToggled: {
        const auto id = static_cast<int32_t>(message.p1);
        if (id != kColorAdjRgbRadio && id != kColorAdjHslRadio && id != kColorAdjHueRangeCheck) break;
        if (id == kColorAdjRgbRadio) m_mode = 1;
        if (id == kColorAdjHslRadio) m_mode = 0;
        // The flag must be read before SyncControls, which enables the range selector from
        // m_hueRange and would otherwise use the old value.
        if (id == kColorAdjHueRangeCheck) UpdateData(1);
        SyncControls();
        RequestCompute();
        break;
    }
    default:
        break;
    }
    return CFilterDialog::OnMessage(message);
}

void CColorAdjDlg::StartCompute()
{
    // Brings m_hueRange up to date before it is copied into the block. All sliders are copied in
    // either mode; the mode field tells the algorithm which section is meant.
    UpdateData(1);
    if (m_live == nullptr) return;
    m_params.mode = m_mode;
    m_params.red = SliderValue(*this, kColorAdjRedSlider);
    m_params.green = SliderValue(*this, kColorAdjGreenSlider);
    m_params.blue = SliderValue(*this, kColorAdjBlueSlider);
    m_params.hue = SliderValue(*this, kColorAdjHueSlider);
    m_params.saturation = SliderValue(*this, kColorAdjSatSlider);
    m_params.lightness = SliderValue(*this, kColorAdjLuminSlider);
    m_params.hueRangeOn = m_hueRange != 0 ? 1 : 0;
    m_params.p0 = m_range.Value(0);
    m_params.p1 = m_range.Value(1);
    m_params.p2 = m_range.Value(2);
    m_params.p3 = m_range.Value(3);
    m_params.shift = m_range.m_shift;
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CColorAdjDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    // The step stores m_params as the last StartCompute filled it; the controls are not read again
    // here.
    AddHistory(kStepAdjustColor, u"hisAdjColor", sizeof(ColorAdjustParams), &m_params);
    return 1;
}

void CColorAdjDlg::Apply()
{
    CFilterDialog::Apply();
    // The applied change is now part of the picture, so the sliders return to neutral. The mode,
    // the hue flag and the band stay as they are.
    for (int32_t id : kSliders) SetSliderValue(*this, id, 0, false);
}

int32_t CColorAdjDlg::Draw(uint32_t tick)
{
    const int32_t changed = CFilterDialog::Draw(tick);
    // The boxes lie over the base drawing, so they are needed again only when the base has
    // redrawn.
    if (!changed || !m_surface.HasPixels()) return changed;
    // Beside each balance slider the two colours it moves between.
    const uint8_t v = m_mode == 1 ? 200 : 64;
    const struct {
        int32_t id;
        Pixel8 left, right;
    } boxes[] = {
        {kColorAdjRedSlider, Pixel8{0, 0, v, 255}, Pixel8{v, v, 0, 255}},
        {kColorAdjGreenSlider, Pixel8{0, v, 0, 255}, Pixel8{v, 0, v, 255}},
        {kColorAdjBlueSlider, Pixel8{v, 0, 0, 255}, Pixel8{0, v, v, 255}},
    };
    for (const auto& b : boxes) {
        CDialogControl* slider = GetControl(b.id);
        if (slider == nullptr) continue;
        const int32_t top = slider->m_top, bottom = slider->m_top + slider->Height();
        FillBox(m_surface, slider->m_left - 25, top, slider->m_left - 5, bottom, b.left);
        const int32_t right = slider->m_left + slider->Width();
        FillBox(m_surface, right + 5, top, right + 25, bottom, b.right);
    }
    Invalidate(0, 0, 0, 0, 1);
    return changed;
}
