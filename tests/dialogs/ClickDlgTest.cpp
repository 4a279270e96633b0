// The point-click dialogs: the sampled disc follows the before view's zoom,
// only the before view takes clicks, a transparent spot starts no spot
// metering run while white balance still runs, the first good run shows the
// views side by side, and OK records one step that schemes do not replay.
#include <gtest/gtest.h>

#include "app/CurveBox.h"
#include "app/DialogTestRig.h"
#include "core/HistoryStore.h"
#include "dialogs/DialogFixture.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/SpotMeteringDlg.h"
#include "dialogs/WBDlg.h"
#include "support/TempDir.h"
#include "ui/UIResources.h"

namespace {

// Builds an 80 x 60 document whose columns from 60 on are transparent. There is no opening step,
// so the first entry in the history is the dialog's own.
struct ClickFixture : ::testing::Test {
    void SetUp() override
    {
        ScopedImage<ImageBGRA16> image;
        FillNoise(*image, 80, 60, 9);
        // The right quarter is transparent.
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 60; x < 80; ++x) image->Row(y)[x].a = 0;
        // A fatal failure inside the helper would end only the helper. The macro ends SetUp too,
        // so no test runs on a half loaded document.
        ASSERT_NO_FATAL_FAILURE(LoadDialogDocument(*image, doc, original, store, dir, rig));
    }
    void TearDown() override { FreeImageBuffer(original); }
    void Open(CClickDlg& dialog)
    {
        ASSERT_EQ(dialog.CreateFromTemplate(kClickLayout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
    }
    // Sends a click at picture position x, y as if from the given view, then waits. A pending
    // restart counts as busy, otherwise the wait could end between two runs.
    void Click(CClickDlg& dialog, CSPicView& view, int32_t x, int32_t y)
    {
        SpriteMessage m{};
        m.code = kSmPicViewChanged;
        m.p1 = 1;
        m.p2 = x + (y << 16);
        m.sender = &view;
        dialog.OnMessage(m);
        rig.rig.host.PumpPending();
        rig.PumpUntil([&] { return !dialog.IsComputing() && !dialog.m_restartPending; });
    }

    DialogRig rig;
    TempDir dir;
    CBVDoc doc;
    HistoryStore store;
    ImageBGRA16 original{};
};

TEST_F(ClickFixture, SpotDiscKeepsItsScreenSize)
{
    CSpotMeteringDlg dialog;
    Open(dialog);
    EXPECT_EQ(dialog.m_viewMode, kViewBefore);
    const struct {
        double zoom;
        // The radius is divided by the zoom, and the fraction is lost: 16 / 0.3 = 53.3 gives 53.
        // For white balance 1 / 4.0 gives 0, which is raised to 1 so that a pixel is still
        // sampled.
        int32_t spot, wb;
    } cases[] = {{1.0, 16, 1}, {0.5, 32, 2}, {4.0, 4, 1}, {0.3, 53, 3}};
    for (const auto& c : cases) {
        dialog.m_beforeView.m_zoom = c.zoom;
        EXPECT_EQ(dialog.RadiusForZoom(16), c.spot) << c.zoom;
        EXPECT_EQ(std::max(1, dialog.RadiusForZoom(1)), c.wb) << c.zoom;
    }
    dialog.m_beforeView.m_zoom = 0.5;
    Click(dialog, dialog.m_beforeView, 20, 30);
    // At zoom 0.5 the disc reaches from column -12 to 52. It passes the left edge but stays clear
    // of the transparent columns, so the average is opaque.
    const Pixel16 want = SampleAverageColor(&original, 32, 20, 30);
    EXPECT_EQ(dialog.m_sampled.r, want.r);
    EXPECT_EQ(dialog.m_sampled.a, want.a);
    EXPECT_EQ(dialog.m_viewMode, kViewSideBySide);
    EXPECT_FALSE(SamePixels(*doc.GetCurrentLayerImage(), original));
}

TEST_F(ClickFixture, OnlyTheBeforeViewTakesClicksAndATransparentSpotDoesNothing)
{
    CSpotMeteringDlg dialog;
    Open(dialog);
    Click(dialog, dialog.m_afterView, 20, 30);
    // Alpha 0 means nothing has been sampled yet, so the click on the after view was ignored.
    EXPECT_EQ(dialog.m_sampled.a, 0);
    Click(dialog, dialog.m_beforeView, 75, 30);  // wholly in the transparent part
    EXPECT_EQ(dialog.m_sampled.a, 0);
    // The sampled alpha is 0 again, so no run starts: the view does not change and the layer keeps
    // its pixels.
    EXPECT_EQ(dialog.m_viewMode, kViewBefore);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));
}

TEST_F(ClickFixture, WhiteBalanceSamplesThePixelAndRecordsAnUnreplayedStep)
{
    CWBDlg dialog;
    Open(dialog);
    Click(dialog, dialog.m_beforeView, 10, 12);
    // The picture is noise, so a sample that took in neighbouring pixels would not equal this one.
    const Pixel16 p = original.Row(12)[10];
    EXPECT_EQ(dialog.m_sampled.b, p.b);
    EXPECT_EQ(dialog.m_sampled.g, p.g);
    EXPECT_EQ(dialog.m_sampled.r, p.r);
    EXPECT_EQ(dialog.m_sampled.a, 65535);
    EXPECT_EQ(dialog.m_viewMode, kViewSideBySide);
    ASSERT_EQ(dialog.OnOK(), 1);
    ASSERT_EQ(store.m_entries.size(), 1u);
    const HistoryEntry& e = store.m_entries[0];
    // The entry has a name but no step type and no parameters, so there is nothing to replay.
    EXPECT_EQ(e.hasStep, 0);
    EXPECT_EQ(e.stepType, 0);
    EXPECT_EQ(e.paramLength, 0u);
    EXPECT_EQ(std::u16string(e.name), std::u16string(GetLocalString(u"WhiteBalance")));
    EXPECT_TRUE(HasAdjustmentDialog(kCommandSpotMetering));
    EXPECT_TRUE(HasAdjustmentDialog(kCommandWhiteBalance));
}

}  // namespace
