// Noise reduction, skin smoothing and defog on a document: the noise dialog
// opens at the picture's estimated level and its colour-only method forces
// its flags whatever the check boxes show; the skin picker samples a disc of
// radius 5 of the before image, keeps the plain icon for black and gives
// back the view shown before picking; Apply resets what each dialog says;
// OK records each replayable step with its block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/CurveBox.h"
#include "app/DialogTestRig.h"
#include "dialogs/DialogFixture.h"
#include "core/HistoryStore.h"
#include "core/ColorConvert.h"
#include "dialogs/DefogDlg.h"
#include "dialogs/DialogControls.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/NRDlg.h"
#include "dialogs/SkinCleanDlg.h"
#include "support/TempDir.h"
#include "ui/SCheckBox.h"
#include "ui/SliderSprite.h"

namespace {

// Adds no opening step, so the history stays empty until a dialog's OK, and LastBlock can take the
// newest entry as the step just recorded.
struct CleanupFixture : NoiseDocumentFixture {
    void SetUp() override { MakeNoiseDocument(160, 128, 5); }

    // Sends the message without changing the box's own state. A test that needs a check box on or
    // off sets m_checked before calling this.
    static void Toggle(CDialogSprite& dialog, int32_t id)
    {
        SpriteMessage m{};
        m.code = kSmCheckToggled;
        m.p1 = id;
        dialog.OnMessage(m);
    }
    // Returns the newest step's parameters as Params. It uses EXPECT and plain returns because
    // gtest's ASSERT macros need a function returning void. After a failure the caller gets a
    // zeroed block.
    template <class Params>
    Params LastBlock(uint16_t type)
    {
        Params p{};
        EXPECT_FALSE(store.m_entries.empty());
        if (store.m_entries.empty()) return p;
        const HistoryEntry& e = store.m_entries.back();
        EXPECT_EQ(e.hasStep, 1);
        EXPECT_EQ(e.stepType, type);
        EXPECT_EQ(e.paramLength, sizeof(Params));
        // Copied only when the length fits, so a wrong entry is reported without reading past its
        // bytes.
        if (e.paramLength == sizeof(Params)) std::memcpy(&p, e.params, sizeof p);
        return p;
    }
};

TEST_F(CleanupFixture, NoiseDialogStartsAtTheEstimateAndColourOnlyForcesItsFlags)
{
    CNRDlg dialog;
    Open(dialog, kNRLayout);
    const int32_t estimate = CNoiseReduction::EstimateNoiseLevel(original);
    // The estimate is brought into the slider's range, so an estimate of 0 opens the dialog at 1.
    EXPECT_EQ(Value(dialog, kNRAmountSlider), std::clamp(estimate, 1, 100));
    EXPECT_EQ(dialog.m_method, kNRMethodTexture);
    EXPECT_EQ(dialog.m_chromaSpots, 1u);
    // The first preview's parameters already follow the controls: the spots box is on and gives
    // chroma 1, the smooth box is off and gives patchMode 1.
    EXPECT_EQ(dialog.m_params.strength, Value(dialog, kNRAmountSlider));
    EXPECT_EQ(dialog.m_params.chroma, 1);
    EXPECT_EQ(dialog.m_params.luminanceOff, 0);
    EXPECT_EQ(dialog.m_params.patchMode, 1);

    // The texture method follows its check boxes.
    auto* spots = dynamic_cast<CSCheckBox*>(dialog.GetControl(kNRChromaSpotsCheck));
    auto* smooth = dynamic_cast<CSCheckBox*>(dialog.GetControl(kNRSmoothCheck));
    ASSERT_NE(spots, nullptr);
    ASSERT_NE(smooth, nullptr);
    // Both boxes are set by hand but one message is sent. Chroma changing too shows that the
    // dialog reads both boxes again on either message.
    spots->m_checked = 0;
    smooth->m_checked = 1;
    Toggle(dialog, kNRSmoothCheck);
    Settle(dialog);
    EXPECT_EQ(dialog.m_params.chroma, 0);
    EXPECT_EQ(dialog.m_params.patchMode, 2);

    // Colour only: everything disabled, spots cleared and luminance left
    // alone although the box is unchecked.
    Toggle(dialog, kNRColourOnlyRadio);
    Settle(dialog);
    EXPECT_EQ(dialog.m_method, kNRMethodColourOnly);
    EXPECT_FALSE(Enabled(dialog, kNRAmountSlider));
    EXPECT_FALSE(Enabled(dialog, kNRChromaSpotsCheck));
    EXPECT_FALSE(Enabled(dialog, kNRSmoothCheck));
    // The dialog sets both radio marks itself, since Toggle leaves them alone.
    EXPECT_EQ(dynamic_cast<CSCheckBox*>(dialog.GetControl(kNRColourOnlyRadio))->m_checked.load(), 1);
    EXPECT_EQ(dynamic_cast<CSCheckBox*>(dialog.GetControl(kNRTextureRadio))->m_checked.load(), 0);
    ASSERT_EQ(dialog.OnOK(), 1);
    const auto block = LastBlock<NoiseReductionParams>(kStepNoiseReduction);
    EXPECT_EQ(block.size, 20);
    // The spots box was cleared above, so a 1 here comes from the method and not from the box.
    EXPECT_EQ(block.chroma, 1);
    EXPECT_EQ(block.luminanceOff, 1);
    // The OR is 0 only when each of the three bytes is 0, so no stray bytes get into the recorded
    // block.
    EXPECT_EQ(block.alignment2[0] | block.alignment2[1] | block.alignment2[2], 0);

    // Back to the texture method: the controls come back.
    Toggle(dialog, kNRTextureRadio);
    EXPECT_TRUE(Enabled(dialog, kNRAmountSlider));
    EXPECT_TRUE(HasAdjustmentDialog(kCommandNoiseReduction));
}

TEST_F(CleanupFixture, SkinPickerSamplesRadiusFiveAndGivesTheViewBack)
{
    CSkinCleanDlg dialog;
    Open(dialog, kSkinLayout);
    EXPECT_EQ(dialog.m_viewMode, kViewAfter);
    const PanelItem* item = dialog.m_swatchPanel.GetItem(kSkinPickItem);
    ASSERT_NE(item, nullptr);
    // The starting colour is shown in the icon's corner.
    const Pixel8 start = item->icon.Row(0)[0];
    // The expected corner goes through the same 16 to 8 bit conversion as the icon, so the test
    // does not depend on how it rounds.
    const Pixel8 want = ConvertPixelToBGRA8(Pixel16{12000, 18000, 30000, 65535});
    EXPECT_EQ(start.r, want.r);
    EXPECT_EQ(start.b, want.b);

    SpriteMessage m{};
    m.code = kSmPanelClicked;
    m.p1 = kSkinPickItem;
    m.sender = &dialog.m_swatchPanel;
    dialog.OnMessage(m);
    EXPECT_EQ(dialog.m_picking, 1);
    // The view changes because the colour is taken from the before image. The dialog has to
    // remember kViewAfter to return to it once the pick is done.
    EXPECT_EQ(dialog.m_viewMode, kViewBefore);
    EXPECT_EQ(dialog.m_swatchPanel.GetItem(kSkinPickItem)->checked, 1);

    SpriteMessage pick{};
    pick.code = kSmPicViewChanged;
    pick.p1 = 1;
    // The position is packed with x in the low 16 bits and y above them: 40 + 30 * 65536 =
    // 1966120. A p1 of 1 marks a click.
    pick.p2 = 40 + (30 << 16);
    pick.sender = &dialog.m_beforeView;
    dialog.OnMessage(pick);
    Settle(dialog);
    // Radius 5 around (40, 30) lies well inside the 160 x 128 picture, so no edge affects this
    // average.
    const Pixel16 sampled = SampleAverageColor(&original, 5, 40, 30);
    EXPECT_EQ(dialog.m_skin.r, sampled.r);
    EXPECT_EQ(dialog.m_skin.g, sampled.g);
    EXPECT_EQ(dialog.m_skin.b, sampled.b);
    EXPECT_EQ(dialog.m_picking, 0);
    EXPECT_EQ(dialog.m_viewMode, kViewAfter);
    EXPECT_EQ(dialog.m_swatchPanel.GetItem(kSkinPickItem)->checked, 0);
    // Checked after Settle: the picked colour has also reached the parameters of the preview run.
    EXPECT_EQ(dialog.m_params.skinR, sampled.r);

    // Black keeps the plain icon.
    dialog.m_skin = Pixel16{0, 0, 0, 65535};
    // The icon's corner pixel is read before and after the update. With black as the skin colour
    // it must not change.
    const Pixel8 before = dialog.m_swatchPanel.GetItem(kSkinPickItem)->icon.Row(0)[0];
    dialog.UpdateSwatch();
    const Pixel8 after = dialog.m_swatchPanel.GetItem(kSkinPickItem)->icon.Row(0)[0];
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // Puts the picked colour back so the Apply below runs with it.
    dialog.m_skin = sampled;

    // Apply resets pinker, lighter and amount only.
    SetSliderValue(dialog, kSkinPinkerSlider, 40, false);
    SetSliderValue(dialog, kSkinLighterSlider, 3, false);
    SetSliderValue(dialog, kSkinAmountSlider, 80, false);
    SetSliderValue(dialog, kSkinRadiusSlider, 9, false);
    dialog.Apply();
    Settle(dialog);
    EXPECT_EQ(Value(dialog, kSkinPinkerSlider), 0);
    EXPECT_EQ(Value(dialog, kSkinLighterSlider), 0);
    EXPECT_EQ(Value(dialog, kSkinAmountSlider), 50);
    EXPECT_EQ(Value(dialog, kSkinRadiusSlider), 9);
}

TEST_F(CleanupFixture, SkinAndDefogRecordTheirBlocks)
{
    {
        // The block destroys the first dialog before the second opens on the same document.
        CSkinCleanDlg dialog;
        Open(dialog, kSkinLayout);
        ASSERT_EQ(dialog.OnOK(), 1);
        const auto block = LastBlock<SkinCleanParams>(kStepSkin);
        EXPECT_EQ(block.size, 40);
        EXPECT_EQ(block.radius, 4);
        EXPECT_EQ(block.strength, 50);
        EXPECT_EQ(block.exposure, 0);
        EXPECT_EQ(block.unused, 0);
        // No colour was picked, so the block holds the starting colour that the swatch test
        // expects in the icon.
        EXPECT_EQ(block.skinB, 12000);
        EXPECT_EQ(block.skinG, 18000);
        EXPECT_EQ(block.skinR, 30000);
        EXPECT_EQ(block.skinA, 65535);
    }
    {
        CDefogDlg dialog;
        Open(dialog, kDefogLayout);
        EXPECT_FALSE(SamePixels(*doc.GetCurrentLayerImage(), original));
        ASSERT_EQ(dialog.OnOK(), 1);
        // LastBlock reads the newest entry, which is now the defog step recorded after the skin
        // step.
        const auto block = LastBlock<DefogParams>(kStepDefog);
        EXPECT_EQ(block.size, 12);
        EXPECT_EQ(block.window, 40);
        EXPECT_EQ(block.strength, 50);
    }
    EXPECT_TRUE(HasAdjustmentDialog(kCommandSkinSmoothing));
    EXPECT_TRUE(HasAdjustmentDialog(kCommandDefog));
}

}  // namespace
