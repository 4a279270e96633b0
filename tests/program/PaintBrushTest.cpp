// The brush tools in the running program, headless by script: the paint
// brush from the palette paints a white stroke over the dark half of a
// photo, undo takes it away again, and the clone brush, after a click that
// picks a source in the bright half, paints bright pixels into the dark
// half. Frames are read with numpy and Pillow.
#include <gtest/gtest.h>

#include <string>

#include "program/ProgramHarness.h"
#include "support/RunPython.h"

namespace {

constexpr int kPaletteLeft = 1075;
constexpr int kPaletteTop = 102;

std::string Cell(int column, int row)
{
    return std::to_string(kPaletteLeft + column * 30 + 15) + " " + std::to_string(kPaletteTop + row * 30 + 15);
}

// Prints the mean grey of a small square of each frame around (x, y).
const char* const kMeans = R"(
import sys
import numpy as np
from PIL import Image
words = sys.stdin.read().split()
x, y = int(words[0]), int(words[1])
out = []
for p in words[2:]:
    a = np.asarray(Image.open(p).convert('L')).astype(int)
    out.append(str(int(round(a[y - 1:y + 2, x - 1:x + 2].mean()))))
print(' '.join(out))
)";

}  // namespace

TEST(ProgramPaintBrush, PaintUndoAndCloneFromAPickedSource)
{
    ProgramRun run;
    bool ok = false;
    RunPython(
        "import numpy as np\nfrom PIL import Image\nimport sys\n"
        "img = np.full((600, 900, 3), 60, np.uint8); img[:, 450:] = 220\n"
        "Image.fromarray(img).save(sys.stdin.read().strip())\n",
        run.Out("photo.png"), ok);
    ASSERT_TRUE(ok);
    const ProgramResult result = run.RunScript(
        OpenPhotoScript("photo.png") +
        "dump before.png\n"
        // Paint brush: a stroke across the dark half.
        "click " + Cell(0, 1) + "\n"
        "wait 200\n"
        "drag 350 450 500 450\n"
        "move 640 20\n"
        "wait 1000\n"
        "dump painted.png\n"
        // No tool, then undo.
        "key Escape\n"
        "wait 300\n"
        "key ctrl+z\n"
        "wait 1000\n"
        "dump settle.png\n"
        "dump undone.png\n"
        // Clone brush: the first click picks the source, the drag clones.
        "click " + Cell(1, 1) + "\n"
        "wait 200\n"
        "click 800 300 alt\n"
        "drag 350 300 500 300\n"
        "move 640 20\n"
        "wait 1000\n"
        "dump cloned.png\n"
        "key Escape\n"
        "click 1262 15\n"
        "box closeProgram Yes\n"
        "box onclosesave No\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    const std::string frames = run.Out("before.png") + " " + run.Out("painted.png") + " " + run.Out("undone.png") +
                               " " + run.Out("cloned.png");
    const std::string stroke = RunPython(kMeans, "425 450 " + frames, ok);
    ASSERT_TRUE(ok);
    int before = 0, painted = 0, undone = 0, cloned = 0;
    ASSERT_EQ(std::sscanf(stroke.c_str(), "%d %d %d %d", &before, &painted, &undone, &cloned), 4) << stroke;
    EXPECT_LT(before, 140) << stroke;
    EXPECT_GT(painted, 240) << stroke;
    EXPECT_NEAR(undone, before, 3) << stroke;
    const std::string clone = RunPython(kMeans, "425 300 " + frames, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(std::sscanf(clone.c_str(), "%d %d %d %d", &before, &painted, &undone, &cloned), 4) << clone;
    EXPECT_LT(before, 140) << clone;
    EXPECT_NEAR(painted, before, 3) << clone;
    EXPECT_GT(cloned, 200) << clone;
}

// The shape change tool from the palette pushes the edge between the dark
// and the bright half to the right where the drag went and leaves rows far
// from the brush as they were. The warp runs on the algorithm thread in
// real time while the script's clock is a fake one, so the picture is read
// after the tool was left, which waits for the last warp.
TEST(ProgramShapeChange, DragPushesTheEdgeAlongThePointer)
{
    ProgramRun run;
    bool ok = false;
    RunPython(
        "import numpy as np\nfrom PIL import Image\nimport sys\n"
        "img = np.full((600, 900, 3), 60, np.uint8); img[:, 450:] = 220\n"
        "Image.fromarray(img).save(sys.stdin.read().strip())\n",
        run.Out("photo.png"), ok);
    ASSERT_TRUE(ok);
    const ProgramResult result = run.RunScript(
        OpenPhotoScript("photo.png") +
        "dump before.png\n"
        "click " + Cell(2, 1) + "\n"
        "wait 200\n"
        "drag 600 450 680 450\n"
        "wait 1000\n"
        "move 640 20\n"
        "wait 1000\n"
        "dump warped.png\n"
        "key Escape\n"
        "wait 500\n"
        "dump left.png\n"
        "click 1262 15\n"
        "box closeProgram Yes\n"
        "box onclosesave No\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    // Row 450 crosses the brush, row 200 lies far above it.
    const std::string means =
        RunPython(kMeans, "640 450 " + run.Out("before.png") + " " + run.Out("warped.png") + " " + run.Out("left.png"),
                  ok);
    ASSERT_TRUE(ok);
    int before = 0, warped = 0, left = 0;
    ASSERT_EQ(std::sscanf(means.c_str(), "%d %d %d", &before, &warped, &left), 3) << means;
    EXPECT_GT(before, 200) << means;
    EXPECT_LT(left, 150) << means;  // dark pixels pushed over the edge
    const std::string far = RunPython(kMeans, "640 200 " + run.Out("before.png") + " " + run.Out("left.png"), ok);
    ASSERT_TRUE(ok);
    int farBefore = 0, farWarped = 0;
    ASSERT_EQ(std::sscanf(far.c_str(), "%d %d", &farBefore, &farWarped), 2) << far;
    EXPECT_EQ(farBefore, farWarped) << far;
}
