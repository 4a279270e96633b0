// The descreen, purple fringe, dynamic range, camera shake and deblur
// dialogs on a document: their resources exist, each opens with the values
// the user first sees and fills its block from its own controls; dynamic
// range at 0/0 keeps the layer bit for bit; the fringe picker takes the
// colour from the before view and gives the view back; the deblur kernels;
// the deblur preview covers only the visible part of the layer while OK
// deconvolves all of it; camera shake and deblur leave a step that schemes
// do not replay.
#include <gtest/gtest.h>

#include "app/CurveBox.h"
#include "app/DialogTestRig.h"
#include "dialogs/DialogFixture.h"
#include "core/ColorConvert.h"
#include "dialogs/DialogControls.h"
#include "core/HistoryStore.h"
#include "dialogs/AntiShakeBlurDlg.h"
#include "dialogs/DeblurDlg.h"
#include "dialogs/DescreenDlg.h"
#include "dialogs/EnhanceDynamicDlg.h"
#include "dialogs/PurpleFringeDlg.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "support/TempDir.h"
#include "ui/SCheckBox.h"
#include "ui/SliderSprite.h"
#include "ui/StringTable.h"

namespace {

// Each test opens one repair dialog on a small noise document, drives it with hand-made sprite
// messages and then checks three places: the dialog's parameter block, the layer's pixels and the
// newest history entry. Settle comes after a change that starts a calculation, because the layer
// may only be compared once the run is over. The untouched copy in original is the reference for
// the pixel comparisons. Three dialogs are subclassed to replace a virtual call, so that a
// whole-layer run or an error report needs no window. The kernel and resource tests need no
// document and stand apart from the fixture.
struct RepairFixture : NoiseDocumentFixture {
    void SetUp() override { MakeDocument(48, 32); }
    void MakeDocument(int32_t w, int32_t h) { MakeNoiseDocument(w, h, 11, true); }

