// A scheme made from an edit and run over photos chosen in the album, in a
// real X window with real input from xdotool: the first photo opened from
// the album with "Edit", turned right and flipped from the Transform
// button's menu, the history saved as a scheme from "Apply to other
// photos..." in the main menu's Edit submenu; back in the album three photos
// selected (a click, two with Ctrl) and converted by the toolbar's batch
// button with that scheme into numbered JPEGs. The desktop's file chooser
// is a stand-in that answers with the scheme's path; identify, Pillow and
// exiftool read the outputs as in the headless run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

using xwindow::Pause;
using xwindow::Xdotool;

bool ClickAt(const std::string& id, int x, int y, bool ctrl = false)
{
    std::vector<std::string> args = {"mousemove", "--window", id, std::to_string(x - 2), std::to_string(y),
                                     "sleep", "0.2", "mousemove", "--window", id, std::to_string(x),
                                     std::to_string(y), "sleep", "0.3"};
    if (ctrl) args.insert(args.end(), {"keydown", "ctrl", "sleep", "0.2"});
    args.insert(args.end(), {"click", "1"});
    if (ctrl) args.insert(args.end(), {"sleep", "0.2", "keyup", "ctrl"});
    return Xdotool(args);
}

}  // namespace

TEST(ProgramInX, SchemeFromAnEditConvertsTheAlbumSelection)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    const std::string folder = x.Root() + "/home/Pictures";
    std::filesystem::create_directories(folder);
    WriteQuarterPhoto(folder + "/a.jpg", 240, 180);
    ShellOutput("exiftool -q -overwrite_original -Make=Probe -Model=P1 '" + folder + "/a.jpg'");
    WriteQuarterPhoto(folder + "/b.png", 180, 120);
    WriteQuarterPhoto(folder + "/c.jpg", 300, 100);
    const std::string scheme = x.Root() + "/home/turn.bvscm";
    xwindow::InstallFileChooser(x, {scheme, scheme});
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    // The size of the headless runs, whose window points are used here.
    ASSERT_TRUE(xwindow::Resize(x, g, 1280, 800)) << g.failure;
    ASSERT_TRUE(xwindow::OpenFirstAlbumPhoto(x, g)) << g.failure;
    const std::string& id = g.id;

    // Transform: rotate right, then flip horizontally.
    ASSERT_TRUE(ClickAt(id, 87, 180));
    ASSERT_TRUE(xwindow::Step(g, x, "x-opened.png", "x-menu1.png", 20000, 800)) << "no transform menu";
    ASSERT_TRUE(ClickAt(id, 227, 125));
    ASSERT_TRUE(xwindow::Step(g, x, "x-menu1.png", "x-turned.png", 20000, 1000)) << "not turned";
    ASSERT_TRUE(ClickAt(id, 87, 180));
    ASSERT_TRUE(xwindow::Step(g, x, "x-turned.png", "x-menu2.png", 20000, 800)) << "no transform menu";
    ASSERT_TRUE(ClickAt(id, 237, 165));
    ASSERT_TRUE(xwindow::Step(g, x, "x-menu2.png", "x-flipped.png", 20000, 1000)) << "not flipped";

    // The main menu, Edit, "Apply to other photos...": the scheme maker.
    ASSERT_TRUE(ClickAt(id, 100, 94));
    ASSERT_TRUE(xwindow::Step(g, x, "x-flipped.png", "x-main-menu.png", 20000, 800)) << "no main menu";
    ASSERT_TRUE(ClickAt(id, 210, 105));
    ASSERT_TRUE(xwindow::Step(g, x, "x-main-menu.png", "x-edit-menu.png", 20000, 800)) << "no edit submenu";
    ASSERT_TRUE(ClickAt(id, 470, 146));
    ASSERT_TRUE(xwindow::Step(g, x, "x-edit-menu.png", "x-maker.png", 20000, 1500)) << "no scheme maker";
    ASSERT_TRUE(ClickAt(id, 757, 354));  // "Save scheme"
    ASSERT_TRUE(xwindow::WaitForFile(scheme, 20000)) << "the scheme was not saved";
    Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-saved.png")));
    ASSERT_TRUE(ClickAt(id, 770, 542));  // Cancel
    ASSERT_TRUE(xwindow::Step(g, x, "x-saved.png", "x-closed.png", 20000, 1000)) << "the scheme maker stayed";

    // The album: three photos selected, the batch button.
    ASSERT_TRUE(ClickAt(id, 204, 56));
    ASSERT_TRUE(xwindow::Step(g, x, "x-closed.png", "x-album-back.png", 20000, 2000)) << "no album";
    ASSERT_TRUE(ClickAt(id, 470, 180));
    ASSERT_TRUE(ClickAt(id, 570, 180, true));
    ASSERT_TRUE(ClickAt(id, 670, 180, true));
    Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-selected.png")));
    ASSERT_TRUE(ClickAt(id, 569, 91));
    ASSERT_TRUE(xwindow::Step(g, x, "x-selected.png", "x-batch.png", 20000, 1500)) << "no batch dialog";
    // The scheme button (the chooser answers), numbered names, Go.
    ASSERT_TRUE(ClickAt(id, 617, 218));
    Pause(1500);
    ASSERT_TRUE(ClickAt(id, 577, 404));
    Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-batch-ready.png")));
    ASSERT_TRUE(ClickAt(id, 737, 589));
    ASSERT_TRUE(xwindow::WaitForFile(folder + "/002.jpg", 60000)) << "the batch wrote no third photo";
    Pause(2000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-converted.png")));

    EXPECT_EQ(QuarterPhotoReport(folder + "/000.jpg"), "JPEG 180 240 red blue blue blue");
    EXPECT_EQ(QuarterPhotoReport(folder + "/001.jpg"), "JPEG 120 180 red blue blue blue");
    EXPECT_EQ(QuarterPhotoReport(folder + "/002.jpg"), "JPEG 100 300 red blue blue blue");
    EXPECT_EQ(ShellOutput("exiftool -s3 -Make -Model '" + folder + "/000.jpg'"), "Probe\nP1");
    EXPECT_EQ(ShellOutput("exiftool -s3 -Make '" + folder + "/002.jpg'"), "");

    ASSERT_TRUE(xwindow::Click(id, g.width - 18, 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    Pause(1500);
    xwindow::Key(id, "n");
    const ProgramResult ended = x.Wait(g.pid, 30000, "x");
    EXPECT_NE(ended.exitCode, -1) << ended.errors;
}
