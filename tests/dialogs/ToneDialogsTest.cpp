// The threshold, film, channel mixer and colour adjustment dialogs on a
// document: neutral settings keep the layer bit for bit and still record
// their replayable step; each dialog's own controls (the threshold methods,
// the mixer's output menu, the colour sections and hue range, the film
// exposure in tenths of a stop) fill the block as the user sees them.
#include <gtest/gtest.h>

#include <set>

#include "app/DialogTestRig.h"
#include "dialogs/DialogFixture.h"
#include "core/HistoryStore.h"
#include "dialogs/ColorAdjDlg.h"
#include "dialogs/ColorMixerDlg.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/FilmFilter.h"
#include "dialogs/ThresholdDlg.h"
#include "support/TempDir.h"
#include "ui/SCheckBox.h"
#include "ui/SliderSprite.h"

namespace {

// Dialogs are opened on a 24 x 16 noise layer and changed through menu commands, check boxes and
// sliders, and the tests then read back the parameter block, the enabled controls and the pixels.
// A change is followed by Settle, so the calculation is over before the layer is compared.
// ExpectStep checks the newest history entry after OK. Neutral settings are tested with several
// dialogs in a row on one document, which works only because each of them leaves the layer
// unchanged.
struct ToneFixture : NoiseDocumentFixture {
    void SetUp() override { MakeNoiseDocument(24, 16, 7); }

