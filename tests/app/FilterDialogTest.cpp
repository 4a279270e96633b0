// The filter dialog base: the layer previewed live from its before copy,
// Cancel giving back the opening state bit for bit (with and without Apply),
// Apply and OK settling every run first, the view modes, the blend and mask
// rules at document positions, the named-mask menu limit and the replayable
// rule of the history step.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "DialogTestRig.h"
#include "app/FilterBlend.h"
#include "app/FilterBlendDlg.h"
#include "app/FilterDialog.h"
#include "core/BlendModes.h"
#include "core/DocMask.h"
#include "core/HistoryStore.h"
#include "support/TempDir.h"
#include "ui/SliderSprite.h"

namespace {

// Backup files of these tests go to a folder of their own.
struct PrivateTempRoot {
    PrivateTempRoot()
    {
        // A root already chosen in the environment wins. Members are initialised before the
        // constructor body runs, so dir exists here although it is declared below.
        if (std::getenv("BREVANT_TMP") == nullptr) ::setenv("BREVANT_TMP", dir.Path().c_str(), 1);
    }
    TempDir dir;
};
// A namespace-scope object is constructed before main, so the variable is set before the first
// test runs, and the folder stays until the process ends.
PrivateTempRoot g_tempRoot;

constexpr int32_t kControlsWidth = 150;  // 100 units
constexpr const char* kFilterLayout =
    "dialog 902 100 120 \"Filter\"\n"
    "Button 1 5 90 30 14 \"OK\"\n"
    "Button 2 40 90 30 14 \"Cancel\"\n"
    "Button 1049 75 90 20 14 \"dlgApply\"\n";

// The sprite's shown flag (the picture view has a rectangle of that name).
int32_t Shown(const CSPicView& view)
{
    return static_cast<const CSprite&>(view).m_visible.load();
}

// The dialog under test, with CSlowFill as its filter and m_control in place of real controls.
// m_applyErrors counts the errors that would be shown, and m_backupFails makes the backup fail on
// demand.
class CTestFilterDlg : public CFilterDialog {
public:
    void StartCompute() override
    {
        if (m_live == nullptr) return;
        // The value is read when a run starts and not when it is requested, so a request left
        // pending computes with the newest m_control.
        m_params.value = m_control;
        StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
    }
    void ShowApplyError() override { ++m_applyErrors; }
    int32_t WriteBackup() override { return m_backupFails ? 0 : CFilterDialog::WriteBackup(); }
    bool m_backupFails = false;
    CSlowFill m_algorithm;
    SlowParams m_params;
    int32_t m_control = 0;
    int m_applyErrors = 0;
};

// Each test gets a 12 x 6 document with one layer of noise and a copy of that layer to compare
// with. Members are destroyed in reverse order: the dialog first, then the document it works on,
// then the rig, whose destructor clears the dialog host.
struct FilterFixture : ::testing::Test {
    void SetUp() override
    {
        ScopedImage<ImageBGRA16> image;
        FillNoise(*image, 12, 6, 3);
        doc.m_width = 12;
        doc.m_height = 6;
        ASSERT_GE(doc.AddLayerFromImage(*image, u"layer", -1), 0);
        doc.SetActiveLayer(0);
        // Copied from the layer after it was added, not from the source image, so comparisons use
        // exactly the state the dialog finds.
        ASSERT_EQ(CopyImageBGRA16(original, doc.GetCurrentLayerImage()), 1);
        rig.document = &doc;
    }
    void TearDown() override { FreeImageBuffer(original); }
    // Creates and initialises the dialog as DoModal would.
    void Open()
    {
        dialog = std::make_unique<CTestFilterDlg>();
        ASSERT_EQ(dialog->CreateFromLayout(DialogRig::Layout(kFilterLayout)), 1);
        ASSERT_EQ(dialog->OnInitDialog(), 1);
    }
    // One change of the controls, computed to its end.
    void Change(int32_t value)
    {
        dialog->m_control = value;
        dialog->RequestCompute();
        // Both conditions are needed: when a run ends with a restart pending, another one is due,
        // and stopping at IsComputing alone could leave the layer with the older value.
        rig.PumpUntil([&] { return !dialog->IsComputing() && !dialog->m_restartPending; });
    }
    ImageBGRA16& Layer() { return *doc.GetCurrentLayerImage(); }

