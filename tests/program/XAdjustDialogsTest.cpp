// The variation grid in a real X window, driven by xdotool: the photo
// dropped on the tab strip, the exposure menu's variations, a click on the
// brighter cell above the centre (it moves into the middle), OK; the photo
// in the view gets brighter. The screenshots stay in the run's folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

using xwindow::Pause;

}  // namespace

TEST(ProgramInX, VariationGridCellClickAndOk)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    ASSERT_TRUE(WriteSolidPng(x.Out("photo.png"), 300, 200, Pixel8{90, 100, 110, 255}));
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), g, {x.Out("photo.png")})) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;
    const int width = g.width, height = g.height;
    // The photo in the middle of the view.
    const int cx = (180 + width - 200) / 2, cy = (128 + height - 30) / 2;
    const double before = MeanOver(x.Out("x-opened.png"), cx - 60, cy - 40, cx + 60, cy + 40);
    ASSERT_GT(before, 30);

    // The exposure menu, then its variations item.
    ASSERT_TRUE(xwindow::Click(id, 100, 280));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-opened.png"), x.Out("x-menu.png"))) << "no exposure menu";
    Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-menu.png")));
    ASSERT_TRUE(xwindow::Click(id, 255, 336));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-menu.png"), x.Out("x-grid.png"), 15000, 5.0))
        << "the grid did not open";
    Pause(2000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-grid.png")));

    // The dialog covers the workspace below the tabs (top 40 + its own
    // 40): the grid is the centred square, the cell above the centre one
    // third of it higher.
    const int dialogTop = 40, dialogHeight = height - 45;
    const int gridTop = dialogTop + 40, gridBottom = dialogTop + dialogHeight - 5;
    const int cell = (gridBottom - gridTop) / 3;
    const int gridX = 5 + (width - 10) / 2;
    const int gridY = (gridTop + gridBottom) / 2;
    ASSERT_TRUE(xwindow::Xdotool({"mousemove", "--window", id, std::to_string(gridX),
                                  std::to_string(gridY - cell), "sleep", "0.3", "click", "1"}));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-grid.png"), x.Out("x-moved.png"), 15000, 1.0))
        << "the cell did not move into the middle";
    Pause(2000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-moved.png")));
    // The centre cell is now the brighter one.
    const double centreBefore = MeanOver(x.Out("x-grid.png"), gridX - 40, gridY - 40, gridX + 40, gridY + 40);
    const double centreAfter = MeanOver(x.Out("x-moved.png"), gridX - 40, gridY - 40, gridX + 40, gridY + 40);
    EXPECT_GT(centreAfter, centreBefore + 10);

    // OK (under the side panel), then the photo is brighter.
    ASSERT_TRUE(xwindow::Click(id, width - 160 + 72, dialogTop + 340 + 12));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-moved.png"), x.Out("x-applied.png"), 15000, 5.0))
        << "OK did not close the grid";
    Pause(2000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-applied.png")));
    EXPECT_GT(MeanOver(x.Out("x-applied.png"), cx - 60, cy - 40, cx + 60, cy + 40), before + 10)
        << "the photo did not get brighter";

    ASSERT_TRUE(xwindow::Click(id, width - 18, 15));
    Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    Pause(1500);
    xwindow::Key(id, "n");  // the changed photo is not saved
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
