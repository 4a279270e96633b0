// The compute protocol of the algorithm dialogs: restarts during a run, the
// error box only for genuine failures, OK and Cancel waiting for the thread,
// the progress bar; and the progress dialog with its selection blending and
// its restore of the target on failure and on the user's cancel.
#include <gtest/gtest.h>

#include "DialogTestRig.h"
#include "app/AlgorithmDialog.h"
#include "app/ProgDlg.h"
#include "ui/SpriteProgressReceiver.h"

namespace {

constexpr const char* kPlainLayout =
    "dialog 901 300 300 \"Compute\"\n"
    "Button 1 10 270 50 14 \"OK\"\n"
    "Button 2 70 270 50 14 \"Cancel\"\n";

class CComputeDlg : public CAlgorithmDialog {
public:
    CComputeDlg()
    {
        FillNoise(m_source, 8, 4, 7);
        CopyImageBGRA16(m_target, &m_source);
    }
    ~CComputeDlg() override
    {
        // The run reads these images: stop it before they go.
        WaitForAlgorithmThread(true);
        FreeImageBuffer(m_source);
        FreeImageBuffer(m_target);
    }
    void StartCompute() override
    {
        m_params.value = m_control;
        StartRun(&m_algorithm, &m_source, &m_target, &m_params, 0);
    }
    void OnComputeDone(int32_t callerId, int32_t ok) override
    {
        m_ends.push_back(ok);
        CAlgorithmDialog::OnComputeDone(callerId, ok);
    }
    void ShowAlgorithmError() override { ++m_errors; }

    CSlowFill m_algorithm;
    SlowParams m_params;
    int32_t m_control = 0;
    std::vector<int32_t> m_ends;
    int m_errors = 0;
    ImageBGRA16 m_source{};
    ImageBGRA16 m_target{};
};

struct ComputeFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(dialog.CreateFromLayout(DialogRig::Layout(kPlainLayout)), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
    }
    DialogRig rig;
    CComputeDlg dialog;
};

