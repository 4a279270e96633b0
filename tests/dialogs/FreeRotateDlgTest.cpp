// The free rotation and barrel correction dialogs: previews never cropped,
// OK's final run with Auto Crop, an opaque layer of the result's size with no
// selection or masks and exactly 24 bytes recorded; the slider at 0 records
// nothing; a failed final run leaves the document untouched; the guides
// clamp to the picture and a press near both takes the horizontal one.
#include <gtest/gtest.h>

#include <cstring>

#include "app/DialogTestRig.h"
#include "core/HistoryStore.h"
#include "dialogs/DialogControls.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/FreeRotateDlg.h"
#include "platform/Utf.h"
#include "support/TempDir.h"

namespace {

// Each test drives a dialog against a small noise document and its history, then compares layer,
// document size and recorded step with what is expected. The fixture opens the dialog from its
// layout, moves the slider and pumps the host until background runs end; no result may be read
// before that. Expected pixels come from running the same algorithm directly on a copy of the
// saved original layer, so dialog and algorithm are checked against each other. The wrapper counts
// error reports, which lets a test tell a failed run from a quiet one.
template <class Base>
class CCountingDlg : public Base {
public:
    void ShowAlgorithmError() override { ++errors; }
    int errors = 0;
};

// A rotation whose final run fails.
class CFailingRotateDlg : public CCountingDlg<CFreeRotateDlg> {
protected:
    // Previews go to the real rotation and the final run is swapped for a fill told to fail, so
    // the failure strikes after OK and not while the slider moves.
    int32_t RunAlgorithm(int32_t value, int32_t autoCrop, ImageBGRA16* destination, int32_t callerId) override
    {
        if (callerId != kFreeRotateFinalRun) return CFreeRotateDlg::RunAlgorithm(value, autoCrop, destination, callerId);
        m_fill.m_fail = true;
        // The destination gets a valid 5 by 5 buffer before the run fails. A dialog that committed
        // it anyway would turn the 60 by 40 layer into a visibly different size.
        CreateImageBGRA16(*destination, 5, 5);
        return StartRun(&m_fill, destination, destination, &m_block, callerId);
    }
    // StartRun receives the addresses of the fill and its block, and the test still has to pump
    // until the run ends, so both are members and not locals of RunAlgorithm.
    CSlowFill m_fill;
    SlowParams m_block{};
};

struct RotateFixture : ::testing::Test {
    void SetUp() override
    {
        ScopedImage<ImageBGRA16> image;
        FillNoise(*image, 60, 40, 11);
        doc.m_width = 60;
        doc.m_height = 40;
        ASSERT_GE(doc.AddLayerFromImage(*image, u"layer", -1), 0);
        doc.SetActiveLayer(0);
        // The selection and the mask exist so that tests can see them dropped by a successful OK
        // and kept by a failed one.
        ASSERT_EQ(CreateGray8(doc.m_selection, 60, 40), 1);
        doc.m_masks.push_back(std::make_unique<DocMask>());
        ASSERT_EQ(CopyImageBGRA16(original, doc.GetCurrentLayerImage()), 1);
        ASSERT_EQ(HistoryCreateSwapFileAt(store, &doc, platform::ToUtf16(dir.File("his"))), 1);
        // The opening step becomes entry 0. Tests therefore count from one entry: still 1 means
        // nothing was recorded, 2 means one step was added, and going to entry 0 is the undo.
        ASSERT_EQ(HistoryAddStep(store, kHistoryDocument, -1, u"open", 0, 0, nullptr, 0), 1);
        rig.document = &doc;
        rig.history = &store;
    }
    void TearDown() override { FreeImageBuffer(original); }
    void Open(CFreeRotateDlg& dialog)
    {
        ASSERT_EQ(dialog.CreateFromTemplate(kFreeRotateLayout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
    }
    void Slide(CFreeRotateDlg& dialog, int32_t value)
    {
        SetSliderValue(dialog, kFreeRotateSlider, value, true);
        rig.rig.host.PumpPending();
        Settle(dialog);
    }
    // Waits for queued and running work. Messages are pumped first, since a run not yet started
    // would look finished; a pending restart counts as busy too, or the preview of an older slider
    // value could be compared.
    void Settle(CFreeRotateDlg& dialog)
    {
        rig.rig.host.PumpPending();
        rig.PumpUntil([&] { return !dialog.IsComputing() && !dialog.m_restartPending; });
    }
    // The algorithm run directly on the original layer.
    template <class Algorithm, class Params>
    void Direct(Params params, ImageBGRA16& out)
    {
        Algorithm algorithm;
        // The algorithm works on a copy, so the saved original stays usable for a second direct
        // run, as in the test that needs both an uncropped and a cropped result.
        ScopedImage<ImageBGRA16> in;
        ASSERT_EQ(CopyImageBGRA16(*in, &original), 1);
        algorithm.SetImages(in.get(), &out, &params);
        ASSERT_EQ(algorithm.Run(), 1);
    }

    // Members are destroyed in reverse order: the store, which was given the document's address
    // and a swap file in the folder, goes before both of them.
    DialogRig rig;
    TempDir dir;
    CBVDoc doc;
    HistoryStore store;
    ImageBGRA16 original{};
};

TEST_F(RotateFixture, OkAtZeroClosesAsCancelAndRecordsNothing)
{
    CCountingDlg<CFreeRotateDlg> dialog;
    Open(dialog);
    dialog.OnOK();
    // A result of 2 is a cancel, 1 an accepted dialog, and 0 means that it has not closed.
    EXPECT_EQ(dialog.m_result, 2);
    EXPECT_EQ(store.m_entries.size(), 1u);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));
    EXPECT_TRUE(doc.m_selection.HasPixels());
    EXPECT_TRUE(HasAdjustmentDialog(kCommandFreeRotate));
    EXPECT_TRUE(HasAdjustmentDialog(kCommandBarrel));
}

TEST_F(RotateFixture, PreviewIgnoresAutoCropAndOkAppliesItWithAnOpaqueLayerAnd24Bytes)
{
    CCountingDlg<CFreeRotateDlg> dialog;
    Open(dialog);
    EXPECT_EQ(dialog.m_autoCrop, 1);
    Slide(dialog, 10);
    RotateParams params{};
    params.size = sizeof params;
    // The short value of pi matters, because pixels are compared exactly here and the angle's
    // bytes further down. 10 degrees gives about 0.1745329 radians.
    params.angle = 10 * 3.1415926 / 180;
    ScopedImage<ImageBGRA16> uncropped, cropped;
    Direct<CRotate>(params, *uncropped);
    // autoCrop is still 0 in the parameters of the direct run while the dialog's own flag is 1, so
    // equal pixels prove that the preview ignored the flag.
    EXPECT_TRUE(SamePixels(dialog.m_working, *uncropped));  // the preview: never cropped
    EXPECT_EQ(dialog.m_preview.width, uncropped->width);

    dialog.OnOK();
    Settle(dialog);
    EXPECT_EQ(dialog.errors, 0);
    ASSERT_EQ(dialog.m_result, 1);
    params.autoCrop = 1;
    Direct<CRotate>(params, *cropped);
    // Guards the test itself: if cropping did not shrink the picture, the size checks below could
    // not tell a cropped result from an uncropped one.
    ASSERT_LT(cropped->width, uncropped->width);
    const ImageBGRA16& layer = *doc.GetCurrentLayerImage();
    EXPECT_EQ(doc.m_width, cropped->width);
    EXPECT_EQ(doc.m_height, cropped->height);
    // Fatal assertions on both sides, because the loop indexes the two images with the same i and
    // would run past the smaller one.
    ASSERT_EQ(layer.width, cropped->width);
    ASSERT_EQ(layer.height, cropped->height);
    for (int64_t i = 0; i < layer.pixelCount; ++i) {
        const Pixel16 a = layer.Pixels()[i], b = cropped->Pixels()[i];
        // Colour must match the direct run, but alpha is compared with 65535 and not with that
        // run's alpha, because the layer has to end up opaque.
        ASSERT_TRUE(a.b == b.b && a.g == b.g && a.r == b.r && a.a == 65535) << i;
    }
    EXPECT_FALSE(doc.m_selection.HasPixels());
    EXPECT_TRUE(doc.m_masks.empty());
    EXPECT_EQ(doc.m_modified, 1);

    ASSERT_EQ(store.m_entries.size(), 2u);
    const HistoryEntry& e = store.m_entries[1];
    EXPECT_EQ(e.hasStep, 1);
    EXPECT_EQ(e.stepType, kStepFreeRotate);
    ASSERT_EQ(e.paramLength, 24u);
    const uint8_t angle[8] = {0x5e, 0x87, 0x82, 0x44, 0x18, 0x57, 0xc6, 0x3f};
    // The stored block holds the angle in bytes 8 to 15 and the crop flag in bytes 16 to 19; the
    // total of 24 leaves four bytes at the end.
    EXPECT_EQ(std::memcmp(e.Params() + 8, angle, 8), 0);
    int32_t autoCrop = 0;
    std::memcpy(&autoCrop, e.Params() + 16, 4);
    EXPECT_EQ(autoCrop, 1);
    EXPECT_EQ(e.Params()[0], 24);
    // The gaps around the fields must be zero, so leftover memory copied into the recorded step
    // would show up here.
    for (int i : {2, 3, 4, 5, 6, 7, 20, 21, 22, 23}) EXPECT_EQ(e.Params()[i], 0) << i;

    // Going back to entry 0 has to restore the document's size and the layer's size, since the
    // cropped result changed both.
    ASSERT_EQ(HistoryGoTo(store, 0, 0), 1);
    EXPECT_EQ(doc.m_width, 60);
    EXPECT_EQ(doc.GetCurrentLayerImage()->width, 60);
}

TEST_F(RotateFixture, BarrelSlider50IsStrengthMinusHalf)
{
    CCountingDlg<CBarrelDistortDlg> dialog;
    Open(dialog);
    // No preview is awaited here; OK has to read the slider itself. 50 becomes 50 / 100 with the
    // sign turned, -0.5, which a double holds exactly, so the stored value can be compared without
    // a tolerance.
    SetSliderValue(dialog, kFreeRotateSlider, 50, false);
    dialog.m_autoCrop = 0;
    // The control's text is set along with the member, so the two agree whichever one OK reads.
    dialog.GetControl(kFreeRotateAutoCrop)->SetText(u"0");
    dialog.OnOK();
    Settle(dialog);
    ASSERT_EQ(dialog.m_result, 1);
    BarrelParams params{};
    params.size = sizeof params;
    params.strength = -0.5;
    ScopedImage<ImageBGRA16> expected;
    Direct<CBarrelDistort>(params, *expected);
    const ImageBGRA16& layer = *doc.GetCurrentLayerImage();
    ASSERT_EQ(layer.width, expected->width);
    for (int64_t i = 0; i < layer.pixelCount; ++i) {
        ASSERT_EQ(layer.Pixels()[i].g, expected->Pixels()[i].g) << i;
        ASSERT_EQ(layer.Pixels()[i].a, 65535) << i;
    }
    ASSERT_EQ(store.m_entries.size(), 2u);
    const HistoryEntry& e = store.m_entries[1];
    EXPECT_EQ(e.stepType, kStepBarrel);
    ASSERT_EQ(e.paramLength, 24u);
    double strength = 0;
    std::memcpy(&strength, e.Params() + 8, 8);
    EXPECT_EQ(strength, -0.5);
    EXPECT_EQ(std::u16string(e.name), std::u16string(GetLocalString(u"hisBarrel")));
}

TEST_F(RotateFixture, AFailedFinalRunLeavesTheDocumentUntouched)
{
    CFailingRotateDlg dialog;
    Open(dialog);
    SetSliderValue(dialog, kFreeRotateSlider, 30, false);
    dialog.OnOK();
    Settle(dialog);
    EXPECT_EQ(dialog.errors, 1);
    EXPECT_EQ(dialog.m_result, 0);
    // Control 1 is enabled again and the result is still 0: after the error the dialog stays open
    // and can be used.
    EXPECT_EQ(dialog.GetControl(1)->m_enabled, 1);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));
    EXPECT_TRUE(doc.m_selection.HasPixels());
    EXPECT_EQ(doc.m_masks.size(), 1u);
    EXPECT_EQ(store.m_entries.size(), 1u);
}

