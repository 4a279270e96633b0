#include "dialogs/HSBCurveDlg.h"

#include <algorithm>
#include <new>

#include "algorithms/ToneTables.h"
#include "core/ColorConvert.h"
#include "core/HistoryEntry.h"
#include "dialogs/CurveDlg.h"
#include "dialogs/DialogControls.h"
#include "platform/WindowEvents.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr const char16_t* kCurveKeys[3] = {u"dlgHue", u"dlgSat", u"dlgLumin"};
constexpr uint32_t kMarkerColour = 0xFFE6E6E6;

void PutLine(ImageBGRA8& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const Pixel8 p{0xE6, 0xE6, 0xE6, 0xFF};
    static_assert(kMarkerColour == 0xFFE6E6E6);
    for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
        for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
            if (x >= 0 && y >= 0 && x < s.width && y < s.height) s.Row(y)[x] = p;
        }
    }
}

CurvePoint Empty() { return CurvePoint{0, 0, kCurvePointFixed, 1.0, {}}; }

}  // namespace

CHSBCurveDlg::CHSBCurveDlg()
{
    for (auto& set : m_stored) std::fill(std::begin(set), std::end(set), Empty());
}

CHSBCurveDlg::~CHSBCurveDlg()
{
    m_curveMenu.Close(false);
    m_curveMenu.Release(0);
    FreeImageBuffer(m_eyedropperIcon);
}

int32_t CHSBCurveDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    CDialogControl* boxFrame = GetControl(kHSBBoxFrame);
    CDialogControl* toolFrame = GetControl(kHSBToolFrame);
    if (boxFrame == nullptr || toolFrame == nullptr) return 0;
    boxFrame->Show(0);
    if (!m_box.Create(m_window, this, kHSBBoxId, boxFrame->m_left, boxFrame->m_top, boxFrame->m_right,
                      boxFrame->m_bottom, 2))
        return 0;
    AddChild(&m_box);
    if (!LoadCurveToolIcons(m_toolIcons)) return 0;
    toolFrame->Show(0);
    if (!m_toolPanel.Create(m_window, this, kHSBToolPanelId, toolFrame->m_left, toolFrame->m_top,
                            toolFrame->m_right, toolFrame->m_bottom, 2))
        return 0;
    AddChild(&m_toolPanel);
    if (!m_toolPanel.AddItem(kHSBEyedropper, kPanelToggleButton, nullptr, nullptr, &m_toolIcons[kEyedropperIcon], 0,
                             0, 30, 30))
        return 0;
    SetDropDownButton(*this, kHSBChooserButton, nullptr);
    m_box.SetModes(2, 2);
    m_savedViewMode = m_viewMode;
    try {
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
    SelectCurve(kHSBCurveSat, 0);
    UpdateControls();
}

void CHSBCurveDlg::SelectCurve(int32_t curve, int32_t store)
{
    if (curve < kHSBCurveHue || curve > kHSBCurveLumin) return;
    {
        platform::CSingleLock guard(m_box.m_lock);
        const int32_t current = m_box.m_channel - kHSBCurveHue;
        if (store && current >= 0 && current < 3) {
            CurvePoint* set = m_stored[current];
            std::fill(set, set + kHSBStoredPoints, Empty());
            const size_t n = std::min(m_box.m_points.size(), static_cast<size_t>(kHSBStoredPoints));
            std::copy_n(m_box.m_points.begin(), n, set);
        }
        m_box.m_channel = curve;
        m_box.m_points.clear();
        for (const CurvePoint& p : m_stored[curve - kHSBCurveHue]) {
            if (p.kind == kCurvePointFixed) break;
            m_box.m_points.push_back(p);
        }
    }
    CCurveBox::BuildCurveTable(&m_box, 1);
}

void CHSBCurveDlg::UpdateControls()
{
    const int32_t curve = std::clamp(m_box.m_channel, kHSBCurveHue, kHSBCurveLumin) - kHSBCurveHue;
    SetDropDownButton(*this, kHSBChooserButton, GetLocalString(kCurveKeys[curve]));
    m_toolPanel.SetItemCheck(kHSBEyedropper, m_eyedropper);
    if (SampleLuma(m_sample) != 0 && MakeEyedropperIcon(m_toolIcons, m_sample, m_eyedropperIcon)) {
        m_toolPanel.SetItemImage(kHSBEyedropper, &m_eyedropperIcon);
    }
    m_toolPanel.MarkDirty();
}

void CHSBCurveDlg::ShowCurveMenu()
{
    m_curveMenu.Close(false);
    m_curveMenu.m_items.clear();
    for (int32_t c = 0; c < 3; ++c) {
        m_curveMenu.AddItem(u"", kHSBMenuFirst + kHSBCurveHue + c, GetLocalString(kCurveKeys[c]), nullptr);
    }
    CDialogControl* button = GetControl(kHSBChooserButton);
    if (button == nullptr || m_window == nullptr) return;
    const SpritePoint corner = button->ClientToWindow(SpritePoint{button->Width(), 0});
    m_curveMenu.ShowMenu(m_window, true, true, this, corner.x, corner.y);
}