    // Calls OnMessage directly, so the dialog has reacted when Send returns, but no control was
    // really clicked. A test that needs a control in a new state must set that state itself before
    // sending. The sender matters where panels or views share a message code, as the two picture
    // views do.
    static void Send(CDialogSprite& dialog, int32_t code, intptr_t p1, intptr_t p2 = 0, CMessageSprite* sender = nullptr)
    {
        SpriteMessage m{};
        m.code = code;
        m.p1 = p1;
        m.p2 = p2;
        m.sender = sender;
        dialog.OnMessage(m);
    }
    // A missing control, or one that is no check box, reads as unchecked. Only a true result
    // therefore proves that the control is there.
    static bool Checked(CDialogSprite& dialog, int32_t id)
    {
        auto* box = dynamic_cast<CSCheckBox*>(dialog.GetControl(id));
        return box != nullptr && box->m_checked != 0;
    }
    // Call it only after a step was recorded: back() on an empty list is undefined.
    const HistoryEntry& LastStep() { return store.m_entries.back(); }
};

TEST(RepairDialogResources, EveryKeyPictureAndLayoutExists)
{
    const char16_t* keys[] = {
        u"dlgDescreen", u"dlgDescreenTip", u"dlgPatternSize", u"dlgSmall", u"dlgMedium", u"dlgBig",
        u"dlgFastprocess", u"hisDescreen", u"dlgPurple", u"dlgPurpleTip", u"dlgPurple fringing",
        u"dlgChromatic aberration", u"dlgFringeColor", u"dlgRedChannel", u"dlgBlueChannel", u"hisPurpleFringe",
        u"dlgEnhanceDynamic", u"dlgMethod", u"dlgCurveWay", u"dlgDefogWay", u"dlgEnhanceShadow",
        u"dlgEnhanceHighlight", u"hisEnhanceDynamic", u"dlgInstantFilter", u"dlgInstantFilterTip", u"dlgStrength",
        u"dlgAntiShakeblur", u"dlgAntiShakeTip", u"hisAntiShake", u"dlgDeblur", u"dlgBlurType", u"dlgGaussBlur",
        u"dlgLensBlurFocus", u"dlgShakeBlur", u"dlgSizeOfBlur", u"dlgDir", u"dlgBlurTest", u"hisDeblur",
        u"menuDeblur", u"menuAntiShake"};
    for (const char* file : {"/resources/basic/resource.txt", "/resources/basic/Localize/Deutsch.txt"}) {
        StringTable table;
        const std::u16string path = platform::ToUtf16(std::string(BREVANT_SOURCE_DIR) + file);
        ASSERT_EQ(LoadStringTab(path.c_str(), table), 1) << file;
        // The table is sorted between loading and the first lookup; keep this order when adding
        // checks.
        SortStringTable(table);
        for (const char16_t* key : keys) {
            EXPECT_NE(GetLocalString(table, key), nullptr) << file << ": " << platform::ToUtf8(key);
        }
    }
    const struct {
        const char* file;
        // The width of one cell in pixels and the least number of cells side by side. For
        // descreen.png, 60 and 3 ask for a width that is a multiple of 60 and at least 180. The
        // rows with 1 and 1 ask only for a picture that loads and is not empty.
        int32_t cell, cells;
    } pictures[] = {{"descreen.png", 60, 3}, {"curvetool.png", 24, 5}, {"blurtest.png", 128, 1},
                    {"folderthumb.png", 1, 1}, {"unknownthumb.png", 1, 1}};
    for (const auto& p : pictures) {
        const std::string path = std::string(BREVANT_SOURCE_DIR) + "/resources/skin/" + p.file;
        std::vector<uint8_t> px;
        int32_t w = 0, h = 0;
        ASSERT_EQ(platform::ReadFramePng(path, px, w, h), 1) << path;
        EXPECT_EQ(w % p.cell, 0) << path;
        EXPECT_GE(w / p.cell, p.cells) << path;
    }
    // The program folder is shared by the whole process, so it is put back after the loop. The
    // checks in between are EXPECT and not ASSERT, since an ASSERT would leave the function before
    // the folder is restored.
    const std::u16string saved = GetUIResources().programFolder;
    GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
    for (int32_t id : {kDescreenLayout, kPurpleLayout, kEnhanceDynamicLayout, 182, kAntiShakeLayout, kDeblurLayout}) {
        DialogLayout layout;
        EXPECT_EQ(LoadDialogLayout(id, layout), 1) << id;
    }
    GetUIResources().programFolder = saved;
}

TEST_F(RepairFixture, DescreenOpensMediumAndFastAndRecordsTheChosenSize)
{
    CDescreenDlg dialog;
    Open(dialog, kDescreenLayout);
    EXPECT_TRUE(Checked(dialog, kDescreenFastCheck));
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog.m_sizePanel.GetItem(kDescreenFirstSize + i)->checked, i == 1 ? 1 : 0) << i;
    }
    EXPECT_EQ(dialog.m_params.patternSize, 1);
    EXPECT_EQ(dialog.m_params.lumaOnly, 1);

    Send(dialog, kSmPanelClicked, kDescreenFirstSize + 2, 0, &dialog.m_sizePanel);
    // The message alone does not change the box, so its state is cleared first and the dialog then
    // reads it while handling the toggle.
    dynamic_cast<CSCheckBox*>(dialog.GetControl(kDescreenFastCheck))->m_checked = 0;
    Send(dialog, kSmCheckToggled, kDescreenFastCheck);
    Settle(dialog);
    EXPECT_EQ(dialog.m_sizePanel.GetItem(kDescreenFirstSize + 2)->checked, 1);
    EXPECT_EQ(dialog.m_sizePanel.GetItem(kDescreenFirstSize + 1)->checked, 0);
    ASSERT_EQ(dialog.OnOK(), 1);
    const HistoryEntry& e = LastStep();
    EXPECT_EQ(e.hasStep, 1);
    EXPECT_EQ(e.stepType, kStepDescreen);
    ASSERT_EQ(e.paramLength, sizeof(DescreenParams));
    // The block is compared byte for byte, so fields that this test never touches count as well.
    // The 2 is the index of the clicked size, kDescreenFirstSize + 2, and no longer the 1 the
    // dialog opened with.
    const DescreenParams want{16, 0, 2, 50, 0};
    EXPECT_EQ(std::memcmp(e.params, &want, sizeof want), 0);
}

