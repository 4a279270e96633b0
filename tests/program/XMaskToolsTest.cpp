// A mask brush stroke in a real X window (the session's display, else a
// private Xvfb), with real input from xdotool: a blue-screen photo is keyed
// out on the chroma-key page, the paint tool is chosen and one stroke drawn
// over the keyed-out backdrop, which brings the backdrop's blue back under
// the brush. The screenshots stay in the run's folder to be looked at.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

using xwindow::ClickBeside;
using xwindow::Pause;
using xwindow::Xdotool;

constexpr Pixel8 kBackdrop{210, 60, 20, 255};

// Screenshots until the count of backdrop-blue pixels satisfies the test.
template <class Test>
bool WaitForBlue(const std::string& id, const std::string& png, Test test, int timeoutMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (xwindow::Screenshot(id, png) && test(CountNear(png, kBackdrop, 12))) return true;
        Pause(500);
    }
    return false;
}

}  // namespace

TEST(ProgramInX, MaskBrushStrokeShowsOnTheView)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    const std::string photo = x.Out("bluescreen.png");
    const std::string make =
        "/usr/bin/python3 -c \"import numpy as np; from PIL import Image; "
        "img = np.zeros((500, 800, 3), np.uint8); img[:] = (20, 60, 210); "
        "yy, xx = np.mgrid[0:500, 0:800]; img[((xx - 400) ** 2 / 200 ** 2 + (yy - 260) ** 2 / 150 ** 2) <= 1] = "
        "(200, 120, 60); Image.fromarray(img).save('" + photo + "')\"";
    ASSERT_EQ(std::system(make.c_str()), 0);
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;
    // Room for the tool page below the key settings.
    ASSERT_TRUE(Xdotool({"windowsize", id, "1130", "810"}));
    Pause(1500);
    ASSERT_TRUE(xwindow::Geometry(id, g.x, g.y, g.width, g.height));
    const int W = g.width, H = g.height;
    std::printf("window %d x %d at %d, %d\n", W, H, g.x, g.y);
    ASSERT_GE(H, 800);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-start.png")));
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), g, {photo})) << g.failure;

    // The adjust strip's Masking button, then "Chroma key" in its menu.
    ASSERT_TRUE(xwindow::OpenMattingPage(x, g, 525)) << g.failure;

    // The picture lies centred in the view (the window less the 250-pixel
    // column, below the 40-pixel toolbar).
    const int viewLeft = 13, viewRight = W - 263, areaTop = 114, areaBottom = H - 15;
    const int cx = (viewLeft + viewRight) / 2, cy = (areaTop + areaBottom) / 2;
    // The picker, then the backdrop near the picture's top-left corner.
    ASSERT_TRUE(ClickBeside(id, W - 230, 132));
    Pause(800);
    ASSERT_TRUE(ClickBeside(id, cx - 350, cy - 200));
    Pause(1000);
    // The paint tool (its choice waits for the run), then the keyed view.
    ASSERT_TRUE(ClickBeside(id, W - 204, 534));
    ASSERT_TRUE(WaitForBlue(id, x.Out("x-keyed.png"), [](int64_t n) { return n >= 0 && n < 200; }))
        << "the backdrop was not keyed out";
    Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-keyed.png")));

    // One stroke over the keyed-out backdrop above the subject.
    const int y = cy - 190;
    std::vector<std::string> stroke = {"mousemove", "--window", id, std::to_string(cx - 300), std::to_string(y),
                                       "sleep", "0.3", "mousedown", "1", "sleep", "0.1"};
    for (int k = 1; k <= 20; ++k) {
        for (const std::string& s : {std::string("mousemove"), std::string("--window"), id,
                                     std::to_string(cx - 300 + 10 * k), std::to_string(y), std::string("sleep"),
                                     std::string("0.05")}) {
            stroke.push_back(s);
        }
    }
    stroke.insert(stroke.end(), {"mouseup", "1"});
    ASSERT_TRUE(Xdotool(stroke));
    ASSERT_TRUE(WaitForBlue(id, x.Out("x-stroke.png"), [](int64_t n) { return n > 300; }))
        << "the stroke did not show";
    Pause(500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-stroke.png")));
    std::printf("backdrop pixels: keyed %lld, after the stroke %lld\n",
                static_cast<long long>(CountNear(x.Out("x-keyed.png"), kBackdrop, 12)),
                static_cast<long long>(CountNear(x.Out("x-stroke.png"), kBackdrop, 12)));

    // Cancel the matting page (confirmed), then close without saving.
    ASSERT_TRUE(ClickBeside(id, W - 60, H - 35));
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-cancel.png")));
    ASSERT_TRUE(xwindow::Key(id, "y"));
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-back.png")));
    ASSERT_TRUE(xwindow::Click(id, W - 18, 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    Pause(1500);
    xwindow::Key(id, "n");
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_NE(ended.exitCode, -1) << ended.errors;
}
