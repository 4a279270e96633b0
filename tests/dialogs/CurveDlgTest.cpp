// The tone curve and hue curve dialogs: the automatic curves against an
// independent numpy evaluation of their rules (a flat megapixel picture too,
// whose bins overflow 32-bit sums), flat curves, channel groups, the bit-mode
// question, the eyedropper, the hue box's point rules, and the recorded steps
// replayed by a scheme giving the dialog's pixels exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "app/DialogResourceKeys.h"
#include "core/ColorConvert.h"
#include "core/HistoryStore.h"
#include "dialogs/AutoCurve.h"
#include "dialogs/CurveDlg.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/DialogFixture.h"
#include "dialogs/HSBCurveDlg.h"
#include "support/RunPython.h"
#include "support/TempDir.h"

namespace {

void CheckAgainstNumpy(const ImageBGRA16& image, const char* what)
{
    TempDir dir;
    const std::string raw = dir.File("pixels.raw");
    WriteBytes(raw, std::string(reinterpret_cast<const char*>(image.data), static_cast<size_t>(image.byteSize)));
    const std::string script = ReadBytes(BREVANT_SOURCE_DIR "/tests/dialogs/auto_curve_reference.py");
    std::vector<uint64_t> bins;
    std::vector<uint16_t> table(kAutoCurveBins);
    for (int32_t channel = 0; channel < 5; ++channel) {
        bool ok = false;
        const std::string out =
            RunPython(script, raw + " " + std::to_string(image.pixelCount) + " " + std::to_string(channel), ok);
        ASSERT_TRUE(ok) << what;
        std::istringstream in(out);
        int32_t lo = -1, hi = -1;
        in >> lo >> hi;
        const uint64_t count = CountCurveHistogram(image, channel, bins);
        int32_t ourLo = 0, ourHi = 0;
        AutoCurveBounds(bins, count, ourLo, ourHi);
        EXPECT_EQ(ourLo, lo) << what << " channel " << channel;
        EXPECT_EQ(ourHi, hi) << what << " channel " << channel;
        BuildAdaptiveCurveTable(bins, count, table.data());
        int32_t mismatches = 0;
        for (int32_t i = 0; i < kAutoCurveBins; ++i) {
            int64_t v = -1;
            in >> v;
            mismatches += v != table[static_cast<size_t>(i)];
        }
        EXPECT_EQ(mismatches, 0) << what << " channel " << channel;
    }
}

TEST(AutoCurve, BoundsAndAdaptiveTableMatchNumpy)
{
    ScopedImage<ImageBGRA16> skewed, flat;
    FillSkewed(*skewed, 160, 120);
    CheckAgainstNumpy(*skewed, "skewed");
    // One flat colour over a megapixel: a bin of 1048576 counts (three times
    // that for the master channel) times 65535 needs 64 bits.
    ASSERT_EQ(CreateImageBGRA16(*flat, 1024, 1024), 1);
    std::fill_n(flat->Pixels(), flat->pixelCount, Pixel16{30000, 30000, 30000, 65535});
    CheckAgainstNumpy(*flat, "flat");
}

TEST(AutoCurve, EdgeCases)
{
    std::vector<uint64_t> bins(kAutoCurveBins, 0);
    int32_t lo = -1, hi = -1;
    AutoCurveBounds(bins, 0, lo, hi);  // no counts: the full range
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 65535);
    std::vector<uint16_t> table(kAutoCurveBins);
    BuildAdaptiveCurveTable(bins, 0, table.data());  // no counts: identity, no division by 0
    EXPECT_EQ(table[12345], 12345);
    // Everything in one bin of a flat picture: the floor still lifts every
    // part of the range, so the curve rises from 0 to near white.
    bins[30000] = 1000;
    BuildAdaptiveCurveTable(bins, 1000, table.data());
    EXPECT_EQ(table[0], 0);
    EXPECT_GT(table[1024], 0);
    EXPECT_GT(table[65535], 60000);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
    // All counts below 4000 and above 40000: the searches stop there.
    std::fill(bins.begin(), bins.end(), 0);
    bins[5000] = 600;
    AutoCurveBounds(bins, 600, lo, hi);
    EXPECT_EQ(lo, 4000);
    EXPECT_EQ(hi, 40000);
    // A running sum that equals count / 300 exactly takes the next bin.
    std::fill(bins.begin(), bins.end(), 0);
    bins[10] = 1;
    bins[20] = 298;
    bins[65530] = 1;
    AutoCurveBounds(bins, 300, lo, hi);
    EXPECT_EQ(lo, 11);
    EXPECT_EQ(hi, 65529);
}