TEST_F(RepairFixture, PurpleFringeModesEnableTheirControlsAndThePickerGivesTheViewBack)
{
    CPurpleFringeDlg dialog;
    Open(dialog, kPurpleLayout);
    auto pickerEnabled = [&] { return dialog.m_pickerPanel.GetItem(kPurplePickerButton)->enabled != 0; };
    EXPECT_TRUE(Checked(dialog, kPurpleFringeRadio));
    EXPECT_FALSE(Enabled(dialog, kPurpleRedSlider));
    EXPECT_FALSE(Enabled(dialog, kPurpleBlueSlider));
    EXPECT_TRUE(pickerEnabled());

    // No box is set by hand here, unlike the fast check of the descreen test: the dialog itself
    // must mark the new radio button and clear the other one.
    Send(dialog, kSmCheckToggled, kPurpleAberrationRadio);
    EXPECT_TRUE(Checked(dialog, kPurpleAberrationRadio));
    EXPECT_FALSE(Checked(dialog, kPurpleFringeRadio));
    EXPECT_TRUE(Enabled(dialog, kPurpleRedSlider));
    EXPECT_FALSE(pickerEnabled());
    // The picker does nothing in this mode.
    Send(dialog, kSmPanelClicked, kPurplePickerButton, 0, &dialog.m_pickerPanel);
    EXPECT_EQ(dialog.m_pickMode, 0);

    Send(dialog, kSmCheckToggled, kPurpleFringeRadio);
    // The picker switches to the before view, so the test starts from a different view. Otherwise
    // the later check that the old view came back would prove nothing.
    dialog.SetViewMode(kViewSideBySide);
    Send(dialog, kSmPanelClicked, kPurplePickerButton, 0, &dialog.m_pickerPanel);
    EXPECT_EQ(dialog.m_pickMode, 1);
    EXPECT_EQ(dialog.m_viewMode, kViewBefore);
    EXPECT_EQ(dialog.m_pickerPanel.GetItem(kPurplePickerButton)->checked, 1);
    // A click elsewhere than the before view is no pick.
    Send(dialog, kSmPicViewChanged, 1, 10 + (12 << 16), &dialog.m_afterView);
    EXPECT_EQ(dialog.m_pickMode, 1);
    // The point is packed into one number, x in the low 16 bits and y above them, here x 10 and y
    // 12. The same message from the after view left the pick mode on, so the sender decides.
    Send(dialog, kSmPicViewChanged, 1, 10 + (12 << 16), &dialog.m_beforeView);
    Settle(dialog);
    EXPECT_EQ(dialog.m_pickMode, 0);
    EXPECT_EQ(dialog.m_viewMode, kViewSideBySide);
    EXPECT_EQ(dialog.m_pickerPanel.GetItem(kPurplePickerButton)->checked, 0);
    // The expected colour is taken from the untouched copy, because the live layer already carries
    // the preview and would give another value.
    const Pixel16 want = SampleAverageColor(&original, 1, 10, 12);
    EXPECT_EQ(dialog.m_params.fringeR, want.r);
    EXPECT_EQ(dialog.m_params.fringeG, want.g);
    EXPECT_EQ(dialog.m_params.fringeB, want.b);
    // The swatch in the button's corner shows the colour.
    const PanelItem* button = dialog.m_pickerPanel.GetItem(kPurplePickerButton);
    ASSERT_TRUE(button->icon.HasPixels());
    Pixel8 shown = ConvertPixelToBGRA8(want);
    // The first and the last pixel of an 8 x 8 square are read, one channel each, so a swatch that
    // is too small or swaps red and blue shows up.
    EXPECT_EQ(button->icon.Row(0)[0].r, shown.r);
    EXPECT_EQ(button->icon.Row(7)[7].b, shown.b);

    Send(dialog, kSmCheckToggled, kPurpleAberrationRadio);
    Slider(dialog, kPurpleRedSlider)->SetValue(false, 40);
    Slider(dialog, kPurpleBlueSlider)->SetValue(false, -25);
    // Both sliders were set with false, so this one message sent by hand makes the dialog read the
    // two values together.
    Send(dialog, kSmSliderMoved, 0);
    Settle(dialog);
    ASSERT_EQ(dialog.OnOK(), 1);
    EXPECT_EQ(LastStep().stepType, kStepPurpleFringe);
    PurpleFringeParams p{};
    ASSERT_EQ(LastStep().paramLength, sizeof p);
    std::memcpy(&p, LastStep().params, sizeof p);
    EXPECT_EQ(p.size, 24);
    EXPECT_EQ(p.method, 1);
    EXPECT_EQ(p.redShift, 40);
    EXPECT_EQ(p.blueShift, -25);
}

