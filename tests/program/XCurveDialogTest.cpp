// The tone curve dialog in a real X window with real input from xdotool: the
// photo opened from the album with "Edit", the exposure menu of the adjust
// strip, the curve's top end point dragged down the right edge of the box,
// OK; the preview and then the photo in the view get darker. Closing asks
// whether to save the changed photo; No ends the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

constexpr int kCurveItemY = 455;  // in the exposure menu

// A light photo: a ramp from mid grey to white.
bool WriteLightPng(const std::string& path)
{
    constexpr int32_t w = 400, h = 300;
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            const auto a = static_cast<uint8_t>(128 + (x + y) % 128);
            p[0] = a;
            p[1] = static_cast<uint8_t>(255 - (a - 128) / 2);
            p[2] = a;
            p[3] = 255;
        }
    }
    return platform::WriteFramePng(path, bgra.data(), w, h, w * 4) == 1;
}

}  // namespace

TEST(ProgramInX, ToneCurveEndPointDraggedDarkensThePhoto)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    xwindow::Program g;
    ASSERT_TRUE(xwindow::StartWithAlbumPhoto(x, server.Display(), g, WriteLightPng)) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;
    const int width = g.width;
    const int cx = 473, cy = 358;
    const double before = MeanOver(x.Out("x-opened.png"), cx - 150, cy - 110, cx + 150, cy + 110);
    ASSERT_GT(before, 120);

    // The adjust strip's exposure menu, then its tone curve item.
    ASSERT_TRUE(xwindow::PickFromMenu(x, g, 100, 250, 255, kCurveItemY, "x-dialog.png", {.minDifference = 5.0}))
        << g.failure;
    // The photo in the dialog's after view.
    const int vx = 660, vy = 354;
    const double shown = MeanOver(x.Out("x-dialog.png"), vx - 150, vy - 110, vx + 150, vy + 110);

    // The top end point of the curve (the box's top-right corner) dragged
    // down the right edge: every level above the new end comes out lower.
    ASSERT_TRUE(xwindow::Xdotool({"mousemove", "--window", id, "280", "245", "sleep", "0.3", "mousemove", "--window",
                                  id, "286", "241", "sleep", "0.3", "mousedown", "1", "sleep", "0.2", "mousemove",
                                  "--window", id, "286", "280", "sleep", "0.2", "mousemove", "--window", id, "286",
                                  "340", "sleep", "0.3", "mouseup", "1"}));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-dialog.png"), x.Out("x-dragged.png"))) << "the curve did not move";
    xwindow::Pause(1500);  // the preview follows
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-dragged.png")));
    // The box's top-right corner no longer holds the end point's handle.
    EXPECT_LT(MeanOver(x.Out("x-dragged.png"), 282, 237, 291, 246), MeanOver(x.Out("x-dialog.png"), 282, 237, 291, 246));
    EXPECT_LT(MeanOver(x.Out("x-dragged.png"), vx - 150, vy - 110, vx + 150, vy + 110), shown - 15)
        << "the preview did not get darker";

    ASSERT_TRUE(xwindow::Click(id, 37, 584));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-dragged.png"), x.Out("x-applied.png"), 15000, 5.0))
        << "OK did not close the dialog";
    xwindow::Pause(2000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-applied.png")));
    const double after = MeanOver(x.Out("x-applied.png"), cx - 150, cy - 110, cx + 150, cy + 110);
    EXPECT_LT(after, before - 15) << "the photo did not get darker";

    ASSERT_TRUE(xwindow::Click(id, width - 18, 15));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-applied.png"), x.Out("x-closing.png"), 15000, 0.5))
        << "closing asked nothing";
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-closing.png")));
    ASSERT_TRUE(xwindow::Key(id, "y"));
    // Then whether to save the changed photo: No.
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-closing.png"), x.Out("x-save.png"), 15000, 0.05))
        << "no question about the changed photo";
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "n"));
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
