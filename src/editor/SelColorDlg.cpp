/*
 * Runs the colour range dialog: check boxes and a hue band become a ColorRangeSettings, from which
 * a mask is built for the preview or for the document's selection. Most changes only set
 * m_previewDue, and the next timer tick computes the preview, so a burst of changes costs one
 * computation. The source, combine and preview choices live in members that UpdateControls writes
 * back to the boxes, while the tone, hue and edge boxes hold their own state until UpdateData(1)
 * copies it into members. Settings is therefore meaningful only after that call.
 */
#include "editor/SelColorDlg.h"

#include <cstring>
#include <mutex>

#include "core/BVDoc.h"
#include "editor/EditView.h"
#include "editor/SelectTool.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/SCheckBox.h"
#include "ui/UIResources.h"

// ShowPresetMenu relies on this order: the first six rows form the main group and the seventh
// follows the divider. The command numbers must stay distinct, since ApplyPreset stops at the
// first match.
const ColorRangePreset kColorRangePresets[7] = {
    {1, u"R", u"Red", {7712, 15904, 24096, 32288}, 20000, 0},
    {2, u"Y", u"Yellow", {8000, 15904, 24096, 26000}, 8912, 0},
    {3, u"G", u"Green", {7712, 15904, 24096, 32288}, 63776, 0},
    {4, u"C", u"Cyan", {7712, 15904, 24096, 32288}, 52768, 0},
    {5, u"B", u"Blue", {7712, 15904, 24096, 32288}, 42016, 0},
    {6, u"M", u"Magenta", {7712, 15904, 24096, 32288}, 31008, 0},
    {7, u"S", u"selSkin", {14563, 16803, 24925, 29966}, 18204, 1},
};