TEST_F(RepairFixture, DynamicRangeOpensOnDefogAndZeroZeroKeepsThePicture)
{
    CEnhanceDynamicDlg dialog;
    Open(dialog, kEnhanceDynamicLayout);
    EXPECT_TRUE(Checked(dialog, kEnhanceLocalRadio));
    EXPECT_FALSE(Checked(dialog, kEnhanceCurveRadio));
    EXPECT_EQ(SliderValue(dialog, kEnhanceShadowSlider), 50);
    EXPECT_EQ(SliderValue(dialog, kEnhanceHighlightSlider), 0);
    // Nothing runs before the delay is over.
    EXPECT_FALSE(dialog.IsComputing());
    EXPECT_TRUE(SamePixels(Layer(), original));
    // Starts the run that otherwise waits for the delay, so the test does not depend on a timer.
    dialog.StartFirstCompute();
    Settle(dialog);
    EXPECT_FALSE(SamePixels(Layer(), original));

    // The order matters: method 0 comes last, and it is the one the recorded block must hold. The
    // highlight slider already opens at 0, so setting the shadow is enough to reach 0/0.
    for (int32_t method : {1, 0}) {
        Send(dialog, kSmCheckToggled, method == 0 ? kEnhanceCurveRadio : kEnhanceLocalRadio);
        Slider(dialog, kEnhanceShadowSlider)->SetValue(false, 0);
        Send(dialog, kSmSliderMoved, 0);
        Settle(dialog);
        // The layer was visibly changed before the loop. Getting the original back bit for bit
        // means the dialog computes from its source and not from its previous result.
        EXPECT_TRUE(SamePixels(Layer(), original)) << method;
    }
    ASSERT_EQ(dialog.OnOK(), 1);
    EXPECT_EQ(LastStep().stepType, kStepEnhanceDynamic);
    const EnhanceDynamicParams want{16, 0, 0, 0, 0};
    ASSERT_EQ(LastStep().paramLength, sizeof want);
    EXPECT_EQ(std::memcmp(LastStep().params, &want, sizeof want), 0);
}

// OK has to run the calculation itself when the delay has not passed. Without that the history
// would record shadow 50 while the layer stayed as it was.
TEST_F(RepairFixture, DynamicRangeOkBeforeTheFirstRunComputesWhatItRecords)
{
    CEnhanceDynamicDlg dialog;
    Open(dialog, kEnhanceDynamicLayout);
    ASSERT_EQ(dialog.OnOK(), 1);
    EXPECT_FALSE(SamePixels(Layer(), original));
    EnhanceDynamicParams p{};
    std::memcpy(&p, LastStep().params, sizeof p);
    EXPECT_EQ(p.method, 1);
    EXPECT_EQ(p.shadow, 50);
}

