// The edit page in a real X window (the session's display, else a private
// Xvfb): a photo dropped on the tab strip through the window system's drop
// protocol opens in a tab, the wheel zooms it and a drag pans it, with real
// input from xdotool. Each step must change the window's picture; the
// screenshots stay in the run's folder to be looked at.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "program/ProgramHarness.h"
#include "support/XServer.h"

using xwindow::Pause;
using xwindow::WaitForChange;
using xwindow::Xdotool;

TEST(ProgramInX, DroppedPhotoZoomsAndPansWithRealInput)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    const std::string photo = x.Out("photo.png");
    const std::string make = "/usr/bin/python3 '" BREVANT_SOURCE_DIR "/tests/program/EditPageFrames.py' photo '" +
                             photo + "' > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), g, {photo})) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;

    // Three notches of the wheel over the picture's middle.
    const std::string cx = std::to_string((g.width - 20) / 2), cy = std::to_string(g.height / 2 + 40);
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, cx, cy, "sleep", "0.2", "click", "4", "sleep", "0.2", "click",
                         "4", "sleep", "0.2", "click", "4"}));
    ASSERT_TRUE(WaitForChange(id, x.Out("x-opened.png"), x.Out("x-zoomed.png"))) << "the wheel did not zoom";
    Pause(500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-zoomed.png")));

    // A hand drag to the right shows more of the photo's left half.
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, cx, cy, "mousedown", "1", "sleep", "0.2", "mousemove_relative",
                         "--", "100", "0", "sleep", "0.2", "mousemove_relative", "--", "200", "0", "sleep", "0.2",
                         "mouseup", "1"}));
    ASSERT_TRUE(WaitForChange(id, x.Out("x-zoomed.png"), x.Out("x-panned.png"))) << "the drag did not pan";

    ASSERT_TRUE(xwindow::Click(id, g.width - 18, 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}

// The crop tool in a real X window: the tool from the palette, a frame
// dragged and its bottom-right handle pulled in with xdotool, a double click
// inside applies it, Ctrl+Z undoes it. Each step must change the picture, and
// the undo brings back the opened picture.
TEST(ProgramInX, CropFrameDraggedByHandlesAppliedAndUndone)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    const std::string photo = x.Out("photo.png");
    const std::string make = "/usr/bin/python3 '" BREVANT_SOURCE_DIR "/tests/program/EditPageFrames.py' photo '" +
                             photo + "' > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), g, {photo})) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;

    // The tools panel, opened by its title, then the crop tool: the first
    // button of the palette's third row (the palette sits 205 pixels from
    // the window's right edge).
    ASSERT_TRUE(xwindow::Click(id, g.width - 114, 92));
    Pause(1500);
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, std::to_string(g.width / 2), "20"}));
    Pause(800);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-opened.png")));  // the picture with the palette shown
    ASSERT_TRUE(xwindow::Click(id, g.width - 190, 177));
    Pause(800);
    auto s = [](int v) { return std::to_string(v); };
    const int cx = (193 + g.width - 233) / 2, cy = (128 + g.height - 32) / 2;
    auto drag = [&](int x0, int y0, int x1, int y1) {
        return Xdotool({"mousemove", "--window", id, s(x0 - 30), s(y0 - 30), "sleep", "0.2", "mousemove", "--window",
                        id, s(x0), s(y0), "sleep", "0.3", "mousedown", "1", "sleep", "0.2",
                        "mousemove", "--window", id, s((x0 + x1) / 2), s((y0 + y1) / 2), "sleep", "0.2",
                        "mousemove", "--window", id, s(x1), s(y1), "sleep", "0.2", "mouseup", "1"});
    };
    ASSERT_TRUE(drag(cx - 200, cy - 150, cx + 200, cy + 150));
    ASSERT_TRUE(WaitForChange(id, x.Out("x-opened.png"), x.Out("x-frame.png"))) << "no frame showed";
    Pause(500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-frame.png")));
    ASSERT_TRUE(drag(cx + 200, cy + 150, cx + 120, cy + 90));  // the bottom-right handle
    ASSERT_TRUE(WaitForChange(id, x.Out("x-frame.png"), x.Out("x-handle.png"))) << "the handle did not move";
    Pause(500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-handle.png")));

    // A double click inside the frame crops.
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, s(cx - 60), s(cy - 40), "sleep", "0.3", "click", "--repeat",
                         "2", "--delay", "80", "1"}));
    ASSERT_TRUE(WaitForChange(id, x.Out("x-handle.png"), x.Out("x-cropped.png"))) << "nothing was cropped";
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-cropped.png")));
    EXPECT_GT(MeanFrameDifference(x.Out("x-opened.png"), x.Out("x-cropped.png")), 1.0);

    // Ctrl+Z undoes the crop: the picture is the opened one again.
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, s(g.width / 2), "20", "sleep", "0.3"}));
    ASSERT_TRUE(xwindow::Key(id, "ctrl+z"));
    ASSERT_TRUE(WaitForChange(id, x.Out("x-cropped.png"), x.Out("x-undone.png"))) << "the undo did nothing";
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-undone.png")));
    EXPECT_LT(MeanFrameDifference(x.Out("x-opened.png"), x.Out("x-undone.png")), 1.0);

    ASSERT_TRUE(xwindow::Click(id, g.width - 18, 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
