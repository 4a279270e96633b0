// The content-aware resize dialog: the presets offered by orientation, the
// analysis and first preview at the layer's size (OK then closes as Cancel),
// a preset's handle, a drag past the frame's corner (the target stays at
// least 1), OK writing the carved layer with one unreplayed step that undo
// takes back, a protect change followed by a fresh preview, and No to the
// mask question cutting the selection to the new size.
#include <gtest/gtest.h>

#include <cstring>

#include "app/DialogTestRig.h"
#include "dialogs/DialogFixture.h"
#include "app/FilterDialog.h"
#include "core/HistoryStore.h"
#include "dialogs/ContentResizeDlg.h"
#include "dialogs/DialogLaunchers.h"
#include "platform/Utf.h"
#include "support/TempDir.h"

namespace {

// Builds a preset without checking its numbers, so a test can also make ratios that must be
// filtered out.
LockRatioPreset Preset(const char16_t* name, int32_t w, int32_t h)
{
    LockRatioPreset p;
    SetRatioPresetName(p, name);
    p.width = w;
    p.height = h;
    return p;
}

TEST(ContentResizePresets, OnlyThoseOfTheDocumentsOrientationAndRealRatios)
{
    // The last two have a side of 0 or less and must not be offered for any document.
    const std::vector<LockRatioPreset> presets = {Preset(u"4:3", 4, 3), Preset(u"1:1", 1, 1),
                                                  Preset(u"2:3", 2, 3), Preset(u"0:5", 0, 5),
                                                  Preset(u"-1:2", -1, 2)};
    // Joins the names in the order they are offered, so one comparison checks both the choice and
    // the order.
    auto names = [](const std::vector<LockRatioPreset>& shown) {
        std::u16string all;
        for (const auto& p : shown) all += std::u16string(RatioPresetName(p)) + u" ";
        return platform::ToUtf8(all);
    };
    // A wide document keeps ratios at least as wide as high, a tall one those at most as wide as
    // high, and a square one takes both kinds. 1:1 therefore appears in each list.
    EXPECT_EQ(names(PresetsForOrientation(presets, 400, 300)), "4:3 1:1 ");
    EXPECT_EQ(names(PresetsForOrientation(presets, 300, 400)), "1:1 2:3 ");
    EXPECT_EQ(names(PresetsForOrientation(presets, 300, 300)), "4:3 1:1 2:3 ");
}

class CTestContentResizeDlg : public CContentResizeDlg {
public:
    // Each question is stored and answered at once with the current value of answer. That value is
    // read when the question comes, so a test can change it after construction.
    CTestContentResizeDlg()
    {
        m_messageBox = [this](std::u16string_view text, int32_t, int32_t) {
            questions.emplace_back(text);
            return answer;
        };
    }
    void ShowAlgorithmError() override { ++errors; }
    std::vector<std::u16string> questions;
    // The answer No, which keeps the selection when the canvas changes.
    int32_t answer = 7;
    int errors = 0;
};

// Starts from a 48 x 36 noise document with one history entry, so a resize becomes entry 1 and
// entry 0 brings the old size back.
struct CarFixture : NoiseDocumentFixture {
    void SetUp() override
    {
        MakeNoiseDocument(48, 36, 21);
        AddOpeningStep();
    }
    void Open(CContentResizeDlg& dialog)
    {
        ASSERT_EQ(dialog.CreateFromTemplate(kContentResizeLayout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
        // The analysis is already under way when OnInitDialog returns. The preview needs its
        // result and comes after it.
        EXPECT_EQ(dialog.m_analysing, 1);
        Settle(dialog);
    }
    void Settle(CContentResizeDlg& dialog)
    {
        // The end of one run can post a message that starts the next, as the analysis does for the
        // preview. Repeating the wait keeps a short idle moment between them from ending it.
        for (int i = 0; i < 3; ++i) {
            rig.rig.host.PumpPending();
            rig.PumpUntil([&] { return !dialog.IsComputing() && !dialog.m_restartPending && !dialog.m_analysing; });
        }
    }
    // The carving run directly on the original layer.
    void Direct(int32_t w, int32_t h, const Gray8* protect, ImageBGRA16& out)
    {
        CContentAwareScale algorithm;
        ContentAwareScaleParams params{};
        params.size = 24;
        params.targetWidth = w;
        params.targetHeight = h;
        params.protectMask = protect;
        ScopedImage<ImageBGRA16> in;
        ASSERT_EQ(CopyImageBGRA16(*in, &original), 1);
        algorithm.SetImages(in.get(), &out, &params);
        ASSERT_EQ(algorithm.Run(), 1);
    }
    void Menu(CContentResizeDlg& dialog, int32_t command)
    {
        SpriteMessage m{};
        m.code = kSmMenuCommand;
        m.p1 = command;
        dialog.OnMessage(m);
    }
};

TEST_F(CarFixture, OpeningAnalysesThenPreviewsAtTheLayerSizeAndOkThenCloses)
{
    CTestContentResizeDlg dialog;
    Open(dialog);
    EXPECT_EQ(dialog.errors, 0);
    EXPECT_EQ(dialog.m_preview.width, 48);
    EXPECT_EQ(dialog.m_preview.height, 36);
    EXPECT_NE(dialog.m_handle.x, -1);
    // The handle starts in the frame's bottom right corner, which stands for the full size of the
    // layer.
    EXPECT_EQ(dialog.m_handle.x, dialog.m_outer.right);
    EXPECT_EQ(dialog.m_handle.y, dialog.m_outer.bottom);
    // The target still equals the layer's size, so there is nothing to carve and OK ends with the
    // cancel result 2.
    dialog.OnOK();
    EXPECT_EQ(dialog.m_result, 2);
    EXPECT_EQ(store.m_entries.size(), 1u);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));
    EXPECT_TRUE(HasAdjustmentDialog(kCommandContentResize));
}

TEST_F(CarFixture, APresetPlacesTheHandleOnTheFrame)
{
    CTestContentResizeDlg dialog;
    Open(dialog);
    // A frame of 400 x 400 is set by hand to have known numbers. For 4:3 the full width is kept
    // and the height is 400 * 3 / 4 = 300, so y = 50 + 300. For 3:4 the width is 300, so x = 100 +
    // 300.
    dialog.m_outer = SpriteRect{100, 50, 500, 450};
    dialog.ApplyRatio(4, 3);
    EXPECT_EQ(dialog.m_handle.x, 500);
    EXPECT_EQ(dialog.m_handle.y, 350);
    dialog.ApplyRatio(3, 4);
    EXPECT_EQ(dialog.m_handle.x, 400);
    EXPECT_EQ(dialog.m_handle.y, 450);
    Settle(dialog);
    // The handle's share of the frame is applied to the layer: 300 / 400 * 48 = 36 columns, and
    // the full height of 36 rows.
    EXPECT_EQ(dialog.m_targetWidth, 36);
    EXPECT_EQ(dialog.m_targetHeight, 36);
}

TEST_F(CarFixture, ADragMovesOneSideAndStopsAtTheFramesEdges)
{
    CTestContentResizeDlg dialog;
    Open(dialog);
    const SpriteRect o = dialog.m_outer;
    // A press 3 pixels inside the corner still takes hold of the handle.
    dialog.OnLButtonDown(o.right - 3, o.bottom - 3, 0);
    ASSERT_EQ(dialog.m_dragging, 1);
    // Nearer the bottom edge: the width changes, the height stays.
    dialog.OnMouseMove((o.left + o.right) / 2, o.bottom + 40, 0);
    EXPECT_EQ(dialog.m_handle.y, o.bottom);
    EXPECT_EQ(dialog.m_handle.x, (o.left + o.right) / 2);
    // Far past the left edge: held one pixel inside the frame.
    dialog.OnMouseMove(o.left - 500, o.bottom + 600, 0);
    EXPECT_EQ(dialog.m_handle.x, o.left + 1);
    dialog.OnLButtonUp(o.left - 500, o.bottom + 600, 0);
    Settle(dialog);
    // One pixel of a frame 400 wide would stand for 0.12 of a column, so the target has to be held
    // at 1 or more for the carving to have a valid size.
    EXPECT_GE(dialog.m_targetWidth, 1);
    EXPECT_EQ(dialog.m_targetHeight, 36);
    EXPECT_EQ(dialog.errors, 0);
    EXPECT_EQ(dialog.m_preview.width, dialog.m_targetWidth);
}

TEST_F(CarFixture, OkWritesTheCarvedLayerWithOneStepThatUndoTakesBack)
{
    CTestContentResizeDlg dialog;
    Open(dialog);
    // Three quarters of the frame's width asks for about 36 columns. The exact target is read back
    // below because the frame's pixels may not divide evenly.
    dialog.m_handle = SpritePoint{dialog.m_outer.left + (dialog.m_outer.right - dialog.m_outer.left) * 3 / 4,
                                  dialog.m_outer.bottom};
    // Needed because the handle was set directly, without the mouse methods that would bring the
    // target up to date.
    dialog.UpdateTarget();
    Settle(dialog);
    const int32_t w = dialog.m_targetWidth;
    // With an unchanged width OK would close as a cancel and the rest of the test would mean
    // nothing.
    ASSERT_LT(w, 48);
    dialog.OnOK();
    Settle(dialog);
    ASSERT_EQ(dialog.m_result, 1);
    ScopedImage<ImageBGRA16> expected;
    Direct(w, 36, nullptr, *expected);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), *expected));
    EXPECT_EQ(doc.m_width, w);
    EXPECT_EQ(doc.m_height, 36);
    ASSERT_EQ(store.m_entries.size(), 2u);
    EXPECT_EQ(store.m_entries[1].hasStep, 0);
    EXPECT_EQ(std::u16string(store.m_entries[1].name), std::u16string(GetLocalString(u"CAR")));
    // The document has no selection, so the question about masks is not asked.
    EXPECT_TRUE(dialog.questions.empty());
    ASSERT_EQ(HistoryGoTo(store, 0, 0), 1);
    EXPECT_EQ(doc.m_width, 48);
    EXPECT_EQ(doc.GetCurrentLayerImage()->width, 48);
}