    DialogRig rig;
    CBVDoc doc;
    ImageBGRA16 original{};
    std::unique_ptr<CTestFilterDlg> dialog;
};

// The count of document reports goes 0, 2, 3: nothing for the result shown in the dialog's own
// view, two for the switch to the document view together with the result of 1100, and one more
// when Cancel puts the layer back.
TEST_F(FilterFixture, CancelGivesTheOpeningLayerBackBitForBit)
{
    Open();
    Change(1000);
    EXPECT_EQ(Layer().Pixels()[3].r, 1000);
    // The editor behind the dialog redraws per result only while it shows.
    EXPECT_EQ(rig.changes, 0);
    dialog->SetViewMode(kViewDocument);
    Change(1100);
    EXPECT_EQ(rig.changes, 2);
    dialog->OnCancel();
    EXPECT_EQ(rig.changes, 3);
    EXPECT_EQ(dialog->m_result, 2);
    EXPECT_TRUE(SamePixels(Layer(), original));
}

// After Apply the before copy is no longer the opening state: it holds 1000, then 2000. Cancel
// therefore can't restore from it and has to use the backup, which the first Apply wrote and the
// second must leave alone.
TEST_F(FilterFixture, ApplyChangeCancelRestoresThePreDialogLayer)
{
    Open();
    Change(1000);
    dialog->Apply();
    ASSERT_EQ(dialog->m_backupWritten, 1);
    const std::string backup = dialog->m_backupPath;
    EXPECT_TRUE(std::filesystem::exists(backup));
    EXPECT_EQ(dialog->m_before.Pixels()[0].g, 1000);  // the new starting point
    Change(2000);
    dialog->Apply();
    EXPECT_EQ(dialog->m_backupPath, backup);  // written once
    Change(3000);
    dialog->OnCancel();
    EXPECT_TRUE(SamePixels(Layer(), original));
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_EQ(dialog->m_applyErrors, 0);
}

// A failed backup must stop Apply before it moves the before copy, or Cancel would lose the only
// copy of the opening state. No Apply has taken place then, so the step also stays replayable.
TEST_F(FilterFixture, ApplyWhoseBackupFailsChangesNothing)
{
    Open();
    Change(1000);
    dialog->m_backupFails = true;
    dialog->Apply();
    EXPECT_EQ(dialog->m_applyErrors, 1);
    EXPECT_EQ(dialog->m_backupWritten, 0);
    EXPECT_TRUE(SamePixels(dialog->m_before, original));  // still the opening state
    EXPECT_TRUE(dialog->IsReplayable());
    dialog->m_backupFails = false;
    Change(2000);
    dialog->OnCancel();
    EXPECT_TRUE(SamePixels(Layer(), original));
}

TEST_F(FilterFixture, ApplyThenOkKeepsTheLastResultAndDropsTheBackup)
{
    Open();
    Change(1000);
    dialog->Apply();
    const std::string backup = dialog->m_backupPath;
    Change(1500);
    EXPECT_EQ(dialog->OnOK(), 1);
    EXPECT_EQ(Layer().Pixels()[7].b, 1500);
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_FALSE(dialog->IsReplayable());  // Apply was used
}

// Run 0 is held, and m_hold stays true all through Apply, so that run can end only by being
// cancelled. Apply returning with the values 1000 and 3000 thus shows that it settled the pending
// restart instead of waiting for the old run to finish.
TEST_F(FilterFixture, ApplyAndOkSettleAPendingRestartWithBlendAndMask)
{
    // Half the document selected: the settled result must be masked.
    ASSERT_EQ(CreateGray8(doc.m_selection, 12, 6), 1);
    // The width is even, so the parity of the index is that of the column: odd columns are
    // selected, even ones are not.
    for (int32_t i = 0; i < 72; ++i) doc.m_selection.data[i] = i % 2 ? 255 : 0;
    Open();
    dialog->m_blendOpacity = 50;
    dialog->m_algorithm.m_hold = true;
    dialog->m_algorithm.m_holdRuns = 1;
    dialog->m_control = 1000;
    dialog->RequestCompute();
    // Without this wait the second request could come before the first run has recorded its value,
    // and Values might not list 1000.
    dialog->m_algorithm.WaitStarted(1);
    dialog->m_control = 3000;
    dialog->RequestCompute();  // pending: runs inside Apply
    dialog->Apply();
    EXPECT_EQ(dialog->m_algorithm.Values(), (std::vector<int32_t>{1000, 3000}));
    for (int i = 0; i < 4; ++i) {
        const Pixel16 o = original.Pixels()[i];
        const Pixel16 n = Layer().Pixels()[i];
        if (i % 2) {
            // A before value of 10000 gives (500000 + 150000) / 100 = 6500. The mask is 255 here,
            // so the blended value is kept whole.
            EXPECT_EQ(n.g, (o.g * 50 + 3000 * 50) / 100) << i;
        } else {
            EXPECT_EQ(std::memcmp(&n, &o, 8), 0) << i;
        }
    }
    EXPECT_TRUE(SamePixels(dialog->m_before, Layer()));
    // The report of the run settled inside Apply changes nothing later on.
    rig.rig.host.PumpPending();
    EXPECT_TRUE(SamePixels(dialog->m_before, Layer()));

    // OK while a run holds: it waits and keeps a finished, masked result.
    dialog->m_algorithm.m_holdRuns = 3;
    dialog->m_control = 500;
    dialog->RequestCompute();
    dialog->m_algorithm.WaitStarted(3);
    // OnOK blocks this thread until the run ends, so the hold has to be lifted from another one.
    // The 100 ms give OnOK time to reach its wait.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        dialog->m_algorithm.m_hold = false;
    });
    EXPECT_EQ(dialog->OnOK(), 1);
    release.join();
    // The before copy is the result of Apply, so the opacity now mixes with that and not with the
    // opening layer: 6500 gives (6500 x 50 + 500 x 50) / 100 = 3500.
    const Pixel16 kept = dialog->m_before.Pixels()[1];
    EXPECT_EQ(Layer().Pixels()[1].g, (kept.g * 50 + 500 * 50) / 100);
    EXPECT_EQ(std::memcmp(&Layer().Pixels()[0], &original.Pixels()[0], 8), 0);
}

