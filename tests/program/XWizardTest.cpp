// The wizard in a real X window with real input from xdotool: a photo opened
// from the album brings the wizard up by itself (the setting's default), the
// exposure tile shows its buttons in its place, and the vivid-colour tile
// closes the wizard and opens its dialog; Esc cancels that.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program/ProgramHarness.h"
#include "support/XServer.h"

TEST(ProgramInX, WizardAfterOpeningAPhotoRunsTheChosenCorrection)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    x.UseDefaultSettings();
    std::filesystem::create_directories(x.Root() + "/home/Pictures");
    ASSERT_TRUE(WriteSolidPng(x.Root() + "/home/Pictures/photo.png", 400, 300, Pixel8{40, 120, 200, 255}));
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::OpenFirstAlbumPhoto(x, g)) << g.failure;
    const std::string& id = g.id;
    // The wizard is centred in the window (738 x 568 pixels); its tile grid
    // of 60-pixel cells starts 9 pixels right of and 40 below its corner.
    const int gx = (g.width - 738) / 2 + 9, gy = (g.height - 568) / 2 + 40;
    const auto cell = [&](int column, int row) { return std::make_pair(gx + column * 60 + 30, gy + row * 60 + 30); };
    // The exposure tile's picture (columns 0-3, rows 0-2) is bright sky.
    const double tileBefore = MeanOver(x.Out("x-opened.png"), gx + 40, gy + 4, gx + 200, gy + 100);
    EXPECT_GT(tileBefore, 60) << "no wizard over the opened photo";

    const auto [ex, ey] = cell(1, 1);
    ASSERT_TRUE(xwindow::Click(id, ex, ey));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-opened.png"), x.Out("x-exposure.png"), 15000, 0.3))
        << "the exposure tile did not open";
    xwindow::Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-exposure.png")));
    EXPECT_LT(MeanOver(x.Out("x-exposure.png"), gx + 40, gy + 4, gx + 200, gy + 100), tileBefore - 15);

    // Vivid colour: the wizard closes and the colour dialog fills the window.
    const auto [vx, vy] = cell(6, 6);
    ASSERT_TRUE(xwindow::Click(id, vx, vy));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-exposure.png"), x.Out("x-vivid.png"), 15000, 5.0))
        << "vivid colour did not open";
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-vivid.png")));
    ASSERT_TRUE(xwindow::Key(id, "Escape"));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-vivid.png"), x.Out("x-closed.png"), 15000, 5.0))
        << "Esc did not close the dialog";
    xwindow::Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-closed.png")));

    ASSERT_TRUE(xwindow::Click(id, g.width - 18, 15));
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    const ProgramResult ended = x.Wait(g.pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
