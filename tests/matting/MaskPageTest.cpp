// The matting page and the chroma-key page: the rerun rule, what a finished,
// failed or cancelled run leaves, the key pick, OK and Cancel, the progress
// bar, the tool page's buttons and the picker.
#include "MattingPageKit.h"

#include "core/BVDoc.h"
#include "matting/AfterMattingActions.h"
#include "ui/MessageBox.h"

namespace {

// 40 x 30 blue with an opaque orange square and a transparent corner.
const ImageBGRA16& BluePhoto()
{
    // Built on the first call and then shared by the tests of this program, which is why it is
    // handed out const. The pixel check keeps later calls from painting it again.
    static ScopedImage<ImageBGRA16> image;
    if (!image->HasPixels()) {
        // Components run blue, green, red, alpha: 60000 comes first here for blue, and third in
        // the orange square below.
        FillImage(*image, 40, 30, Pixel16{60000, 8000, 2000, 65535});
        for (int32_t y = 10; y < 20; ++y) {
            for (int32_t x = 15; x < 25; ++x) image->Row(y)[x] = Pixel16{5000, 20000, 60000, 65535};
        }
        // Columns 32 to 39 of rows 0 to 7 get alpha 0, which gives the pick test a point that must
        // be refused.
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 32; x < 40; ++x) image->Row(y)[x] = Pixel16{0, 0, 0, 0};
        }
    }
    return *image;
}

struct BlueRig : PageRig<> {
    BlueRig() : PageRig<>(BluePhoto()) {}
    // Stands for a drag. No real one takes place, so the value is put into the control as well as
    // into the message; the two must agree whichever of them the handler reads.
    void MoveSlider(int32_t value)
    {
        CBlueMaskParamPage& p = page.ParamPage();
        p.m_sensitivity.m_value = value;
        SpriteMessage m;
        m.sender = &p.m_sensitivity;
        m.code = kSmSliderMoved;
        m.p1 = value;
        m.p2 = 1;
        p.OnMessage(m);
    }
    // An id other than kMaskPageOkId is sent as coming from the Cancel button.
    void Click(int32_t id)
    {
        SpriteMessage m;
        m.code = kSmButtonClicked;
        m.p1 = id;
        m.sender = id == kMaskPageOkId ? &page.m_ok : &page.m_cancel;
        page.OnMessage(m);
    }
};

}  // namespace

TEST(MaskPage, ThreeChangesDuringARunGiveOneRerunWithTheLastValue)
{
    BlueRig r;
    // The pick supplies the key colour and starts run 1. The three moves that follow find it in
    // flight, so they only leave a request behind.
    ASSERT_EQ(r.page.PickKeyColor(2, 2), 1);
    EXPECT_EQ(r.page.starts, 1);
    r.MoveSlider(51);
    r.MoveSlider(52);
    r.MoveSlider(53);
    EXPECT_EQ(r.page.starts, 1);
    // A cancelled end shows no box. It frees the page to serve the one stored request, and run 2
    // reads the slider as it stands then: 53, not 51.
    r.page.EndRun(kChromakeyCancelled);
    EXPECT_EQ(r.page.starts, 2);
    EXPECT_EQ(r.page.startedSensitivity.back(), 53);
    // Nothing was requested during run 2, so its end starts no third run.
    r.page.EndRun(1);
    EXPECT_EQ(r.page.starts, 2);
    EXPECT_FALSE(r.page.IsRunning());
    EXPECT_TRUE(r.boxes.empty());
}

TEST(MaskPage, NoRunBeforeTheFirstPick)
{
    BlueRig r;
    r.MoveSlider(70);
    EXPECT_EQ(r.page.starts, 0);
    EXPECT_FALSE(r.page.IsRunning());
}

TEST(MaskPage, FailedRunShowsTheErrorAndStillStartsThePendingRerun)
{
    BlueRig r;
    r.page.PickKeyColor(2, 2);
    r.MoveSlider(60);
    // Result 0 means failure, unlike kChromakeyCancelled, and brings up one box. The move to 60
    // made during the run is still served by a second start.
    r.page.EndRun(0);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.page.starts, 2);
}

