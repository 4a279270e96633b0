// The in/out matting page in a real X window (the session's display, else a
// private Xvfb), with real input from xdotool: a photo dropped on the tab
// strip, the page opened from the Masking button's menu, an inside and an
// outside polygon clicked in, the mask created, OK and the "duplicate" card.
// Each step must change the window's picture; the screenshots stay in the
// run's folder to be looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

using xwindow::ClickBeside;
using xwindow::Pause;

constexpr int kPhotoW = 600;
constexpr int kPhotoH = 450;

}  // namespace

TEST(ProgramInX, InOutMattingWithRealClicks)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    const std::string photo = x.Out("subject.png");
    const std::string make =
        "/usr/bin/python3 -c \"import numpy as np; from PIL import Image; rng = np.random.default_rng(3); "
        "img = np.kron(rng.integers(0, 256, (24, 31, 3)), np.ones((20, 20, 1)))[:450, :600].astype(np.uint8); "
        "yy, xx = np.mgrid[0:450, 0:600]; img[((xx - 300) ** 2 / 150 ** 2 + (yy - 225) ** 2 / 130 ** 2) <= 1] = "
        "(230, 150, 60); Image.fromarray(img).save('" + photo + "')\"";
    ASSERT_EQ(std::system(make.c_str()), 0);
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), g, {photo})) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;
    const int W = g.width, H = g.height;

    // The adjust strip's Masking button, then "In/out matting" in its menu.
    ASSERT_TRUE(xwindow::OpenMattingPage(x, g, 545)) << g.failure;

    // The photo at 100 % in the middle of the view (left of the 250-wide
    // column, below the toolbar).
    const int cx = (W - 250) / 2, cy = (H + 98) / 2;
    const auto polygon = [&](int rx, int ry) {
        for (int k = 0; k < 8; ++k) {
            const double a = k * 3.14159265358979 / 4;
            const int px = cx + static_cast<int>(std::lround(rx * std::cos(a)));
            const int py = cy + static_cast<int>(std::lround(ry * std::sin(a)));
            if (!ClickBeside(id, px, py, k == 7 ? 2 : 1)) return false;
        }
        return true;
    };
    // The column's parameter page starts at (W - 255, 102).
    ASSERT_TRUE(ClickBeside(id, W - 255 + 22, 144));
    Pause(800);
    ASSERT_TRUE(polygon(120, 100));
    ASSERT_TRUE(ClickBeside(id, W - 255 + 137, 144));
    Pause(800);
    ASSERT_TRUE(polygon(180, 160));
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-marked.png")));
    EXPECT_GT(MeanFrameDifference(x.Out("x-matting.png"), x.Out("x-marked.png")), 0.0);

    // Create, then OK once the run is over.
    ASSERT_TRUE(ClickBeside(id, W - 255 + 115, 402));
    Pause(3000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-created.png")));
    ASSERT_TRUE(xwindow::KeepMattingAsDuplicate(x, g, x.Out("x-created.png"), 60000)) << g.failure;
    EXPECT_GT(MeanFrameDifference(x.Out("x-opened.png"), x.Out("x-done.png")), 0.0);

    ASSERT_TRUE(xwindow::Click(id, W - 18, 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    Pause(1500);
    xwindow::Key(id, "n");
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_NE(ended.exitCode, -1) << ended.errors;
}
