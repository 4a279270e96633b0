// Images through the X clipboard in a real window (the session's display,
// else a private Xvfb): a PNG with an alpha ramp copied by xclip pastes into
// an open photo as a new layer (Ctrl+V); with everything selected, Ctrl+C
// puts the part of that layer over the document on the clipboard, which
// xclip reads back as a PNG with the layer's alpha. Pillow compares.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

using xwindow::Pause;

bool WaitForChange(const std::string& id, const std::string& before, const std::string& png, int timeoutMs = 15000)
{
    return xwindow::WaitForChange(id, before, png, timeoutMs, 0.3);
}

std::string Python(const std::string& script, const std::string& args)
{
    const std::string line = "/usr/bin/python3 -c \"" + script + "\" " + args + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(line.c_str(), "r"), ::pclose);
    if (!pipe) return "python did not start";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// 500 x 400, red rising to the right, alpha rising downward: larger than the
// 400 x 300 photo, so the pasted layer reaches 50 pixels past each edge.
constexpr const char* kMakeClip =
    "import sys, numpy as np; from PIL import Image; "
    "a = np.zeros((400, 500, 4), np.uint8); "
    "a[:, :, 0] = (np.arange(500) * 255 // 499)[None, :]; a[:, :, 1] = 40; a[:, :, 2] = 200; "
    "a[:, :, 3] = (np.arange(400) * 255 // 399)[:, None] | 1; "
    "Image.fromarray(a, 'RGBA').save(sys.argv[1])";

// The copy is the part over the document (columns 50..449, rows 50..349 of
// the clip) with its alpha; colours come back within the dither.
constexpr const char* kCompare =
    "import sys, numpy as np; from PIL import Image; "
    "src = np.asarray(Image.open(sys.argv[1]).convert('RGBA')).astype(int)[50:350, 50:450]; "
    "out = np.asarray(Image.open(sys.argv[2]).convert('RGBA')).astype(int); "
    "ok = out.shape == src.shape; "
    "alpha = ok and (out[:, :, 3] == src[:, :, 3]).all(); "
    "rgb = ok and np.abs(out[:, :, :3] - src[:, :, :3]).max() <= 3; "
    "print('ok' if ok and alpha and rgb else 'differs: shape %s alpha %s rgb %s' % (out.shape, alpha, rgb))";

}  // namespace

TEST(ProgramInX, ImagesPasteFromAndCopyToOtherProgramsThroughTheClipboard)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import") || !HaveProgram("xclip")) {
        GTEST_SKIP() << "needs xdotool, ImageMagick's import and xclip";
    }
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    const std::string photo = x.Out("small.png"), clip = x.Out("clip.png"), copied = x.Out("copied.png");
    const std::string make = "/usr/bin/python3 '" BREVANT_SOURCE_DIR "/tests/program/EditPageFrames.py' small '" +
                             photo + "' > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_EQ(Python(kMakeClip, "'" + clip + "'"), "");
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), g, {photo})) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;
    const int width = g.width;

    // Another program copies a PNG; Ctrl+V pastes it as a layer.
    ASSERT_EQ(std::system(("xclip -selection clipboard -t image/png -i '" + clip + "'").c_str()), 0);
    Pause(500);
    ASSERT_TRUE(xwindow::Key(id, "ctrl+v"));
    ASSERT_TRUE(WaitForChange(id, x.Out("x-opened.png"), x.Out("x-pasted.png"))) << "nothing was pasted";
    Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-pasted.png")));

    // Everything selected, Ctrl+C: another program reads the cut-out.
    ASSERT_TRUE(xwindow::Key(id, "ctrl+a"));
    Pause(800);
    ASSERT_TRUE(xwindow::Key(id, "ctrl+c"));
    Pause(1500);
    const int read = std::system(("xclip -selection clipboard -o -t image/png > '" + copied + "'").c_str());
    EXPECT_EQ(read, 0);
    EXPECT_EQ(Python(kCompare, "'" + clip + "' '" + copied + "'"), "ok");

    ASSERT_TRUE(xwindow::Click(id, width - 18, 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));  // end the program
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "n"));  // without saving the pasted layer
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_NE(ended.exitCode, 3) << ended.errors;
}