namespace {

constexpr int32_t kToneBoxes[] = {kSelColorHue, kSelColorHighlight, kSelColorMidtone, kSelColorShadow};

// Falls back to the key itself, so a missing translation still shows something readable.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

CSelColorDlg::CSelColorDlg(CSEditView* view) : m_view(view)
{
    m_previewDue = 0;
    m_timerPeriod = kSelColorTimerFrames;
    tell = [](std::u16string_view text) { ShowMessageBox(text, 0, kMessageBoxOk); };
}

CSelColorDlg::~CSelColorDlg()
{
    FreeImageBuffer(m_previewPicture);
}

void CSelColorDlg::Release(int32_t flag)
{
    // The menu is created without a parent and never added as a child, so it is released by hand.
    m_presetMenu.Release(flag);
    CDialogSprite::Release(flag);
}

SpriteRect CSelColorDlg::ControlRect(int32_t id) const
{
    for (const DialogControlInfo& info : m_controls) {
        if (info.controlId == id) return {info.left, info.top, info.right, info.bottom};
    }
    // An id that is not in the layout gives an all-zero rectangle.
    return {};
}

int32_t CSelColorDlg::OnInitDialog()
{
    m_fromAll = 1;
    m_combineMode = 0;
    m_previewMode = kColorRangePreviewTransparent;
    m_hue = m_highlight = m_midtone = m_shadow = m_edge = 0;
    if (GetControl(kSelColorHue) == nullptr || m_window == nullptr) return 0;

    const SpriteRect hue = ControlRect(kSelColorHue);
    // The band sits 10 below the hue box, 10 in from each side and 32 high: a box at (20,
    // 100)-(220, 120) gives (30, 130)-(210, 162).
    const int32_t top = hue.bottom + 10;
    if (!m_range.Create(m_window, this, kSelColorRangeId, hue.left + 10, top, hue.right - 10, top + 32, 2)) return 0;
    AddChild(&m_range);
    if (!m_presetMenu.Create(m_window, nullptr, kSelColorPresetMenuId, 0, 0, 100, 100, 201)) return 0;
    const SpriteRect button = ControlRect(kSelColorPreviewButton);
    if (!m_preview.Create(m_window, this, kSelColorPreviewId, button.left, 40, m_dialogWidth - 15, button.top - 40, 2)) {
        return 0;
    }
    AddChild(&m_preview);
    // The view lays out its picture area only in SetRect.
    m_preview.SetRect(button.left, 40, m_dialogWidth - 15 - button.left, button.top - 80);
    // The button only marks the place of the preview, so it is hidden once its rectangle has been
    // used.
    if (CDialogControl* b = GetControl(kSelColorPreviewButton)) b->Show(0);

    AddDataExchange(kSelColorHue, &m_hue, kDdxInt);
    AddDataExchange(kSelColorHighlight, &m_highlight, kDdxInt);
    AddDataExchange(kSelColorMidtone, &m_midtone, kDdxInt);
    AddDataExchange(kSelColorShadow, &m_shadow, kDdxInt);
    AddDataExchange(kSelColorEdge, &m_edge, kDdxInt);
    // The members go out to the boxes first, because UpdateControls reads the hue box to decide
    // whether the band is enabled.
    UpdateData(0);
    UpdateControls();
    return 1;
}

void CSelColorDlg::SetChecked(int32_t id, bool on)
{
    // Writes the box directly and redraws it only on a change. A missing control, or one that is
    // not a check box, is passed over. The bound member does not follow until UpdateData(1).
    if (auto* box = dynamic_cast<CSCheckBox*>(GetControl(id)); box != nullptr && (box->m_checked != 0) != on) {
        box->m_checked = on ? 1 : 0;
        box->MarkDirty();
    }
}

bool CSelColorDlg::IsChecked(int32_t id)
{
    auto* box = dynamic_cast<CSCheckBox*>(GetControl(id));
    return box != nullptr && box->m_checked != 0;
}

void CSelColorDlg::UpdateControls()
{
    // Each group is derived from one member, so exactly one box of it ends up checked, even when
    // the user clicks the box that was already on.
    SetChecked(kSelColorFromAll, m_fromAll != 0);
    SetChecked(kSelColorFromSelection, m_fromAll == 0);
    SetChecked(kSelColorReplace, m_combineMode == 0);
    SetChecked(kSelColorAdd, m_combineMode == 1);
    SetChecked(kSelColorSubtract, m_combineMode == 2);
    SetChecked(kSelColorPreviewMask, m_previewMode == kColorRangePreviewMask);
    SetChecked(kSelColorPreviewTransparent, m_previewMode == kColorRangePreviewTransparent);
    const int32_t enabled = IsChecked(kSelColorHue) ? 1 : 0;
    if (m_range.m_enabled != enabled) {
        // The flag changes under the band's own lock.
        platform::CSingleLock guard(m_range.m_lock);
        m_range.m_enabled = enabled;
    }
    m_range.MarkDirty();
}

ColorRangeSettings CSelColorDlg::Settings() const
{
    ColorRangeSettings s;
    s.hue = m_hue;
    s.highlight = m_highlight;
    s.midtone = m_midtone;
    s.shadow = m_shadow;
    s.edge = m_edge;
    for (int32_t i = 0; i < CRangeSelector::kHandleCount; ++i) s.band[i] = m_range.Value(i);
    s.shift = m_range.m_shift;
    return s;
}

int32_t CSelColorDlg::ShowPresetMenu()
{
    if (m_window == nullptr) return 0;
    // The rows are added afresh on every showing, so those of the last one are released first.
    m_presetMenu.Release(0);
    for (int32_t i = 0; i < 6; ++i) {
        const ColorRangePreset& p = kColorRangePresets[i];
        m_presetMenu.AddItem(p.key, p.command, Text(p.captionKey), nullptr);
    }
    m_presetMenu.AddItem(nullptr, 0, nullptr, nullptr);
    const ColorRangePreset& skin = kColorRangePresets[6];
    m_presetMenu.AddItem(skin.key, skin.command, Text(skin.captionKey), nullptr);
    const SpriteRect button = ControlRect(kSelColorPreset);
    const SpritePoint corner = ClientToWindow(SpritePoint{button.right, button.bottom - 20});
    return m_presetMenu.ShowMenu(m_window, true, true, this, corner.x, corner.y);
}

void CSelColorDlg::ApplyPreset(int32_t command)
{
    for (const ColorRangePreset& p : kColorRangePresets) {
        if (p.command != command) continue;
        m_range.SetValues(p.band, p.shift);
        // SetChecked raises no toggle message, so the preview has to be requested by hand below.
        SetChecked(kSelColorHue, true);
        SetChecked(kSelColorHighlight, false);
        SetChecked(kSelColorMidtone, p.midtone != 0);
        SetChecked(kSelColorShadow, false);
        SetChecked(kSelColorEdge, false);
        m_range.MarkDirty();
        m_previewDue = 1;
        return;
    }
}

int32_t CSelColorDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmButtonClicked:
        if (message.p1 == kSelColorPreset) ShowPresetMenu();
        break;
    case kSmMenuCommand:
        if (message.sender == &m_presetMenu) ApplyPreset(static_cast<int32_t>(message.p1));
        break;
    case kSmCheckToggled:
        switch (message.p1) {
        case kSelColorFromAll:
        case kSelColorFromSelection:
            m_fromAll = message.p1 == kSelColorFromAll ? 1 : 0;
            m_previewDue = 1;
            break;
        case kSelColorHue:
        case kSelColorHighlight:
        case kSelColorMidtone:
        case kSelColorShadow: m_previewDue = 1; break;
        case kSelColorReplace:
        case kSelColorAdd:
        // The three ids are consecutive, so subtracting the first gives the mode: Add is 1041 -
        // 1040 = 1. CombineSelection receives this number unchanged. The preview does not depend
        // on it and is not requested.
        case kSelColorSubtract: m_combineMode = static_cast<int32_t>(message.p1) - kSelColorReplace; break;
        case kSelColorEdge:
            // Edge alone selects the layer's edges; checking a tone or the
            // hue afterwards narrows it again.
            if (message.p2) {
                for (int32_t id : kToneBoxes) SetChecked(id, false);
            }
            m_previewDue = 1;
            break;
        case kSelColorPreviewMask:
        case kSelColorPreviewTransparent:
            m_previewMode = message.p1 == kSelColorPreviewMask ? kColorRangePreviewMask : kColorRangePreviewTransparent;
            UpdateControls();
            // The new mode is shown at once instead of waiting for the timer.
            ComputePreview();
            break;
        default: break;
        }
        break;
    case kSmTimerTick:
        if (m_previewDue) ComputePreview();
        break;
    case kSmRangeChanged:
        if (message.sender == &m_range) m_previewDue = 1;
        break;
    default: break;
    }
    // Runs after every message, so the boxes and the band's enabled state match the members before
    // the base class handles it.
    UpdateControls();
    return CDialogSprite::OnMessage(message);
}

