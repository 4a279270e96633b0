// The chroma-key page in a real X window (the session's display, else a
// private Xvfb), with real input from xdotool: a blue-screen photo dropped
// on the tab strip, the matting page opened from the Masking button's menu,
// the backdrop picked, the sensitivity raised three times during the run and
// OK. Each step must change the window's picture; the screenshots stay in
// the run's folder to be looked at.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

using xwindow::ClickBeside;
using xwindow::Pause;
using xwindow::Xdotool;

bool WaitForChange(const std::string& id, const std::string& before, const std::string& png, int timeoutMs = 20000)
{
    return xwindow::WaitForChange(id, before, png, timeoutMs);
}

}  // namespace

TEST(ProgramInX, ChromaKeyWithRealClicks)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    const std::string photo = x.Out("bluescreen.png");
    const std::string make =
        "/usr/bin/python3 -c \"import numpy as np; from PIL import Image, ImageFilter; "
        "img = np.zeros((600, 800, 3), np.uint8); img[:] = (20, 60, 210); "
        "yy, xx = np.mgrid[0:600, 0:800]; img[((xx - 400) ** 2 / 200 ** 2 + (yy - 320) ** 2 / 180 ** 2) <= 1] = "
        "(200, 120, 60); Image.fromarray(img).filter(ImageFilter.GaussianBlur(3)).save('" + photo + "')\"";
    ASSERT_EQ(std::system(make.c_str()), 0);
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), g, {photo})) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;
    const int W = g.width;

    // The adjust strip's Masking button, then "Chroma key" in its menu.
    ASSERT_TRUE(xwindow::OpenMattingPage(x, g, 525, 20000)) << g.failure;

    // The picker (the right column is 250 wide at the page's right edge),
    // then the backdrop near the picture's top-left corner.
    ASSERT_TRUE(ClickBeside(id, W - 230, 132));
    Pause(800);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-picker.png")));
    ASSERT_TRUE(ClickBeside(id, 30, 130));
    // Three steps of the sensitivity while the run goes on.
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, std::to_string(W - 76), "139", "sleep", "0.1", "click", "1",
                         "sleep", "0.1", "click", "1", "sleep", "0.1", "click", "1"}));
    ASSERT_TRUE(WaitForChange(id, x.Out("x-picker.png"), x.Out("x-cut.png"))) << "the cut-out did not show";
    Pause(4000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-cut.png")));

    // OK, and the question what to do with the cut-out answered with the
    // "duplicate" card.
    ASSERT_TRUE(xwindow::KeepMattingAsDuplicate(x, g, x.Out("x-cut.png"), 10000)) << g.failure;
    EXPECT_GT(MeanFrameDifference(x.Out("x-opened.png"), x.Out("x-done.png")), 0.0);

    // Close: confirm, and do not save the photo.
    ASSERT_TRUE(xwindow::Click(id, W - 18, 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    Pause(1500);
    xwindow::Key(id, "n");
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_NE(ended.exitCode, -1) << ended.errors;
}
