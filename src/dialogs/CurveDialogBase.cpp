/*
 * Curve dialogs get their shared working parts here: point sets pass in and out of a curve box,
 * and the eyedropper goes from a click to a swatch icon and a marker. SetEyedropper turns picking
 * on; OnEyedropperClick takes one averaged 16-bit sample into m_sample and calls the subclass's
 * UpdateControls, where UpdateEyedropperIcon can paint the swatch. A sample whose luma is 0, as at
 * the start, counts as no sample.
 */
#include "dialogs/CurveDialogBase.h"

#include <algorithm>

#include "algorithms/ToneTables.h"
#include "core/ColorConvert.h"
#include "platform/WindowEvents.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kToolFrameWidth = 24;
constexpr Pixel8 kMarkerColour{0xE6, 0xE6, 0xE6, 0xFF};
constexpr int32_t kEyedropperRadius = 5;

// Fills the whole rectangle between the two corners, both included, so it gives a line only when
// the x or the y values agree. The corners may come in either order, and pixels outside the image
// are skipped.
void PutLine(ImageBGRA8& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
        for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
            if (x >= 0 && y >= 0 && x < s.width && y < s.height) s.Row(y)[x] = kMarkerColour;
        }
    }
}

}  // namespace

int32_t LoadCurveToolIcons(ImageList& icons)
{
    icons.Clear();
    return LoadImageFrames(std::u16string_view(GetSkinPath(u"curvetool.png")), icons, kToolFrameWidth) &&
                   icons.Count() > kEyedropperIcon
               ? 1
               : 0;
}

// The weights add up to 10, so a grey keeps its value: 65535 in all three gives 655350 / 10 =
// 65535. The division cuts down, and a near-black such as red 1, green 0, blue 0 gives 0.
int32_t SampleLuma(const Pixel16& sample) { return (3 * sample.r + 6 * sample.g + sample.b) / 10; }

int32_t MakeEyedropperIcon(const ImageList& icons, const Pixel16& sample, ImageBGRA8& icon)
{
    if (icons.Count() <= kEyedropperIcon) return 0;
    const ImageBGRA8& source = icons[kEyedropperIcon];
    if (icon.width != source.width || icon.height != source.height) {
        FreeImageBuffer(icon);
        if (!CreateImageBGRA8(icon, source.width, source.height)) return 0;
    }
    std::copy_n(source.Pixels(), source.pixelCount, icon.Pixels());
    Pixel8 swatch = ConvertPixelToBGRA8(sample);
    swatch.a = 255;
    for (int32_t y = 0; y < std::min(kEyedropperSwatch, icon.height); ++y) {
        for (int32_t x = 0; x < std::min(kEyedropperSwatch, icon.width); ++x) icon.Row(y)[x] = swatch;
    }
    return 1;
}

void RoundTripCurveTable(const uint16_t* table, uint16_t* out)
{
    uint16_t packed[kPackedCurveSamples];
    LutToCurvePoints(table, packed);
    CurvePointsToLut(packed, out);
}

CCurveDialogBase::~CCurveDialogBase()
{
    m_chooserMenu.Close(false);
    m_chooserMenu.Release(0);
    FreeImageBuffer(m_eyedropperIcon);
}

void CCurveDialogBase::OnCancel()
{
    m_chooserMenu.Close(false);
    CFilterDialog::OnCancel();
}

void CCurveDialogBase::Apply()
{
    CFilterDialog::Apply();
    ResetCurves();
}

void CCurveDialogBase::SetEyedropper(bool on)
{
    m_eyedropper = on ? 1 : 0;
    SetBeforeViewPicking(on);
    m_toolPanel.SetItemCheck(kCurveToolEyedropper, m_eyedropper);
}

int32_t CCurveDialogBase::CreateToolPanel(int32_t frameId, int32_t panelId)
{
    CDialogControl* frame = GetControl(frameId);
    if (frame == nullptr) return 0;
    frame->Show(0);
    if (!m_toolPanel.Create(m_window, this, panelId, frame->m_left, frame->m_top, frame->m_right, frame->m_bottom, 2))
        return 0;
    AddChild(&m_toolPanel);
    return 1;
}

void CCurveDialogBase::UpdateEyedropperIcon()
{
    if (SampleLuma(m_sample) != 0 && MakeEyedropperIcon(m_toolIcons, m_sample, m_eyedropperIcon)) {
        m_toolPanel.SetItemImage(kCurveToolEyedropper, &m_eyedropperIcon);
    }
}

void CCurveDialogBase::ShowChooserMenu(int32_t buttonId)
{
    CDialogControl* button = GetControl(buttonId);
    if (button == nullptr || m_window == nullptr) return;
    const SpritePoint corner = button->ClientToWindow(SpritePoint{button->Width(), 0});
    m_chooserMenu.ShowMenu(m_window, true, true, this, corner.x, corner.y);
}

int32_t CCurveDialogBase::OnEyedropperClick(const SpriteMessage& message)
{
    int32_t x = 0, y = 0;
    if (!m_eyedropper || !IsBeforeViewClick(message, x, y)) return 0;
    // Ending the mode first means one click takes one sample; UpdateControls then already sees the
    // eyedropper as off.
    SetEyedropper(false);
    m_sample = SampleAverageColor(&m_before, kEyedropperRadius, x, y);
    UpdateControls();
    MarkDirty();
    return 1;
}

void CCurveDialogBase::SwitchBoxPoints(CCurveBox& box, int32_t channel, CurvePoint* keep, const CurvePoint* show,
                                       int32_t capacity, uint32_t histogramColour)
{
    {
        platform::CSingleLock guard(box.m_lock);
        // The outgoing points are saved before the box is cleared, so keep and show may be the
        // same array. Unused places stay fixed, which ends the list when it is read back; points
        // beyond capacity are dropped.
        if (keep != nullptr) {
            std::fill(keep, keep + capacity, CurvePoint{0, 0, kCurvePointFixed, 1.0, {}});
            const size_t n = std::min(box.m_points.size(), static_cast<size_t>(capacity));
            std::copy_n(box.m_points.begin(), n, keep);
        }
        box.m_channel = channel;
        box.m_points.clear();
        for (int32_t i = 0; i < capacity && show[i].kind != kCurvePointFixed; ++i) box.m_points.push_back(show[i]);
        box.m_histogramColour = histogramColour;
    }
    CCurveBox::BuildCurveTable(&box, 1);
}

void CCurveDialogBase::DrawEyedropperMarker(int32_t x, int32_t tipY, int32_t middle, int32_t button)
{
    const int32_t panelTop = m_toolPanel.m_top;
    // Six rows grow from 1 pixel at tipY to 11 at tipY + 5, an arrow head pointing up at the box;
    // the shaft goes on at tipY + 6.
    for (int32_t d = 0; d < 6; ++d) PutLine(m_surface, x - d, tipY + d, x + d, tipY + d);
    PutLine(m_surface, x, tipY + 6, x, middle);
    PutLine(m_surface, x, middle, button, middle);
    PutLine(m_surface, button, middle, button, panelTop - 1);
}