TEST(CurveDialogs, LayoutsKeysAndLaunchers)
{
    const std::u16string saved = GetUIResources().programFolder;
    GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
    for (int32_t id : kCurveDialogLayouts) {
        DialogLayout layout;
        EXPECT_EQ(LoadDialogLayout(id, layout), 1) << id;
    }
    GetUIResources().programFolder = saved;
    for (int32_t command : {11005, 12004, 13005, 13008, 13010, 13012}) {
        EXPECT_TRUE(HasAdjustmentDialog(command)) << command;
    }
}

bool IsIdentity(const uint16_t* t)
{
    for (int32_t i = 0; i < kCurveTableSize; ++i) {
        if (t[i] != i) return false;
    }
    return true;
}

TEST(CurveDlg, OpensFlatAndOkBeforeAnyComputationRecordsNothing)
{
    DialogOn<CCurveDlg> d(kCurveLayout);
    ASSERT_TRUE(d.opened);
    CCurveDlg& dlg = d.dialog;
    EXPECT_EQ(dlg.m_box.m_channel, 0);
    EXPECT_EQ(dlg.m_box.m_valueMode, 1);
    EXPECT_EQ(dlg.m_box.m_smooth, 1);
    EXPECT_EQ(dlg.m_box.m_points.size(), 2u);
    EXPECT_FALSE(dlg.IsComputing());  // nothing runs until the user changes something
    for (int32_t c = 0; c < kCurveChannels; ++c) EXPECT_TRUE(IsIdentity(dlg.Table(c))) << c;
    const size_t before = d.store.m_entries.size();
    ASSERT_EQ(dlg.OnOK(), 1);
    EXPECT_EQ(d.store.m_entries.size(), before);
    EXPECT_TRUE(SamePixels(*d.original, d.Layer()));
}

TEST(CurveDlg, FlatCurvesInEitherModeLeaveThePictureUnchanged)
{
    DialogOn<CCurveDlg> d(kCurveLayout, false);
    ASSERT_TRUE(d.opened);
    d.dialog.m_ask = [](std::u16string_view) { return 6; };
    d.Send(kSmButtonClicked, kCurveResetButton, nullptr);
    EXPECT_TRUE(SamePixels(*d.original, d.Layer()));
    d.Send(kSmPanelClicked, kCurveTool16Bit, &d.dialog.m_toolPanel);
    EXPECT_EQ(d.dialog.m_box.m_valueMode, 2);
    EXPECT_TRUE(SamePixels(*d.original, d.Layer()));
}

// An edited curve in each channel group; the step holds 1 + 264 bytes per
// applied table and replays to the dialog's pixels.
TEST(CurveDlg, EditedCurveStepReplaysToTheSamePixels)
{
    const struct {
        int32_t channel, mode, tables;
    } cases[] = {{0, 1, 1}, {2, 1, 3}, {4, 2, 1}, {3, 2, 3}};
    for (const auto& c : cases) {
        DialogOn<CCurveDlg> d(kCurveLayout, false);
        ASSERT_TRUE(d.opened);
        CCurveDlg& dlg = d.dialog;
        dlg.m_ask = [](std::u16string_view) { return 6; };
        if (c.mode == 2) d.Send(kSmPanelClicked, kCurveTool16Bit, &dlg.m_toolPanel);
        d.Send(kSmMenuCommand, kCurveMenuFirst + c.channel, nullptr);
        ASSERT_EQ(dlg.m_box.m_channel, c.channel);
        CurvePoint p;
        p.x = 20000;
        p.y = 41000;
        dlg.m_box.m_points.insert(dlg.m_box.m_points.begin() + 1, p);
        CCurveBox::BuildCurveTable(&dlg.m_box, 1);
        d.Send(kSmCurveEdited, 0, &dlg.m_box);
        EXPECT_FALSE(IsIdentity(dlg.Table(c.channel))) << c.channel;
        d.ExpectStepReplays(kStepCurve, 1 + 264 * static_cast<size_t>(c.tables));
        EXPECT_EQ(d.store.m_entries.back().Params()[0], c.channel);
    }
}

