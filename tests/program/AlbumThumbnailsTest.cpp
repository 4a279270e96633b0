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
    // the program dumps a frame each time this test asks, until the
    // thumbnails show or the rounds run out.
    constexpr int kRounds = 15;
    std::string script;
    for (int i = 0; i < kRounds; ++i) {
        const std::string n = std::to_string(i);
        script += "await go" + n + " 60000\ndump album" + n + ".png\nsignal dumped" + n + "\n";
    }
    script += "click 1262 15\nbox closeProgram Yes\n";
    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);

    // The photo's own thumbnail (100 x 100 in the thumbnail view) and the
    // meadow as a miniature on the folder picture; an unselected item's
    // picture is drawn at 200 of 256 over black.
    auto dim = [](Pixel8 c) {
        return Pixel8{static_cast<uint8_t>(c.b * 200 / 256), static_cast<uint8_t>(c.g * 200 / 256),
                      static_cast<uint8_t>(c.r * 200 / 256), 255};
    };
    int64_t photo = 0, miniature = 0;
    int round = 0;
    for (; round < kRounds; ++round) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const std::string n = std::to_string(round);
        WriteBytes(run.Out("go" + n), "");
        for (int t = 0; t < 600 && !std::filesystem::exists(run.Out("dumped" + n)); ++t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        photo = CountNear(run.Out("album" + n + ".png"), dim(blue), 40);
        miniature = CountNear(run.Out("album" + n + ".png"), dim(green), 40);
        if (photo > 5000 && miniature > 500) break;
    }
    for (int i = round + 1; i < kRounds; ++i) WriteBytes(run.Out("go" + std::to_string(i)), "");
    const ProgramResult result = run.Wait(pid);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_GT(photo, 5000);
    EXPECT_GT(miniature, 500);
}