TEST(MaskPage, OnlyAFinishedRunTakesTheCurveAndRestartsTheHistory)
{
    BlueRig r;
    MaskHistory& history = r.page.History();
    CCurveBox& curve = r.page.ParamPage().m_curve;
    // An inverting curve: a finished run's alpha 65535 becomes 0.
    curve.m_points[0].y = 65535;
    curve.m_points[1].y = 0;
    // The points were set directly, so the lookup table has to be rebuilt from them before the run
    // ends.
    CCurveBox::BuildCurveTable(&curve, 0);

    r.page.PickKeyColor(2, 2);
    r.page.EndRun(1);
    ASSERT_EQ(history.m_entries.size(), 1u);
    EXPECT_EQ(r.page.Work().m_result.Row(15)[20].a, 0);

    // A cancelled run leaves intermediate data: neither the curve nor the
    // history may take it.
    r.page.Work().m_result.Row(15)[20].a = 1234;
    // Starts a run with the key already picked. The slider move then leaves a request, as a change
    // during a run does in use. The inverting curve would move 1234 to the far end of the range,
    // so finding it unchanged shows the curve was not applied.
    r.page.Rerun();
    r.MoveSlider(40);
    r.page.EndRun(kChromakeyCancelled);
    EXPECT_EQ(r.page.Work().m_result.Row(15)[20].a, 1234);
    EXPECT_EQ(history.m_entries.size(), 1u);
    EXPECT_EQ(history.m_current, 0);
}

TEST(MaskPage, PickSamplesTheSourceAndReplacesTheKey)
{
    BlueRig r;
    EXPECT_EQ(r.page.PickKeyColor(36, 3), 0);  // the transparent corner
    EXPECT_EQ(r.page.starts, 0);
    ASSERT_EQ(r.page.PickKeyColor(2, 2), 1);
    // The first run has to end here. Otherwise the second pick would only leave a request and the
    // start count would stay at 1.
    r.page.EndRun(1);
    ASSERT_EQ(r.page.PickKeyColor(20, 15), 1);
    // Still one sample: the new key takes the place of the old one instead of joining it.
    ASSERT_EQ(r.page.m_samples.size(), 1u);
    EXPECT_EQ(r.page.m_samples[0].x, 20);
    EXPECT_EQ(r.page.m_samples[0].colour.r, 60000);
    EXPECT_EQ(r.page.starts, 2);
}

TEST(MaskPage, RunningStartDeselectsTheActiveTool)
{
    BlueRig r;
    CBlueMaskParamPage& p = r.page.ParamPage();
    SpriteMessage click;
    click.code = kSmButtonClicked;
    click.sender = &p.m_pickerButton;
    click.p1 = kBlueParamPicker;
    p.OnMessage(click);
    ASSERT_EQ(r.View().Tool(), &p.m_picker);
    EXPECT_EQ(r.View().Mode(), kMaskViewOriginal);
    EXPECT_EQ(p.m_pickerButton.m_toggled.load(), 1);
    // The sample is added by hand because a slider move without a key starts nothing, while
    // PickKeyColor would itself start the run and the move would no longer be what deselects the
    // tool.
    r.page.m_samples.push_back(KeyColorSample{2, 2, Pixel16{60000, 8000, 2000, 65535}});
    r.MoveSlider(45);
    EXPECT_EQ(r.View().Tool(), nullptr);
    EXPECT_EQ(p.m_pickerButton.m_toggled.load(), 0);
    // The picker's deactivation brought the mode back.
    EXPECT_EQ(r.View().Mode(), kMaskViewNormal);
}

TEST(MaskPage, PickerClickPostsTheImagePointToThePage)
{
    // x fills the low 16 bits and y the bits above: 2 * 65536 + 3 = 131075. A negative x must come
    // back with its sign and must not disturb y, which the next two lines check with -1 and 7.
    EXPECT_EQ(PackPickPoint(3, 2), 131075);
    EXPECT_EQ(UnpackPickPoint(PackPickPoint(-1, 7)).x, -1);
    EXPECT_EQ(UnpackPickPoint(PackPickPoint(-1, 7)).y, 7);

    BlueRig r;
    CBlueMaskParamPage& p = r.page.ParamPage();
    ASSERT_EQ(r.page.SelectTool(&p.m_picker), 1);
    // The 40 x 30 picture lies centred in the 600 x 600 area: image (0, 0)
    // at view (280, 325).
    const SpriteRect d = r.View().DestRect();
    // (600 - 40) / 2 = 280 across. Down, (600 - 30) / 2 = 285, and the area itself starts at y 40,
    // which gives 325.
    ASSERT_EQ(d.left, 280);
    ASSERT_EQ(d.top, 325);
    r.View().OnLButtonDown(d.left + 20, d.top + 15, 0);
    // The click only posts its point, so the page takes the sample and starts the run when the
    // queue is pumped.
    r.rig.host.PumpPending();
    ASSERT_EQ(r.page.m_samples.size(), 1u);
    EXPECT_EQ(r.page.m_samples[0].x, 20);
    EXPECT_EQ(r.page.m_samples[0].y, 15);
    EXPECT_EQ(r.page.starts, 1);
    EXPECT_EQ(r.View().Tool(), nullptr);
}

