// The brightness and contrast dialog end to end on a document: sliders drive
// live runs, OK records the 12-byte replayable step, the pixels equal the
// algorithm run directly, Apply starts over from the applied result, and the
// launcher of edit command 11004 opens it modally.
#include <gtest/gtest.h>

#include "app/DialogTestRig.h"
#include "dialogs/DialogFixture.h"
#include "core/HistoryStore.h"
#include "dialogs/BrightnessContrastDlg.h"
#include "dialogs/DialogLaunchers.h"
#include "support/TempDir.h"
#include "ui/SliderSprite.h"

namespace {

struct BriConFixture : NoiseDocumentFixture {
    void SetUp() override { MakeNoiseDocument(32, 16, 21); }
    void Open()
    {
        // The template has to be created first, because OnInitDialog works on the controls it
        // makes.
        ASSERT_EQ(dialog.CreateFromTemplate(kBrightnessContrastLayout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
    }
    // Moves both sliders as the user would and waits for the result.
    void Move(int32_t brightness, int32_t contrast)
    {
        Slider(kBrightnessSliderId)->SetValue(true, brightness);
        Slider(kContrastSliderId)->SetValue(true, contrast);
        // Matching parameters alone are not enough: a run may still be computing, or another may
        // be waiting because the second slider moved during the first one's run. The layer is
        // compared only once all three conditions hold.
        rig.PumpUntil([&] {
            return dialog.m_params.brightness == brightness && dialog.m_params.contrast == contrast &&
                   !dialog.IsComputing() && !dialog.m_restartPending;
        });
    }
    // Gives null if the id belongs to no slider, so the template must define both ids as
    // CSliderSprite.
    CSliderSprite* Slider(int32_t id) { return dynamic_cast<CSliderSprite*>(dialog.GetControl(id)); }
    // The algorithm run directly over source into out.
    static void RunDirect(const ImageBGRA16& source, ImageBGRA16& out, int32_t b, int32_t c)
    {
        // 12 is the size of the record in bytes, the same number that opens the recorded step.
        BrightnessContrastParams params{12, 0, b, c};
        CBrightnessContrast algorithm;
        ScopedImage<ImageBGRA16> in;
        // The algorithm gets a copy, because SetImages is handed a writable input and source must
        // stay as it is for later comparisons.
        ASSERT_EQ(CopyImageBGRA16(*in, &source), 1);
        algorithm.SetImages(in.get(), &out, &params);
        ASSERT_EQ(algorithm.Run(), 1);
    }

    CBrightnessContrastDlg dialog;
};

TEST_F(BriConFixture, SlidersAndOkGiveOneReplayableStepAndTheDirectResult)
{
    Open();
    EXPECT_EQ(Slider(kBrightnessSliderId)->m_minimum, -100);
    EXPECT_EQ(Slider(kContrastSliderId)->m_maximum, 100);
    Move(10, -20);
    ASSERT_EQ(dialog.OnOK(), 1);
    // Moving two sliders has caused live runs, but only OK adds to the history, and just once.
    ASSERT_EQ(store.m_entries.size(), 1u);
    const HistoryEntry& e = store.m_entries[0];
    EXPECT_EQ(e.hasStep, 1);
    EXPECT_EQ(e.stepType, 18);
    ASSERT_EQ(e.paramLength, 12u);
    // Three little-endian 32-bit values: the record size 12, brightness 10, and contrast -20 as
    // 0xFFFFFFEC.
    const uint8_t bytes[12] = {0x0c, 0, 0, 0, 0x0a, 0, 0, 0, 0xec, 0xff, 0xff, 0xff};
    EXPECT_EQ(std::memcmp(e.params, bytes, 12), 0);
    // The history name holds at most 31 characters, so a longer translation is cut before
    // comparing.
    EXPECT_EQ(std::u16string(e.name), std::u16string(GetLocalString(u"hisBricon")).substr(0, 31));
    ScopedImage<ImageBGRA16> direct;
    RunDirect(original, *direct, 10, -20);
    EXPECT_TRUE(SamePixels(Layer(), *direct));
}

TEST_F(BriConFixture, NeutralSlidersKeepTheLayerAndRecordZeros)
{
    Open();
    // Changes the pixels first, so that the return to 0 has something to undo. It works because
    // each live run starts from the untouched source and not from the last preview.
    Move(25, 0);
    Move(0, 0);
    ASSERT_EQ(dialog.OnOK(), 1);
    EXPECT_TRUE(SamePixels(Layer(), original));
    const HistoryEntry& e = store.m_entries.back();
    // A step is recorded even though no pixel differs, with both values zero.
    EXPECT_EQ(e.hasStep, 1);
    const uint8_t bytes[12] = {0x0c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(e.params, bytes, 12), 0);
}

TEST_F(BriConFixture, ApplyMakesTheResultTheStartAndSetsTheSlidersBack)
{
    Open();
    Move(30, 0);
    // From here on the applied pixels are the source of later runs, and the sliders go back to 0
    // so that the adjustment is not added a second time.
    dialog.Apply();
    EXPECT_EQ(Slider(kBrightnessSliderId)->m_value, 0);
    EXPECT_EQ(Slider(kContrastSliderId)->m_value, 0);
    Move(10, 0);
    ScopedImage<ImageBGRA16> once, twice;
    RunDirect(original, *once, 30, 0);
    // Two runs in a row, 30 and then 10 on top of its result, not one run of 40; clipping and
    // rounding in the first can make the two differ.
    RunDirect(*once, *twice, 10, 0);
    EXPECT_TRUE(SamePixels(Layer(), *twice));
    ASSERT_EQ(dialog.OnOK(), 1);
    EXPECT_EQ(store.m_entries.back().hasStep, 0);  // after Apply: not replayable
    EXPECT_EQ(store.m_entries.back().paramLength, 0u);
}

TEST(BriConLauncher, CommandOpensTheDialogModally)
{
    DialogRig rig;
    CBVDoc doc;
    ScopedImage<ImageBGRA16> image;
    FillNoise(*image, 8, 8, 5);
    doc.m_width = doc.m_height = 8;
    ASSERT_GE(doc.AddLayerFromImage(*image, u"layer", -1), 0);
    doc.SetActiveLayer(0);
    rig.document = &doc;
    ResetKeyRepeatFilter();
    // The key is queued before the launch, because the modal call doesn't return until something
    // closes the dialog.
    rig.rig.host.ScriptKey(platform::VK_ESCAPE);
    // 2 is the usual Cancel result of a dialog. The layer must then equal the source image again.
    EXPECT_EQ(LaunchAdjustmentDialog(kCommandBrightnessContrast), 2);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), *image));
    // An unknown command gives -1, which can't be confused with a dialog result.
    EXPECT_EQ(LaunchAdjustmentDialog(12345), -1);
}

TEST(BriConLauncher, ReachedThroughTheDialogHostHook)
{
    EXPECT_TRUE(HasAdjustmentDialog(kCommandBrightnessContrast));
    EXPECT_FALSE(HasAdjustmentDialog(12345));
    DialogRig rig;
    // The command is known, as checked above, yet nothing can be opened until the host has a
    // launcher. This has to run before the assignment below.
    EXPECT_EQ(LaunchAdjustmentDialogHook(kCommandBrightnessContrast), -1);  // no hook yet
    GetDialogHost().launchAdjustmentDialog = LaunchAdjustmentDialog;
    EXPECT_EQ(LaunchAdjustmentDialogHook(12345), -1);
    ResetKeyRepeatFilter();
    rig.rig.host.ScriptKey(platform::VK_ESCAPE);
    EXPECT_EQ(LaunchAdjustmentDialogHook(kCommandBrightnessContrast), 2);  // without a document too
}

}  // namespace