void CHSBCurveDlg::SetEyedropper(bool on)
{
    m_eyedropper = on ? 1 : 0;
    if (on) {
        m_savedViewMode = m_viewMode;
        SetViewMode(kViewBefore);
        m_beforeView.m_reportClicks = 1;
        m_beforeView.m_cursor = static_cast<int32_t>(platform::CursorKind::Cross);
    } else {
        m_beforeView.m_reportClicks = 0;
        m_beforeView.m_cursor = -1;
        SetViewMode(m_savedViewMode);
    }
    m_toolPanel.SetItemCheck(kHSBEyedropper, m_eyedropper);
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
            return 1;
        }
        break;
    case kSmPanelClicked:
        if (message.sender == &m_toolPanel && message.p1 == kHSBEyedropper) SetEyedropper(!m_eyedropper);
        break;
    case kSmPicViewChanged:
        if (message.p1 == 1 && message.sender == &m_beforeView && m_eyedropper) {
            SetEyedropper(false);
            const auto packed = static_cast<uint32_t>(message.p2);
            m_sample = SampleAverageColor(&m_before, 5, static_cast<int32_t>(packed & 0xFFFF),
                                          static_cast<int32_t>(packed >> 16));
            UpdateControls();
            MarkDirty();
        }
        break;
    case kSmCurveEdited:
        if (message.sender == &m_box) {
            const int32_t curve = m_box.m_channel - kHSBCurveHue;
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
    uint16_t packed[kPackedCurveSamples];
    for (size_t i = 0; i < 3; ++i) {
        LutToCurvePoints(m_tables.data() + i * kCurveTableSize, packed);
        CurvePointsToLut(packed, m_runTables.data() + i * kCurveTableSize);
    }
    // Flat curves change nothing; the HSL round trip of the algorithm would
    // still move some values by a unit or two, so the picture is simply
    // given back.
    m_flat = std::all_of(m_runTables.begin(), m_runTables.end(),
                         [](uint16_t v) { return v == kHSBCurveNeutral; });
    if (m_flat) {
        if (CopyImageBGRA16(*m_live, &m_before)) FinishRun();
        return;
    }
    m_algorithm.m_tables = m_runTables.data();
    StartRun(&m_algorithm, &m_before, m_live, m_runTables.data(), 0);
}

void CHSBCurveDlg::Apply()
{
    CFilterDialog::Apply();
    ResetCurves();
}

int32_t CHSBCurveDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    m_curveMenu.Close(false);
    // Flat curves (also when nothing was computed) leave no step.
    if (m_flat || !m_autoDocument || m_historyTarget == nullptr || m_runTables.empty()) return 1;
    uint8_t block[kHSBCurveStepSize];
    uint16_t packed[kPackedCurveSamples];
    for (size_t i = 0; i < 3; ++i) {
        LutToCurvePoints(m_runTables.data() + i * kCurveTableSize, packed);
        for (int32_t k = 0; k < kPackedCurveSamples; ++k) {
            block[i * sizeof(PackedCurve) + 2 * k] = static_cast<uint8_t>(packed[k]);
            block[i * sizeof(PackedCurve) + 2 * k + 1] = static_cast<uint8_t>(packed[k] >> 8);
        }
    }
    AddHistory(kStepHSBCurve, u"hisHSBCurve", static_cast<uint16_t>(kHSBCurveStepSize), block);
    return 1;
}

void CHSBCurveDlg::OnCancel()
{
    m_curveMenu.Close(false);
    CFilterDialog::OnCancel();
}

int32_t CHSBCurveDlg::Draw(uint32_t tick)
{
    const bool full = m_dirty.load() && m_surface.HasPixels();
    int32_t changed = CFilterDialog::Draw(tick);
    if (!full || SampleLuma(m_sample) == 0) return changed;
    Pixel16 hsl = m_sample;
    RgbToHsl16(&hsl, 1);
    const int32_t hue = hsl.r;
    const int32_t x = m_box.m_left + 6 + (m_box.Width() - 13) * hue / 65535;
    const int32_t bottom = m_box.m_bottom;
    const int32_t panelTop = m_toolPanel.m_top;
    const int32_t middle = (panelTop + bottom + 10) / 2;
    const int32_t button = m_toolPanel.m_left + 8;
    for (int32_t d = 0; d < 6; ++d) PutLine(m_surface, x - d, bottom - 1 + d, x + d, bottom - 1 + d);
    PutLine(m_surface, x, bottom + 5, x, middle);
    PutLine(m_surface, x, middle, button, middle);
    PutLine(m_surface, button, middle, button, panelTop - 1);
    Invalidate(m_box.m_left, bottom - 1, m_box.m_right, std::max(panelTop, bottom + 12));
    return 1;
}