TEST_F(CarFixture, AProtectChangeIsFollowedByAFreshPreviewAndNoCutsTheSelection)
{
    ASSERT_EQ(CreateGray8(doc.m_selection, 48, 36), 1);
    std::memset(doc.m_selection.data, 0, static_cast<size_t>(doc.m_selection.byteSize));
    // Selects columns 10 to 21 of each row, the part the carving is told to keep.
    for (int32_t y = 0; y < 36; ++y) std::memset(doc.m_selection.Row(y) + 10, 255, 12);
    CTestContentResizeDlg dialog;
    Open(dialog);
    dialog.m_handle = SpritePoint{dialog.m_outer.left + (dialog.m_outer.right - dialog.m_outer.left) / 2,
                                  dialog.m_outer.bottom};
    dialog.UpdateTarget();
    Settle(dialog);
    const int32_t w = dialog.m_targetWidth;
    Menu(dialog, kMaskMenuSelection);
    // The dialog points at the document's own selection and does not hold a copy of it.
    EXPECT_EQ(dialog.m_protect, &doc.m_selection);
    Settle(dialog);
    // The preview after the analysis is of the protected carving, at the same target.
    EXPECT_EQ(dialog.m_resultAnalysis, dialog.m_analysisCount);
    EXPECT_EQ(dialog.m_targetWidth, w);
    ScopedImage<ImageBGRA16> expected;
    Direct(w, 36, &doc.m_selection, *expected);
    EXPECT_TRUE(SamePixels(dialog.m_carved, *expected));
    // Removing the protection and choosing it again must lead to the same carving, which the
    // comparison after OK confirms.
    Menu(dialog, kMaskMenuWhole);  // none again, then back to the selection
    Settle(dialog);
    Menu(dialog, kMaskMenuSelection);
    Settle(dialog);
    dialog.OnOK();
    Settle(dialog);
    ASSERT_EQ(dialog.m_result, 1);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), *expected));
    // The size changes while a selection exists, so the question comes once. The answer 7 keeps
    // the selection.
    ASSERT_EQ(dialog.questions.size(), 1u);
    EXPECT_EQ(dialog.questions[0], GetLocalString(u"CavasChangeToDeleteMask"));
    ASSERT_TRUE(doc.m_selection.HasPixels());  // No: kept, cut to the canvas
    EXPECT_EQ(doc.m_selection.width, w);
    EXPECT_EQ(doc.m_selection.height, 36);
}

TEST_F(CarFixture, ProtectNoneWithoutAProtectPlaneDoesNothing)
{
    CTestContentResizeDlg dialog;
    Open(dialog);
    const int32_t analyses = dialog.m_analysisCount;
    // Nothing is protected yet, so choosing none must not start an analysis. The unchanged count
    // also rules out one that had already finished.
    Menu(dialog, kMaskMenuWhole);
    EXPECT_EQ(dialog.m_analysing, 0);
    EXPECT_EQ(dialog.m_analysisCount, analyses);
    // The notice goes through m_messageBox, so it is recorded with the questions and the test does
    // not block.
    dialog.ShowProtectMenu();  // no selection, no masks: the box instead
    ASSERT_EQ(dialog.questions.size(), 1u);
    EXPECT_EQ(dialog.questions[0], GetLocalString(u"nomasktoselect"));
}

}  // namespace