// With controls 150 wide the view area starts at 185 and ends at 795, so it is 610 wide and two
// views side by side get 305 each. In the document view the dialog shrinks to 185, where the views
// would begin.
TEST_F(FilterFixture, ViewModesPlaceTheViews)
{
    Open();
    const int32_t w = kControlsWidth;
    EXPECT_EQ(dialog->m_controlsWidth, w);
    EXPECT_EQ(dialog->Width(), 800);  // the whole workspace
    const int32_t h = dialog->Height();
    EXPECT_EQ(dialog->GetControl(1)->m_top, h - 40);
    EXPECT_EQ(dialog->GetControl(kApplyButtonId)->m_enabled, 0);
    const SpriteRect v = dialog->m_viewRect;
    EXPECT_EQ(v.left, w + 35);
    EXPECT_EQ(v.right, 795);
    const int32_t vw = v.right - v.left, vh = v.bottom - v.top;
    auto rect = [](const CSPicView& p) { return std::array<int32_t, 4>{p.m_left, p.m_top, p.Width(), p.Height()}; };
    using R = std::array<int32_t, 4>;
    EXPECT_EQ(dialog->m_viewMode, kViewAfter);
    EXPECT_EQ(Shown(dialog->m_afterView), 1);
    EXPECT_EQ(Shown(dialog->m_beforeView), 0);
    EXPECT_EQ(rect(dialog->m_afterView), (R{v.left, v.top, vw, vh}));
    dialog->SetViewMode(kViewSideBySide);
    EXPECT_EQ(rect(dialog->m_beforeView), (R{v.left, v.top, vw / 2, vh}));
    EXPECT_EQ(rect(dialog->m_afterView), (R{v.left + vw / 2, v.top, vw / 2, vh}));
    dialog->SetViewMode(kViewAboveBelow);
    EXPECT_EQ(rect(dialog->m_beforeView), (R{v.left, v.top, vw, vh / 2}));
    EXPECT_EQ(rect(dialog->m_afterView), (R{v.left, v.top + vh / 2, vw, vh / 2}));
    dialog->SetViewMode(kViewBefore);
    EXPECT_EQ(Shown(dialog->m_beforeView), 1);
    EXPECT_EQ(Shown(dialog->m_afterView), 0);
    dialog->SetViewMode(kViewDocument);
    EXPECT_EQ(dialog->Width(), w + 35);
    EXPECT_EQ(Shown(dialog->m_beforeView) + Shown(dialog->m_afterView), 0);
    dialog->SetViewMode(kViewDocument);  // the current mode again: nothing
    EXPECT_EQ(dialog->Width(), w + 35);
    dialog->SetViewMode(kViewAfter);
    EXPECT_EQ(dialog->Width(), 800);
    EXPECT_EQ(dialog->m_viewPanel.GetItem(kViewButtonFirst + kViewAfter)->checked, 1);
    EXPECT_EQ(dialog->m_viewPanel.GetItem(kViewButtonFirst + kViewDocument)->checked, 0);
    // Without a selection or masks there is no mask button.
    EXPECT_EQ(dialog->m_viewPanel.GetItem(kMaskButtonId), nullptr);
    dialog->OnCancel();
}

