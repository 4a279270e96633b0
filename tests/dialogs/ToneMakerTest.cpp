// The RGB blender (weights that always add up to 100, handles that cannot
// cross, one message per drag) and the tone maker dialog around it: its
// block, the colour picker kept from cancelling, and its history step.
#include <gtest/gtest.h>

#include "app/DialogTestRig.h"
#include "core/HistoryStore.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/RGBBlender.h"
#include "dialogs/ToneMakerDlg.h"
#include "support/TempDir.h"

namespace {

// The blender is tested first without a dialog: its weights are normalised directly, then its two
// handles are dragged with mouse calls and the messages to the parent are counted. The tone maker
// tests put the whole dialog on a small noise document and replace its colour picker with a
// function that the fixture controls. Settle lets calculations finish before anything is read.
TEST(RGBBlender, NormalizedWeightsAlwaysAddUpTo100)
{
    const struct {
        int32_t in[3], out[3];
    } cases[] = {
        {{31, 60, 9}, {31, 60, 9}},  {{50, 50, 50}, {33, 33, 34}}, {{200, 0, 0}, {100, 0, 0}},
        {{0, 0, 0}, {31, 60, 9}},    {{1, 1, 0}, {50, 50, 0}},      {{10, 10, 10}, {33, 33, 34}},
    };
    // Blue takes what rounding leaves over: 50, 50, 50 gives 33 and 33, then 100 - 66 = 34. Three
    // zeros have no ratio to keep, so the default 31, 60, 9 is used.
    for (const auto& c : cases) {
        CRGBBlender blender;
        blender.m_red = c.in[0];
        blender.m_green = c.in[1];
        blender.m_blue = c.in[2];
        blender.NormalizeWeights();
        EXPECT_EQ(blender.m_red, c.out[0]) << c.in[0] << " " << c.in[1] << " " << c.in[2];
        EXPECT_EQ(blender.m_green, c.out[1]);
        EXPECT_EQ(blender.m_blue, c.out[2]);
    }
}

TEST(RGBBlender, HandlesDragWithoutCrossingAndEachDragPostsOnce)
{
    DialogRig rig;
    CProbeSprite* parent = rig.rig.Probe(0, 0, 400, 100);
    auto* blender = rig.rig.Probe<CRGBBlender>(50, 20, 250, 40, parent);
    blender->MarkDirty();
    // A frame is drawn before the handle positions are read. They count from the blender's own
    // left edge, with a width of 250 - 50 = 200.
    rig.rig.Frame();
    ASSERT_EQ(blender->m_firstX, 62);    // 200 x 31 %
    ASSERT_EQ(blender->m_secondX, 182);  // 200 x 91 %
    // The first move has no button down and only brings the mouse over the handle. Press, move and
    // release then make one complete drag.
    auto drag = [&](int32_t from, int32_t to) {
        blender->OnMouseMove(from, 10, 0);
        blender->OnLButtonDown(from, 10, platform::MK_LBUTTON);
        blender->OnMouseMove(to, 10, platform::MK_LBUTTON);
        blender->OnLButtonUp(to, 10, 0);
        rig.rig.Frame();
    };
    // The first handle to the far left: no red, green takes the rest.
    drag(62, -30);
    EXPECT_EQ(blender->m_red, 0);
    // The second handle stays at 182, or 91 %, so green grows from 60 to 91 and blue keeps its 9.
    EXPECT_EQ(blender->m_green, 91);
    EXPECT_EQ(blender->m_blue, 9);
    // The second handle dragged past the first stops on it.
    drag(182, -10);
    EXPECT_EQ(blender->m_red + blender->m_green + blender->m_blue, 100);
    // The first handle is at 0 by now, so the second stops there too, and blue gets the full 100.
    EXPECT_EQ(blender->m_green, 0);
    EXPECT_EQ(blender->m_blue, 100);
    // A move without a press on a handle changes nothing.
    blender->OnMouseMove(120, 10, 0);
    blender->OnLButtonDown(120, 10, platform::MK_LBUTTON);
    blender->OnLButtonUp(120, 10, 0);
    // The messages are posted, so they must be delivered before they are counted.
    rig.rig.host.PumpPending();
    int ends = 0;
    for (const SpriteMessage& m : parent->messages) ends += m.code == kSmViewChanged;
    EXPECT_EQ(ends, 2);
}

struct ToneMakerFixture : ::testing::Test {
    void SetUp() override
    {
        ScopedImage<ImageBGRA16> image;
        FillNoise(*image, 24, 16, 3);
        doc.m_width = 24;
        doc.m_height = 16;
        ASSERT_GE(doc.AddLayerFromImage(*image, u"layer", -1), 0);
        doc.SetActiveLayer(0);
        ASSERT_EQ(HistoryCreateSwapFileAt(store, &doc, platform::ToUtf16(dir.File("his"))), 1);
        rig.document = &doc;
        rig.history = &store;
        ASSERT_EQ(dialog.CreateFromTemplate(kToneMakerLayout), 1);
        // Set before OnInitDialog, so no real picker can open. An answer with alpha 0 means
        // cancelled: the initial colour goes back with alpha 0, which the dialog must not store.
        dialog.m_pickColour = [this](const Pixel16& initial) {
            ++picks;
            return answer.a != 0 ? answer : Pixel16{initial.b, initial.g, initial.r, 0};
        };
        ASSERT_EQ(dialog.OnInitDialog(), 1);
        Settle();
    }
    void Settle()
    {
        // Queued messages go first, because one of them may start a calculation. Otherwise the
        // wait could end at once, before the run has begun.
        rig.rig.host.PumpPending();
        rig.PumpUntil([&] { return !dialog.IsComputing() && !dialog.m_restartPending; });
    }
    void Click(int32_t button)
    {
        SpriteMessage m{};
        m.code = kSmPanelClicked;
        m.p1 = button;
        m.sender = &dialog.m_colourPanel;
        dialog.OnMessage(m);
        Settle();
    }

