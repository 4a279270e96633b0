// Brightness and contrast in a real X window with real input from xdotool:
// the photo opened from the album with "Edit", the exposure menu of the
// adjust strip, the dialog's brightness slider dragged, OK; the photo in the
// view gets brighter, and Ctrl+Z brings it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

// A photo with a ramp in every channel.
bool WriteRampPng(const std::string& path)
{
    constexpr int32_t w = 400, h = 300;
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            const auto a = static_cast<uint8_t>((x + y) % 256);
            p[0] = static_cast<uint8_t>(255 - a);
            p[1] = static_cast<uint8_t>(a / 2 + 60);
            p[2] = a;
            p[3] = 255;
        }
    }
    return platform::WriteFramePng(path, bgra.data(), w, h, w * 4) == 1;
}

}  // namespace

TEST(ProgramInX, BrightnessSliderOkAndUndo)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    xwindow::Program g;
    ASSERT_TRUE(xwindow::StartWithAlbumPhoto(x, server.Display(), g, WriteRampPng)) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;
    // The photo sits in the middle of the view at 100 %.
    const int cx = 473, cy = 358;
    const double before = MeanOver(x.Out("x-opened.png"), cx - 150, cy - 110, cx + 150, cy + 110);
    ASSERT_GT(before, 60);

    // The adjust strip's exposure menu, then its brightness item.
    ASSERT_TRUE(xwindow::PickFromMenu(x, g, 100, 250, 255, 365, "x-dialog.png", {.minDifference = 5.0})) << g.failure;

    // The brightness slider's knob dragged to the right, then OK.
    ASSERT_TRUE(xwindow::Xdotool({"mousemove", "--window", id, "92", "113", "sleep", "0.3", "mousedown", "1",
                                  "sleep", "0.2", "mousemove", "--window", id, "110", "113", "sleep", "0.2",
                                  "mousemove", "--window", id, "135", "113", "sleep", "0.3", "mouseup", "1"}));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-dialog.png"), x.Out("x-moved.png"))) << "the slider did not move";
    xwindow::Pause(1500);  // the preview follows
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-moved.png")));
    ASSERT_TRUE(xwindow::Click(id, 37, 584));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-moved.png"), x.Out("x-applied.png"), 15000, 5.0))
        << "OK did not close the dialog";
    xwindow::Pause(2000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-applied.png")));
    const double after = MeanOver(x.Out("x-applied.png"), cx - 150, cy - 110, cx + 150, cy + 110);
    EXPECT_GT(after, before + 15) << "the photo did not get brighter";

    // Undo brings the photo back.
    ASSERT_TRUE(xwindow::Key(id, "ctrl+z"));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-applied.png"), x.Out("x-undone.png"))) << "Ctrl+Z did nothing";
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-undone.png")));
    EXPECT_NEAR(MeanOver(x.Out("x-undone.png"), cx - 150, cy - 110, cx + 150, cy + 110), before, 2.0);

    ASSERT_TRUE(xwindow::Click(id, g.width - 18, 15));
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
