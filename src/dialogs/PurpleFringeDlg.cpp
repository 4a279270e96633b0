/*
 * Offers two ways of removing colour edges, chosen by m_mode: 0 works from a fringe colour, 1 from
 * red and blue shifts. In mode 0 the picker button turns on pick mode, the next click in the
 * before view supplies m_fringe, and pick mode ends. Changes of mode, colour or slider go through
 * RequestCompute to StartCompute, which copies the state into m_params for the run, and OnOK
 * records that block.
 */
#include "dialogs/PurpleFringeDlg.h"

#include <algorithm>

#include "app/CurveBox.h"
#include "core/ColorConvert.h"
#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kToolWidth = 24;
// Frame index in the tool strip; OnInitDialog fails when the strip has too few frames, so it can
// be used unchecked later in the setup.
constexpr int32_t kPickerIcon = 4;
constexpr int32_t kButtonSide = 40;
constexpr int32_t kSwatchSide = 8;
constexpr int32_t kPickRadius = 1;

}  // namespace

CPurpleFringeDlg::CPurpleFringeDlg()
{
    m_params.size = sizeof(PurpleFringeParams);
}

CPurpleFringeDlg::~CPurpleFringeDlg()
{
    FreeImageBuffer(m_swatch);
}

// The strip is loaded before the panel, because the button is created with one of its frames.
// UpdateControls then puts the swatch version in its place.
int32_t CPurpleFringeDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    if (!SetupSlider(*this, kPurpleRedSlider, -100, 100, 0) || !SetupSlider(*this, kPurpleBlueSlider, -100, 100, 0))
        return 0;
    m_tools.Clear();
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"curvetool.png")), m_tools, kToolWidth) ||
        m_tools.Count() <= kPickerIcon)
        return 0;
    if (!CreatePanelOverFrame(*this, m_pickerPanel, kPurplePanelId, kPurplePickerFrame)) return 0;
    if (!m_pickerPanel.AddItem(kPurplePickerButton, kPanelPushButton, nullptr, nullptr, &m_tools[kPickerIcon], 0, 0,
                               kButtonSide, kButtonSide))
        return 0;
    UpdateControls();
    RequestCompute();
    return 1;
}

void CPurpleFringeDlg::UpdateControls()
{
    SetControlChecked(*this, kPurpleFringeRadio, m_mode == 0);
    SetControlChecked(*this, kPurpleAberrationRadio, m_mode == 1);
    EnableControl(*this, kPurpleRedSlider, m_mode == 1);
    EnableControl(*this, kPurpleBlueSlider, m_mode == 1);
    const PanelItem* button = m_pickerPanel.GetItem(kPurplePickerButton);
    // The panel is touched only when the button's state really differs, which spares a repaint on
    // other updates.
    if (button != nullptr && button->enabled != (m_mode == 0 ? 1 : 0)) {
        m_pickerPanel.EnableItem(kPurplePickerButton, m_mode == 0 ? 1 : 0);
        m_pickerPanel.MarkDirty();
    }
    // A fringe colour with no luminance gets no swatch, and the button keeps the picture it has.
    if (Luminance16(m_fringe) == 0 || m_tools.Count() <= kPickerIcon) return;
    // The picker's picture with a square of the fringe colour in its corner.
    FreeImageBuffer(m_swatch);
    const ImageBGRA8& icon = m_tools[kPickerIcon];
    // The square is painted on a copy, so the frame in m_tools stays unmarked and the next colour
    // starts from the plain icon.
    if (!CopyImageBGRA8(m_swatch, &icon)) return;
    Pixel8 colour = ConvertPixelToBGRA8(m_fringe);
    // The swatch is made opaque whatever alpha the picked colour has.
    colour.a = 255;
    // Both limits guard against an icon smaller than the 8-pixel square.
    for (int32_t y = 0; y < std::min(kSwatchSide, m_swatch.height); ++y) {
        std::fill_n(m_swatch.Row(y), std::min(kSwatchSide, m_swatch.width), colour);
    }
    m_pickerPanel.SetItemImage(kPurplePickerButton, &m_swatch);
    m_pickerPanel.MarkDirty();
}

void CPurpleFringeDlg::SetMode(int32_t mode)
{
    if (mode != 0 && mode != 1) return;
    m_mode = mode;
    // The picker belongs to the fringe colour method.
    if (mode != 0 && m_pickMode) SetPickMode(false);
    UpdateControls();
    RequestCompute();
}

// Does nothing when the state is already as asked, so the before view is switched once for each
// real change.
void CPurpleFringeDlg::SetPickMode(bool on)
{
    if (on == (m_pickMode != 0)) return;
    m_pickMode = on ? 1 : 0;
    m_pickerPanel.SetItemCheck(kPurplePickerButton, on ? 1 : 0);
    m_pickerPanel.MarkDirty();
    SetBeforeViewPicking(on);
}

// One click is enough: pick mode ends first, then the colour is averaged around the point in
// m_before, so an earlier filter result does not influence it.
void CPurpleFringeDlg::OnColourPicked(int32_t x, int32_t y)
{
    SetPickMode(false);
    m_fringe = SampleAverageColor(&m_before, kPickRadius, x, y);
    UpdateControls();
    MarkDirty();
    RequestCompute();
}

int32_t CPurpleFringeDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmSliderMoved:
        RequestCompute();
        break;
    case kSmPanelClicked:
        if (message.sender == &m_pickerPanel && message.p1 == kPurplePickerButton && m_mode == 0) {
            // A second click on the button cancels picking and keeps the old colour.
            SetPickMode(!m_pickMode);
            return 1;
        }
        break;
    case kSmPicViewChanged: {
        int32_t x = 0, y = 0;
        // View messages matter only while picking, and only when they are clicks in the before
        // view, whose position comes back in x and y.
        if (m_pickMode && IsBeforeViewClick(message, x, y)) OnColourPicked(x, y);
        break;
    }
    case kSmCheckToggled:
        if (message.p1 == kPurpleFringeRadio) SetMode(0);
        if (message.p1 == kPurpleAberrationRadio) SetMode(1);
        break;
    default:
        break;
    }
    return CFilterDialog::OnMessage(message);
}

// Fills the fields of both methods whatever the mode, and method tells the algorithm which to use.
// The shifts therefore keep their slider values in mode 0, and the recorded block is complete.
void CPurpleFringeDlg::StartCompute()
{
    if (m_live == nullptr) return;
    m_params.method = m_mode;
    m_params.redShift = SliderValue(*this, kPurpleRedSlider);
    m_params.blueShift = SliderValue(*this, kPurpleBlueSlider);
    m_params.fringeB = m_fringe.b;
    m_params.fringeG = m_fringe.g;
    m_params.fringeR = m_fringe.r;
    m_params.fringeA = m_fringe.a;
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CPurpleFringeDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    // Records the values of the last StartCompute, after the base class has accepted the OK.
    AddHistory(kStepPurpleFringe, u"hisPurpleFringe", sizeof(PurpleFringeParams), &m_params);
    return 1;
}
