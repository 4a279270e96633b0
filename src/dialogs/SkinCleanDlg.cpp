/*
 * Smooths skin around a reference colour that the user can sample from the picture. The swatch
 * button turns pick mode on, the next click in the before view reaches PickAt through OnMessage,
 * and the sampled m_skin feeds both the swatch and the next run. Slider and check box changes
 * request a run as well. FillBlock gathers it all into m_params, which StartCompute runs and OnOK
 * records.
 */
#include "dialogs/SkinCleanDlg.h"

#include <algorithm>

#include "app/CurveBox.h"
#include "core/ColorConvert.h"
#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kToolIconWidth = 24;
constexpr int32_t kPickerIcon = 4;
constexpr int32_t kSwatchSquare = 8;

}  // namespace

CSkinCleanDlg::CSkinCleanDlg()
{
    m_params.size = sizeof(SkinCleanParams);
}

CSkinCleanDlg::~CSkinCleanDlg()
{
    // The run may still use this dialog's algorithm and block, which go
    // before the bases' destructors wait for it.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    m_runsInFlight = 0;
    FreeImageBuffer(m_swatch);
}

int32_t CSkinCleanDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    if (!SetupSlider(*this, kSkinPinkerSlider, 0, 100, 0) || !SetupSlider(*this, kSkinLighterSlider, -3, 7, 0) ||
        !SetupSlider(*this, kSkinRadiusSlider, 1, 16, 4) || !SetupSlider(*this, kSkinAmountSlider, 0, 100, 50))
        return 0;
    // The two check boxes are bound to members: UpdateData(0) below shows the members in the
    // controls, and UpdateData(1) in FillBlock reads them back.
    AddDataExchange(kSkinMethodCheck, &m_method, kDdxUnsigned);
    AddDataExchange(kSkinTextureCheck, &m_texture, kDdxUnsigned);
    m_toolIcons.Clear();
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"curvetool.png")), m_toolIcons, kToolIconWidth) ||
        m_toolIcons.Count() <= kPickerIcon)
        return 0;
    CDialogControl* frame = GetControl(kSkinSwatchFrame);
    if (frame == nullptr) return 0;
    const int32_t l = frame->m_left, t = frame->m_top, h = frame->Height();
    frame->Show(0);
    if (!m_swatchPanel.Create(m_window, this, kSkinSwatchPanelId, l, t, l + frame->Width(), t + h, 2)) return 0;
    m_swatchPanel.m_background = 0;
    AddChild(&m_swatchPanel);
    // The button is a square of the frame's height at the panel's left edge. It has to exist
    // before UpdateSwatch, which replaces its image.
    if (!m_swatchPanel.AddItem(kSkinPickItem, kPanelToggleButton, nullptr, GetLocalString(u"dlgPickSkin"),
                               &m_toolIcons[kPickerIcon], 0, 0, h, h))
        return 0;
    UpdateSwatch();
    UpdateData(0);
    RequestCompute();
    return 1;
}

void CSkinCleanDlg::UpdateSwatch()
{
    const Pixel16& c = m_skin;
    // A weighted brightness in whole numbers: any colour with 3r + 6g + b below 10 counts as
    // black, and the button then keeps its previous image.
    if ((3 * c.r + 6 * c.g + c.b) / 10 == 0) return;
    // Each update starts from a fresh copy of the icon, so the shared icon list is never painted
    // on. The colour then covers the top left 8 x 8 pixels, or less on a smaller icon, at full
    // alpha whatever the sample's alpha was.
    if (!CopyImageBGRA8(m_swatch, &m_toolIcons[kPickerIcon])) return;
    Pixel8 p = ConvertPixelToBGRA8(c);
    p.a = 255;
    for (int32_t y = 0; y < std::min(kSwatchSquare, m_swatch.height); ++y) {
        Pixel8* row = m_swatch.Row(y);
        std::fill_n(row, std::min(kSwatchSquare, m_swatch.width), p);
    }
    m_swatchPanel.SetItemImage(kSkinPickItem, &m_swatch);
    m_swatchPanel.MarkDirty();
}

void CSkinCleanDlg::SetPickMode(bool on)
{
    // Callers may ask for the current state again; the button and the before view are touched only
    // on a real change.
    if ((m_picking != 0) == on) return;
    m_picking = on ? 1 : 0;
    m_swatchPanel.SetItemCheck(kSkinPickItem, on ? 1 : 0);
    m_swatchPanel.MarkDirty();
    SetBeforeViewPicking(on);
}

void CSkinCleanDlg::PickAt(int32_t x, int32_t y)
{
    // One click ends the pick, so a second colour needs the button again.
    SetPickMode(false);
    m_skin = SampleAverageColor(&m_before, kSkinPickRadius, x, y);
    UpdateSwatch();
    MarkDirty();
    RequestCompute();
}

int32_t CSkinCleanDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmSliderMoved) {
        RequestCompute();
    } else if (message.code == kSmPanelClicked && message.sender == &m_swatchPanel && message.p1 == kSkinPickItem) {
        // A second press of the button leaves pick mode without changing the colour.
        SetPickMode(m_picking == 0);
    } else if (int32_t x = 0, y = 0; m_picking && IsBeforeViewClick(message, x, y)) {
        PickAt(x, y);
    } else if (message.p1 == kSkinMethodCheck || message.p1 == kSkinTextureCheck) {
        if (message.code == kSmCheckToggled) RequestCompute();
    }
    return CFilterDialog::OnMessage(message);
}

int32_t CSkinCleanDlg::FillBlock()
{
    if (!UpdateData(1)) return 0;
    // Starts from an empty block so that no value of an earlier run remains; OnOK stores the block
    // as raw bytes.
    m_params = SkinCleanParams{};
    m_params.size = sizeof(SkinCleanParams);
    m_params.radius = SliderValue(*this, kSkinRadiusSlider);
    m_params.strength = SliderValue(*this, kSkinAmountSlider);
    m_params.exposure = SliderValue(*this, kSkinLighterSlider);
    m_params.tint = SliderValue(*this, kSkinPinkerSlider);
    m_params.method = m_method != 0 ? 1 : 0;
    m_params.grain = m_texture != 0 ? 1 : 0;
    m_params.skinB = m_skin.b;
    m_params.skinG = m_skin.g;
    m_params.skinR = m_skin.r;
    m_params.skinA = m_skin.a;
    return 1;
}

void CSkinCleanDlg::StartCompute()
{
    if (!FillBlock() || m_live == nullptr) return;
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CSkinCleanDlg::OnOK()
{
    // Done even if the base then refuses to close, so the before view does not stay in picking
    // mode.
    SetPickMode(false);
    if (!CFilterDialog::OnOK()) return 0;
    AddHistory(kStepSkin, u"hisSkin", sizeof(SkinCleanParams), &m_params);
    return 1;
}

// Only the tint, lightening and amount return to their starting values; the radius, both check
// boxes and the picked colour stay for the next pass.
void CSkinCleanDlg::OnApplied()
{
    SetSliderValue(*this, kSkinPinkerSlider, 0, true);
    SetSliderValue(*this, kSkinLighterSlider, 0, true);
    SetSliderValue(*this, kSkinAmountSlider, 50, true);
}
