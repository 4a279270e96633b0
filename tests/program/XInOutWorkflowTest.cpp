// Cutting a subject out of a busy photo from start to end in a real X window
// with real input from xdotool: the photo opened from the album with "Edit",
// taken once more as a layer from its file, the in/out matting page opened
// from the Masking button's menu, inside and outside marks clicked in, the
// mask created, the patch the matting took for the subject brushed away
// with Shift held, OK and "Separate"; both layers saved as PNG from the save
// dialog. The desktop's file chooser is a stand-in that answers with
// prepared paths. Pillow reads the two PNGs as in the headless run; the
// screenshots stay in the run's folder to be looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

using xwindow::Pause;
using xwindow::Xdotool;

bool ClickAt(const std::string& id, int x, int y, const std::string& clicks = "1")
{
    return Xdotool({"mousemove", "--window", id, std::to_string(x - 2), std::to_string(y), "sleep", "0.2",
                    "mousemove", "--window", id, std::to_string(x), std::to_string(y), "sleep", "0.3", "click",
                    "--repeat", clicks, "--delay", "80", "1"});
}

// A press, a move in steps and a release with Shift held.
bool ShiftDrag(const std::string& id, int x1, int y, int x2)
{
    std::vector<std::string> args = {"mousemove", "--window", id, std::to_string(x1), std::to_string(y), "sleep",
                                     "0.2", "keydown", "shift", "sleep", "0.2", "mousedown", "1"};
    for (int x = x1 + 4; x <= x2; x += 4) {
        for (const std::string& a : {std::string("sleep"), std::string("0.03"), std::string("mousemove"),
                                     std::string("--window"), id, std::to_string(x), std::to_string(y)}) {
            args.push_back(a);
        }
    }
    for (const char* a : {"sleep", "0.2", "mouseup", "1", "sleep", "0.1", "keyup", "shift"}) args.push_back(a);
    return Xdotool(args);
}

}  // namespace

