// The instant filter in a real X window with real input from xdotool: the
// photo opened from the album with "Edit", the enhancement menu of the adjust
// strip, "Instant filters...": the shipped schemes are listed with
// thumbnails of the photo; clicking "Black and white" previews it, OK keeps
// it: the photo in the view loses its colour.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

// Where things are in the window.
constexpr int kInstantX = 237, kInstantY = 403;
constexpr int kFirstThumbX = 67, kFirstThumbY = 259;
constexpr int kOkX = 37, kOkY = 584;

// Mean spread of R, G and B within each pixel over a rectangle (0 for grey);
// -1 when unreadable.
double MeanColourfulness(const std::string& png, int left, int top, int right, int bottom)
{
    std::vector<uint8_t> px;
    int32_t w = 0, h = 0;
    if (!platform::ReadFramePng(png, px, w, h) || right > w || bottom > h) return -1;
    double sum = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            sum += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
        }
    }
    return sum / ((right - left) * (bottom - top));
}

// A colourful photo: the three channels run in different directions.
bool WriteColourPng(const std::string& path)
{
    constexpr int32_t w = 400, h = 300;
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = static_cast<uint8_t>(255 - x * 255 / w);
            p[3] = 255;
        }
    }
    return platform::WriteFramePng(path, bgra.data(), w, h, w * 4) == 1;
}

}  // namespace

TEST(ProgramInX, InstantFilterListsSchemesAndKeepsTheChosenOne)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    xwindow::Program g;
    ASSERT_TRUE(xwindow::StartWithAlbumPhoto(x, server.Display(), g, WriteColourPng)) << g.failure;
    const pid_t pid = g.pid;
    const std::string& id = g.id;
    const int width = g.width;
    const int cx = 473, cy = 358;
    const double before = MeanColourfulness(x.Out("x-opened.png"), cx - 150, cy - 110, cx + 150, cy + 110);
    ASSERT_GT(before, 60);

    // The adjust strip's enhancement menu, then its last item.
    ASSERT_TRUE(xwindow::PickFromMenu(x, g, 100, 460, kInstantX, kInstantY, "x-dialog.png",
                                      {.minDifference = 5.0, .settleMs = 2500}))
        << g.failure;

    ASSERT_TRUE(xwindow::Click(id, kFirstThumbX, kFirstThumbY));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-dialog.png"), x.Out("x-chosen.png"))) << "no preview";
    xwindow::Pause(2000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-chosen.png")));
    ASSERT_TRUE(xwindow::Click(id, kOkX, kOkY));
    ASSERT_TRUE(xwindow::WaitForChange(id, x.Out("x-chosen.png"), x.Out("x-applied.png"), 15000, 5.0))
        << "OK did not close the dialog";
    xwindow::Pause(2000);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-applied.png")));
    const double after = MeanColourfulness(x.Out("x-applied.png"), cx - 150, cy - 110, cx + 150, cy + 110);
    EXPECT_LT(after, 10) << "the photo kept its colour";

    ASSERT_TRUE(xwindow::Click(id, width - 18, 15));
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));  // end the program
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "n"));  // without saving the filtered photo
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