TEST(CurveDlg, AutoCurveChangesOnlyTheShownChannelsGroup)
{
    {
        DialogOn<CCurveDlg> d(kCurveLayout);
        ASSERT_TRUE(d.opened);
        CCurveDlg& dlg = d.dialog;
        d.Send(kSmMenuCommand, kCurveMenuFirst + 1, nullptr);
        d.Send(kSmPanelClicked, kCurveToolAuto, &dlg.m_toolPanel);
        EXPECT_EQ(dlg.m_box.m_channel, 1);  // red stays shown
        EXPECT_TRUE(IsIdentity(dlg.Table(0)));
        EXPECT_TRUE(IsIdentity(dlg.Table(4)));
        for (int32_t c = 1; c <= 3; ++c) EXPECT_FALSE(IsIdentity(dlg.Table(c))) << c;
        // The box shows the red table and its two end points at the bounds.
        ASSERT_EQ(dlg.m_box.m_points.size(), 2u);
        EXPECT_EQ(dlg.m_box.m_points[0].y, 0);
        EXPECT_GT(dlg.m_box.m_points[0].x, 0);
        EXPECT_EQ(std::memcmp(dlg.m_box.m_table.data(), dlg.Table(1), kCurveTableSize * 2), 0);
        EXPECT_FALSE(SamePixels(*d.original, d.Layer()));
    }
    {
        DialogOn<CCurveDlg> d(kCurveLayout);
        ASSERT_TRUE(d.opened);
        CCurveDlg& dlg = d.dialog;
        d.Send(kSmPanelClicked, kCurveToolAdaptive, &dlg.m_toolPanel);
        EXPECT_FALSE(IsIdentity(dlg.Table(0)));
        for (int32_t c = 1; c <= 4; ++c) EXPECT_TRUE(IsIdentity(dlg.Table(c))) << c;
        const std::vector<uint16_t> adaptive(dlg.Table(0), dlg.Table(0) + kCurveTableSize);
        // Dragging an end point afterwards rebuilds the table from the two
        // points: the adaptive shape is gone.
        CCurveBox& box = dlg.m_box;
        box.m_points[1].y = 60000;
        CCurveBox::BuildCurveTable(&box, 1);
        d.Send(kSmCurveEdited, 0, &box);
        EXPECT_EQ(std::memcmp(dlg.Table(0), box.m_table.data(), kCurveTableSize * 2), 0);
        EXPECT_NE(std::memcmp(dlg.Table(0), adaptive.data(), kCurveTableSize * 2), 0);
        d.ExpectStepReplays(kStepCurve, 1 + 264);
    }
}

TEST(CurveDlg, BitModeQuestionAndEyedropper)
{
    DialogOn<CCurveDlg> d(kCurveLayout);
    ASSERT_TRUE(d.opened);
    CCurveDlg& dlg = d.dialog;
    int asked = 0;
    int32_t answer = 7;
    dlg.m_ask = [&](std::u16string_view) {
        ++asked;
        return answer;
    };
    d.Send(kSmPanelClicked, kCurveTool8Bit, &dlg.m_toolPanel);  // the mode that is on: asked all the same
    EXPECT_EQ(asked, 1);
    d.Send(kSmPanelClicked, kCurveTool16Bit, &dlg.m_toolPanel);  // No: nothing changes
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dlg.m_box.m_valueMode, 1);
    EXPECT_EQ(dlg.m_toolPanel.GetItem(kCurveTool8Bit)->checked, 1);
    EXPECT_EQ(dlg.m_toolPanel.GetItem(kCurveTool16Bit)->checked, 0);
    answer = 6;
    d.Send(kSmPanelClicked, kCurveTool16Bit, &dlg.m_toolPanel);
    EXPECT_EQ(dlg.m_box.m_valueMode, 2);
    EXPECT_EQ(dlg.m_toolPanel.GetItem(kCurveTool16Bit)->checked, 1);

    const int32_t view = dlg.m_viewMode;
    d.Send(kSmPanelClicked, kCurveToolEyedropper, &dlg.m_toolPanel);
    EXPECT_EQ(dlg.m_eyedropper, 1);
    EXPECT_EQ(dlg.m_viewMode, kViewBefore);
    EXPECT_EQ(dlg.m_beforeView.m_reportClicks, 1);
    d.Send(kSmPicViewChanged, 1, &dlg.m_beforeView, 10 + (12 << 16));
    EXPECT_EQ(dlg.m_eyedropper, 0);
    EXPECT_EQ(dlg.m_viewMode, view);
    const Pixel16 expected = SampleAverageColor(&dlg.m_before, 5, 10, 12);
    EXPECT_EQ(dlg.m_sample.r, expected.r);
    EXPECT_EQ(dlg.m_sample.b, expected.b);
    EXPECT_NE(SampleLuma(dlg.m_sample), 0);
    // The swatch sits in the eyedropper icon's corner.
    const PanelItem* item = dlg.m_toolPanel.GetItem(kCurveToolEyedropper);
    const Pixel8 corner = item->icon.Row(0)[0];
    EXPECT_EQ(corner.r, ConvertPixelToBGRA8(expected).r);
}

