// The selection tools in a real X window (the session's display, else a
// private Xvfb), driven by xdotool as a user would: a photo dropped on the
// tab strip, the rectangle toggle and a drag, then the ellipse toggle and a
// drag with Shift held, which adds the ellipse to the rectangle. The
// screenshot must show the marching ants around both shapes; it stays in the
// run's folder to be looked at.
#include <gtest/gtest.h>

#include <string>

#include "program/ProgramHarness.h"
#include "support/RunPython.h"
#include "support/XServer.h"

namespace {

using xwindow::Pause;

// Ant pixels (pure black or white; the photo has neither) on the rectangle's
// four sides and on the ellipse's rim, and inside each shape.
const char* const kAnts = R"(
import sys
import numpy as np
from PIL import Image
path, rl, rt, rr, rb, el, et, er, eb = sys.stdin.read().split()
rl, rt, rr, rb, el, et, er, eb = map(int, (rl, rt, rr, rb, el, et, er, eb))
img = np.asarray(Image.open(path).convert('RGB')).astype(int)
ant = (img == 0).all(axis=2) | (img == 255).all(axis=2)
def count(mask):
    return int((ant & mask).sum())
h, w = ant.shape
y, x = np.mgrid[0:h, 0:w]
sides = [count((abs(y - rt) <= 4) & (x > rl + 8) & (x < rr - 8)), count((abs(y - rb) <= 4) & (x > rl + 8) & (x < rr - 8)),
         count((abs(x - rl) <= 4) & (y > rt + 8) & (y < rb - 8)), count((abs(x - rr) <= 4) & (y > rt + 8) & (y < rb - 8))]
cx, cy, ax, ay = (el + er) / 2, (et + eb) / 2, (er - el) / 2, (eb - et) / 2
r = np.sqrt(((x - cx) / ax) ** 2 + ((y - cy) / ay) ** 2)
rim = count(abs(r - 1) < 0.06)
inside = count((x > rl + 10) & (x < rr - 10) & (y > rt + 10) & (y < rb - 10)) + count(r < 0.85)
print('rect' if min(sides) > 30 else 'no-rect %s' % sides, 'ellipse' if rim > 150 else 'no-ellipse %d' % rim,
      'clear' if inside == 0 else 'inside %d' % inside)
)";

}  // namespace

TEST(ProgramInX, RectangleAndShiftDraggedEllipseShowMarchingAnts)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    const std::string photo = x.Out("photo.png");
    bool ok = false;
    RunPython(
        "import numpy as np\nfrom PIL import Image\nimport sys\n"
        "img = np.full((600, 900, 3), 200, np.uint8); img[:, :450] = 12\n"
        "Image.fromarray(img).save(sys.stdin.read().strip())\n",
        photo, ok);
    ASSERT_TRUE(ok);
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), g, {photo})) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;

    // A window this small starts with the tool panel folded: its title opens it.
    ASSERT_TRUE(xwindow::Click(id, g.width - 113, 92));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-opened.png"), x.Out("x-tools.png"))) << "no tool panel";
    Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-tools.png")));

    // The palette's first row: polygon, freehand, rectangle, ellipse, range.
    const int paletteLeft = g.width - 205, paletteTop = 102;
    auto cell = [&](int column) {
        return std::make_pair(std::to_string(paletteLeft + column * 30 + 15), std::to_string(paletteTop + 15));
    };
    const int cx = (g.width - 40) / 2, cy = g.height / 2 + 40;
    const int rl = cx - 260, rt = cy - 140, rr = cx - 40, rb = cy + 60;
    const int el = cx + 20, et = cy - 120, er = cx + 240, eb = cy + 100;
    auto s = [](int v) { return std::to_string(v); };

    // The rectangle: its toggle, then a drag.
    ASSERT_TRUE(xwindow::Click(id, std::stoi(cell(2).first), std::stoi(cell(2).second)));
    Pause(500);
    ASSERT_TRUE(xwindow::Xdotool({"mousemove", "--window", id, s(rl), s(rt), "sleep", "0.3", "mousedown", "1",
                                  "sleep", "0.2", "mousemove", "--window", id, s((rl + rr) / 2), s((rt + rb) / 2),
                                  "sleep", "0.2", "mousemove", "--window", id, s(rr), s(rb), "sleep", "0.3", "mouseup",
                                  "1"}));
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-rect.png")));

    // The ellipse with Shift held from before the press: add mode.
    ASSERT_TRUE(xwindow::Click(id, std::stoi(cell(3).first), std::stoi(cell(3).second)));
    Pause(500);
    ASSERT_TRUE(xwindow::Xdotool({"mousemove", "--window", id, s(el), s(et), "sleep", "0.3", "keydown", "shift",
                                  "sleep", "0.3", "mousedown", "1", "sleep", "0.2", "mousemove", "--window", id,
                                  s((el + er) / 2), s((et + eb) / 2), "sleep", "0.2", "mousemove", "--window", id,
                                  s(er), s(eb), "sleep", "0.3", "mouseup", "1", "sleep", "0.2", "keyup", "shift"}));
    // Screenshots until the ants show around both shapes (or time is up).
    std::string verdict;
    for (int waited = 0; waited < 20000 && verdict != "rect ellipse clear\n"; waited += 500) {
        Pause(500);
        ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-ants.png")));
        verdict = RunPython(kAnts,
                            x.Out("x-ants.png") + " " + s(rl) + " " + s(rt) + " " + s(rr) + " " + s(rb) + " " + s(el) +
                                " " + s(et) + " " + s(er) + " " + s(eb),
                            ok);
        ASSERT_TRUE(ok);
    }
    EXPECT_EQ(verdict, "rect ellipse clear\n");

    ASSERT_TRUE(xwindow::Click(id, g.width - 18, 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