TEST(DeblurKernel, KernelsOfTheThreeBlurs)
{
    int32_t w[kDeblurKernelCells];
    // Row first, then column, with the centre at (4, 4). The array is captured by reference, so
    // the helper reads whatever kernel was built last.
    auto at = [&w](int32_t i, int32_t j) { return w[i * kDeblurKernelSide + j]; };
    // Gaussian, 2 px: the centre 32, the corners 0, still a positive sum.
    int32_t sum = BuildDeblurKernel(kDeblurGauss, 2.0, 0, w);
    EXPECT_EQ(at(4, 4), 32);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_GT(sum, 32);
    // The cell above the centre and the one to its right lie equally far away, so equal weights
    // show that the blur is round.
    EXPECT_EQ(at(3, 4), at(4, 5));
    // Defocus: a disc, full cells inside, none outside.
    sum = BuildDeblurKernel(kDeblurDefocus, 4.0, 0, w);
    EXPECT_EQ(at(4, 4), 16);
    EXPECT_EQ(at(4, 5), 16);
    EXPECT_EQ(at(0, 0), 0);
    // Three cells from the centre lies outside a disc of size 4, while the neighbour one cell away
    // still has the full weight of 16.
    EXPECT_EQ(at(4, 7), 0);
    // Motion 0 degrees: a horizontal line; 90 and -90 the same vertical one.
    sum = BuildDeblurKernel(kDeblurMotion, 6.0, 0, w);
    EXPECT_GT(at(4, 6), 0);
    EXPECT_EQ(at(6, 4), 0);
    int32_t up[kDeblurKernelCells], down[kDeblurKernelCells];
    const int32_t upSum = BuildDeblurKernel(kDeblurMotion, 6.0, 90, up);
    const int32_t downSum = BuildDeblurKernel(kDeblurMotion, 6.0, -90, down);
    EXPECT_EQ(upSum, downSum);
    // The comparison is exact, so rounding of the angle must not move a single weight between the
    // two directions.
    EXPECT_EQ(std::memcmp(up, down, sizeof up), 0);
    EXPECT_GT(up[6 * kDeblurKernelSide + 4], 0);
    EXPECT_EQ(up[4 * kDeblurKernelSide + 6], 0);
    // Every kind at its smallest size still counts the centre.
    for (int32_t kind : {kDeblurGauss, kDeblurDefocus, kDeblurMotion}) {
        EXPECT_GT(BuildDeblurKernel(kind, 2.0, 37, w), 0) << kind;
        EXPECT_GT(at(4, 4), 0) << kind;
    }
    // Strength 1 gives 10 iterations and 81 gives 30. Values outside that range are held at the
    // ends, so 0 acts like 1 and 500 like 81.
    EXPECT_EQ(DeblurIterations(1), 10);
    EXPECT_EQ(DeblurIterations(81), 30);
    EXPECT_EQ(DeblurIterations(0), 10);
    EXPECT_EQ(DeblurIterations(500), 30);
}

// The whole-layer run without the progress dialog's window.
class CDirectDeblurDlg : public CDeblurDlg {
public:
    // The live layer is both input and output, so it is copied first: the algorithm reads the copy
    // and writes into the layer. The copy must live until Run returns. If copying fails the result
    // is 0 and the run is not counted.
    int32_t RunWholeLayer() override
    {
        ScopedImage<ImageBGRA16> source;
        if (!CopyImageBGRA16(*source, m_live)) return 0;
        m_algorithm.SetImages(source.get(), m_live, &m_params);
        ++wholeRuns;
        return m_algorithm.Run();
    }
    int wholeRuns = 0;
};

// At the locked zoom of 1.0 a layer this large does not fit into the view. With the small 48 x 32
// layer there would be nothing outside the preview to check.
struct BigRepairFixture : RepairFixture {
    void SetUp() override { MakeDocument(900, 700); }
};

