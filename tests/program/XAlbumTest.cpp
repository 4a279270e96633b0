// The album in a real X window, with real input from xdotool: a double click
// opens a folder, another opens a photo full-window, Esc closes it, "Edit"
// on the toolbar opens the selected photo in an edit tab and a click on the
// album's tab comes back to the album as it was left. Each step must change
// the window's picture; the screenshots stay in the run's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/ImageCodec.h"
#include "core/PixelBuffers.h"
#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

bool DoubleClick(const std::string& id, int x, int y)
{
    return xwindow::Xdotool({"mousemove", "--window", id, std::to_string(x), std::to_string(y), "sleep", "0.3",
                             "click", "--repeat", "2", "--delay", "90", "1"});
}

}  // namespace

TEST(ProgramInX, AlbumBrowsePreviewEditAndBack)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    const std::string pictures = x.Root() + "/home/Pictures";
    std::filesystem::create_directories(pictures + "/Trip");
    const Pixel8 green{0, 230, 0, 255};
    ASSERT_TRUE(WriteSolidPng(pictures + "/Trip/green.png", 300, 200, green));
    ASSERT_TRUE(WriteSolidPng(pictures + "/Trip/red.png", 300, 200, Pixel8{0, 0, 230, 255}));

    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    xwindow::Pause(500);  // the album's list fills
    const pid_t pid = g.pid;
    const std::string& id = g.id;

    // The list's second cell (after "..") is the folder, then its first photo.
    ASSERT_TRUE(DoubleClick(id, 470, 180));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-start.png"), x.Out("x-folder.png"))) << "the folder did not open";
    xwindow::Pause(2000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-folder.png")));

    ASSERT_TRUE(DoubleClick(id, 470, 180));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-folder.png"), x.Out("x-preview.png"))) << "no preview";
    xwindow::Pause(2000);  // the preview fades in
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-preview.png")));
    EXPECT_GT(CountNear(x.Out("x-preview.png"), green), 50000) << "the preview does not show the photo 1:1";

    ASSERT_TRUE(xwindow::Key(id, "Escape"));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-preview.png"), x.Out("x-closed.png"))) << "Esc kept the preview";
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-closed.png")));
    EXPECT_LT(CountNear(x.Out("x-closed.png"), green), 20000);

    // Select the photo, then "Edit" on the toolbar.
    ASSERT_TRUE(xwindow::Click(id, 470, 180));
    xwindow::Pause(1500);  // the toolbar follows the selection
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-selected.png")));
    ASSERT_TRUE(xwindow::Click(id, 484, 91));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-selected.png"), x.Out("x-edit.png"), 20000, 5.0))
        << "no edit page";
    xwindow::Pause(3000);  // the tab switch settles
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-edit.png")));

    // Back on the album's tab: the album as it was left.
    ASSERT_TRUE(xwindow::Click(id, 204, 56));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-edit.png"), x.Out("x-back.png"), 20000, 5.0))
        << "the album tab did not come back";
    xwindow::Pause(3000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-back.png")));
    EXPECT_LT(MeanFrameDifference(x.Out("x-selected.png"), x.Out("x-back.png")), 6.0);

    // A photo another program writes into the folder shows up by itself.
    const Pixel8 blue{230, 0, 0, 255};
    ASSERT_TRUE(WriteSolidPng(pictures + "/Trip/blue.png", 300, 200, blue));
    EXPECT_TRUE(xwindow::WaitForChange(id, x.Out("x-back.png"), x.Out("x-added.png"), 3000, 0.5))
        << "the new photo did not appear";
    xwindow::Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-added.png")));
    // (unselected cells are drawn a little darker)
    EXPECT_GT(CountNear(x.Out("x-added.png"), Pixel8{170, 0, 0, 255}), 5000);

    ASSERT_TRUE(xwindow::Click(id, g.width - 18, 15));
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