TEST_F(FilterFixture, ZoomAndScrollFollowBetweenTheViews)
{
    Open();
    dialog->SetViewMode(kViewSideBySide);
    dialog->m_beforeView.SetZoom(4.0);
    dialog->m_beforeView.SetOrigin(3, 2);
    // The message is sent by hand in place of the view's own report; the sender tells the dialog
    // which view to copy from.
    SpriteMessage m;
    m.code = kSmPicViewChanged;
    m.sender = &dialog->m_beforeView;
    dialog->OnMessage(m);
    EXPECT_DOUBLE_EQ(dialog->m_afterView.m_zoom, 4.0);
    EXPECT_EQ(dialog->m_afterView.m_visible.left, dialog->m_beforeView.m_visible.left);
    EXPECT_EQ(dialog->m_afterView.m_visible.top, dialog->m_beforeView.m_visible.top);
    dialog->OnCancel();
}

// Blend modes and opacity against the before pixel: N = 30000, O = 10000.
TEST(FilterBlend, ModesAndOpacity)
{
    struct Case {
        const char* what;
        uint8_t mode;
        int32_t opacity;
        uint16_t expected;
    };
    // Multiply rounds: 300000000 + 32767 shifted right by 16 is 4578. Darken at 40 stays 10000
    // because the mode already yields the before value, and mixing equal values changes nothing.
    const Case cases[] = {
        {"normal 100", kBlendNormal, 100, 30000},
        {"normal 25", kBlendNormal, 25, 15000},   // (10000 x 75 + 30000 x 25) / 100
        {"normal 0", kBlendNormal, 0, 10000},
        {"darken", kBlendDarken, 100, 10000},
        {"lighten", kBlendLighten, 100, 30000},
        {"difference", kBlendDifference, 100, 20000},
        {"multiply", kBlendMultiply, 100, static_cast<uint16_t>((30000u * 10000u + 0x7FFF) >> 16)},
        {"darken 40", kBlendDarken, 40, 10000},
        {"difference 50", kBlendDifference, 50, 15000},  // (10000 + 20000) / 2
    };
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> live, before;
        ASSERT_EQ(CreateImageBGRA16(*live, 3, 1), 1);
        ASSERT_EQ(CreateImageBGRA16(*before, 3, 1), 1);
        for (int i = 0; i < 3; ++i) {
            live->Pixels()[i] = Pixel16{30000, 30000, 30000, 1234};
            before->Pixels()[i] = Pixel16{10000, 10000, 10000, 65535};
        }
        BlendResultPixels(*live, *before, c.mode, c.opacity);
        EXPECT_EQ(live->Pixels()[2].g, c.expected) << c.what;
        EXPECT_EQ(live->Pixels()[2].a, 1234) << c.what;  // the result's alpha
    }
}

