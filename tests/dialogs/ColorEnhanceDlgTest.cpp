// The vivid colour chooser: preview sizes, the three variants computed in
// turn, the unchanged layer committing nothing, the chosen variant equal to
// its algorithm on the whole layer with one unreplayed step, and a failed
// full-size run that leaves the layer untouched and the dialog open.
#include <gtest/gtest.h>

#include "app/DialogTestRig.h"
#include "dialogs/DialogFixture.h"
#include "core/HistoryStore.h"
#include "dialogs/ColorEnhanceDlg.h"
#include "dialogs/DialogLaunchers.h"
#include "support/TempDir.h"
#include "ui/UIResources.h"

namespace {

// A chooser whose full-size run fails; error boxes are counted.
class CFailingEnhanceDlg : public CColorEnhanceDlg {
public:
    // Lets the preview variants run as usual and replaces the full-size run with one that fails,
    // so the dialog's error path can be reached on demand.
    void RunVariant(int32_t kind) override
    {
        if (kind != kCompareFullRun) {
            CColorEnhanceDlg::RunVariant(kind);
            return;
        }
        m_fill.m_fail = true;
        // m_full is freed before it is created again, so an image from an earlier run is not
        // leaked. The preview's size is enough because the result of a failed run is not used.
        FreeImageBuffer(m_full);
        CreateImageBGRA16(m_full, m_small[0].width, m_small[0].height);
        // The run gets pointers, so the algorithm, images and parameters are members and stay
        // alive until it ends.
        StartRun(&m_fill, &m_small[0], &m_full, &m_block, kCompareFullRun);
    }
    // Counts the error instead of showing a box that would wait for a user.
    void ShowAlgorithmError() override { ++errors; }
    CSlowFill m_fill;
    SlowParams m_block{};
    int errors = 0;
};

struct EnhanceFixture : NoiseDocumentFixture {
    // At 40 x 30 the layer is below the preview limit, so the previews have the layer's size and
    // can be compared with the original directly.
    void SetUp() override { MakeNoiseDocument(40, 30, 5); }
    // Opens the dialog and waits for the three variants.
    void Open(CColorEnhanceDlg& dialog)
    {
        ASSERT_EQ(dialog.CreateFromTemplate(kCompareLayout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
        Settle(dialog);
        // Index 0 is the unchanged layer, so the check starts at 1. Each variant must differ
        // visibly from the original.
        for (int32_t i = 1; i < 4; ++i) EXPECT_FALSE(SamePixels(dialog.m_small[i], original)) << i;
    }
    // The variants are computed one after another, so the wait also covers a pending restart and
    // does not end between two of them.
    void Settle(CColorEnhanceDlg& dialog)
    {
        rig.rig.host.PumpPending();
        rig.PumpUntil([&] { return !dialog.IsComputing() && !dialog.m_restartPending; });
    }
    // A p1 of 1 makes this a click. The view's index is the number of the variant it chooses.
    void Pick(CColorEnhanceDlg& dialog, int32_t view)
    {
        SpriteMessage m{};
        m.code = kSmPicViewChanged;
        m.p1 = 1;
        m.sender = &dialog.m_views[view];
        dialog.OnMessage(m);
    }
};

TEST(ComparePreview, LargeLayersAreFittedInto1280)
{
    const struct {
        // The longer side is brought down to 1280 and the other follows: 3000 * 1280 / 4000 = 960.
        // Smaller layers are not enlarged. For 5000 x 2 the height works out at 0.512 and must
        // come out as 1, as an image needs at least one row.
        int32_t w, h, outW, outH;
    } cases[] = {{4000, 3000, 1280, 960}, {1000, 800, 1000, 800}, {3000, 4000, 960, 1280},
                 {1280, 1280, 1280, 1280}, {5000, 2, 1280, 1}};
    for (const auto& c : cases) {
        int32_t w = 0, h = 0;
        ComparePreviewSize(c.w, c.h, w, h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    }
}

TEST_F(EnhanceFixture, TheUnchangedLayerCommitsNothing)
{
    CColorEnhanceDlg dialog;
    Open(dialog);
    Pick(dialog, 0);
    // Choosing the unchanged layer closes the dialog with the cancel result 2, without a full-size
    // run or a history entry.
    EXPECT_EQ(dialog.OnOK(), 0);
    EXPECT_EQ(dialog.m_result, 2);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));
    EXPECT_TRUE(store.m_entries.empty());
}

TEST_F(EnhanceFixture, TheChosenVariantIsItsAlgorithmOnTheWholeLayer)
{
    CColorEnhanceDlg dialog;
    Open(dialog);
    Pick(dialog, 2);
    EXPECT_EQ(dialog.m_chosen, 2);
    // OnOK starts the full-size run and the layer is written when that ends, so the result is read
    // after Settle.
    dialog.OnOK();
    Settle(dialog);
    EXPECT_EQ(dialog.m_result, 1);
    ColorAdjustParams params{};
    params.size = sizeof params;
    // Variant 2 equals a plain saturation of 25 with the other settings at 0.
    params.saturation = 25;
    CColorAdjust direct;
    ScopedImage<ImageBGRA16> in, out;
    ASSERT_EQ(CopyImageBGRA16(*in, &original), 1);
    ASSERT_EQ(CreateImageBGRA16(*out, original.width, original.height), 1);
    // The algorithm is given pointers, so both images and the parameters have to live until Run
    // returns.
    direct.SetImages(in.get(), out.get(), &params);
    ASSERT_EQ(direct.Run(), 1);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), *out));
    ASSERT_EQ(store.m_entries.size(), 1u);
    const HistoryEntry& e = store.m_entries[0];
    EXPECT_EQ(e.hasStep, 0);
    EXPECT_EQ(e.stepType, 0);
    EXPECT_EQ(std::u16string(e.name), std::u16string(GetLocalString(u"SaturateImprove")));
    EXPECT_TRUE(HasAdjustmentDialog(kCommandColorEnhance));
}

TEST_F(EnhanceFixture, ZoomingOneViewZoomsTheOthers)
{
    CColorEnhanceDlg dialog;
    Open(dialog);
    dialog.m_views[1].SetZoom(2.0);
    // SetZoom changes one view. The message that follows, with p1 = 0 for a zoom, is what makes
    // the dialog copy it to the others.
    SpriteMessage m{};
    m.code = kSmPicViewChanged;
    m.p1 = 0;
    m.sender = &dialog.m_views[1];
    dialog.OnMessage(m);
    for (const CSPicView& view : dialog.m_views) EXPECT_DOUBLE_EQ(view.m_zoom, 2.0);
    EXPECT_EQ(dialog.m_chosen, 0);  // a zoom chooses nothing
}

TEST_F(EnhanceFixture, AFailedFullSizeRunLeavesTheLayerAndTheDialogOpen)
{
    CFailingEnhanceDlg dialog;
    Open(dialog);
    Pick(dialog, 3);
    dialog.OnOK();
    Settle(dialog);
    EXPECT_EQ(dialog.errors, 1);
    // The result stays 0 because the failed run must not close the dialog. Control 1 is enabled
    // again, so the user can make another attempt.
    EXPECT_EQ(dialog.m_result, 0);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));
    EXPECT_TRUE(store.m_entries.empty());
    EXPECT_EQ(dialog.GetControl(1)->m_enabled, 1);
}

}  // namespace
