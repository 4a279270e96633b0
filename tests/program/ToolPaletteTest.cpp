// The tool palette of an edit page in the running program, headless by
// script: the tools were made ready at start-up (the window would have
// closed otherwise), the palette shows its three rows and the no-tool
// button, and toggles whose tools this build lacks make nothing current: the
// picture under later clicks stays as it was, with no tool overlay on it.
// Frames are read with numpy and Pillow.
#include <gtest/gtest.h>

#include <string>

#include "program/ProgramHarness.h"
#include "support/RunPython.h"

namespace {

// Where things are in a 1280 x 800 window with one photo open.
constexpr int kPaletteLeft = 1075;
constexpr int kPaletteTop = 102;

std::string Cell(int column, int row)
{
    return std::to_string(kPaletteLeft + column * 30 + 15) + " " + std::to_string(kPaletteTop + row * 30 + 15);
}

// Reads two frames; prints for every 30 x 30 cell of the palette's four rows
// whether it shows an icon (1) or lies empty (0), then whether the photo in
// the view is the same in both frames.
const char* const kCheck = R"(
import sys
import numpy as np
from PIL import Image
paths = sys.stdin.read().split()
a, b = (np.asarray(Image.open(p).convert('RGB')).astype(int) for p in paths[:2])
left, top = int(paths[2]), int(paths[3])
rows = []
for r in range(4):
    cells = ''
    for c in range(5):
        cell = a[top + r * 30 + 3: top + r * 30 + 27, left + c * 30 + 3: left + c * 30 + 27]
        cells += '1' if cell.max() - cell.min() > 60 else '0'
    rows.append(cells)
print(' '.join(rows))
view = (slice(170, 730), slice(200, 1040))  # inside the photo at best fit
diff = np.argwhere((a[view] != b[view]).any(axis=2))
print('same' if len(diff) == 0 else 'changed %s %s' % (diff.min(axis=0) + (170, 200), diff.max(axis=0) + (170, 200)))
)";

}  // namespace

TEST(ProgramToolPalette, ShownWithItsRowsAndAbsentToolsMakeNothingCurrent)
{
    ProgramRun run;
    bool ok = false;
    RunPython(
        "import numpy as np\nfrom PIL import Image\nimport sys\n"
        "img = np.full((600, 900, 3), 80, np.uint8); img[:, 450:] = 200\n"
        "Image.fromarray(img).save(sys.stdin.read().strip())\n",
        run.Out("photo.png"), ok);
    ASSERT_TRUE(ok);
    const ProgramResult result = run.RunScript(
        OpenPhotoScript("photo.png") +
        "move 640 20\n"
        "wait 300\n"
        "dump before.png\n"
        // Crop and move have no tool in this build; then the picture is
        // clicked and dragged over as with a tool.
        "click " + Cell(0, 2) + "\n"
        "click " + Cell(2, 2) + "\n"
        "click " + Cell(0, 3) + "\n"
        "key Escape\n"
        "click 620 450\n"
        "move 500 400\n"
        "move 640 20\n"
        "wait 300\n"
        "dump after.png\n"
        "click 1262 15\n"
        "box closeProgram Yes\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    const std::string verdict = RunPython(kCheck,
                                          run.Out("before.png") + " " + run.Out("after.png") + " " +
                                              std::to_string(kPaletteLeft) + " " + std::to_string(kPaletteTop),
                                          ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(verdict, "11111 11111 11111 10000\nsame\n");
}