// The mask is read at document positions: a layer moved by (10, 5) takes
// the values 10 to the right and 5 down; its pixels outside the document
// always change.
TEST(FilterBlend, MaskAtDocumentPositions)
{
    // The 16 x 6 layer at (10, 5) covers columns 10 to 25 and rows 5 to 10, so only its first 10
    // columns and first 3 rows lie in the document.
    constexpr int32_t docW = 20, docH = 8;
    ScopedImage<Gray8> mask;
    ASSERT_EQ(CreateGray8(*mask, docW, docH), 1);
    // 37 is odd, so the 160 values all differ and a wrong row or column shows in the result.
    for (int32_t i = 0; i < docW * docH; ++i) mask->data[i] = static_cast<uint8_t>((i * 37) % 256);
    ScopedImage<ImageBGRA16> live, before;
    ASSERT_EQ(CreateImageBGRA16(*live, 16, 6), 1);
    ASSERT_EQ(CreateImageBGRA16(*before, 16, 6), 1);
    for (int64_t i = 0; i < live->pixelCount; ++i) {
        live->Pixels()[i] = Pixel16{30000, 30000, 30000, 100};
        before->Pixels()[i] = Pixel16{10000, 10000, 10000, 200};
    }
    ApplyMaskPixels(*live, *before, *mask, 10, 5);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const Pixel16 p = live->Row(y)[x];
            const int32_t dx = x + 10, dy = y + 5;
            if (dx >= docW || dy >= docH) {
                EXPECT_EQ(p.g, 30000) << x << "," << y;
                continue;
            }
            const int m = mask->Row(dy)[dx];
            if (m == 0) {
                EXPECT_EQ(p.a, 200);
                EXPECT_EQ(p.g, 10000);
            } else {
                // The step from the result toward the before value is negative, so the direction
                // of rounding matters: for mask 64 it is -3820000 / 255 = -14980.39, cut to
                // -14980, while rounding down would end at 15019.
                EXPECT_EQ(p.g, 30000 + (-20000 * (255 - m)) / 255) << m;
                EXPECT_EQ(p.a, 100);
            }
        }
    }
    // The worked value: mask 64 gives 15020 (truncation toward zero).
    EXPECT_EQ(30000 + (-20000 * (255 - 64)) / 255, 15020);
}

TEST_F(FilterFixture, MaskMenuChoicesAndTheNinetyEightMaskLimit)
{
    ASSERT_EQ(CreateGray8(doc.m_selection, 12, 6), 1);
    std::memset(doc.m_selection.data, 255, 72);
    for (int i = 0; i < 100; ++i) {
        auto mask = std::make_unique<DocMask>();
        ASSERT_EQ(CreateGray8(mask->plane, 4, 2), 1);
        std::memset(mask->plane.data, static_cast<int>(i), 8);
        mask->x = 2;
        mask->y = 1;
        mask->name[0] = u'm';
        doc.m_masks.push_back(std::move(mask));
    }
    Open();
    EXPECT_EQ(dialog->m_mask, doc.GetSelection());  // the selection from the start
    EXPECT_NE(dialog->m_viewPanel.GetItem(kMaskButtonId), nullptr);
    CSMenu menu;
    FillMaskMenu(menu, -1, doc);
    // The menu lists all 100 masks although only the first 98 can be chosen; the last two ids are
    // ignored below.
    EXPECT_EQ(menu.ItemCount(), 2u + 1u + 100u);  // whole, selection, separator, masks
    EXPECT_EQ(menu.Item(1).checked, 1);
    Change(100);

    dialog->OnMaskChoice(kMaskMenuFirstMask + 97);  // the 98th mask
    rig.PumpUntil([&] { return !dialog->IsComputing(); });
    EXPECT_EQ(dialog->m_chosenMask, 97);
    ASSERT_EQ(dialog->m_mask, &dialog->m_ownMask);
    EXPECT_EQ(dialog->m_ownMask.Row(1)[2], 97);  // placed at the mask's offset
    EXPECT_EQ(dialog->m_ownMask.Row(0)[0], 0);
    for (int32_t id : {kMaskMenuFirstMask + 98, kMaskMenuFirstMask + 99}) {
        SpriteMessage m;
        m.code = kSmMenuCommand;
        m.p1 = id;
        dialog->OnMessage(m);
        EXPECT_EQ(dialog->m_chosenMask, 97) << id;
    }
    dialog->OnMaskChoice(kMaskMenuWhole);
    EXPECT_EQ(dialog->m_mask, nullptr);
    EXPECT_EQ(dialog->m_chosenMask, -1);
    rig.PumpUntil([&] { return !dialog->IsComputing(); });
    // Pixel 0 lay outside the named mask, so the 100 shows that the change of mask led to a new
    // computation.
    EXPECT_EQ(Layer().Pixels()[0].g, 100);  // the whole layer again
    dialog->OnCancel();
    EXPECT_TRUE(SamePixels(Layer(), original));
}

