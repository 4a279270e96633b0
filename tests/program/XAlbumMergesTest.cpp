// The album's merges in a real X window with real input from xdotool: three
// photos of a burst selected with ctrl and merged from the context menu (the
// advice to sharpen, then the average in a new edit tab), three exposures
// merged in the HDR dialog, and the 3D photo maker opened on a pair and
// cancelled. The screenshots stay in the run's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

// The blue of the message box's information icon.
constexpr Pixel8 kInfoBlue{230, 140, 60, 255};

bool ClickWith(const std::string& id, int x, int y, const char* button, bool ctrl)
{
    std::vector<std::string> args = {"mousemove", "--window", id, std::to_string(x), std::to_string(y), "sleep", "0.3"};
    // The window must see the key go down before the press.
    if (ctrl) args.insert(args.end(), {"keydown", "--window", id, "ctrl", "sleep", "0.3"});
    args.insert(args.end(), {"click", button});
    if (ctrl) args.insert(args.end(), {"sleep", "0.3", "keyup", "--window", id, "ctrl"});
    return xwindow::Xdotool(args);
}

// Takes screenshots until done(png) holds.
bool WaitFor(const std::string& id, const std::string& png, const std::function<bool()>& done, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 500) {
        if (xwindow::Screenshot(id, png) && done()) return true;
        xwindow::Pause(500);
    }
    return false;
}

// The list's cells lie 110 pixels apart from x = 478; the context menu's
// merge commands 281, 301 and 321 pixels below a right click. The menu is
// opened on the first cell, to the left, where it has room.
bool MergeFromMenu(const std::string& id, std::initializer_list<int> cells, int item)
{
    bool first = true;
    for (int c : cells) {
        if (!ClickWith(id, 478 + 110 * c, 180, "1", !first)) return false;
        xwindow::Pause(400);
        first = false;
    }
    const int x = 478 + 110 * *cells.begin();
    if (!ClickWith(id, x, 180, "3", false)) return false;
    xwindow::Pause(1200);  // the menu fades in
    return xwindow::Click(id, x + 80, 180 + item);
}

}  // namespace

TEST(ProgramInX, AlbumMergesFromTheContextMenu)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    const std::string folder = x.Root() + "/home/Pictures/Burst";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteMergeBurst(folder));

    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    const std::string& id = g.id;
    xwindow::Pause(500);
    ASSERT_TRUE(xwindow::Xdotool({"mousemove", "--window", id, "470", "180", "sleep", "0.3", "click", "--repeat", "2",
                                  "--delay", "90", "1"}));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-start.png"), x.Out("x-folder.png"))) << "the folder did not open";
    xwindow::Pause(3000);  // the thumbnails load
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-folder.png")));
    const int64_t blueBefore = CountNear(x.Out("x-folder.png"), kInfoBlue, 25);
    // Below the thumbnails the album's list is black; a picture there is an
    // edit view or a dialog's preview.
    auto pictureBelow = [&x, &g](const char* png) { return MeanOver(x.Out(png), 320, 400, 760, g.height - 20) > 30; };

    // Multi-shot of a, b and c.
    ASSERT_TRUE(MergeFromMenu(id, {0, 1, 2}, 281));
    ASSERT_TRUE(WaitFor(id, x.Out("x-sharpen.png"),
                        [&] { return CountNear(x.Out("x-sharpen.png"), kInfoBlue, 25) > blueBefore + 800; }, 90000))
        << "no advice to sharpen";
    ASSERT_TRUE(xwindow::Key(id, "Return"));
    ASSERT_TRUE(WaitFor(id, x.Out("x-multishot.png"), [&] { return pictureBelow("x-multishot.png"); }, 30000))
        << "the average did not open";
    xwindow::Pause(2000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-multishot.png")));

    // HDR of a, d and e from the album's tab: the dialog, then OK.
    ASSERT_TRUE(xwindow::Click(id, 204, 56));
    ASSERT_TRUE(WaitFor(id, x.Out("x-album.png"), [&] { return !pictureBelow("x-album.png"); }, 20000));
    xwindow::Pause(1000);
    ASSERT_TRUE(MergeFromMenu(id, {0, 3, 4}, 301));
    ASSERT_TRUE(WaitFor(id, x.Out("x-hdr-dialog.png"), [&] { return pictureBelow("x-hdr-dialog.png"); }, 90000))
        << "no HDR dialog";
    xwindow::Pause(3000);  // the first merge previews
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-hdr-dialog.png")));
    ASSERT_TRUE(xwindow::Click(id, 37, g.height - 33));  // OK
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-hdr-dialog.png"), x.Out("x-hdr.png"), 30000, 3.0))
        << "the HDR dialog did not close";
    xwindow::Pause(3000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-hdr.png")));
    EXPECT_TRUE(pictureBelow("x-hdr.png"));

    // 3D of a and b: the maker shows the red/blue preview; Cancel.
    ASSERT_TRUE(xwindow::Click(id, 204, 56));
    ASSERT_TRUE(WaitFor(id, x.Out("x-album2.png"), [&] { return !pictureBelow("x-album2.png"); }, 20000));
    xwindow::Pause(1000);
    ASSERT_TRUE(MergeFromMenu(id, {0, 1}, 321));
    // The dialog is centred in the window, its preview in the middle.
    const int cx = g.width / 2, cy = g.height / 2;
    ASSERT_TRUE(WaitFor(id, x.Out("x-3d.png"),
                        [&] { return MeanOver(x.Out("x-3d.png"), cx - 150, cy + 20, cx + 150, cy + 150) > 30; }, 60000))
        << "no 3D photo maker";
    xwindow::Pause(1000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-3d.png")));
    ASSERT_TRUE(xwindow::Click(id, cx + 277, cy + 220));  // Cancel
    ASSERT_TRUE(WaitFor(id, x.Out("x-3d-closed.png"),
                        [&] { return MeanOver(x.Out("x-3d-closed.png"), cx - 150, cy + 20, cx + 150, cy + 150) < 5; },
                        20000))
        << "the 3D photo maker did not close";
    xwindow::Pause(1500);

    ASSERT_TRUE(xwindow::Click(id, g.width - 18, 15));
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    const ProgramResult ended = x.Wait(g.pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