TEST_F(ComputeFixture, ThreeChangesDuringARunGiveOneMoreRunWithTheLastValues)
{
    dialog.m_algorithm.m_hold = true;
    dialog.m_algorithm.m_holdRuns = 1;  // the restart runs straight through
    dialog.m_control = 1;
    dialog.RequestCompute();
    dialog.m_algorithm.WaitStarted(1);
    for (int32_t v : {2, 3, 4}) {
        dialog.m_control = v;
        dialog.RequestCompute();
    }
    rig.PumpUntil([&] { return dialog.m_ends.size() == 2 && !dialog.IsComputing(); });
    EXPECT_EQ(dialog.m_algorithm.Values(), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(dialog.m_algorithm.m_cancelled.load(), 1);  // the first run stopped early
    EXPECT_EQ(dialog.m_ends, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(dialog.m_errors, 0);  // a run cancelled for a restart is no failure
    EXPECT_EQ(dialog.m_target.Pixels()[5].g, 4);
}

TEST_F(ComputeFixture, AChangeBeforeTheEndReportArrivesStillWaitsForIt)
{
    // The thread is idle once the run returned, but the dialog has not seen
    // its end yet: a change now must not start a second run over the first.
    dialog.m_control = 1;
    dialog.RequestCompute();
    CAlgorithmDialog::WaitForAlgorithmThread(false);
    dialog.m_control = 2;
    dialog.RequestCompute();
    EXPECT_EQ(dialog.m_restartPending, 1);
    rig.PumpUntil([&] { return dialog.m_ends.size() == 2 && !dialog.IsComputing(); });
    EXPECT_EQ(dialog.m_algorithm.Values(), (std::vector<int32_t>{1, 2}));
}

TEST_F(ComputeFixture, EveryGenuineFailureShowsTheErrorOnce)
{
    dialog.m_algorithm.m_fail = true;
    dialog.RequestCompute();
    rig.PumpUntil([&] { return dialog.m_ends.size() == 1; });
    EXPECT_EQ(dialog.m_errors, 1);
    // A run that ends while a restart is pending is not reported (its cancel
    // was asked); the restart runs, fails on its own and is reported.
    dialog.m_algorithm.m_hold = true;
    dialog.RequestCompute();
    dialog.m_algorithm.WaitStarted(2);
    dialog.RequestCompute();
    dialog.m_algorithm.m_hold = false;
    rig.PumpUntil([&] { return dialog.m_ends.size() == 3 && !dialog.IsComputing(); });
    EXPECT_EQ(dialog.m_algorithm.m_started.load(), 3);
    EXPECT_EQ(dialog.m_errors, 2);
}

TEST_F(ComputeFixture, OkWaitsForTheRunAndCancelStopsIt)
{
    dialog.m_algorithm.m_hold = true;
    dialog.RequestCompute();
    dialog.m_algorithm.WaitStarted(1);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        dialog.m_algorithm.m_hold = false;
    });
    EXPECT_EQ(dialog.OnOK(), 1);
    release.join();
    EXPECT_EQ(dialog.m_result, 1);
    EXPECT_FALSE(CAlgorithmThread::Get().IsBusy());
    EXPECT_EQ(dialog.m_algorithm.m_cancelled.load(), 0);  // finished, not cancelled
    EXPECT_EQ(dialog.m_target.Pixels()[0].b, 0);

    dialog.m_algorithm.m_hold = true;
    dialog.m_result = 0;
    dialog.RequestCompute();
    dialog.m_algorithm.WaitStarted(2);
    dialog.OnCancel();
    EXPECT_EQ(dialog.m_result, 2);
    EXPECT_FALSE(CAlgorithmThread::Get().IsBusy());
    EXPECT_EQ(dialog.m_algorithm.m_cancelled.load(), 1);
    EXPECT_EQ(GetSpriteProgressReceiver().Target(), nullptr);
}

TEST_F(ComputeFixture, ProgressBarsFillFromTheLeftAndFromTheBottom)
{
    ASSERT_TRUE(dialog.m_surface.HasPixels() || dialog.EnsureSurface());
    auto grey = [&](int32_t x, int32_t y) { return int{dialog.m_surface.Row(y)[x].g}; };
    dialog.m_progressRect = {10, 40, 290, 60};
    dialog.m_progressPercent = 50;
    dialog.DrawProgress();
    const std::pair<int32_t, int> row[] = {{10, 32}, {11, 64}, {15, 33}, {149, 127}, {150, 64}, {151, 0}, {289, 0}};
    for (auto [x, g] : row) EXPECT_EQ(grey(x, 45), g) << x;
    EXPECT_EQ(dialog.m_surface.Row(45)[11].b, 64);
    EXPECT_EQ(dialog.m_progressDirty.load(), 0);

    dialog.m_progressRect = {10, 250, 30, 420};
    dialog.m_progressPercent = 10;
    dialog.DrawProgress();
    const std::pair<int32_t, int> column[] = {{419, 64}, {415, 33}, {403, 76}, {402, 0}, {250, 0}};
    for (auto [y, g] : column) EXPECT_EQ(grey(20, y), g) << y;

    // Reports: above 100 counts as 100; the same value again is no change.
    SpriteMessage m;
    m.code = kSmAlgorithm;
    m.p1 = 150;
    dialog.OnMessage(m);
    EXPECT_EQ(dialog.m_progressPercent.load(), 100);
    EXPECT_EQ(dialog.m_progressDirty.load(), 1);
    dialog.m_progressDirty = 0;
    m.p1 = 100;
    dialog.OnMessage(m);
    EXPECT_EQ(dialog.m_progressDirty.load(), 0);
}

