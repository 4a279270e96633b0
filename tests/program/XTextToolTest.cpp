// The text tool in a real X window (the session's display, else a private
// Xvfb), driven by xdotool: a click on a bright photo makes a text layer,
// Latin, Cyrillic and Greek letters typed through the keyboard show in
// black, and a double click keeps them. The screenshots stay in the run's
// folder to be looked at.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program/ProgramHarness.h"
#include "support/RunPython.h"
#include "support/XServer.h"

namespace {

using xwindow::Pause;
using xwindow::Xdotool;

// Dark pixels (grey below 100) of a screenshot inside the box x0 y0 x1 y1,
// and the width they span: "count width".
std::string DarkPixels(const std::string& png, int x0, int y0, int x1, int y1)
{
    bool ok = false;
    const std::string out = RunPython(
        "import sys\nimport numpy as np\nfrom PIL import Image\nw = sys.stdin.read().split()\n"
        "a = np.asarray(Image.open(w[0]).convert('L')).astype(int)\n"
        "x0, y0, x1, y1 = (int(v) for v in w[1:5])\nd = a[y0:y1, x0:x1] < 100\n"
        "cols = np.nonzero(d.any(axis=0))[0]\n"
        "print(int(d.sum()), int(cols[-1] - cols[0] + 1) if len(cols) else 0)\n",
        png + " " + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
            std::to_string(y1),
        ok);
    return ok ? out : std::string("-1 -1");
}

}  // namespace

TEST(ProgramInX, TextToolTypesNonLatinLettersAndKeepsThem)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    ASSERT_TRUE(WriteSolidPng(x.Out("photo.png"), 900, 600, Pixel8{220, 220, 220, 255}));
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), g, {x.Out("photo.png")})) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;

    // The palette sits 205 pixels left of the window's right edge; the photo
    // is centred in the view between the adjust strip (180) and the panel
    // column (200 from the right).
    const int paletteLeft = g.width - 205, paletteTop = 102;
    const int viewMid = 180 + (g.width - 380) / 2;
    const int textX = viewMid - 150, textY = g.height / 2;
    ASSERT_TRUE(xwindow::Click(id, g.width - 100, 92));  // the "tools" title opens the palette
    Pause(1500);
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, std::to_string(paletteLeft + 4 * 30 + 15),
                         std::to_string(paletteTop + 2 * 30 + 15), "sleep", "0.3", "click", "1"}));
    Pause(500);
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, std::to_string(textX), std::to_string(textY), "sleep", "0.3",
                         "click", "1"}));
    Pause(800);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-layer.png")));
    ASSERT_TRUE(Xdotool({"type", "--delay", "250", "Hello \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "
                                                 "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1"}));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-layer.png"), x.Out("x-typed.png"), 15000, 0.05))
        << "typing changed nothing";
    Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-typed.png")));

    // A double click on the text keeps it and leaves the tool.
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, std::to_string(textX + 10), std::to_string(textY + 8),
                         "sleep", "0.3", "click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-typed.png"), x.Out("x-kept.png"), 15000, 0.02))
        << "the double click changed nothing";
    Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-kept.png")));
    // Black letters on the bright photo (shown at the view's zoom), as wide as
    // the three words, and no text box any more.
    int kept = -1, width = -1, typed = -1, typedWidth = -1;
    const std::string k = DarkPixels(x.Out("x-kept.png"), textX - 60, textY - 60, textX + 460, textY + 100);
    const std::string t = DarkPixels(x.Out("x-typed.png"), textX - 60, textY - 60, textX + 460, textY + 100);
    ASSERT_EQ(std::sscanf(k.c_str(), "%d %d", &kept, &width), 2) << k;
    ASSERT_EQ(std::sscanf(t.c_str(), "%d %d", &typed, &typedWidth), 2) << t;
    EXPECT_GT(kept, 150) << k;
    EXPECT_GT(width, 90) << k << ": letters are missing";
    EXPECT_LT(kept, typed) << k << " / " << t;

    ASSERT_TRUE(xwindow::Click(id, g.width - 18, 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    Pause(1500);
    xwindow::Key(id, "n");  // the unsaved photo is not saved
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
