// The transform tool in a real X window (the session's display, else a
// private Xvfb), driven by xdotool: a layer pasted from another program
// through the clipboard, the transform tool chosen from the palette, the
// layer's bottom-right handle dragged out (the preview keeps the layer's
// ratio), then Esc and No to the question give the layer back. The
// screenshots stay in the run's folder to be looked at.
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

// A dark photo, and the layer to paste: yellow left half, blue right half.
const char* const kMake = R"(
import sys
import numpy as np
from PIL import Image
out = sys.stdin.read().split()
Image.fromarray(np.full((600, 900, 3), 50, np.uint8)).save(out[0])
layer = np.zeros((200, 300, 3), np.uint8)
layer[:, :150] = (250, 250, 40)
layer[:, 150:] = (40, 60, 250)
Image.fromarray(layer).save(out[1])
)";

// The bounding box of the layer's two colours in a screenshot: "l t r b".
std::string LayerBox(const std::string& png)
{
    bool ok = false;
    const std::string out = RunPython(
        "import sys\nimport numpy as np\nfrom PIL import Image\n"
        "a = np.asarray(Image.open(sys.stdin.read().strip()).convert('RGB')).astype(int)\n"
        "h, w = a.shape[:2]\n"
        "area = a[130:h - 20, 180:w - 200]\n"
        "yellow = (area[:, :, 0] > 220) & (area[:, :, 1] > 220) & (area[:, :, 2] < 90)\n"
        "blue = (area[:, :, 2] > 220) & (area[:, :, 0] < 90)\n"
        "ys, xs = np.nonzero(yellow | blue)\n"
        "print('none' if len(xs) == 0 else '%d %d %d %d' % (xs.min() + 180, ys.min() + 130, xs.max() + 181, ys.max() + 131))\n",
        png, ok);
    return ok ? out : "python failed";
}

struct Box {
    int l = 0, t = 0, r = 0, b = 0;
};

bool ParseBox(const std::string& s, Box& box) { return std::sscanf(s.c_str(), "%d %d %d %d", &box.l, &box.t, &box.r, &box.b) == 4; }

}  // namespace

TEST(ProgramInX, TransformHandleDraggedAndNoGivesTheLayerBack)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import") || !HaveProgram("xclip")) {
        GTEST_SKIP() << "needs xdotool, ImageMagick's import and xclip";
    }
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    bool made = false;
    RunPython(kMake, x.Out("photo.png") + " " + x.Out("layer.png"), made);
    ASSERT_TRUE(made);
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), g, {x.Out("photo.png")})) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;

    // Another program copies the layer; Ctrl+V pastes it as the upper layer.
    ASSERT_EQ(std::system(("xclip -selection clipboard -t image/png -i '" + x.Out("layer.png") + "'").c_str()), 0);
    Pause(500);
    ASSERT_TRUE(xwindow::Key(id, "ctrl+v"));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-opened.png"), x.Out("x-pasted.png"))) << "nothing was pasted";
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-pasted.png")));
    Box pasted;
    ASSERT_TRUE(ParseBox(LayerBox(x.Out("x-pasted.png")), pasted)) << "no layer on the screenshot";

    // The palette (opened by its "tools" title when the column shows one
    // panel at a time): transform is the fourth button of the third row.
    ASSERT_TRUE(xwindow::Click(id, g.width - 100, 92));
    Pause(1500);
    const int paletteLeft = g.width - 205, paletteTop = 102;
    ASSERT_TRUE(xwindow::Click(id, paletteLeft + 3 * 30 + 15, paletteTop + 2 * 30 + 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-framed.png")));

    // The bottom-right handle, dragged out and down in small steps.
    const int hx = pasted.r - 1, hy = pasted.b - 1;
    std::vector<std::string> drag = {"mousemove", "--window", id, std::to_string(hx), std::to_string(hy), "sleep", "0.3",
                                     "mousedown", "1", "sleep", "0.2"};
    for (int i = 0; i < 6; ++i) {
        for (const char* a : {"mousemove_relative", "--", "20", "10", "sleep", "0.1"}) drag.emplace_back(a);
    }
    for (const char* a : {"sleep", "0.3", "mouseup", "1", "sleep", "0.2", "mousemove", "--window"}) drag.emplace_back(a);
    drag.push_back(id);
    drag.push_back(std::to_string(g.width / 2));
    drag.push_back("60");
    ASSERT_TRUE(Xdotool(drag));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-framed.png"), x.Out("x-dragged.png"), 15000, 0.3))
        << "the drag changed nothing";
    Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-dragged.png")));
    Box dragged;
    ASSERT_TRUE(ParseBox(LayerBox(x.Out("x-dragged.png")), dragged));
    // The top-left corner stays; the layer grows keeping its ratio.
    EXPECT_NEAR(dragged.l, pasted.l, 2);
    EXPECT_NEAR(dragged.t, pasted.t, 2);
    EXPECT_GT(dragged.r - dragged.l, pasted.r - pasted.l + 60);
    const double ratio = double(pasted.r - pasted.l) / (pasted.b - pasted.t);
    EXPECT_NEAR(double(dragged.r - dragged.l) / (dragged.b - dragged.t), ratio, 0.05);

    // Esc leaves the tool; No to the question gives the layer back.
    ASSERT_TRUE(xwindow::Key(id, "Escape"));
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-asked.png")));
    ASSERT_TRUE(xwindow::Key(id, "n"));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-asked.png"), x.Out("x-restored.png"), 15000, 0.3));
    Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-restored.png")));
    Box restored;
    ASSERT_TRUE(ParseBox(LayerBox(x.Out("x-restored.png")), restored));
    EXPECT_EQ(restored.l, pasted.l);
    EXPECT_EQ(restored.t, pasted.t);
    EXPECT_EQ(restored.r, pasted.r);
    EXPECT_EQ(restored.b, pasted.b);

    ASSERT_TRUE(xwindow::Click(id, g.width - 18, 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));  // end the program
    Pause(1500);
    xwindow::Key(id, "n");  // without saving the pasted layer
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
