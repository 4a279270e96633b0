// The sharpen, blur, diffuse glow and graduated filter dialogs: the radius
// units (reset on every switch, percent of the picture's short side), the
// sharpen presets and the wizard's start, the stored blocks of 296, 8, 32
// and 48 bytes replayed by a scheme to the dialog's pixels, the diffuse
// modes, and the graduated filter's modes, colours, preview and colour pair.
#include <gtest/gtest.h>

#include <cstring>

#include "core/ColorConvert.h"
#include "dialogs/AdvBlurDlg.h"
#include "dialogs/DialogControls.h"
#include "dialogs/DiffuseDlg.h"
#include "dialogs/DialogFixture.h"
#include "dialogs/GradientDlg.h"
#include "dialogs/RadiusUnit.h"
#include "dialogs/SharpenDlg.h"
#include "ui/SliderSprite.h"

namespace {

// Each dialog test opens its dialog through DialogOn on a small one-layer picture, changes it with
// slider values and the messages its controls send, and then reads the parameter block the dialog
// hands to its filter. Slider changes reach that block only after the pending messages and the
// running computation are done, so Settle, which Send calls itself, has to come before the block
// is read. The storing tests finish with ExpectStepReplays, which presses OK, so everything read
// from the history afterwards is the step just recorded. The helper tests need no document and
// call the radius arithmetic and the drawing code directly.
CSliderSprite* Slider(CDialogSprite& dialog, int32_t id) { return dynamic_cast<CSliderSprite*>(dialog.GetControl(id)); }

TEST(RadiusUnit, PercentOfTheShortSide)
{
    EXPECT_DOUBLE_EQ(PercentRadius(60, 3000, 2000), 400.0);
    EXPECT_DOUBLE_EQ(PercentRadius(25, 40, 30), 2.5);
    EXPECT_DOUBLE_EQ(PercentRadius(0, 40, 30), 0.0);
}

TEST(SharpenDlg, UnitSwitchResetsTheRadiusAndPresetsSetEverything)
{
    DialogOn<CSharpenDlg> d(kSharpenLayout);
    ASSERT_TRUE(d.opened);
    CSharpenDlg& dlg = d.dialog;
    d.Settle();
    EXPECT_EQ(dlg.m_pixelUnit, 1);
    EXPECT_DOUBLE_EQ(dlg.m_params.radius, 0.5);
    EXPECT_EQ(dlg.m_params.amount, 50);
    // In pixel mode the slider counts tenths. Converted, 12 pixels would be 12 x 300 / 30 = 120
    // percent, twice the maximum of 60 that the slider has after the switch.
    SetSliderValue(dlg, kRadiusSlider, 120, false);  // 12 pixels
    d.Send(kSmButtonClicked, kRadiusUnitButton, nullptr);
    EXPECT_EQ(dlg.m_pixelUnit, 0);
    EXPECT_DOUBLE_EQ(SliderReal(dlg, kRadiusSlider), 1.0);  // reset, not converted
    EXPECT_EQ(Slider(dlg, kRadiusSlider)->m_maximum, 60);
    EXPECT_DOUBLE_EQ(dlg.m_params.radius, 0.1);  // 1 percent of 30 pixels
    d.Send(kSmButtonClicked, kRadiusUnitButton, nullptr);
    EXPECT_DOUBLE_EQ(SliderReal(dlg, kRadiusSlider), 0.5);

    // radius is in the preset's own unit and pixelRadius is what the filter gets: 203 is in
    // percent, so 25 x 30 / 300 = 2.5. 204 differs from 201 only in the x of the second curve
    // point, and coming after 203 it also has to bring the pixel unit back.
    const struct {
        int32_t id, pixels;
        double radius, pixelRadius;
        int32_t amount, secondX;
    } presets[] = {
        {201, 1, 0.5, 0.5, 50, 8000}, {202, 1, 1.0, 1.0, 40, 8000},
        {203, 0, 25, 2.5, 5, 8000},   {204, 1, 0.5, 0.5, 50, 500},
    };
    for (const auto& p : presets) {
        d.Send(kSmMenuCommand, p.id, nullptr);
        EXPECT_EQ(dlg.m_pixelUnit, p.pixels) << p.id;
        EXPECT_DOUBLE_EQ(SliderReal(dlg, kRadiusSlider), p.radius) << p.id;
        EXPECT_DOUBLE_EQ(dlg.m_params.radius, p.pixelRadius) << p.id;
        EXPECT_EQ(dlg.m_params.amount, p.amount) << p.id;
        ASSERT_EQ(dlg.m_box.m_points.size(), 4u);
        EXPECT_EQ(dlg.m_box.m_points[1].x, p.secondX) << p.id;
    }
}

TEST(SharpenDlg, TheWizardsSharpenStartsWithTheContrastPreset)
{
    // DialogOn runs OnInitDialog inside its own constructor, so the flag has to be set while the
    // dialog is being constructed; set on d.dialog afterwards, it would come too late.
    struct Contrast : CSharpenDlg {
        Contrast() { m_startWithContrast = 1; }
    };
    DialogOn<Contrast> d(kSharpenLayout);
    ASSERT_TRUE(d.opened);
    d.Settle();
    // The same unit, radius and amount as preset 203 in the test above.
    EXPECT_EQ(d.dialog.m_pixelUnit, 0);
    EXPECT_DOUBLE_EQ(SliderReal(d.dialog, kRadiusSlider), 25.0);
    EXPECT_EQ(d.dialog.m_params.amount, 5);
}

TEST(SharpenDlg, StoredStepIs296BytesWithTheCurveAfterTheBlockAndReplays)
{
    DialogOn<CSharpenDlg> d(kSharpenLayout);
    ASSERT_TRUE(d.opened);
    CSharpenDlg& dlg = d.dialog;
    SetSliderValue(dlg, kRadiusSlider, 20, true);
    SetSliderValue(dlg, kSharpenAmountSlider, 90, true);
    d.Settle();
    d.ExpectStepReplays(kStepSharpen, kSharpenStoredSize);
    const uint8_t* stored = d.store.m_entries.back().Params();
    uint16_t size = 0;
    double radius = 0;
    int32_t amount = 0;
    // Starts at 1 so that the 0 expected below can only come from the stored bytes.
    uint32_t slot = 1;
    std::memcpy(&size, stored, 2);
    std::memcpy(&radius, stored + 8, 8);
    std::memcpy(&amount, stored + 16, 4);
    std::memcpy(&slot, stored + 20, 4);
    // The size field counts the 32-byte block alone; the remaining 296 - 32 = 264 bytes are the
    // packed curve.
    EXPECT_EQ(size, 32);
    EXPECT_DOUBLE_EQ(radius, 2.0);
    EXPECT_EQ(amount, 90);
    EXPECT_EQ(slot, 0u);  // the table pointer is never stored
    // Curve samples take two bytes each, so sample 5 is at byte 32 + 2 x 5 = 42. It must equal the
    // full table's entry at the position PackedCurveKnot gives.
    uint16_t sample = 0;
    std::memcpy(&sample, stored + 32 + 2 * 5, 2);  // knot 5 is 1024: on the rising part of the curve
    EXPECT_EQ(sample, dlg.m_box.m_table[PackedCurveKnot(5)]);
}

TEST(AdvBlurDlg, PercentRadiusAndAnEightByteStepThatReplays)
{
    DialogOn<CAdvBlurDlg> d(kAdvBlurLayout);
    ASSERT_TRUE(d.opened);
    CAdvBlurDlg& dlg = d.dialog;
    d.Settle();
    EXPECT_DOUBLE_EQ(dlg.m_radius, 0.5);
    d.Send(kSmButtonClicked, kRadiusUnitButton, nullptr);
    SetSliderValue(dlg, kRadiusSlider, 20, true);
    d.Settle();
    EXPECT_DOUBLE_EQ(dlg.m_radius, 2.0);  // 20 percent of 30 pixels
    // The step is one double, the radius in pixels. The unit is not stored, so a replay does not
    // depend on how the user entered the value.
    d.ExpectStepReplays(kStepBlur, 8);
    double stored = 0;
    std::memcpy(&stored, d.store.m_entries.back().Params(), 8);
    EXPECT_DOUBLE_EQ(stored, 2.0);
}

TEST(DiffuseDlg, ModesSlidersAndA32ByteStepThatReplays)
{
    DialogOn<CDiffuseDlg> d(kDiffuseLayout);
    ASSERT_TRUE(d.opened);
    CDiffuseDlg& dlg = d.dialog;
    d.Settle();
    EXPECT_DOUBLE_EQ(dlg.m_params.radius, 0.3);  // 3 percent of 30 pixels
    EXPECT_EQ(dlg.m_params.amount, 35);
    EXPECT_EQ(dlg.m_params.mode, 0);
    EXPECT_EQ(dlg.GetControl(kDiffuseShadowSlider)->m_enabled, 1);
    // The radius can reach 0, and the filter then gets 0.
    SetSliderValue(dlg, kRadiusSlider, 0, true);
    d.Settle();
    EXPECT_EQ(dlg.m_params.radius, 0.0);
    // Highlight mode: the shadow slider is disabled, its value still sent.
    SetSliderValue(dlg, kDiffuseShadowSlider, 40, true);
    d.Send(kSmCheckToggled, kDiffuseHighlightRadio, nullptr);
    EXPECT_EQ(dlg.m_params.mode, 1);
    EXPECT_EQ(dlg.GetControl(kDiffuseShadowSlider)->m_enabled, 0);
    EXPECT_EQ(dlg.m_params.shadow, 40);
    SetSliderValue(dlg, kRadiusSlider, 100, true);
    SetSliderValue(dlg, kDiffuseHighlightSlider, 60, true);
    d.Settle();
    // This also fails when the layer still equals the opening picture, so the settings above must
    // have a visible effect.
    d.ExpectStepReplays(kStepDiffuse, 32);
    EXPECT_EQ(std::memcmp(d.store.m_entries.back().Params(), &dlg.m_params, 32), 0);
}

// Replaces the colour picker with a scripted one that counts its calls. An answer with alpha 0,
// the default, plays a cancelled picker: the initial colour comes back with alpha 0. A test sets a
// nonzero alpha to have its colour accepted. The hook captures this, so the object must stay where
// it was built.
struct GradientOn : DialogOn<CGradientDlg> {
    GradientOn() : DialogOn<CGradientDlg>(kGradientLayout)
    {
        dialog.m_pickColour = [this](const Pixel16& initial) {
            ++picks;
            return answer.a != 0 ? answer : Pixel16{initial.b, initial.g, initial.r, 0};
        };
        Settle();
    }
    Pixel16 answer{};
    int picks = 0;
};

TEST(GradientDlg, OpensInExposureModeAndApplyResetsTheBias)
{
    GradientOn d;
    ASSERT_TRUE(d.opened);
    // A reference to the live block, so the checks on p describe the opening state only as long as
    // they come before Apply.
    const GradientParams& p = d.dialog.m_params;
    EXPECT_EQ(p.size, 48);
    EXPECT_EQ(p.mode, 1);
    EXPECT_DOUBLE_EQ(p.exposure, -1.0);
    EXPECT_EQ(p.strength, 50);
    EXPECT_EQ(p.angle, 0);
    EXPECT_EQ(p.start, 33);  // weights 33, 33, 33 become 33, 33, 34
    EXPECT_EQ(p.end, 66);
    EXPECT_EQ(p.to.red, 65525);
    EXPECT_EQ(d.dialog.GetControl(kGradientExposureSlider)->m_enabled, 1);
    EXPECT_EQ(d.dialog.m_colourPanel.GetItem(kGradientFromButton)->enabled, 0);
    // The colour buttons do nothing in this mode.
    d.Send(kSmPanelClicked, kGradientFromButton, &d.dialog.m_colourPanel);
    EXPECT_EQ(d.picks, 0);
    // The bias goes to 0, not back to the opening -1.0, while the mode is kept.
    d.dialog.Apply();
    d.Settle();
    EXPECT_DOUBLE_EQ(d.dialog.m_params.exposure, 0.0);
    EXPECT_EQ(d.dialog.m_params.mode, 1);
}

TEST(GradientDlg, ColourModeKeepsItsColoursAcrossASwitchAndTheStepReplays)
{
    GradientOn d;
    ASSERT_TRUE(d.opened);
    CGradientDlg& dlg = d.dialog;
    d.Send(kSmCheckToggled, kGradientColourRadio, nullptr);
    EXPECT_EQ(dlg.m_params.mode, 0);
    EXPECT_EQ(dlg.m_params.from.red, 65535);  // red and blue from the start
    EXPECT_EQ(dlg.m_params.to.blue, 65535);
    d.Send(kSmPanelClicked, kGradientFromButton + 1, &dlg.m_colourPanel);  // cancelled: kept
    EXPECT_EQ(d.picks, 1);
    EXPECT_EQ(dlg.m_params.to.blue, 65535);
    // The cancelled picker returned alpha 0; 65535 here shows that nothing of that answer was
    // written into the colour.
    EXPECT_EQ(dlg.m_params.to.unused, 65535);
    // The order is blue, green, red, alpha; the nonzero alpha makes the picker accept it.
    d.answer = Pixel16{1000, 40000, 2000, 65535};
    d.Send(kSmPanelClicked, kGradientFromButton, &dlg.m_colourPanel);
    EXPECT_EQ(dlg.m_params.from.green, 40000);
    // To black and white and back: the chosen colours return; a second
    // click on the checked button changes nothing.
    d.Send(kSmCheckToggled, kGradientBlackWhiteRadio, nullptr);
    EXPECT_EQ(dlg.m_params.from.green, 0);
    EXPECT_EQ(dlg.m_params.to.green, 65535);
    // If this repeated click saved the current pair as the chosen one, the return to colour mode
    // would bring black and white instead of 40000 and blue.
    d.Send(kSmCheckToggled, kGradientBlackWhiteRadio, nullptr);
    d.Send(kSmCheckToggled, kGradientColourRadio, nullptr);
    EXPECT_EQ(dlg.m_params.from.green, 40000);
    EXPECT_EQ(dlg.m_params.to.blue, 65535);
    SetSliderValue(dlg, kGradientRotationSlider, 90, true);
    SetSliderValue(dlg, kGradientAmountSlider, 80, true);
    d.Settle();
    d.ExpectStepReplays(kStepGradient, 48);
    EXPECT_EQ(std::memcmp(d.store.m_entries.back().Params(), &dlg.m_params, 48), 0);
}

TEST(GradientDlg, PreviewBandFollowsTheRotation)
{
    GradientParams block{};
    block.mode = 0;
    // At this strength a fully red or blue pixel gets 100 / 255 of its colour, so its red and blue
    // differ by about 100 levels over a checker where both are equal. The margin of 80 below fits
    // under that.
    block.strength = 100;
    block.from = ToneColor{0, 0, 65535, 65535};  // red
    block.to = ToneColor{65535, 0, 0, 65535};    // blue
    ImageBGRA8 preview{};
    // Captures preview by reference, so the same lambda reads the second drawing too.
    const auto at = [&preview](int32_t x, int32_t y) { return preview.Row(y)[x]; };
    ASSERT_EQ(DrawGradientPreview(preview, 100, 100, block, 33, 33), 1);
    // The colours cover at most amount / 255 of the checker.
    EXPECT_GT(at(50, 15).r, at(50, 15).b + 80);  // top: from
    EXPECT_GT(at(50, 85).b, at(50, 85).r + 80);  // bottom: to
    EXPECT_EQ(at(2, 2).r, at(2, 2).b);  // outside the disc: the checker
    block.angle = 90;
    ASSERT_EQ(DrawGradientPreview(preview, 100, 100, block, 33, 33), 1);
    EXPECT_GT(at(15, 50).r, at(15, 50).b + 80);  // left: from
    EXPECT_GT(at(85, 50).b, at(85, 50).r + 80);  // right: to
    // A plain image struct, not a ScopedImage, so its buffer is released by hand.
    FreeImageBuffer(preview);
}

TEST(ColorBlender, DrawsTheBandBetweenItsHandles)
{
    DialogRig rig;
    CProbeSprite* parent = rig.rig.Probe(0, 0, 400, 100);
    auto* blender = rig.rig.Probe<CColorBlender>(0, 20, 200, 40, parent);
    blender->m_from = Pixel16{0, 0, 65535, 65535};
    blender->m_to = Pixel16{65535, 0, 0, 65535};
    // The colours were assigned directly to the fields, so the sprite is marked for the next Frame
    // to redraw it; the handle positions are read after that.
    blender->MarkDirty();
    rig.rig.Frame();
    EXPECT_EQ(blender->m_firstX, 66);    // 200 x 33 %
    EXPECT_EQ(blender->m_secondX, 132);  // 200 x 66 %
    // Columns 20 and 180 lie outside the handles at 66 and 132, where the end colours are unmixed:
    // 65535 becomes 255.
    const Pixel8 left = blender->m_surface.Row(2)[20], right = blender->m_surface.Row(2)[180];
    // Column 99 is halfway between the handles, (66 + 132) / 2, so both colours contribute about
    // half; the limit of 60 leaves room for the exact blend.
    const Pixel8 middle = blender->m_surface.Row(2)[99];
    EXPECT_EQ(left.r, 255);
    EXPECT_EQ(right.b, 255);
    EXPECT_GT(middle.r, 60);
    EXPECT_GT(middle.b, 60);
}

}  // namespace
