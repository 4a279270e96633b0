// CPurpleFringeDlg: removes purple fringes or red and blue colour edges
// (layout 178). In the fringe colour method a picker button (frame 4 of
// "curvetool.png" with a swatch of the colour) takes the colour from a click
// into the before view; the chromatic aberration method shifts the red and
// blue channels by their sliders. OK records "hisPurpleFringe" with
// StepType 34.
#pragma once

#include <cstdint>

#include "algorithms/PurpleFringe.h"
#include "app/FilterDialog.h"
#include "core/ImageList.h"
#include "ui/PanelSprite.h"

constexpr int32_t kPurpleLayout = 178;
constexpr int32_t kPurpleFringeRadio = 1150;
constexpr int32_t kPurpleAberrationRadio = 1151;
constexpr int32_t kPurpleRedSlider = 1170;
constexpr int32_t kPurpleBlueSlider = 1171;
constexpr int32_t kPurplePickerFrame = 1121;
constexpr int32_t kPurplePanelId = 9990;
constexpr int32_t kPurplePickerButton = 9001;

class CPurpleFringeDlg : public CFilterDialog {
public:
    CPurpleFringeDlg();
    ~CPurpleFringeDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    int32_t OnOK() override;

    // Radios, which controls the mode uses, the picker's swatch.
    void UpdateControls();
    void SetMode(int32_t mode);
    // Pick mode on or off: the before view takes clicks while it is on and
    // the view shown before comes back when it ends.
    void SetPickMode(bool on);
    // A click into the before view while picking, in image pixels.
    void OnColourPicked(int32_t x, int32_t y);

    CPanelSprite m_pickerPanel;
    ImageList m_tools;
    ImageBGRA8 m_swatch{};
    int32_t m_mode = 0;
    int32_t m_pickMode = 0;
    Pixel16 m_fringe{40000, 0, 20000, 65535};
    PurpleFringeParams m_params{};
    CPurpleFringe m_algorithm;
};
