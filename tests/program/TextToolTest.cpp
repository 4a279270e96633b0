// The text tool in the running program, headless by script: from the
// palette, a click on a bright photo makes a text layer, typed Latin and
// Greek letters appear in black, a double click keeps them as one history
// step that undo takes away and redo brings back (the text layer comes back
// from the history with its text), and a click on the text opens it again
// for more typing. A project file holding a text layer opens from the album
// with the layer's pixels, and the text tool edits its kept text. Frames are
// read with numpy and Pillow; the text box and its caret are drawn inverted
// over the picture while the text is edited.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/BVDoc.h"
#include "core/ProjectFile.h"
#include "core/TextLayer.h"
#include "editor/TextRendering.h"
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

// Pixels near pure red in the box x0 y0 x1 y1 of each frame, then the mean
// difference of the first two frames over the box x2 y2 x3 y3.
const char* const kRedCounts = R"(
import sys
import numpy as np
from PIL import Image
words = sys.stdin.read().split()
box, same = [int(w) for w in words[:4]], [int(w) for w in words[4:8]]
frames = [np.asarray(Image.open(p).convert('RGB')).astype(int) for p in words[8:]]
out = []
for a in frames:
    r = a[box[1]:box[3], box[0]:box[2]]
    out.append(str(int(((r[..., 0] > 150) & (r[..., 1] < 90) & (r[..., 2] < 90)).sum())))
d = np.abs(frames[0] - frames[1])[same[1]:same[3], same[0]:same[2]].mean()
out.append('%.3f' % d)
print(' '.join(out))
)";

// A project of a bright 400 x 300 photo and a red text layer "Grüße" at
// (60, 80), its pixels rendered as the text tool renders them.
bool WriteTextProject(const std::string& path)
{
    CBVDoc doc;
    ScopedImage<ImageBGRA16> photo;
    if (!CreateImageBGRA16(*photo, 400, 300)) return false;
    std::fill(photo->Pixels(), photo->Pixels() + photo->pixelCount, Pixel16{50000, 50000, 50000, 65535});
    if (!doc.AddLayerFromImage(*photo, u"photo", -1)) return false;
    auto layer = std::make_unique<CTextLayer>();
    layer->m_x = 60;
    layer->m_y = 80;
    std::copy_n(u"Greeting", 8, layer->m_name);
    TextStyleValues style;
    style.face = u"DejaVu Sans";
    style.size = 30;
    style.red = 65535;
    EncodeTextStyle(layer->m_style, style);
    TextGlyphList glyphs;
    for (char16_t c : std::u16string(u"Gr\u00fc\u00dfe")) {
        glyphs.push_back(std::make_unique<TextGlyph>(c));
        if (!RenderTextGlyph(*glyphs.back(), CreateStyleFont(style), style)) return false;
    }
    std::vector<TextLineRange> lines;
    int32_t w = 0, h = 0;
    LayoutTextGlyphs(glyphs, style, lines, w, h);
    if (!ComposeTextGlyphs(glyphs, style, w, h, layer->m_pixels)) return false;
    StoreGlyphText(glyphs, *layer);
    doc.m_layers.push_back(std::move(layer));
    doc.SetPath(u"/photos/greeting.jpg");
    return SaveProjectFile(path, doc, nullptr) == 1;
}

}  // namespace

