// CCurveDialogBase: what the tone curve and hue curve dialogs share -- a
// curve box fed from stored point sets, a tool strip with an eyedropper that
// samples the before picture, a chooser menu under a drop-down button, and
// the marker that joins the sampled colour's place on the box to the
// eyedropper button. The subclass owns the box and says what a reset and the
// controls look like.
#pragma once

#include <cstdint>

#include "app/CurveBox.h"
#include "app/FilterDialog.h"
#include "core/ImageList.h"
#include "ui/PanelSprite.h"
#include "ui/SMenu.h"

// The eyedropper's item in a curve dialog's tool strip.
constexpr int32_t kCurveToolEyedropper = 3005;
// The eyedropper's icon in the tool strip, and the pixels of its swatch.
constexpr int32_t kEyedropperIcon = 4;
constexpr int32_t kEyedropperSwatch = 8;
// A tool strip of curve dialogs: "curvetool.png" in 24-pixel frames.
int32_t LoadCurveToolIcons(ImageList& icons);
// The eyedropper icon with the sampled colour in its top-left corner; 0
// when the icon is missing.
int32_t MakeEyedropperIcon(const ImageList& icons, const Pixel16& sample, ImageBGRA8& icon);
// (3R + 6G + B) / 10 of a 16-bit colour.
int32_t SampleLuma(const Pixel16& sample);
class CCurveDialogBase : public CFilterDialog {
public:
    ~CCurveDialogBase() override;

    void OnCancel() override;
    // Apply keeps the result and starts over from flat curves.
    void Apply() override;

    virtual void ResetCurves() = 0;
    virtual void UpdateControls() = 0;
    // Eyedropper mode: the before view shows and reports its clicks.
    void SetEyedropper(bool on);

    CPanelSprite m_toolPanel;
    ImageList m_toolIcons;
    CSMenu m_chooserMenu;
    int32_t m_eyedropper = 0;
    Pixel16 m_sample{0, 0, 0, 65535};
    ImageBGRA8 m_eyedropperIcon{};

protected:
    // Hides the layout's frame and puts the tool strip in its place.
    int32_t CreateToolPanel(int32_t frameId, int32_t panelId);
    // The eyedropper button shows the sampled colour once there is one.
    void UpdateEyedropperIcon();
    // Shows the chooser menu (filled by the caller) at the button's top-right.
    void ShowChooserMenu(int32_t buttonId);
    // A click on the before view in eyedropper mode: the sample is taken and
    // the mode ends. 1 when the message was that click.
    int32_t OnEyedropperClick(const SpriteMessage& message);
    // Under the box's lock: the shown points are kept in keep (when not
    // null), then channel is shown with the points of show up to the first
    // fixed one, over the given histogram colour; the table is rebuilt.
    static void SwitchBoxPoints(CCurveBox& box, int32_t channel, CurvePoint* keep, const CurvePoint* show,
                                int32_t capacity, uint32_t histogramColour);
    // The marker from the box's input axis at x down to the eyedropper
    // button: an arrow head from tipY, a line to middle, across to button
    // and down to the tool strip.
    void DrawEyedropperMarker(int32_t x, int32_t tipY, int32_t middle, int32_t button);
};

// A table as a replayed step will have it: packed to its samples and
// expanded again.
void RoundTripCurveTable(const uint16_t* table, uint16_t* out);