TEST(HSBCurveDlg, OpensFlatAndFlatCurvesChangeNothing)
{
    DialogOn<CHSBCurveDlg> d(kHSBCurveLayout, false);
    ASSERT_TRUE(d.opened);
    CHSBCurveDlg& dlg = d.dialog;
    EXPECT_EQ(dlg.m_box.m_channel, kHSBCurveSat);
    ASSERT_EQ(dlg.m_box.m_points.size(), 13u);
    for (int32_t j = 0; j < 13; ++j) {
        EXPECT_EQ(dlg.m_box.m_points[static_cast<size_t>(j)].x, j == 12 ? 65535 : j * 65536 / 12);
        EXPECT_EQ(dlg.m_box.m_points[static_cast<size_t>(j)].kind, kCurvePointY);
    }
    EXPECT_EQ(dlg.m_box.m_table[1000], kHSBCurveNeutral);
    d.Send(kSmButtonClicked, kHSBResetButton, nullptr);
    EXPECT_TRUE(SamePixels(*d.original, d.Layer()));
    const size_t before = d.store.m_entries.size();
    ASSERT_EQ(dlg.OnOK(), 1);
    EXPECT_EQ(d.store.m_entries.size(), before);  // nothing changed: no step
}

TEST(HSBCurveBox, EndsShareTheirOutputPointsMoveOnlyUpAndDownAndStay)
{
    DialogOn<CHSBCurveDlg> d(kHSBCurveLayout);
    ASSERT_TRUE(d.opened);
    CHSBCurveBox& box = d.dialog.m_box;
    box.MarkDirty();
    box.Draw(0);
    ASSERT_GT(box.m_plot.bottom, box.m_plot.top);
    const int32_t top = box.m_plot.top + 10;
    box.MovePoint(0, box.m_plot.right - 20, top);  // sideways and up
    EXPECT_EQ(box.m_points.front().x, 0);
    EXPECT_GT(box.m_points.front().y, 50000);
    EXPECT_EQ(box.m_points.back().y, box.m_points.front().y);
    box.MovePoint(12, box.m_plot.left, box.m_plot.bottom - 5);
    EXPECT_LT(box.m_points.back().y, 10000);
    EXPECT_EQ(box.m_points.front().y, box.m_points.back().y);
    box.MovePoint(5, box.m_plot.left, top);
    EXPECT_EQ(box.m_points[5].x, 5 * 65536 / 12);
    EXPECT_EQ(box.m_table[static_cast<size_t>(box.m_points[5].x)], box.m_points[5].y);
    // No point is removed by a right click, and none is added by a click.
    box.m_hover = 5;
    box.OnRButtonDown(0, 0, 0);
    box.m_hover = -2;
    box.m_press = {100, 50};
    box.OnLButtonUp(100, 50, 0);
    EXPECT_EQ(box.m_points.size(), 13u);
}