TEST_F(ComputeFixture, FitToWorkspaceCoversTheTabFrameLessTheMargin)
{
    dialog.FitToWorkspace(40);
    EXPECT_EQ(dialog.m_left, 40);
    EXPECT_EQ(dialog.m_top, 60);
    EXPECT_EQ(dialog.Width(), 720);
    EXPECT_EQ(dialog.Height(), 520);
    EXPECT_EQ(dialog.m_closeButton.m_left, 720 - 27);
}

// The progress dialog on the current layer of a document with a selection:
// selected pixels take the result, unselected ones keep every channel, and
// partly selected ones mix B, G and R with the result's alpha.
struct ProgressFixture : ::testing::Test {
    void SetUp() override
    {
        ScopedImage<ImageBGRA16> image;
        FillNoise(*image, 6, 2, 11);
        doc.m_width = 6;
        doc.m_height = 2;
        ASSERT_GE(doc.AddLayerFromImage(*image, u"layer", -1), 0);
        doc.SetActiveLayer(0);
        ASSERT_EQ(CopyImageBGRA16(original, doc.GetCurrentLayerImage()), 1);
        rig.document = &doc;
    }
    void TearDown() override { FreeImageBuffer(original); }
    DialogRig rig;
    CBVDoc doc;
    ImageBGRA16 original{};
    CSlowFill algorithm;
    SlowParams params;
};

TEST_F(ProgressFixture, SelectionLimitsTheChange)
{
    ASSERT_EQ(CreateGray8(doc.m_selection, 6, 2), 1);
    const uint8_t values[12] = {255, 0, 64, 128, 1, 254, 255, 255, 0, 0, 200, 255};
    std::memcpy(doc.m_selection.data, values, 12);
    params.value = 30000;
    EXPECT_EQ(RunAlgorithmWithProgress(&algorithm, &params, u"Fill", nullptr), 1);
    const ImageBGRA16& layer = *doc.GetCurrentLayerImage();
    for (int i = 0; i < 12; ++i) {
        const Pixel16 o = original.Pixels()[i];
        const Pixel16 n = layer.Pixels()[i];
        const int m = values[i];
        if (m == 0) {
            EXPECT_EQ(std::memcmp(&o, &n, 8), 0) << i;
            continue;
        }
        const int expected = 30000 + (int{o.g} - 30000) * (255 - m) / 255;
        EXPECT_EQ(n.g, expected) << i;
        EXPECT_EQ(n.a, o.a) << i;  // the algorithm kept the source's alpha
    }
    EXPECT_EQ(doc.m_modified, 1);
}

TEST_F(ProgressFixture, FailedOrStoppedRunLeavesTheTargetAsItWas)
{
    algorithm.m_fail = true;
    params.value = 1;
    EXPECT_EQ(RunAlgorithmWithProgress(&algorithm, &params, u"Fill", nullptr), 0);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));

    // Closed by the user while the run holds: cancelled, waited for and undone.
    CSlowFill held;
    held.m_hold = true;
    ResetKeyRepeatFilter();
    rig.rig.host.ScriptKey(platform::VK_ESCAPE);
    EXPECT_EQ(RunAlgorithmWithProgress(&held, &params, u"Fill", nullptr), 0);
    EXPECT_FALSE(CAlgorithmThread::Get().IsBusy());
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));
}

}  // namespace

namespace {

TEST(DialogHost, WithoutHooksOrMainWindowTheWindowIsTheWorkspace)
{
    DialogRig rig;
    GetDialogHost() = DialogHost{};
    EXPECT_EQ(CurrentEditDoc(), nullptr);
    EXPECT_EQ(CurrentEditHistory(), nullptr);
    CComputeDlg dialog;
    ASSERT_EQ(dialog.CreateFromLayout(DialogRig::Layout(kPlainLayout)), 1);
    dialog.FitToWorkspace(0);
    EXPECT_EQ(dialog.Width(), rig.rig.window->LogicalWidth());
    EXPECT_EQ(dialog.Height(), rig.rig.window->LogicalHeight());
}

}  // namespace