TEST(MaskPage, OkAndCancel)
{
    BlueRig r;
    // Cancel answered No: nothing happens.
    r.answer = 7;
    r.Click(kMaskPageCancelId);
    EXPECT_EQ(r.boxes.size(), 1u);
    EXPECT_TRUE(r.done.empty());
    EXPECT_FALSE(r.page.CloseRequested());
    // (OK during a run waits for it: the whole-program script covers that.)
    // Idle: the callback gets the page and its answer closes it.
    r.Click(kMaskPageOkId);
    ASSERT_EQ(r.done.size(), 1u);
    EXPECT_EQ(r.done[0], &r.page);
    EXPECT_TRUE(r.page.CloseRequested());
}

TEST(MaskPage, CancelConfirmedCallsBackWithNull)
{
    BlueRig r;
    // 6 is the Yes answer, as 7 is No. The callback then gets null instead of the page, and its
    // own answer of 0 vetoes the closing.
    r.answer = 6;
    r.doneAnswer = 0;
    r.Click(kMaskPageCancelId);
    ASSERT_EQ(r.done.size(), 1u);
    EXPECT_EQ(r.done[0], nullptr);
    EXPECT_FALSE(r.page.CloseRequested());  // the callback kept it open
}

TEST(MaskPage, PageWithoutCallbackIgnoresOkAndCancel)
{
    BlueRig r;
    r.page.m_done = nullptr;
    r.Click(kMaskPageOkId);
    r.Click(kMaskPageCancelId);
    // Without a callback Cancel does not even ask its question.
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_FALSE(r.page.CloseRequested());
}

TEST(MaskPage, ProgressBarIsDashedAndReachesItsLastColumn)
{
    BlueRig r;  // 850 x 640: the bar spans x 605..845, y 593..600
    // p1 holds the percentage itself; the end of a run uses the same message code with
    // kAlgorithmEndBase there. The frame is drawn at once so that the pixels can be read.
    auto progress = [&r](int32_t percent) {
        SpriteMessage m;
        m.code = kSmAlgorithm;
        m.p1 = percent;
        r.page.OnMessage(m);
        r.rig.Frame();
    };
    r.rig.Frame();
    progress(100);
    EXPECT_EQ(r.rig.host.PixelAt(845, 596), 0xFFE0E0E0u);
    EXPECT_EQ(r.rig.host.PixelAt(844, 596), 0xFF000000u);  // x mod 5 = 4
    EXPECT_EQ(r.rig.host.PixelAt(605, 593), 0xFFE0E0E0u);
    EXPECT_EQ(r.rig.host.PixelAt(605, 601), 0xFF000000u);  // below the bar
    progress(50);
    // The bar runs 240 columns past x 605, so 50 percent ends at 605 + 120 = 725. Column 726 is no
    // dash gap (726 mod 5 = 1); it is dark because the bar has ended.
    EXPECT_EQ(r.rig.host.PixelAt(725, 596), 0xFFE0E0E0u);
    EXPECT_EQ(r.rig.host.PixelAt(726, 596), 0xFF000000u);
    progress(0);
    EXPECT_EQ(r.rig.host.PixelAt(605, 596), 0xFF000000u);
}

TEST(MaskPage, LevelCurveThumbnailKeepsTheProportions)
{
    ScopedImage<ImageBGRA16> portrait;
    FillImage(*portrait, 1000, 2000, Pixel16{100, 200, 300, 40000});
    BlueRig r;
    CBlueMaskParamPage& p = r.page.ParamPage();
    p.ApplyMaskLevelCurve(*portrait);
    // The longer side is brought to 512 and the other follows: 1000 * 512 / 2000 = 256.
    EXPECT_EQ(p.m_thumbnail.width, 256);
    EXPECT_EQ(p.m_thumbnail.height, 512);
    EXPECT_EQ(p.m_thumbnail.Row(10)[10].b, 40000);  // the mask as grey
    // The curve is applied in place to the picture passed in: its alpha is replaced by the table
    // entry for 40000.
    EXPECT_EQ(portrait->Row(0)[0].a, p.m_curve.m_table[40000]);
}