TEST(HSBCurveDlg, EditedCurvesRecordA792ByteStepThatReplays)
{
    DialogOn<CHSBCurveDlg> d(kHSBCurveLayout, false);
    ASSERT_TRUE(d.opened);
    CHSBCurveDlg& dlg = d.dialog;
    CHSBCurveBox& box = dlg.m_box;
    box.MarkDirty();
    box.Draw(0);
    box.MovePoint(4, 0, box.m_plot.top + 20);  // more saturation around green
    d.Send(kSmCurveEdited, 0, &box);
    d.Send(kSmMenuCommand, kHSBMenuFirst + kHSBCurveHue, nullptr);
    EXPECT_EQ(box.m_channel, kHSBCurveHue);
    EXPECT_EQ(box.m_table[3000], kHSBCurveNeutral);  // the hue curve is still flat
    box.MovePoint(8, 0, box.m_plot.bottom - 30);
    d.Send(kSmCurveEdited, 0, &box);
    // Back to the saturation curve: its edit was kept.
    d.Send(kSmMenuCommand, kHSBMenuFirst + kHSBCurveSat, nullptr);
    EXPECT_GT(box.m_points[4].y, kHSBCurveNeutral);
    d.ExpectStepReplays(kStepHSBCurve, kHSBCurveStepSize);
}

}  // namespace

namespace {

// The mouse as the window hands it to the dialog: the top end point dragged
// down the right edge ends as one edit that reaches the picture.
TEST(CurveDlg, DraggingAnEndPointThroughTheDialogEditsTheCurve)
{
    DialogOn<CCurveDlg> d(kCurveLayout, false);
    ASSERT_TRUE(d.opened);
    CCurveDlg& dlg = d.dialog;
    CCurveBox& box = dlg.m_box;
    box.MarkDirty();
    box.Draw(0);
    dlg.Show(1);  // as the modal loop shows it
    const int32_t x = box.m_left + box.m_plot.right, y = box.m_top + box.m_plot.top;
    dlg.OnMouseMove(x, y, 0);
    EXPECT_EQ(box.m_hover, 1);  // on the end point
    dlg.OnLButtonDown(x, y, platform::MK_LBUTTON);
    dlg.OnMouseMove(x, y + 40, platform::MK_LBUTTON);
    dlg.OnMouseMove(x, y + 80, platform::MK_LBUTTON);
    dlg.OnLButtonUp(x, y + 80, 0);
    d.Settle();
    EXPECT_EQ(box.m_points.back().x, 65535);
    EXPECT_LT(box.m_points.back().y, 60000);
    EXPECT_FALSE(IsIdentity(dlg.Table(0)));
    EXPECT_FALSE(SamePixels(*d.original, d.Layer()));
}

}  // namespace

namespace {

// Only the shown channel's group is applied: the master curve edited, then
// red shown -- nothing runs until the next edit, which applies the red,
// green and blue tables alone. Apply makes the result the new start and all
// curves flat again.
TEST(CurveDlg, ChannelGroupsAndApply)
{
    DialogOn<CCurveDlg> d(kCurveLayout, false);
    ASSERT_TRUE(d.opened);
    CCurveDlg& dlg = d.dialog;
    CCurveBox& box = dlg.m_box;
    box.m_points[1].y = 50000;
    CCurveBox::BuildCurveTable(&box, 1);
    d.Send(kSmCurveEdited, 0, &box);
    ASSERT_EQ(dlg.m_params.channel, 0);
    ScopedImage<ImageBGRA16> masterResult;
    ASSERT_EQ(CopyImageBGRA16(*masterResult, &d.Layer()), 1);
    d.Send(kSmMenuCommand, kCurveMenuFirst + 1, nullptr);
    EXPECT_TRUE(SamePixels(*masterResult, d.Layer()));  // no run on a channel switch
    EXPECT_FALSE(IsIdentity(dlg.Table(0)));  // the master curve is kept
    box.m_points[1].y = 60000;
    CCurveBox::BuildCurveTable(&box, 1);
    d.Send(kSmCurveEdited, 0, &box);
    EXPECT_EQ(dlg.m_params.channel, 1);
    EXPECT_EQ(dlg.m_params.entries, 3u * kCurveTableSize);
    // Green and blue are identity: those channels come out as they went in.
    for (int64_t i = 0; i < d.Layer().pixelCount; ++i) {
        ASSERT_EQ(d.Layer().Pixels()[i].g, d.original->Pixels()[i].g);
        ASSERT_EQ(d.Layer().Pixels()[i].b, d.original->Pixels()[i].b);
    }
    dlg.Apply();
    d.Settle();
    EXPECT_EQ(dlg.m_box.m_channel, 0);
    for (int32_t c = 0; c < kCurveChannels; ++c) EXPECT_TRUE(IsIdentity(dlg.Table(c))) << c;
    EXPECT_TRUE(SamePixels(dlg.m_before, d.Layer()));
}

}  // namespace
