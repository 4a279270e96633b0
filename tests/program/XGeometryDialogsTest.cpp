// The canvas size dialog in a real X window with real input from xdotool:
// the photo opened from the album with "Edit", the Transform menu of the
// adjust strip, the dialog drawn over the view, the top-left anchor picked
// and a larger size typed, OK; the photo moves to the top left of the larger
// canvas, and Ctrl+Z brings it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

struct Box {
    int left, top, right, bottom;
};

// Pixels of a screenshot's box near yellow, and the mean of R, G and B.
bool Measure(const std::string& png, Box b, int64_t& yellow, double& mean)
{
    std::vector<uint8_t> px;
    int32_t w = 0, h = 0;
    if (!platform::ReadFramePng(png, px, w, h) || b.right > w || b.bottom > h) return false;
    yellow = 0;
    double sum = 0;
    for (int y = b.top; y < b.bottom; ++y) {
        for (int x = b.left; x < b.right; ++x) {
            const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            if (p[0] < 60 && p[1] > 200 && p[2] > 200) ++yellow;
            sum += p[0] + p[1] + p[2];
        }
    }
    mean = sum / (3.0 * (b.right - b.left) * (b.bottom - b.top));
    return true;
}

// 160 x 120: a gradient with a yellow block at (60, 30)-(100, 90).
bool WritePhoto(const std::string& path)
{
    constexpr int32_t w = 160, h = 120;
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            const bool block = x >= 60 && x < 100 && y >= 30 && y < 90;
            p[0] = block ? 0 : static_cast<uint8_t>(y * 2);
            p[1] = block ? 255 : 0;
            p[2] = block ? 255 : static_cast<uint8_t>(255 - y * 2);
            p[3] = 255;
        }
    }
    return platform::WriteFramePng(path, bgra.data(), w, h, w * 4) == 1;
}

}  // namespace

TEST(ProgramInX, CanvasSizeMovesThePhotoToTheAnchorAndUndo)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    xwindow::Program g;
    ASSERT_TRUE(xwindow::StartWithAlbumPhoto(x, server.Display(), g, WritePhoto)) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;
    const int width = g.width;
    // At 100 % in the middle of the view, the yellow block lies here.
    const Box blockAtStart{455, 330, 491, 386};  // 2 pixels inside its edges
    int64_t yellow = 0;
    double mean = 0;
    ASSERT_TRUE(Measure(x.Out("x-opened.png"), blockAtStart, yellow, mean));
    ASSERT_GT(yellow, 1800) << "the photo is not where it is expected";

    // The Transform menu, then its canvas size item.
    ASSERT_TRUE(xwindow::PickFromMenu(x, g, 100, 150, 250, 345, "x-dialog.png", {.minDifference = 2.0})) << g.failure;
    // The dialog is drawn over the black view: its left part is grey.
    ASSERT_TRUE(Measure(x.Out("x-dialog.png"), Box{335, 320, 390, 420}, yellow, mean));
    EXPECT_GT(mean, 30) << "the dialog's face is not drawn";

    // The top-left anchor, 400 x 300, OK.
    ASSERT_TRUE(xwindow::Click(id, 561, 276));
    xwindow::Pause(500);
    // Each field clicked first and given time to take the focus, even on a
    // busy machine, before its text is replaced.
    const struct {
        int y;
        const char* text;
    } fields[] = {{255, "400"}, {284, "300"}};
    for (const auto& field : fields) {
        ASSERT_TRUE(xwindow::Click(id, 435, field.y));
        xwindow::Pause(700);
        ASSERT_TRUE(xwindow::Key(id, "ctrl+a"));
        xwindow::Pause(300);
        ASSERT_TRUE(xwindow::Xdotool({"type", "--window", id, "--delay", "200", field.text}));
        xwindow::Pause(500);
    }
    xwindow::Pause(800);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-typed.png")));
    ASSERT_TRUE(xwindow::Click(id, 520, 411));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-typed.png"), x.Out("x-applied.png"), 15000, 2.0))
        << "OK did not close the dialog";
    xwindow::Pause(2000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-applied.png")));
    // The 400 x 300 canvas is centred in the view; the photo at its top left.
    const Box blockMoved{335, 240, 371, 296};
    ASSERT_TRUE(Measure(x.Out("x-applied.png"), blockMoved, yellow, mean));
    EXPECT_GT(yellow, 1800) << "the photo did not move to the top-left corner";
    ASSERT_TRUE(Measure(x.Out("x-applied.png"), blockAtStart, yellow, mean));
    EXPECT_LT(yellow, 100);

    // Undo brings the photo back.
    ASSERT_TRUE(xwindow::Key(id, "ctrl+z"));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-applied.png"), x.Out("x-undone.png"))) << "Ctrl+Z did nothing";
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-undone.png")));
    ASSERT_TRUE(Measure(x.Out("x-undone.png"), blockAtStart, yellow, mean));
    EXPECT_GT(yellow, 1800);

    ASSERT_TRUE(xwindow::Click(id, width - 18, 15));
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