TEST(ProgramInX, InOutWorkflowFromTheAlbumToSeparatedLayers)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    std::filesystem::create_directories(x.Root() + "/home/Pictures");
    const std::string photo = x.Root() + "/home/Pictures/busy.png";
    ASSERT_TRUE(WriteBusyBackgroundPhoto(photo));
    const std::string subject = x.Out("subject.png"), background = x.Out("background.png");
    xwindow::InstallFileChooser(x, {photo, subject, background});
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    // The size of the headless runs, so that the photo shows at 100 %.
    ASSERT_TRUE(xwindow::Resize(x, g, 1280, 800)) << g.failure;
    ASSERT_TRUE(xwindow::OpenFirstAlbumPhoto(x, g)) << g.failure;
    const std::string& id = g.id;
    const int W = g.width, H = g.height;

    // The layer panel's new-layer button, "Load layer from file...".
    ASSERT_TRUE(ClickAt(id, 1090, 254));
    ASSERT_TRUE(xwindow::Step(g, x, "x-opened.png", "x-layer-menu.png", 15000, 800, 0.1)) << "no new-layer menu";
    ASSERT_TRUE(ClickAt(id, 1000, 278));
    ASSERT_TRUE(xwindow::Step(g, x, "x-layer-menu.png", "x-layered.png", 20000, 1500, 0.1)) << "no layer added";

    // The Masking button, "In/out matting".
    ASSERT_TRUE(ClickAt(id, 100, 555));
    ASSERT_TRUE(xwindow::Step(g, x, "x-layered.png", "x-mask-menu.png", 15000, 800, 0.1)) << "no masking menu";
    ASSERT_TRUE(ClickAt(id, 227, 545));
    ASSERT_TRUE(xwindow::Step(g, x, "x-mask-menu.png", "x-matting.png", 20000, 2500)) << "no matting page";

    // The photo at 100 % in the middle of the view (left of the 250-wide
    // column, below the toolbar); the column's parameter page starts at
    // (W - 255, 102).
    const int left = (W - 250) / 2 - 400, top = (H + 98) / 2 - 300;
    const int column = W - 255;
    const auto polygon = [&](int rx, int ry) {
        for (int k = 0; k < 8; ++k) {
            const double a = k * 3.14159265358979 / 4;
            if (!ClickAt(id, left + 400 + static_cast<int>(std::lround(rx * std::cos(a))),
                         top + 300 + static_cast<int>(std::lround(ry * std::sin(a))), k == 7 ? "2" : "1")) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(ClickAt(id, column + 22, 144));
    Pause(800);
    ASSERT_TRUE(polygon(165, 135));
    ASSERT_TRUE(ClickAt(id, column + 137, 144));
    Pause(800);
    ASSERT_TRUE(polygon(240, 210));
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-marked.png")));
    EXPECT_GT(MeanFrameDifference(x.Out("x-matting.png"), x.Out("x-marked.png")), 0.0);

    // Create; the mask brush is taken once the run is over.
    ASSERT_TRUE(ClickAt(id, column + 115, 402));
    ASSERT_TRUE(xwindow::Step(g, x, "x-marked.png", "x-created.png", 120000, 4000)) << "the mask was not created";
    ASSERT_TRUE(ClickAt(id, column + 51, 514));
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-brush.png")));
    for (int row = 288; row <= 312; row += 4) ASSERT_TRUE(ShiftDrag(id, left + 592, top + row, left + 624));
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-brushed.png")));
    EXPECT_GT(MeanOver(x.Out("x-brushed.png"), left + 600, top + 292, left + 616, top + 308) -
                  MeanOver(x.Out("x-brush.png"), left + 600, top + 292, left + 616, top + 308),
              20.0)
        << "the patch was not brushed away (the checkerboard is lighter than the orange)";

    // OK, then the "Separate" card of the choice.
    ASSERT_TRUE(ClickAt(id, W - 182, H - 35));
    ASSERT_TRUE(xwindow::Step(g, x, "x-brushed.png", "x-choice.png", 120000)) << "OK did not ask";
    ASSERT_TRUE(ClickAt(id, (W - 459) / 2 + 229, (H - 391) / 2 + 254));
    ASSERT_TRUE(xwindow::Step(g, x, "x-choice.png", "x-separated.png", 20000, 3000)) << "the card did not answer";

    // The save button, the PNG tile: the subject; then the photo's layer.
    const int pngTileY = 480 + (H - 800) / 2;
    ASSERT_TRUE(ClickAt(id, 262, 94));
    ASSERT_TRUE(xwindow::Step(g, x, "x-separated.png", "x-save.png", 15000, 1000, 0.5)) << "no save dialog";
    ASSERT_TRUE(ClickAt(id, 585, pngTileY));
    ASSERT_TRUE(xwindow::WaitForFile(subject, 30000)) << "no subject PNG";
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-saved.png")));
    ASSERT_TRUE(ClickAt(id, 1215, 325));
    Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-second-layer.png")));
    ASSERT_TRUE(ClickAt(id, 262, 94));
    ASSERT_TRUE(xwindow::Step(g, x, "x-second-layer.png", "x-save2.png", 15000, 1000, 0.5)) << "no save dialog";
    ASSERT_TRUE(ClickAt(id, 585, pngTileY));
    ASSERT_TRUE(xwindow::WaitForFile(background, 30000)) << "no background PNG";
    Pause(1000);

    EXPECT_EQ(SeparatedLayersReport(subject, background),
              "RGBA RGBA 800 600\nTrue True\nfit\n255 True True\n0 255 255 255 255\n");

    ASSERT_TRUE(xwindow::Click(id, W - 18, 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    Pause(1500);
    xwindow::Key(id, "n");
    const ProgramResult ended = x.Wait(g.pid, 30000, "x");
    EXPECT_NE(ended.exitCode, -1) << ended.errors;
}