TEST(MaskToolPage, UndoAndRedoFollowTheHistory)
{
    BlueRig r;
    CPanelSprite& panel = r.page.ToolPage().m_panel;
    auto enabled = [&panel](int32_t id) { return panel.GetItem(id)->enabled != 0; };
    EXPECT_FALSE(enabled(kMaskItemUndo));
    EXPECT_FALSE(enabled(kMaskItemRedo));
    r.page.PickKeyColor(2, 2);
    r.page.EndRun(1);  // one entry
    // A single entry is the state the run left, with nothing before it to go back to.
    EXPECT_FALSE(enabled(kMaskItemUndo));
    EXPECT_FALSE(enabled(kMaskItemRedo));
    r.page.Work().m_result.Row(0)[0].a = 7;
    ASSERT_EQ(AddMaskHistory(r.page.History(), kMaskWholePatch, nullptr), 1);
    r.page.UpdateButtons();
    EXPECT_TRUE(enabled(kMaskItemUndo));
    EXPECT_FALSE(enabled(kMaskItemRedo));
    SpriteMessage click;
    click.sender = &panel;
    click.code = kSmPanelClicked;
    click.p1 = kMaskItemUndo;
    r.page.ToolPage().OnMessage(click);
    // Undo only steps m_current from 1 to 0. The second entry stays in the list, which is what
    // enables Redo.
    EXPECT_EQ(r.page.History().m_current, 0);
    EXPECT_FALSE(enabled(kMaskItemUndo));
    EXPECT_TRUE(enabled(kMaskItemRedo));
}

TEST(MaskToolPage, OriginalShowsWhileHeldAndModeButtonsSwitch)
{
    BlueRig r;
    CMaskToolPage& tools = r.page.ToolPage();
    SpriteMessage m;
    m.sender = &tools.m_panel;
    m.code = kSmPanelClicked;
    m.p1 = kMaskItemOriginal + 3;
    tools.OnMessage(m);
    EXPECT_EQ(r.View().Mode(), kMaskViewMask);
    EXPECT_EQ(tools.m_panel.GetItem(kMaskItemOriginal + 3)->checked, 1);
    m.code = kSmPanelPressed;
    // Pressing shows the original for as long as the button is held. The release arrives as a
    // click with the same id and brings back the mode from before the press, so Original never
    // ends up checked.
    m.p1 = kMaskItemOriginal;
    tools.OnMessage(m);
    EXPECT_EQ(r.View().Mode(), kMaskViewOriginal);
    m.code = kSmPanelClicked;
    tools.OnMessage(m);
    EXPECT_EQ(r.View().Mode(), kMaskViewMask);
    EXPECT_EQ(tools.m_panel.GetItem(kMaskItemOriginal + 3)->checked, 1);
    EXPECT_EQ(tools.m_panel.GetItem(kMaskItemOriginal)->checked, 0);
}

TEST(MattingDone, DuplicateAddsTheCroppedCutOutAboveTheCurrentLayer)
{
    CBVDoc doc;
    ScopedImage<ImageBGRA16> photo;
    FillImage(*photo, 20, 10, Pixel16{1, 2, 3, 65535});
    ASSERT_EQ(doc.AddLayerFromImage(*photo, u"photo", -1), 1);
    ScopedImage<ImageBGRA16> result;
    FillImage(*result, 20, 10, Pixel16{9, 9, 9, 0});
    // Only columns 5 to 7 of rows 2 and 3 are visible. The new layer is cropped to that 3 x 2 box
    // and placed at (5, 2), so the cut-out stays where it was in the picture.
    for (int32_t y = 2; y < 4; ++y) {
        for (int32_t x = 5; x < 8; ++x) result->Row(y)[x].a = 50000;
    }
    // The return value is the layer that was current before the call, not the added one, which
    // goes above it and becomes active.
    ASSERT_EQ(AddMatteLayer(doc, *result), doc.GetLayer(0));
    ASSERT_EQ(doc.LayerCount(), 2);
    EXPECT_EQ(doc.m_activeLayer, 1);
    const CBVLayer* added = doc.GetLayer(1);
    EXPECT_EQ(added->m_pixels.width, 3);
    EXPECT_EQ(added->m_pixels.height, 2);
    EXPECT_EQ(added->m_x, 5);
    EXPECT_EQ(added->m_y, 2);
    EXPECT_EQ(doc.GetLayer(0)->m_pixels.Row(0)[0].a, 65535);  // unchanged

    ScopedImage<ImageBGRA16> other;
    // Wholly transparent and of another size than the layers: the call returns null and adds
    // nothing.
    FillImage(*other, 10, 10, Pixel16{0, 0, 0, 0});
    EXPECT_EQ(AddMatteLayer(doc, *other), nullptr);
    EXPECT_EQ(doc.LayerCount(), 2);
}

TEST(MattingDone, CancelledOrWithoutAnEditPage)
{
    // Null is what a confirmed Cancel passes. The answer 1 lets the page close, while 0 keeps it
    // open.
    EXPECT_EQ(OnMattingDone(nullptr), 1);
    BlueRig r;
    // No page was current when it opened: the page stays open.
    EXPECT_EQ(OnMattingDone(&r.page), 0);
}