    DialogRig rig;
    TempDir dir;
    CBVDoc doc;
    HistoryStore store;
    // Declared after the rig, document and history, so it is destroyed before the things it works
    // on.
    CToneMakerDlg dialog;
    Pixel16 answer{};
    int picks = 0;
};

TEST_F(ToneMakerFixture, StartBlockAndStep)
{
    // A reference to the live block, so the last comparison uses the values the dialog holds after
    // OK.
    const ToneMakerParams& p = dialog.m_params;
    EXPECT_EQ(p.weightRed + p.weightGreen + p.weightBlue, 100);
    EXPECT_EQ(p.weightRed, 31);
    EXPECT_EQ(p.monochrome, 100);
    EXPECT_EQ(p.toning, 20);
    EXPECT_EQ(p.shadow.red, 15000);
    EXPECT_EQ(p.midtone.green, 32768);
    EXPECT_EQ(p.highlight.blue, 50000);
    ASSERT_EQ(dialog.OnOK(), 1);
    const HistoryEntry& e = store.m_entries.back();
    EXPECT_EQ(e.hasStep, 1);
    EXPECT_EQ(e.stepType, kStepToneMaker);
    ASSERT_EQ(e.paramLength, sizeof(ToneMakerParams));
    EXPECT_EQ(std::memcmp(e.params, &p, sizeof p), 0);
}

TEST_F(ToneMakerFixture, CancelledPickerKeepsTheColourAndAPickedOneIsUsed)
{
    Click(kToneShadowButton + 1);  // the picker is cancelled
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(dialog.m_params.midtone.red, 32768);
    // Still 65535, so the cancelled answer with its alpha of 0 was not written into the block.
    EXPECT_EQ(dialog.m_params.midtone.unused, 65535);
    // The order is blue, green, red, alpha: 60000 is red and 1000 is blue, so swapped channels
    // would be noticed.
    answer = Pixel16{1000, 2000, 60000, 65535};
    Click(kToneShadowButton + 2);
    EXPECT_EQ(dialog.m_params.highlight.red, 60000);
    EXPECT_EQ(dialog.m_params.highlight.blue, 1000);
    EXPECT_TRUE(dialog.m_colourPanel.m_strip.HasPixels());
    EXPECT_TRUE(HasAdjustmentDialog(kCommandToneMaker));
}

}  // namespace
