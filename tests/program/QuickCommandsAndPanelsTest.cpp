// The edit page's quick commands, the view's top and selection panels and
// the close question as a user meets them, headless by script.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "program/ProgramHarness.h"

namespace {

const std::string kFrames = BREVANT_SOURCE_DIR "/tests/program/EditPageFrames.py";

std::string Python(const std::string& args)
{
    const std::string line = "/usr/bin/python3 " + args + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(line.c_str(), "r"), ::pclose);
    if (!pipe) return "python did not start";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

const std::string kStart =
    "screen 1280 800\n"
    "wait 1500\n"
    "post 21006\n"
    "dialog dlgSettings\n"
    "press 1219\n"
    "press OK\n"
    "popup none\n";

// Checks of the frames, in window pixels: the view's picture area is x
// 193..1066, y 114..767.
constexpr const char* kCheck = R"(
import sys
import numpy as np
from PIL import Image
out = sys.argv[1]
def frame(name):
    return np.asarray(Image.open(out + '/' + name).convert('RGB')).astype(int)
def grey(f, x, y):
    return f[y, x].mean()
problems = []
# The two-tone photo is dark on the left; turned right, dark on top.
o = frame('opened.png')
if not grey(o, 300, 400) + 50 < grey(o, 950, 400): problems.append('opened: dark not on the left')
t = frame('turned.png')
if not grey(t, 620, 200) + 50 < grey(t, 620, 700): problems.append('turned: dark not on top')
if abs(grey(t, 400, 200) - grey(t, 840, 200)) > 2: problems.append('turned: top not one tone')
f = frame('filled.png')
if max(f[300, 620].max(), f[700, 620].max()) > 10: problems.append('bottom layer not filled')
if grey(frame('layered.png'), 620, 540) < 60: problems.append('the loaded layer does not show')
if frame('deleted.png')[540, 620].max() > 10: problems.append('upper layer not erased')
r = frame('real.png')
if r[150:700:50, 250:1000:50].max() > 10: problems.append('100 % view not all black')
# Back at fit the black picture cannot be told from the view's black ground
# (frames are opaque, as the window shows them): its box is not measured.
print('; '.join(problems) if problems else 'ok')
)";

std::string Bytes(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    std::string out;
    if (!file) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) out.append(buffer, n);
    return out;
}

}  // namespace

TEST(ProgramQuickCommands, TurnLevelsDeleteZoomAndCloseWithoutSaving)
{
    ProgramRun run;
    ASSERT_EQ(Python("'" + kFrames + "' photo '" + run.Out("photo.png") + "'"), "ok");
    ASSERT_EQ(Python("'" + kFrames + "' small '" + run.Out("small.png") + "'"), "ok");
    const std::string photo = Bytes(run.Out("photo.png"));
    const ProgramResult result = run.RunScript(
        kStart +
        "drop 600 56 photo.png\n"
        "wait 1000\n"
        "check tabs 2\n"
        "dump opened.png\n"
        // Turn right and auto levels, as posted by the menus.
        "post 10002\n"
        "wait 500\n"
        "dump turned.png\n"
        "post 11001\n"
        "wait 500\n"
        // Blur runs behind the progress dialog.
        "post 13007\n"
        "wait 2000\n"
        "popup none\n"
        // Everything selected, Delete in the view: on the bottom layer the
        // colour picker asks for the fill (black, the first time).
        "key ctrl+a\n"
        "wait 500\n"
        "click 620 450\n"
        "wait 300\n"
        "key Delete\n"
        "dialog colorpicker OK\n"
        "wait 500\n"
        "dump filled.png\n"
        // An image added as a layer from the top panel (on top, active);
        // Delete erases it.
        "choose small.png\n"
        "click 381 94\n"
        "wait 1000\n"
        "dump layered.png\n"
        "click 620 450\n"
        "wait 300\n"
        "key Delete\n"
        "wait 500\n"
        "dump deleted.png\n"
        // 100 % and back to fit from the top panel (apart, so no double click).
        "move 203 103\n"
        "click 203 103\n"
        "wait 1000\n"
        "dump real.png\n"
        "move 222 103\n"
        "wait 1000\n"
        "click 222 103\n"
        "wait 1000\n"
        "dump fit.png\n"
        // Closing asks about the unsaved steps; No closes without writing.
        "click 1262 15\n"
        "box closeProgram Yes\n"
        "box onclosesave No\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    {
        std::unique_ptr<FILE, int (*)(FILE*)> script(std::fopen(run.Out("check.py").c_str(), "wb"), std::fclose);
        ASSERT_TRUE(script);
        std::fputs(kCheck, script.get());
    }
    EXPECT_EQ(Python("'" + run.Out("check.py") + "' '" + run.Out("") + "'"), "ok");
    EXPECT_EQ(Bytes(run.Out("photo.png")), photo);
    EXPECT_TRUE(run.TempFilesLeft().empty());
}
