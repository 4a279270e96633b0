// The save dialog in a real X window with real input from xdotool: a photo
// opened from the album, the edit view's save button, the project tile, then
// the JPEG tile and the JPEG save dialog's OK. The desktop's file chooser is
// a stand-in on PATH that answers with the next prepared path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "program/ProgramHarness.h"
#include "support/XServer.h"


TEST(ProgramInX, SaveDialogProjectAndOptimisedJpeg)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    std::filesystem::create_directories(x.Root() + "/home/Pictures");
    ASSERT_TRUE(WriteSolidPng(x.Root() + "/home/Pictures/photo.png", 400, 300, Pixel8{40, 160, 220, 255}));
    const std::string project = x.Root() + "/home/photo.bvdoc";
    const std::string jpeg = x.Root() + "/home/photo.jpg";
    xwindow::InstallFileChooser(x, {project, jpeg});
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::OpenFirstAlbumPhoto(x, g)) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;
    const int width = g.width;
    const int height = g.height;

    // The save button of the view's top panel opens the dialog in the
    // middle of the window; its project tile asks for a name and saves.
    ASSERT_TRUE(xwindow::Click(id, 262, 94));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-opened.png"), x.Out("x-save.png"), 15000, 3.0))
        << "the save dialog did not open";
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-save.png")));
    const int cx = width / 2, cy = height / 2;
    ASSERT_TRUE(xwindow::Click(id, cx - 125, cy - 75));
    EXPECT_TRUE(xwindow::WaitForFile(project, 20000)) << "no project file";
    xwindow::Pause(2000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-saved.png")));

    // Again, the JPEG tile: the JPEG dialog covers the workspace; OK saves.
    ASSERT_TRUE(xwindow::Click(id, 262, 94));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-saved.png"), x.Out("x-save2.png"), 15000, 3.0));
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Click(id, cx - 85, cy + 5));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-save2.png"), x.Out("x-jpeg.png"), 15000, 5.0))
        << "the JPEG dialog did not open";
    xwindow::Pause(3000);  // the preview is computed
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-jpeg.png")));
    ASSERT_TRUE(xwindow::Click(id, 37, height - 33));
    EXPECT_TRUE(xwindow::WaitForFile(jpeg, 20000)) << "no JPEG file";
    xwindow::Pause(2000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-done.png")));
    EXPECT_EQ(std::system(("identify -format '%w %h' '" + jpeg + "' | grep -qx '400 300'").c_str()), 0);

    ASSERT_TRUE(xwindow::Click(id, width - 18, 15));
    xwindow::Pause(1500);
    xwindow::Key(id, "y");
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
