// The brush tools in a real X window (the session's display, else a private
// Xvfb), driven by xdotool: a paint stroke, its undo, and a clone from an
// Alt-click source. Each step must change the window's picture the way it
// should; the screenshots stay in the run's folder to be looked at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program/ProgramHarness.h"
#include "support/RunPython.h"
#include "support/XServer.h"

namespace {

using xwindow::Pause;
using xwindow::Xdotool;

// Takes screenshots until one differs from before by more than a little.
bool WaitForChange(const std::string& id, const std::string& before, const std::string& png)
{
    return xwindow::WaitForChange(id, before, png, 15000, 0.05);
}

// The mean grey of a 3 x 3 square of a screenshot.
int Grey(const std::string& png, int x, int y)
{
    bool ok = false;
    const std::string out = RunPython(
        "import sys\nimport numpy as np\nfrom PIL import Image\nw = sys.stdin.read().split()\n"
        "a = np.asarray(Image.open(w[0]).convert('L')).astype(int)\nx, y = int(w[1]), int(w[2])\n"
        "print(int(round(a[y - 1:y + 2, x - 1:x + 2].mean())))\n",
        png + " " + std::to_string(x) + " " + std::to_string(y), ok);
    return ok ? std::atoi(out.c_str()) : -1;
}

}  // namespace

TEST(ProgramInX, PaintStrokeUndoAndCloneFromAnAltClick)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    bool made = false;
    RunPython(
        "import numpy as np\nfrom PIL import Image\nimport sys\n"
        "img = np.full((600, 900, 3), 60, np.uint8); img[:, 450:] = 220\n"
        "Image.fromarray(img).save(sys.stdin.read().strip())\n",
        x.Out("photo.png"), made);
    ASSERT_TRUE(made);
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), g, {x.Out("photo.png")})) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;

    // The palette sits 205 pixels left of the window's right edge; the
    // photo is centred in the view between the adjust strip (180) and the
    // panel column (200 from the right), its dark half on the left.
    const int paletteLeft = g.width - 205, paletteTop = 102;
    const int viewMid = 180 + (g.width - 380) / 2;
    const int darkX = viewMid - (g.width - 380) / 5, brightX = viewMid + (g.width - 380) / 5;
    const int rowY = g.height / 2 + 40;
    auto cell = [&](int column, int row) {
        return std::vector<std::string>{std::to_string(paletteLeft + column * 30 + 15),
                                        std::to_string(paletteTop + row * 30 + 15)};
    };
    const int darkBefore = Grey(x.Out("x-opened.png"), darkX, rowY);
    ASSERT_LT(darkBefore, 120);
    // In a window smaller than the panels want, the column shows one panel
    // open: its "tools" title opens the palette.
    ASSERT_TRUE(xwindow::Click(id, g.width - 100, 92));
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-palette.png")));

    // Paint brush: a stroke through the dark half.
    std::vector<std::string> c = cell(0, 1);
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, c[0], c[1], "sleep", "0.3", "click", "1"}));
    Pause(500);
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, std::to_string(darkX - 60), std::to_string(rowY), "sleep", "0.2",
                         "mousedown", "1", "sleep", "0.2", "mousemove_relative", "--", "40", "0", "sleep", "0.1",
                         "mousemove_relative", "--", "40", "0", "sleep", "0.1", "mousemove_relative", "--", "40", "0",
                         "sleep", "0.2", "mouseup", "1", "sleep", "0.2", "mousemove", "--window", id,
                         std::to_string(viewMid), "60"}));
    ASSERT_TRUE(WaitForChange(id, x.Out("x-opened.png"), x.Out("x-painted.png"))) << "the stroke changed nothing";
    Pause(800);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-painted.png")));
    EXPECT_GT(Grey(x.Out("x-painted.png"), darkX, rowY), 200);

    // No tool, then undo.
    ASSERT_TRUE(xwindow::Key(id, "Escape"));
    Pause(300);
    ASSERT_TRUE(xwindow::Key(id, "ctrl+z"));
    ASSERT_TRUE(WaitForChange(id, x.Out("x-painted.png"), x.Out("x-undone.png"))) << "undo changed nothing";
    Pause(800);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-undone.png")));
    EXPECT_NEAR(Grey(x.Out("x-undone.png"), darkX, rowY), darkBefore, 4);

    // Clone brush: an Alt-click in the bright half picks the source, then a
    // stroke in the dark half paints bright pixels.
    c = cell(1, 1);
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, c[0], c[1], "sleep", "0.3", "click", "1"}));
    Pause(500);
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, std::to_string(brightX), std::to_string(rowY), "sleep", "0.2",
                         "keydown", "alt", "click", "1", "keyup", "alt", "sleep", "0.3", "mousemove", "--window", id,
                         std::to_string(darkX - 60), std::to_string(rowY), "sleep", "0.2", "mousedown", "1", "sleep",
                         "0.2", "mousemove_relative", "--", "40", "0", "sleep", "0.1", "mousemove_relative", "--",
                         "40", "0", "sleep", "0.1", "mousemove_relative", "--", "40", "0", "sleep", "0.2", "mouseup",
                         "1", "sleep", "0.2", "mousemove", "--window", id, std::to_string(viewMid), "60"}));
    ASSERT_TRUE(WaitForChange(id, x.Out("x-undone.png"), x.Out("x-cloned.png"))) << "the clone changed nothing";
    Pause(800);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-cloned.png")));
    EXPECT_GT(Grey(x.Out("x-cloned.png"), darkX, rowY), 180);

    ASSERT_TRUE(xwindow::Key(id, "Escape"));
    Pause(300);
    ASSERT_TRUE(xwindow::Click(id, g.width - 18, 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    Pause(1500);
    xwindow::Key(id, "n");  // the unsaved photo is not saved
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