TEST_F(BigRepairFixture, DeblurPreviewsTheVisiblePartAndOkDeblursTheWholeLayer)
{
    CDirectDeblurDlg dialog;
    Open(dialog, kDeblurLayout);
    EXPECT_TRUE(Checked(dialog, kDeblurGaussRadio));
    EXPECT_FALSE(Enabled(dialog, kDeblurDirectionSlider));
    EXPECT_EQ(dialog.m_afterView.m_zoom, 1.0);
    EXPECT_EQ(dialog.m_afterView.m_zoomLocked, 1);
    EXPECT_TRUE(dialog.m_blurredTest.HasPixels());
    const CSliderSprite* size = Slider(dialog, kDeblurSizeSlider);
    EXPECT_EQ(size->m_minimum, 4);
    EXPECT_EQ(size->m_maximum, 16);
    // The slider counts in half pixels: its minimum 4 divided by the scale 2 is shown as 2px, and
    // its maximum 16 stands for 8px.
    EXPECT_EQ(size->m_scale, 2);
    EXPECT_EQ(std::u16string(size->ValueText()), u"2px");

    const SpriteRect region = dialog.PreviewRegion();
    // Both bounds guard the checks below. The region must be large enough to show a change and
    // narrower than the layer, or the count outside it would be 0 for the wrong reason.
    ASSERT_GT(region.right - region.left, 100);
    ASSERT_LT(region.right - region.left, 900);
    // Counts pixels, not channels, that differ outside the first preview region, whose right and
    // bottom edges are exclusive. It reads the layer anew on each call, so it also serves after
    // OK.
    auto changedOutside = [&] {
        int64_t n = 0;
        for (int32_t y = 0; y < 700; ++y) {
            for (int32_t x = 0; x < 900; ++x) {
                const bool inside = x >= region.left && x < region.right && y >= region.top && y < region.bottom;
                const Pixel16& a = Layer().Row(y)[x];
                const Pixel16& b = original.Row(y)[x];
                if (!inside && (a.r != b.r || a.g != b.g || a.b != b.b)) ++n;
            }
        }
        return n;
    };
    EXPECT_FALSE(SamePixels(Layer(), original));
    EXPECT_EQ(changedOutside(), 0);

    // Motion enables the direction.
    Send(dialog, kSmCheckToggled, kDeblurMotionRadio);
    EXPECT_TRUE(Enabled(dialog, kDeblurDirectionSlider));
    EXPECT_TRUE(Checked(dialog, kDeblurMotionRadio));
    Settle(dialog);

    // A scrolled view moves the preview with it.
    const SpriteRect before = dialog.m_lastRegion;
    dialog.m_beforeView.SetOrigin(before.left + 150, before.top + 100);
    // SetOrigin is called on the view directly, so the dialog is told of the scroll by hand.
    Send(dialog, kSmPicViewChanged, 10, 0, &dialog.m_beforeView);
    Settle(dialog);
    EXPECT_EQ(dialog.m_lastRegion.left, dialog.m_beforeView.m_visible.left);
    EXPECT_NE(dialog.m_lastRegion.left, before.left);

    const size_t steps = store.m_entries.size();
    ASSERT_EQ(dialog.OnOK(), 1);
    EXPECT_EQ(dialog.wholeRuns, 1);
    EXPECT_GT(changedOutside(), 1000);
    ASSERT_EQ(store.m_entries.size(), steps + 1);
    // The entry is there for undo, but it holds no step type and no replayable step.
    EXPECT_EQ(LastStep().hasStep, 0);
    EXPECT_EQ(LastStep().stepType, 0);
}

// A failing whole-layer run keeps the dialog open and gives the layer back.
class CFailingDeblurDlg : public CDeblurDlg {
public:
    int32_t RunWholeLayer() override { return 0; }
};

// OnOK must return 0 and add no history entry when the run fails. The dialog stays usable
// afterwards, and Cancel still has to bring back the original pixels although a preview had been
// written into the layer.
TEST_F(RepairFixture, DeblurOkThatFailsKeepsTheDialogAndAddsNoStep)
{
    CFailingDeblurDlg dialog;
    Open(dialog, kDeblurLayout);
    const size_t steps = store.m_entries.size();
    EXPECT_EQ(dialog.OnOK(), 0);
    EXPECT_EQ(store.m_entries.size(), steps);
    Settle(dialog);
    dialog.OnCancel();
    EXPECT_TRUE(SamePixels(Layer(), original));
}

// Errors are counted rather than reported, so no error window can hold up the test.
class CQuietAntiShakeDlg : public CAntiShakeBlurDlg {
public:
    void ShowAlgorithmError() override { ++errors; }
    int errors = 0;
};

TEST_F(RepairFixture, CameraShakeOkRecordsAStepSchemesDoNotReplay)
{
    CQuietAntiShakeDlg dialog;
    Open(dialog, kAntiShakeLayout);
    const size_t steps = store.m_entries.size();
    ASSERT_EQ(dialog.OnOK(), 1);
    ASSERT_EQ(store.m_entries.size(), steps + 1);
    EXPECT_EQ(LastStep().hasStep, 0);
    // No parameters are stored either, so the entry has nothing a scheme could replay.
    EXPECT_EQ(LastStep().paramLength, 0u);
}

}  // namespace
