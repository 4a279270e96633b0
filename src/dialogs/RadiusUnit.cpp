/*
 * Sets up a radius slider for one of two units and turns its position into the pixel radius a
 * filter uses. RadiusInPixels must be given the same unit that SetRadiusUnit last set, since the
 * slider itself is not asked for it.
 */
#include "dialogs/RadiusUnit.h"

#include <algorithm>

#include "dialogs/DialogControls.h"
#include "ui/DialogSprite.h"
#include "ui/SliderSprite.h"
#include "ui/UIResources.h"

void SetRadiusUnit(CDialogSprite& dialog, int32_t pixels)
{
    SetDropDownButton(dialog, kRadiusUnitButton, GetLocalString(pixels ? u"dlginpixel" : u"dlginpercent"));
    CSliderSprite* slider = pixels ? SetupSlider(dialog, kRadiusSlider, 1, 320, 5, 10)
                                   : SetupSlider(dialog, kRadiusSlider, 1, 60, 1, 1);
    if (slider == nullptr) return;
    // The suffix comes first so that the refreshed text can include it.
    slider->SetSuffix(pixels ? u"" : u"%");
    slider->UpdateValueText();
}

double SliderReal(CDialogSprite& dialog, int32_t id)
{
    auto* slider = dynamic_cast<CSliderSprite*>(dialog.GetControl(id));
    if (slider == nullptr || slider->m_scale == 0) return 0.0;
    return static_cast<double>(slider->m_value) / slider->m_scale;
}

// For example, 10 percent of a 3000 x 2000 picture is 10 * 2000 / 300, about 66.7 pixels.
double PercentRadius(double percent, int32_t width, int32_t height)
{
    return percent * std::min(width, height) / 300.0;
}

double RadiusInPixels(CDialogSprite& dialog, int32_t pixels, int32_t width, int32_t height)
{
    const double value = SliderReal(dialog, kRadiusSlider);
    const double radius = pixels ? value : PercentRadius(value, width, height);
    return radius == 0.0 ? 0.1 : radius;
}