TEST_F(RotateFixture, GuidesClampToThePictureAndThePressNearBothTakesTheHorizontal)
{
    CCountingDlg<CFreeRotateDlg> dialog;
    Open(dialog);
    const SpriteRect d = dialog.DisplayRect();
    ASSERT_GT(d.right, d.left);
    dialog.m_guideX = (d.left + d.right) / 2;
    dialog.m_guideY = (d.top + d.bottom) / 2;
    // The press lies 2 pixels from the vertical guide and 3 from the horizontal one. The vertical
    // guide is nearer, yet drag state 2, the horizontal guide, wins, so the choice is by priority
    // and not by distance.
    dialog.OnLButtonDown(dialog.m_guideX + 2, dialog.m_guideY + 3, 0);
    EXPECT_EQ(dialog.m_guideDrag, 2);
    dialog.OnMouseMove(d.left + 5, d.bottom + 300, 0);
    // The limit is the rectangle's bottom value itself, not one less.
    EXPECT_EQ(dialog.m_guideY, d.bottom);
    dialog.OnLButtonUp(d.left + 5, d.bottom + 300, 0);
    EXPECT_EQ(dialog.m_guideDrag, 0);
    // The horizontal guide now lies at the bottom, so a press near the top, 4 pixels beside the
    // vertical guide, can take just that one: state 1.
    dialog.OnLButtonDown(dialog.m_guideX - 4, d.top + 3, 0);
    EXPECT_EQ(dialog.m_guideDrag, 1);
    dialog.OnMouseMove(d.left - 200, d.top + 3, 0);
    EXPECT_EQ(dialog.m_guideX, d.left);
    // Losing the capture must end a drag as a button release does, or later mouse moves would go
    // on pulling the guide.
    dialog.OnCaptureLost();
    EXPECT_EQ(dialog.m_guideDrag, 0);
}

}  // namespace
