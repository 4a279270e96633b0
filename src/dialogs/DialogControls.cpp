/*
 * Finds a layout control by its id, casts it to the type needed and changes or reads it, so that
 * dialogs need not repeat the lookup. A control that is missing or of another type makes the cast
 * null, and the helper then does nothing or returns null or 0. Slider values are kept raw, as the
 * shown value times the scale.
 */
#include "dialogs/DialogControls.h"

#include "ui/DialogSprite.h"
#include "ui/PanelSprite.h"
#include "ui/SCheckBox.h"
#include "ui/SMenu.h"
#include "ui/SliderSprite.h"

// Writes the slider's fields directly instead of going through SetValue, so no move is announced
// here; dialogs request their first computation themselves.
CSliderSprite* SetupSlider(CDialogSprite& dialog, int32_t id, int32_t minimum, int32_t maximum, int32_t value,
                           int32_t scale)
{
    auto* slider = dynamic_cast<CSliderSprite*>(dialog.GetControl(id));
    if (slider == nullptr) return nullptr;
    slider->m_minimum = minimum;
    slider->m_maximum = maximum;
    // A scale of 0 or less becomes 1, because the other helpers divide by it.
    slider->m_scale = scale > 0 ? scale : 1;
    slider->m_value = value;
    slider->UpdateValueText();
    slider->MarkDirty();
    return slider;
}

int32_t SliderValue(CDialogSprite& dialog, int32_t id)
{
    auto* slider = dynamic_cast<CSliderSprite*>(dialog.GetControl(id));
    if (slider == nullptr || slider->m_scale == 0) return 0;
    // Integer division drops the decimals: raw 37 at scale 10 reads as 3. Callers that need the
    // fraction must read the slider another way.
    return slider->m_value / slider->m_scale;
}

void SetSliderValue(CDialogSprite& dialog, int32_t id, int32_t value, bool notify)
{
    auto* slider = dynamic_cast<CSliderSprite*>(dialog.GetControl(id));
    if (slider == nullptr) return;
    // SetValue takes the shown value, so raw 30 at scale 10 is passed as 3.0.
    slider->SetValue(notify, static_cast<double>(value) / slider->m_scale);
}

void EnableControl(CDialogSprite& dialog, int32_t id, bool enabled)
{
    CDialogControl* control = dialog.GetControl(id);
    if (control == nullptr) return;
    control->m_enabled = enabled ? 1 : 0;
    control->MarkDirty();
}

int32_t SetDropDownButton(CDialogSprite& dialog, int32_t id, const char16_t* caption)
{
    auto* button = dynamic_cast<CSButton*>(dialog.GetControl(id));
    if (button == nullptr) return 0;
    button->m_arrow = 1;
    if (caption != nullptr) button->SetText(caption);
    button->MarkDirty();
    return 1;
}

void ShowMenuUnder(CSMenu& menu, CDialogSprite& dialog, int32_t id)
{
    CDialogControl* button = dialog.GetControl(id);
    if (button == nullptr || dialog.m_window == nullptr) return;
    // (0, Height()) is the button's own bottom-left corner; the menu needs it in window
    // coordinates.
    const SpritePoint corner = button->ClientToWindow(SpritePoint{0, button->Height()});
    menu.ShowMenu(dialog.m_window, true, true, &dialog, corner.x, corner.y);
}

void SetControlChecked(CDialogSprite& dialog, int32_t id, bool checked)
{
    // Changes this one control only; a dialog with a radio pair has to clear the other button
    // itself.
    if (auto* box = dynamic_cast<CSCheckBox*>(dialog.GetControl(id))) {
        box->m_checked = checked ? 1 : 0;
        box->MarkDirty();
    }
}

int32_t CreatePanelOverFrame(CDialogSprite& dialog, CPanelSprite& panel, int32_t panelId, int32_t frameId)
{
    CDialogControl* frame = dialog.GetControl(frameId);
    if (frame == nullptr) return 0;
    // The frame only marks the place. Its position and size are still read after hiding, and it
    // stays hidden if the panel cannot be created.
    frame->Show(0);
    const int32_t l = frame->m_left, t = frame->m_top;
    if (!panel.Create(dialog.m_window, &dialog, panelId, l, t, l + frame->Width(), t + frame->Height(), 2)) return 0;
    panel.m_background = 0;
    dialog.AddChild(&panel);
    return 1;
}
