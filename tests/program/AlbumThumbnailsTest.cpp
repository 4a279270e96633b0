// The album tab as a user first sees it: the pictures folder listed with the
// thumbnails of its photos and the composite picture of its subfolder, made
// by the loader threads while the program runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/JpegCodec.h"
#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"

namespace {

void WriteSolidJpeg(const std::string& path, Pixel8 colour)
{
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(CreateImageBGRA8(*image, 640, 480), 1);
    std::fill(image->Pixels(), image->Pixels() + image->pixelCount, colour);
    ASSERT_EQ(SaveImageAsJpeg(*image, path, nullptr, 95), 1);
}

// Pixels of the frame within 40 of the colour in every channel.
int64_t CountNear(const std::string& png, Pixel8 colour)
{
    std::vector<uint8_t> px;
    int32_t w = 0, h = 0;
    if (!platform::ReadFramePng(png, px, w, h)) return -1;
    int64_t n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        n += std::abs(px[i] - colour.b) < 40 && std::abs(px[i + 1] - colour.g) < 40 && std::abs(px[i + 2] - colour.r) < 40;
    }
    return n;
}

}  // namespace

TEST(ProgramAlbum, PicturesFolderShowsThumbnailsAndFolderComposites)
{
    ProgramRun run;
    const std::string pictures = run.Root() + "/home/Pictures";
    std::filesystem::create_directories(pictures + "/Trip");
    const Pixel8 blue{220, 60, 30, 255}, green{40, 200, 40, 255};
    WriteSolidJpeg(pictures + "/sea.jpg", blue);
    WriteSolidJpeg(pictures + "/Trip/meadow.jpg", green);

    // The loaders work in real time while the script's clock is a fake one:
    // the frame is taken once this test says so, well after they are done.
    const pid_t pid = run.Start("await thumbnails-made 30000\ndump album.png\nclick 1262 15\nbox closeProgram Yes\n", {});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    WriteBytes(run.Out("thumbnails-made"), "");
    const ProgramResult result = run.Wait(pid);
    EXPECT_EQ(result.exitCode, 0) << result.errors;

    // The photo's own thumbnail (100 x 100 in the thumbnail view) and the
    // meadow as a miniature on the folder picture; an unselected item's
    // picture is drawn at 200 of 256 over black.
    auto dim = [](Pixel8 c) {
        return Pixel8{static_cast<uint8_t>(c.b * 200 / 256), static_cast<uint8_t>(c.g * 200 / 256),
                      static_cast<uint8_t>(c.r * 200 / 256), 255};
    };
    EXPECT_GT(CountNear(run.Out("album.png"), dim(blue)), 5000);
    EXPECT_GT(CountNear(run.Out("album.png"), dim(green)), 500);
}