TEST(ProgramTextTool, ATextLayerFromAProjectFileKeepsItsPixelsAndText)
{
    ProgramRun run;
    ASSERT_TRUE(WriteTextProject(run.Out("greeting.bvdoc")));
    ScriptPauses pauses;
    auto pause = [&pauses] { return pauses.Next(); };
    // The photo lies 1:1 at (420, 299) in the window, the text at (480, 379).
    std::string script = "screen 1280 800\nwait 1500\nchoose greeting.bvdoc\n";
    script += pause() + "move 347 91\nwait 300\nclick 347 91\n";
    script += pause() + "click 380 290\n";  // the album menu's "Open project..."
    script += pause() + "check tabs 2\nwait 1000\ndump opened.png\n";
    script += "click " + Cell(4, 2) + "\nwait 200\nclick 490 392\nwait 200\n"
              "key End\ntext \"!!\"\nwait 300\ndblclick 490 392\nwait 500\ndump edited.png\n"
              "click 1262 15\nbox closeProgram Yes\nbox onclosesave No\n";
    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    const ProgramResult r = run.Wait(pid);
    ASSERT_EQ(r.exitCode, 0) << r.errors;

    bool ok = false;
    const std::string counts = RunPython(
        kRedCounts, "470 370 800 430 470 370 530 420 " + run.Out("opened.png") + " " + run.Out("edited.png"), ok);
    ASSERT_TRUE(ok);
    int opened = -1, edited = -1;
    double same = -1;
    ASSERT_EQ(std::sscanf(counts.c_str(), "%d %d %lf", &opened, &edited, &same), 3) << counts;
    EXPECT_GT(opened, 150) << counts;
    EXPECT_GT(edited, opened + 10) << counts;  // "!!" after the kept text
    // Opening renders the kept text and style again: what was there stays.
    EXPECT_LT(same, 1.0) << counts;
}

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

// The option panel over the view: the face label opens the font menu with a
// sample of every face, a face from it sets the text in that face, bold
// thickens the letters and the line spacing menu spreads two lines apart.
TEST(ProgramTextTool, OptionPanelFontMenuBoldAndLineSpacing)
{
    ProgramRun run;
    ASSERT_TRUE(WriteSolidPng(run.Out("photo.png"), 700, 450, Pixel8{220, 220, 220, 255}));
    const ProgramResult result = run.RunScript(
        OpenPhotoScript("photo.png") +
        "click " + Cell(4, 2) + "\n"
        "wait 200\n"
        "click 400 300\n"
        "wait 200\n"
        "text \"Hamburg\"\n"
        "key Enter\n"
        "text \"Wien\"\n"
        "wait 300\n"
        "dump plain.png\n"
        "click 538 94\n"
        "menu\n"
        "dump fonts.png\n"
        "click 680 99\n"  // "DejaVu Serif", the menu's last row
        "popup none\n"
        "wait 300\n"
        "dump serif.png\n"
        "click 727 94\n"  // bold
        "wait 300\n"
        "dump bold.png\n"
        "click 787 94\n"  // line spacing
        "menu\n"
        "dump spacing.png\n"
        "click 844 281\n"  // "70%", the menu's last row
        "popup none\n"
        "wait 300\n"
        "dump spread.png\n"
        "move 600 500\n"  // keys go to the view again
        "wait 100\n"
        "key Escape\n"
        "box textConfirm No\n"
        "wait 300\n"
        "dump dropped.png\n"
        "quit\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    // Over the first letters of both lines: the dark pixels, the top of the
    // second run of dark rows (the second line) and the grey difference from
    // the first frame.
    bool ok = false;
    const std::string out = RunPython(R"(
import sys
import numpy as np
from PIL import Image
paths = sys.stdin.read().split()
first = np.asarray(Image.open(paths[0]).convert('L')).astype(int)[285:400, 395:440]
for p in paths:
    a = np.asarray(Image.open(p).convert('L')).astype(int)[285:400, 395:440]
    rows = (a < 100).any(axis=1)
    starts = [i for i in range(len(rows)) if rows[i] and (i == 0 or not rows[i - 1])]
    second = starts[1] if len(starts) > 1 else -1
    print(int((a < 100).sum()), second, '%.2f' % np.abs(a - first).mean())
)",
                                      run.Out("plain.png") + " " + run.Out("serif.png") + " " + run.Out("bold.png") +
                                          " " + run.Out("spread.png") + " " + run.Out("dropped.png"),
                                      ok);
    ASSERT_TRUE(ok);
    int dark[5], second[5];
    double diff[5];
    std::istringstream lines(out);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(lines >> dark[i] >> second[i] >> diff[i]) << out;
    EXPECT_GT(diff[1], 2.0) << out;  // another face
    EXPECT_GT(dark[2], dark[1] + 50) << out;  // bold
    EXPECT_EQ(second[1], second[0]) << out;
    EXPECT_EQ(second[3], second[2] + 10) << out;  // 70 % of 20 instead of 20 %
    EXPECT_EQ(dark[4], 0) << out;  // No: the new layer is gone
}
