// The crop tool in the running program, headless by script: a photo whose
// red and green grow with x and y is opened, the crop tool chosen from the
// palette, a frame dragged and its bottom-right handle pulled in, the
// tool left with Esc and the frame applied by Yes to the question, and the
// crop undone from the history panel.
// Frames are read with numpy and Pillow: the veil shows outside the frame,
// the cropped picture holds exactly the colours of the framed part, and the
// undo brings the first picture back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "program/ProgramHarness.h"
#include "support/RunPython.h"

namespace {

// Frame corners and the handle's new place, in window pixels.
constexpr int kLeft = 300, kTop = 250, kRight = 700, kBottom = 550;
constexpr int kNewRight = 650, kNewBottom = 500;

const char* const kCheck = R"(
import sys
import numpy as np
from PIL import Image
p = sys.stdin.read().split()
opened, framed, cropped, undone = (np.asarray(Image.open(f).convert('RGB')).astype(int) for f in p[:4])
l, t, r, b = (int(v) for v in p[4:8])
def photo(img):
    ys, xs = np.nonzero(img[:, :1060, 2] == 128)
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1
px0, py0, px1, py1 = photo(opened)
zoom = (px1 - px0) / 900.0
out = []
# The veil lightens a point outside the frame and leaves one inside alone.
out.append('veil' if framed[t - 20, l - 20].sum() > opened[t - 20, l - 20].sum() + 30
           and abs(framed[(t + b) // 2 + 20, (l + r) // 2 + 40] - opened[(t + b) // 2 + 20, (l + r) // 2 + 40]).sum() < 6
           else 'noveil')
# The framed part in photo pixels; the cropped view shows exactly its colours.
dl, dt = (l - px0) / zoom, (t - py0) / zoom
dr, db = (r - px0) / zoom, (b - py0) / zoom
cx0, cy0, cx1, cy1 = photo(cropped)
part = cropped[cy0:cy1, cx0:cx1]
want = (dl * 255 / 899, dr * 255 / 899, dt * 255 / 599, db * 255 / 599)
got = (part[:, :, 0].min(), part[:, :, 0].max(), part[:, :, 1].min(), part[:, :, 1].max())
out.append('colours' if all(abs(a - w) <= 4 for a, w in zip(got, want)) else 'colours %s %s' % (got, want))
ratio = (cx1 - cx0) / float(cy1 - cy0)
out.append('ratio' if abs(ratio - (dr - dl) / (db - dt)) < 0.03 else 'ratio %.3f %.3f' % (ratio, (dr - dl) / (db - dt)))
# The whole photo is back (the history's snapshot packing moves a value by a few levels).
d = np.abs(undone[py0:py1, px0:px1] - opened[py0:py1, px0:px1])
out.append('undone' if d.max() <= 8 and d.mean() < 1 else 'notundone %d %.2f' % (d.max(), d.mean()))
print(' '.join(out))
)";

}  // namespace

TEST(ProgramCropTool, FrameDraggedHandleMovedAppliedAndUndone)
{
    ProgramRun run;
    bool ok = false;
    RunPython(
        "import numpy as np\nfrom PIL import Image\nimport sys\n"
        "x = np.arange(900) * 255 // 899\ny = np.arange(600) * 255 // 599\n"
        "img = np.zeros((600, 900, 3), np.uint8)\nimg[:, :, 0] = x[None, :]\nimg[:, :, 1] = y[:, None]\n"
        "img[:, :, 2] = 128\nImage.fromarray(img).save(sys.stdin.read().strip())\n",
        run.Out("photo.png"), ok);
    ASSERT_TRUE(ok);
    auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    // The script's clock is a fake one while frames are drawn in real time:
    // before each picture is taken the script signals, and this test answers
    // after a while of real time.
    int pauses = 0;
    auto pause = [&pauses] {
        ++pauses;
        return "signal s" + std::to_string(pauses) + "\nawait g" + std::to_string(pauses) + " 20000\n";
    };
    std::string script = "screen 1280 800\n"
                         "wait 1500\n"
                         "drop 600 56 photo.png\n"
                         "wait 1000\n"
                         "check tabs 2\n"
                         "move 640 20\n";
    script += pause() + "dump opened.png\n"
                        "click 1090 177\n"  // the crop tool: first button of the palette's third row
                        "wait 300\n"
                        "move " + at(kLeft, kTop) + "\n"
                        "drag " + at(kLeft, kTop) + " " + at(kRight, kBottom) + "\n"
                        "wait 300\n"
                        "move " + at(kRight, kBottom) + "\n"
                        "drag " + at(kRight, kBottom) + " " + at(kNewRight, kNewBottom) + "\n"
                        "move 1000 700\n";
    script += pause() + "dump framed.png\n"
                        // Esc leaves the tool; Yes to the question applies the frame.
                        "key Escape\n"
                        "box Cropwarning Yes\n"
                        "move 640 20\n";
    script += pause() + "dump cropped.png\n"
                        // The history panel, opened by its title, and its undo button.
                        "move 1160 592\n"
                        "wait 300\n"
                        "click 1160 592\n";
    script += pause() + "move 1090 497\n"
                        "wait 300\n"
                        "click 1090 497\n"
                        "move 640 20\n";
    script += pause() + "dump undone.png\n"
                        "quit\n";
    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);
    for (int k = 1; k <= pauses; ++k) {
        const std::string signal = run.Out("s" + std::to_string(k));
        for (int i = 0; i < 400 && !std::filesystem::exists(signal); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        WriteBytes(run.Out("g" + std::to_string(k)), "");
    }
    const ProgramResult result = run.Wait(pid);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    const std::string verdict =
        RunPython(kCheck,
                  run.Out("opened.png") + " " + run.Out("framed.png") + " " + run.Out("cropped.png") + " " +
                      run.Out("undone.png") + " " + at(kLeft, kTop) + " " + at(kNewRight, kNewBottom),
                  ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(verdict, "veil colours ratio undone\n");
}
