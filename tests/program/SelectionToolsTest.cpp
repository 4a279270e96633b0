// The selection tools in the running program, headless by script: the
// rectangle toggle of the palette makes the tool current (the toggle shows
// checked), a drag draws the outline over the picture and leaves a selection
// whose marching ants run along it; the no-tool button ends the tool, after
// which a drag selects nothing. The colour range toggle opens its dialog,
// whose Shadows box selects the black half of the photo. Frames are read
// with numpy and Pillow.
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

// Prints one word per check, in order.
const char* const kCheck = R"(
import sys
import numpy as np
from PIL import Image
d = sys.stdin.read().strip()
def load(name):
    return np.asarray(Image.open(d + '/' + name).convert('RGB')).astype(int)
before, on, drawing, selected, offdrawing, off, dialog, ranged = (load(n) for n in (
    'before.png', 'on.png', 'drawing.png', 'selected.png', 'offdrawing.png', 'off.png', 'dialog.png', 'ranged.png'))
def ants(img, x0, y0, x1, y1):
    # pixels that are pure black or pure white, the ants' two colours
    part = img[y0:y1, x0:x1]
    return int(((part == 0).all(axis=2) | (part == 255).all(axis=2)).sum())
def changed(a, b, x0, y0, x1, y1):
    return int((a[y0:y1, x0:x1] != b[y0:y1, x0:x1]).any(axis=2).sum())
cell = (slice(102 + 3, 102 + 27), slice(1075 + 60 + 3, 1075 + 60 + 27))
words = []
words.append('checked' if (on[cell] != before[cell]).any() else 'unchecked')
# the outline while drawing: along the rectangle's top edge, not inside it
words.append('outline' if changed(before, drawing, 460, 298, 600, 303) > 100 and
             changed(before, drawing, 480, 320, 580, 430) == 0 else 'no-outline')
# ants along the four sides of the committed rectangle, none well inside
sides = [ants(selected, 440, 296, 660, 304), ants(selected, 440, 446, 660, 454),
         ants(selected, 396, 310, 404, 440), ants(selected, 646, 310, 654, 440)]
inside = ants(selected, 420, 320, 630, 430)
words.append('ants' if min(sides) > 40 and inside == 0 else 'no-ants %s %d' % (sides, inside))
words.append('unchecked' if not (off[cell] != before[cell]).any() else 'still-checked')
# without a tool a drag draws no outline: the picture there is as before
words.append('no-overlay' if changed(before, offdrawing, 250, 230, 370, 290) == 0 else 'overlay')
words.append('kept' if ants(off, 250, 230, 370, 290) == 0 and ants(off, 440, 296, 660, 304) > 40 else 'changed')
# the mask preview: white (selected) and black (not) side by side in the dialog
preview = dialog[230:600, 580:1020]
white = int((preview == 255).all(axis=2).sum())
black = int((preview == 0).all(axis=2).sum())
words.append('preview' if white > 10000 and black > 10000 else 'no-preview %d %d' % (white, black))
# the colour range selection: ants down the middle of the photo, where the dark half meets the grey
mid = ants(ranged, 600, 250, 640, 650)
words.append('ranged' if mid > 100 and ants(ranged, 440, 296, 560, 304) == 0 else 'not-ranged %d' % mid)
print(' '.join(words))
)";

}  // namespace

TEST(ProgramSelectionTools, PaletteToggleSelectsWithTheRectangleAndColourRangeSelectsShadows)
{
    ProgramRun run;
    bool ok = false;
    RunPython(
        "import numpy as np\nfrom PIL import Image\nimport sys\n"
        "img = np.full((600, 900, 3), 200, np.uint8); img[:, :450] = 12\n"
        "Image.fromarray(img).save(sys.stdin.read().strip())\n",
        run.Out("photo.png"), ok);
    ASSERT_TRUE(ok);
    const ProgramResult result = run.RunScript(
        OpenPhotoScript("photo.png") +
        "move 640 20\n"
        "wait 300\n"
        "dump before.png\n"
        // The rectangle tool, then a drag seen half-way and after the release.
        "click " + Cell(2, 0) + "\n"
        "move 640 20\n"
        "wait 300\n"
        "dump on.png\n"
        "down 400 300\n"
        "move 500 380\n"
        "move 650 450\n"
        "wait 300\n"
        "dump drawing.png\n"
        "up 650 450\n"
        "move 640 20\n"
        // A selection change shows once a frame has seen it and the view has
        // recomposed: the first dump draws that frame.
        "dump settle.png\n"
        "wait 1500\n"
        "dump selected.png\n"
        // No tool: a drag over the picture selects nothing.
        "click " + Cell(0, 3) + "\n"
        "down 260 240\n"
        "move 300 260\n"
        "move 360 280\n"
        "dump offdrawing.png\n"
        "up 360 280\n"
        "move 640 20\n"
        "dump settle.png\n"
        "wait 1500\n"
        "dump off.png\n"
        // Colour range: Shadows replaces the rectangle by the black half.
        "click " + Cell(4, 0) + "\n"
        "dialog CRDialog\n"
        "press 1039\n"
        // The mask preview is computed as soon as its mode is chosen.
        "press 1046\n"
        "dump settle.png\n"
        "wait 100\n"
        "dump dialog.png\n"
        "press OK\n"
        "popup none\n"
        "move 640 20\n"
        "dump settle.png\n"
        "wait 1500\n"
        "dump ranged.png\n"
        "click 1262 15\n"
        "box closeProgram Yes\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    const std::string verdict = RunPython(kCheck, run.Out(""), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(verdict, "checked outline ants unchecked no-overlay kept preview ranged\n");
}