    // The last step: replayable, with its type and a block of that size.
    void ExpectStep(uint16_t type, uint32_t size)
    {
        // An ASSERT leaves only this helper and not the test that called it. It keeps back() from
        // being reached with an empty history.
        ASSERT_FALSE(store.m_entries.empty());
        const HistoryEntry& e = store.m_entries.back();
        EXPECT_EQ(e.hasStep, 1);
        EXPECT_EQ(e.stepType, type);
        EXPECT_EQ(e.paramLength, size);
    }
};

TEST_F(ToneFixture, NeutralSettingsKeepTheLayerAndRecordTheirStep)
{
    {
        // Each dialog has its own scope and is destroyed before the next one opens on the same
        // document.
        CFilmFilter film;
        Open(film, kFilmLayout);
        ASSERT_EQ(film.OnOK(), 1);
        EXPECT_TRUE(SamePixels(Layer(), original)) << "film";
        ExpectStep(kStepFilmAdjust, sizeof(FilmAdjustParams));
        // The first field of the block holds its own size, so even neutral film settings are not
        // all zero bytes.
        const FilmAdjustParams zeros{sizeof(FilmAdjustParams), 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(store.m_entries.back().params, &zeros, sizeof zeros), 0);
    }
    {
        CColorMixerDlg mixer;
        Open(mixer, kColorMixerLayout);
        ASSERT_EQ(mixer.OnOK(), 1);
        EXPECT_TRUE(SamePixels(Layer(), original)) << "mixer";
        ExpectStep(kStepColorMix, sizeof(ColorMixerParams));
        // The mixer's neutral block is not zero: each output keeps its own channel at 100, so the
        // defaults are asked for instead of written out.
        const ColorMixerParams defaults = DefaultColorMixerParams();
        EXPECT_EQ(std::memcmp(store.m_entries.back().params, &defaults, sizeof defaults), 0);
    }
    {
        CColorAdjDlg adjust;
        Open(adjust, kColorAdjLayout);
        ASSERT_EQ(adjust.OnOK(), 1);
        EXPECT_TRUE(SamePixels(Layer(), original)) << "colour adjustment";
        ExpectStep(kStepAdjustColor, sizeof(ColorAdjustParams));
    }
}

TEST_F(ToneFixture, ThresholdMethodsSetTheSlidersAndTheFixedMethodGivesTwoColours)
{
    CThresholdDlg dialog;
    Open(dialog, kThresholdLayout);
    // Method: threshold, transition, adaptive area enabled.
    const struct {
        int32_t method;
        bool level, area;
    } cases[] = {{1, true, true}, {2, false, false}, {3, false, false}, {0, true, false}};
    // Method 0 comes last on purpose. The slider values and the colour count below are read with
    // it still chosen.
    for (const auto& c : cases) {
        SpriteMessage choice{};
        choice.code = kSmMenuCommand;
        choice.p1 = kThresholdMenuFirst + c.method;
        dialog.OnMessage(choice);
        Settle(dialog);
        EXPECT_EQ(dialog.m_params.method, c.method);
        EXPECT_EQ(Enabled(dialog, kThresholdSlider), c.level) << c.method;
        EXPECT_EQ(Enabled(dialog, kTransitionSlider), c.level) << c.method;
        EXPECT_EQ(Enabled(dialog, kAdaptiveAreaSlider), c.area) << c.method;
    }
    EXPECT_EQ(dialog.m_params.threshold, 30);
    // With a transition of 0 there is no ramp between the two sides of the threshold, which is why
    // exactly two colours can remain.
    EXPECT_EQ(dialog.m_params.transition, 0);
    std::set<uint64_t> colours;
    const ImageBGRA16& layer = Layer();
    for (int32_t y = 0; y < layer.height; ++y) {
        const Pixel16* row = layer.Row(y);
        for (int32_t x = 0; x < layer.width; ++x) {
            // The three 16-bit channels go into separate parts of one 64-bit number, at bits 0, 16
            // and 32, so different colours cannot collide. Each is widened before the shift, and
            // alpha is left out.
            colours.insert(uint64_t{row[x].b} | uint64_t{row[x].g} << 16 | uint64_t{row[x].r} << 32);
        }
    }
    EXPECT_EQ(colours.size(), 2u);
    ASSERT_EQ(dialog.OnOK(), 1);
    ExpectStep(kStepThreshold, sizeof(ThresholdParams));
}

TEST_F(ToneFixture, MixerOutputMenuSwitchesModeAndRows)
{
    CColorMixerDlg dialog;
    Open(dialog, kColorMixerLayout);
    auto choose = [&](int32_t id) {
        SpriteMessage m{};
        m.code = kSmMenuCommand;
        m.p1 = id;
        dialog.OnMessage(m);
        Settle(dialog);
    };
    auto shown = [&] {
        std::vector<int32_t> v;
        // Relies on the four slider ids being consecutive, from red to the constant. The list has
        // the order red, green, blue, constant.
        for (int32_t id = kMixerRedSlider; id <= kMixerConstantSlider; ++id) v.push_back(Slider(dialog, id)->m_value);
        return v;
    };
    choose(kMixerMenuLuma);
    EXPECT_EQ(dialog.m_params.mode, 1);
    EXPECT_EQ(dialog.m_channel, kMixerChannelY);
    // The luma row starts at 30, 60 and 10, which add up to 100, so the brightness of a grey pixel
    // is kept.
    EXPECT_EQ(shown(), (std::vector<int32_t>{30, 60, 10, 0}));
    choose(kMixerMenuFirstChannel);  // red
    EXPECT_EQ(dialog.m_params.mode, 0);
    EXPECT_EQ(shown(), (std::vector<int32_t>{100, 0, 0, 0}));
    // A slider writes into the chosen output's row; a mask menu id leaves it.
    Slider(dialog, kMixerRedSlider + 1)->SetValue(true, 40);
    Settle(dialog);
    choose(kMaskMenuWhole);
    EXPECT_EQ(dialog.m_channel, 0);
    EXPECT_EQ(dialog.m_params.redOut.green, 40);
    // Green's own row still has its 100, so the 40 went only into the red output that was chosen.
    EXPECT_EQ(dialog.m_params.greenOut.green, 100);
}

TEST_F(ToneFixture, ColourAdjustmentStartsInTheHslSectionWithTheRangeOff)
{
    CColorAdjDlg dialog;
    Open(dialog, kColorAdjLayout);
    EXPECT_FALSE(Enabled(dialog, kColorAdjRedSlider));
    EXPECT_TRUE(Enabled(dialog, kColorAdjSatSlider));
    EXPECT_EQ(dialog.m_range.m_enabled, 0);
    // The box is set before the message, as a real click would leave it, and p2 carries the same
    // state. Settle then waits for the run that the toggle may start.
    auto toggle = [&](int32_t id, int32_t on) {
        if (auto* box = dynamic_cast<CSCheckBox*>(dialog.GetControl(id))) box->m_checked = on;
        SpriteMessage m{};
        m.code = kSmCheckToggled;
        m.p1 = id;
        m.p2 = on;
        dialog.OnMessage(m);
        Settle(dialog);
    };
    toggle(kColorAdjHueRangeCheck, 1);
    EXPECT_EQ(dialog.m_range.m_enabled, 1);
    EXPECT_EQ(dialog.m_params.hueRangeOn, 1);
    toggle(kColorAdjRgbRadio, 1);
    EXPECT_EQ(dialog.m_params.mode, 1);
    EXPECT_TRUE(Enabled(dialog, kColorAdjRedSlider));
    EXPECT_FALSE(Enabled(dialog, kColorAdjSatSlider));
    Slider(dialog, kColorAdjRedSlider)->SetValue(true, -40);
    Settle(dialog);
    EXPECT_EQ(dialog.m_params.red, -40);
    EXPECT_FALSE(SamePixels(Layer(), original));
    dialog.Apply();
    // Apply puts the slider back to 0, so the same change is not added a second time, but the RGB
    // section stays chosen.
    EXPECT_EQ(Slider(dialog, kColorAdjRedSlider)->m_value, 0);
    EXPECT_EQ(dialog.m_params.mode, 1);
}

TEST_F(ToneFixture, FilmExposureIsInTenthsOfAStop)
{
    CFilmFilter dialog;
    Open(dialog, kFilmLayout);
    CSliderSprite* exposure = Slider(dialog, kFilmExposureSlider);
    ASSERT_NE(exposure, nullptr);
    const struct {
        double shown;
        int32_t block;
    } cases[] = {{1.0, 10}, {0.1, 1}, {-0.7, -7}, {5.0, 10}};
    // The block holds whole tenths: 0.1 becomes 1, and -0.7 must become -7 and not -6. The slider
    // stops at 1.0, so asking for 5.0 gives 10.
    for (const auto& c : cases) {
        exposure->SetValue(true, c.shown);
        Settle(dialog);
        EXPECT_EQ(dialog.m_params.exposure, c.block) << c.shown;
    }
    exposure->SetValue(true, -0.3);
    EXPECT_STREQ(platform::ToUtf8(exposure->ValueText()).c_str(), "-0.3Ev");
}

TEST(ToneLaunchers, EveryDialogIsRegistered)
{
    // The launchers are looked up by command alone, so no document or open dialog is needed.
    for (int32_t command : {kCommandThreshold, kCommandFilmAdjust, kCommandColorMixer, kCommandColorAdjust}) {
        EXPECT_TRUE(HasAdjustmentDialog(command)) << command;
    }
}

}  // namespace
