// The geometry dialogs as a user reaches them: a photo dropped on the tab
// strip, then from the Transform menu of the adjust strip the image size
// (a new width typed, the height following), the canvas size (wider), the
// free rotation and the barrel correction (slider moved with the keys) and
// the content-aware resize (its corner handle dragged), each confirmed.
// Each records its step, read back from the crash-recovery file; five undos
// from the history panel bring back the opened picture.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "algorithms/FreeRotate.h"
#include "core/HistoryStore.h"
#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"
#include "ui/UIResources.h"

namespace {

// Where things are in a 1280 x 800 window.
constexpr const char* kTransformButton = "87 180";
constexpr const char* kFreeRotateItem = "250 205";
constexpr const char* kBarrelItem = "250 235";
constexpr const char* kImageSizeItem = "250 325";
constexpr const char* kCanvasSizeItem = "250 345";
constexpr const char* kContentResizeItem = "250 365";
// The content-aware dialog's handle for the 150 x 96 picture it gets (at
// the frame's corner, about (1207, 731)), and where it is dragged: below the
// frame, so only the width changes.
constexpr const char* kHandleDrag = "1200 724 1000 790";
// The knob of the rotation and barrel slider at 0.
constexpr const char* kSliderKnob = "491 710";

// A gradient with a yellow block, so the carving has something to keep.
void WritePhoto(const std::string& path)
{
    constexpr int32_t w = 160, h = 120;
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            const bool block = x >= 60 && x < 100 && y >= 30 && y < 90;
            p[0] = block ? 0 : static_cast<uint8_t>(y * 2);
            p[1] = block ? 255 : 0;
            p[2] = block ? 255 : static_cast<uint8_t>(255 - y * 2);
            p[3] = 255;
        }
    }
    ASSERT_EQ(platform::WriteFramePng(path, bgra.data(), w, h, w * 4), 1);
}

// The mean absolute difference of R, G and B over the edit view's area of
// two frames; -1 when one cannot be read.
double ViewDifference(const std::string& a, const std::string& b)
{
    std::vector<uint8_t> pa, pb;
    int32_t wa = 0, ha = 0, wb = 0, hb = 0;
    if (!platform::ReadFramePng(a, pa, wa, ha) || !platform::ReadFramePng(b, pb, wb, hb)) return -1;
    if (wa != wb || ha != hb || wa < 1060 || ha < 760) return -1;
    double sum = 0;
    int64_t n = 0;
    for (int32_t y = 130; y < 760; ++y) {
        for (int32_t x = 200; x < 1060; ++x) {
            const size_t i = (static_cast<size_t>(y) * wa + x) * 4;
            for (int c = 0; c < 3; ++c) sum += std::abs(pa[i + c] - pb[i + c]);
            n += 3;
        }
    }
    return sum / static_cast<double>(n);
}

std::string Open(const char* item, const std::string& caption)
{
    return std::string("click ") + kTransformButton + "\nmenu\nclick " + item + "\ndialog \"" + caption + "\"\n";
}

}  // namespace

