// Small helpers the adjustment dialogs share for their layout controls:
// setting up a slider's range, reading a slider, enabling a control, and
// showing a drop-down menu under its button.
#pragma once

#include <cstdint>

class CDialogSprite;
class CPanelSprite;
class CSliderSprite;
class CSMenu;

// Range, scale and value of slider id; its value label is redrawn. The
// slider, or null when the layout has none.
CSliderSprite* SetupSlider(CDialogSprite& dialog, int32_t id, int32_t minimum, int32_t maximum, int32_t value,
                           int32_t scale = 1);
// value / scale, truncated toward zero; 0 when there is no such slider.
int32_t SliderValue(CDialogSprite& dialog, int32_t id);
// Puts a raw value; notify posts message 14 as a user's move would.
void SetSliderValue(CDialogSprite& dialog, int32_t id, int32_t value, bool notify);
void EnableControl(CDialogSprite& dialog, int32_t id, bool enabled);
// Gives button id the drop-down look and caption; 1 when it exists.
int32_t SetDropDownButton(CDialogSprite& dialog, int32_t id, const char16_t* caption);
// Shows menu at the bottom-left corner of control id, opening downward and to
// the right, owned by the dialog.
void ShowMenuUnder(CSMenu& menu, CDialogSprite& dialog, int32_t id);
// Sets or clears check box or radio button id; nothing when there is none.
void SetControlChecked(CDialogSprite& dialog, int32_t id, bool checked);
// Puts a picker control's panel over the layout's frame control (hidden):
// created as a child of the dialog, without the gradient background. 1 or 0.
int32_t CreatePanelOverFrame(CDialogSprite& dialog, CPanelSprite& panel, int32_t panelId, int32_t frameId);
