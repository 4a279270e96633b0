// The text tool in the running program, headless by script: from the
// palette, a click on a bright photo makes a text layer, typed Latin and
// Greek letters appear in black, a double click keeps them as one history
// step that undo takes away and redo brings back (the text layer comes back
// from the history with its text), and a click on the text opens it again
// for more typing. Frames are read with numpy and Pillow; the text box and
// its caret are drawn inverted over the picture while the text is edited.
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

// Dark pixels (grey below 100) of each frame inside the box x0 y0 x1 y1.
const char* const kDarkCounts = R"(
import sys
import numpy as np
from PIL import Image
words = sys.stdin.read().split()
x0, y0, x1, y1 = (int(w) for w in words[:4])
out = []
for p in words[4:]:
    a = np.asarray(Image.open(p).convert('L')).astype(int)[y0:y1, x0:x1]
    out.append(str(int((a < 100).sum())))
print(' '.join(out))
)";

}  // namespace

TEST(ProgramTextTool, TypeCommitUndoRedoAndEditAgain)
{
    ProgramRun run;
    ASSERT_TRUE(WriteSolidPng(run.Out("photo.png"), 700, 450, Pixel8{220, 220, 220, 255}));
    const ProgramResult result = run.RunScript(
        OpenPhotoScript("photo.png") +
        "dump before.png\n"
        "click " + Cell(4, 2) + "\n"
        "wait 200\n"
        "click 400 300\n"
        "wait 200\n"
        "text \"Hello \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1\"\n"
        "wait 500\n"
        "dump typed.png\n"
        "dblclick 405 310\n"
        "wait 500\n"
        "dump committed.png\n"
        "key ctrl+z\n"
        "wait 1000\n"
        "dump undone.png\n"
        "key ctrl+y\n"
        "wait 1000\n"
        "dump redone.png\n"
        // The text tool again: a click on the text opens the layer.
        "click " + Cell(4, 2) + "\n"
        "wait 200\n"
        "click 405 310\n"
        "wait 200\n"
        "key End\n"
        "text \"!!\"\n"
        "wait 300\n"
        "dblclick 405 310\n"
        "wait 500\n"
        "dump edited.png\n"
        "click 1262 15\n"
        "box closeProgram Yes\n"
        "box onclosesave No\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    bool ok = false;
    const std::string counts =
        RunPython(kDarkCounts,
                  "380 280 800 360 " + run.Out("before.png") + " " + run.Out("typed.png") + " " +
                      run.Out("committed.png") + " " + run.Out("undone.png") + " " + run.Out("redone.png") + " " +
                      run.Out("edited.png"),
                  ok);
    ASSERT_TRUE(ok);
    int before = -1, typed = -1, committed = -1, undone = -1, redone = -1, edited = -1;
    ASSERT_EQ(std::sscanf(counts.c_str(), "%d %d %d %d %d %d", &before, &typed, &committed, &undone, &redone,
                          &edited),
              6)
        << counts;
    EXPECT_EQ(before, 0) << counts;
    EXPECT_GT(typed, committed) << counts;  // the box and caret too, drawn inverted
    EXPECT_GT(committed, 150) << counts;
    EXPECT_EQ(undone, 0) << counts;
    EXPECT_EQ(redone, committed) << counts;
    EXPECT_GT(edited, committed + 10) << counts;
}