TEST(ProgramGeometryDialogs, EachDialogChangesThePictureAndUndoBringsItBack)
{
    ProgramRun run;
    WritePhoto(run.Out("photo.png"));
    // One statement a pause: the pauses are numbered in the order Next() runs.
    ScriptPauses pauses;
    std::string script = OpenPhotoScript("photo.png") + "move 640 20\n";
    script += pauses.Next();
    script += "dump opened.png\n";
    // Image size: 128 wide, the height follows (96).
    script += Open(kImageSizeItem, "Image size") + "key ctrl+a\ntext \"128\"\n";
    script += pauses.Next();
    script += "dump imagesize.png\npress OK\npopup none\n";
    // Canvas size: 150 wide, the old picture centred, black at the sides.
    script += Open(kCanvasSizeItem, "Canvas size") + "press 1001\nkey ctrl+a\ntext \"150\"\n";
    script += pauses.Next();
    script += "dump canvas.png\npress OK\npopup none\n";
    // Free rotation by 3 degrees, then the barrel correction by -2: the
    // slider's knob (at 0) takes the focus, the arrow keys move it.
    script += Open(kFreeRotateItem, "Free rotation") + "click " + kSliderKnob +
              "\nkey Right\nwait 200\nkey Right\nwait 200\nkey Right\n";
    script += pauses.Next();
    script += "dump rotate.png\npress OK\npopup none\n";
    script += Open(kBarrelItem, "Correct barrel distortion") + "click " + kSliderKnob +
              "\nkey Left\nwait 200\nkey Left\n";
    script += pauses.Next();
    script += "dump barrel.png\npress OK\npopup none\n";
    // Content-aware resize: the analysis and first preview take real time.
    script += Open(kContentResizeItem, "Content-aware resize");
    script += pauses.Next();
    script += std::string("drag ") + kHandleDrag + "\n";
    script += pauses.Next();
    script += "dump car.png\npress OK\npopup none\nmove 640 20\n";
    script += pauses.Next();
    script += "dump changed.png\n";
    // The history panel, opened by its title, and its undo button five times.
    script += "move 1160 592\nwait 300\nclick 1160 592\n";
    script += pauses.Next();
    for (int i = 0; i < 5; ++i) script += "move 1090 497\nwait 300\nclick 1090 497\nwait 300\nmove 640 20\n";
    // Five replays take real time, and longer on a busy machine; a dump
    // after them draws the frame that has seen the last of them.
    for (int i = 0; i < 3; ++i) script += pauses.Next() + "dump settle" + std::to_string(i) + ".png\n";
    script += pauses.Next();
    script += "dump undone.png\nsignal done\nawait never 60000\n";

    const pid_t pid = run.Start(script, {}, {}, "geometry");
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run, 1500);
    ASSERT_TRUE(WaitForFile(run.Out("done"), 120000)) << ReadBytes(run.Root() + "/geometry.stderr");
    ::kill(pid, SIGKILL);
    run.Wait(pid, 30000, "geometry");

    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadStatusFlagFile(run.TempFolder() + "/BVStatus.flg", pages), 1);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<HistoryEntry>& e = pages[0].entries;
    ASSERT_EQ(e.size(), 6u);  // the opening and five steps

    EXPECT_EQ(e[1].stepType, kStepImageSize);
    EXPECT_EQ(e[1].hasStep, 1);
    ASSERT_EQ(e[1].paramLength, 40u);
    int32_t size[2] = {0, 0};
    std::memcpy(size, e[1].Params() + 4, 8);
    EXPECT_EQ(size[0], 128);
    EXPECT_EQ(size[1], 96);

    EXPECT_EQ(e[2].hasStep, 0);  // the canvas: not replayed by schemes
    EXPECT_EQ(e[2].paramLength, 0u);

    EXPECT_EQ(e[3].stepType, kStepFreeRotate);
    ASSERT_EQ(e[3].paramLength, 24u);
    // Whole degrees from the slider, turned by the keys: not 0.
    double angle = 0;
    std::memcpy(&angle, e[3].Params() + 8, 8);
    const double degrees = std::round(angle * 180 / 3.1415926);
    EXPECT_NE(degrees, 0);
    EXPECT_EQ(angle, degrees * 3.1415926 / 180);

    EXPECT_EQ(e[4].stepType, kStepBarrel);
    ASSERT_EQ(e[4].paramLength, 24u);
    double strength = 0;
    std::memcpy(&strength, e[4].Params() + 8, 8);
    const double slider = std::round(strength * -100);
    EXPECT_LT(slider, 0);  // moved left
    EXPECT_EQ(strength, slider / -100.0);

    EXPECT_EQ(e[5].hasStep, 0);  // the content-aware resize
    EXPECT_EQ(e[5].paramLength, 0u);

    // The yellow block keeps its count through the carving's preview; the
    // changed picture differs from the opened one, the undone one does not.
    const Pixel8 yellow{0, 255, 255, 255};
    EXPECT_GT(CountNear(run.Out("car.png"), yellow), 5000);
    EXPECT_GT(ViewDifference(run.Out("opened.png"), run.Out("changed.png")), 0.5);
    const double undone = ViewDifference(run.Out("opened.png"), run.Out("undone.png"));
    EXPECT_GE(undone, 0);
    EXPECT_LT(undone, 0.2);
    EXPECT_EQ(CountNear(run.Out("undone.png"), yellow), CountNear(run.Out("opened.png"), yellow));
}