TEST_F(FilterFixture, StepIsReplayableOnlyWithoutMaskApplyBlendOrFade)
{
    struct Case {
        const char* what;
        bool mask;
        bool apply;
        uint16_t mode;
        uint16_t opacity;
        bool replayable;
    };
    const Case cases[] = {
        {"plain", false, false, 0, 100, true},       {"mask", true, false, 0, 100, false},
        {"applied", false, true, 0, 100, false},     {"darken", false, false, 1, 100, false},
        {"opacity 99", false, false, 0, 99, false},  {"opacity 0", false, false, 0, 0, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        HistoryStore store;
        ASSERT_EQ(HistoryCreateSwapFileAt(store, &doc, platform::ToUtf16(dir.File(c.what))), 1);
        rig.history = &store;
        Open();
        // The selection is empty and no run is made here; a mask pointer that is set is enough to
        // rule the step out.
        if (c.mask) dialog->m_mask = &doc.m_selection;
        dialog->m_blendMode = c.mode;
        dialog->m_blendOpacity = c.opacity;
        if (c.apply) {
            Change(5);
            dialog->Apply();
        }
        ASSERT_EQ(dialog->OnOK(), 1);
        const uint8_t block[4] = {4, 0, 9, 9};
        ASSERT_EQ(dialog->AddHistory(kStepBrightnessContrast, u"hisBricon", 4, block), 1) << c.what;
        // The entry is added in every case. When the step can't be replayed it only goes without
        // its type and parameters.
        const HistoryEntry& e = store.m_entries.back();
        EXPECT_EQ(e.hasStep, c.replayable ? 1 : 0) << c.what;
        EXPECT_EQ(e.stepType, c.replayable ? kStepBrightnessContrast : 0) << c.what;
        EXPECT_EQ(e.paramLength, c.replayable ? 4u : 0u) << c.what;
        // The store dies with this pass of the loop, so the dialog goes first and the rig must not
        // keep its address.
        dialog.reset();
        rig.history = nullptr;
    }
}

}  // namespace

namespace {

TEST_F(FilterFixture, BlendDialogRecomputesOnlyForAChange)
{
    Open();
    Change(100);
    const int runs = dialog->m_algorithm.m_started.load();
    ResetKeyRepeatFilter();
    // Queued before the call, because the blend dialog takes it as its answer while
    // ShowBlendDialog is running.
    rig.rig.host.ScriptKey(platform::VK_RETURN);
    dialog->ShowBlendDialog();  // OK with the same mode and opacity
    EXPECT_EQ(dialog->m_algorithm.m_started.load(), runs);

    // The dialog itself: the slider bound to the opacity, a menu choice of
    // the mode with its caption.
    CFilterBlendDlg blend;
    ASSERT_EQ(blend.CreateFromTemplate(kFilterBlendLayout), 1);
    // Set before OnInitDialog, which passes the value on to the slider; OnOK brings the slider's
    // value back.
    blend.m_blendOpacity = 40;
    ASSERT_EQ(blend.OnInitDialog(), 1);
    auto* slider = dynamic_cast<CSliderSprite*>(blend.GetControl(kBlendOpacitySliderId));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->m_value, 40);
    ASSERT_NE(blend.m_modeButton, nullptr);
    EXPECT_EQ(std::u16string(blend.m_modeButton->Caption()), GetLocalString(u"bmnormal"));
    SpriteMessage m;
    m.code = kSmMenuCommand;
    m.p1 = kBlendMenuBase + kBlendMultiply;
    blend.OnMessage(m);
    EXPECT_EQ(blend.m_blendMode, kBlendMultiply);
    EXPECT_EQ(std::u16string(blend.m_modeButton->Caption()), GetLocalString(u"bmmul"));
    slider->SetValue(false, 70);
    EXPECT_EQ(blend.OnOK(), 1);
    EXPECT_EQ(blend.m_blendOpacity, 70);
    CSMenu menu;
    BuildBlendModeMenu(menu);
    ASSERT_EQ(menu.ItemCount(), 9u);
    EXPECT_EQ(menu.Item(4).command, 23006);
    dialog->OnCancel();
}

}  // namespace