void CSelColorDlg::ComputePreview()
{
    // Cleared before the early returns, so a state that cannot be previewed is not tried again on
    // every tick. The last picture then stays up.
    m_previewDue = 0;
    CBVDoc* doc = m_view != nullptr ? m_view->Document() : nullptr;
    if (!UpdateData(1) || doc == nullptr) return;
    const ColorRangeSettings settings = Settings();
    if (!settings.AnyChecked()) return;
    if (m_window != nullptr) m_window->ShowProgress(0, 0, 0, 0);
    ScopedImage<Gray8> mask;
    ImageBGRA8 picture{};
    bool built = false;
    if (BuildColorRangeMask(*doc, settings, *mask)) {
        // The mask covers the whole layer at first; the current selection cuts it down only when
        // it is the chosen source.
        if (!m_fromAll) {
            std::lock_guard<std::recursive_mutex> guard(doc->m_lock);
            LimitMaskBySelection(*mask, doc->m_selection);
        }
        built = BuildColorRangePreview(*doc, *mask, m_previewMode, picture) != 0;
    }
    if (built) {
        {
            // The old pixels are freed and replaced under the view's lock, so it cannot be drawing
            // from them meanwhile. The member takes over the buffer of the local picture, which
            // must not be freed on this path.
            platform::CSingleLock guard(m_preview.m_lock);
            FreeImageBuffer(m_previewPicture);
            m_previewPicture = picture;
            m_preview.m_redrawPicture = 1;
        }
        if (!m_previewShown) {
            // The view is given the address of the member once; later pictures are swapped into
            // the same member and announced by m_redrawPicture.
            m_preview.SetImage(&m_previewPicture, Text(u"dlgCRPreview"));
            m_previewShown = 1;
        }
        m_preview.MarkDirty();
    } else {
        FreeImageBuffer(picture);
    }
    if (m_window != nullptr) m_window->HideProgress();
}

int32_t CSelColorDlg::OnOK()
{
    if (!UpdateData(1)) return 0;
    const ColorRangeSettings settings = Settings();
    // With nothing checked there is no condition to select by, so the user is told and no
    // selection is written.
    if (!settings.AnyChecked()) {
        if (tell) tell(Text(u"atleastonesel"));
        return 0;
    }
    CBVDoc* doc = m_view != nullptr ? m_view->Document() : nullptr;
    ScopedImage<Gray8> mask;
    if (m_window != nullptr) m_window->ShowProgress(0, 0, 0, 0);
    // A missing document counts as a failed build, so past the check below both doc and m_view are
    // known to be set.
    const int32_t built = doc != nullptr && BuildColorRangeMask(*doc, settings, *mask);
    if (m_window != nullptr) m_window->HideProgress();
    if (!built) {
        if (tell) tell(Text(u"errselcolor"));
        return 0;
    }
    // Both steps need the old selection, so they come before CombineSelection changes it: the
    // first limits the mask to it, the second stores it as the last area.
    if (doc->m_selection.HasPixels()) {
        if (!m_fromAll) {
            std::lock_guard<std::recursive_mutex> guard(doc->m_lock);
            LimitMaskBySelection(*mask, doc->m_selection);
        }
        KeepSelectionAsLastArea(*m_view);
    }
    {
        std::lock_guard<std::recursive_mutex> guard(doc->m_lock);
        CombineSelection(doc->m_selection, *mask, m_combineMode);
        doc->m_modified = 1;
    }
    m_view->MarkDirty();
    m_result = 1;
    return 1;
}
