// Brightness and contrast as a user reaches it: a photo dropped on the tab
// strip, the exposure menu of the adjust strip, the dialog's brightness
// slider moved with the keys, OK. The page then holds one more history step,
// replayable, whose pixels equal the algorithm run directly on the photo;
// they are read back from the history swap file after the program was
// stopped, the way crash recovery reads them, and compared with the direct
// result put through the same snapshot.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <vector>

#include "algorithms/BrightnessContrast.h"
#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"

namespace {

// Where things are in a 1280 x 800 window.
constexpr const char* kExposureButton = "87 280";  // on the adjust strip
constexpr const char* kBrightnessItem = "250 366";

// A small photo with every channel varying.
void WritePhoto(const std::string& path)
{
    constexpr int32_t w = 64, h = 48;
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i * 37) % 251);
    ASSERT_EQ(platform::WriteFramePng(path, bgra.data(), w, h, w * 4), 1);
}

}  // namespace

TEST(ProgramBrightnessContrast, MenuSliderOkGivesOneStepEqualToTheDirectRun)
{
    ProgramRun run;
    WritePhoto(run.Out("photo.png"));
    const pid_t pid = run.Start(
        OpenPhotoScript("photo.png") +
        "click " + kExposureButton + "\n"
        "menu\n"  // the item is clicked once the menu has faded in
        "click " + kBrightnessItem + "\n"
        "dialog dlgBriCon\n"
        "press 1100\n"
        "key Right\nkey Right\nkey Right\n"
        "wait 500\n"
        "press OK\n"
        "popup none\n"
        "wait 500\n"
        "signal done\n"
        "await never 60000\n",
        {}, {}, "bricon");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(run.Out("done"), 60000)) << ReadBytes(run.Root() + "/bricon.stderr");
    ::kill(pid, SIGKILL);
    run.Wait(pid, 30000, "bricon");

    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadStatusFlagFile(run.TempFolder() + "/BVStatus.flg", pages), 1);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<HistoryEntry>& entries = pages[0].entries;
    ASSERT_EQ(entries.size(), 2u);  // the opening and one step
    const HistoryEntry& step = entries[1];
    EXPECT_EQ(step.hasStep, 1);
    EXPECT_EQ(step.stepType, kStepBrightnessContrast);
    ASSERT_EQ(step.paramLength, 12u);
    BrightnessContrastParams params{};
    std::memcpy(&params, step.params, sizeof params);
    EXPECT_EQ(params.size, 12);
    EXPECT_GT(params.brightness, 0);  // moved to the right
    EXPECT_EQ(params.contrast, 0);

    // The step's pixels, replayed from the swap file.
    CBVDoc replayed;
    HistoryStore store;
    store.m_doc = &replayed;
    store.m_entries = entries;
    const std::u16string& swap = pages[0].swapPath;
    std::copy(swap.begin(), swap.end(), store.m_swapPath);
    ASSERT_EQ(ApplyHistoryEntry(store, 0), 1);
    ASSERT_EQ(ApplyHistoryEntry(store, 1), 1);

    // The algorithm run directly on the photo as the program opens it, put
    // through the same history snapshot (which packs pixels as project
    // files do) and read back.
    CBVDoc opened;
    ASSERT_GE(opened.OpenImage(platform::ToUtf16(run.Out("photo.png"))), 1);
    ImageBGRA16* layer = opened.GetCurrentLayerImage();
    ASSERT_NE(layer, nullptr);
    ScopedImage<ImageBGRA16> source;
    ASSERT_EQ(CopyImageBGRA16(*source, layer), 1);
    CBrightnessContrast algorithm;
    algorithm.SetImages(source.get(), layer, &params);
    ASSERT_EQ(algorithm.Run(), 1);
    HistoryStore direct;
    ASSERT_EQ(HistoryCreateSwapFileAt(direct, &opened, platform::ToUtf16(run.Root() + "/direct.his")), 1);
    ASSERT_EQ(HistoryAddStep(direct, kHistoryDocument, -1, u"direct", 0, 0, nullptr, 0), 1);
    CBVDoc expected;
    direct.m_doc = &expected;
    ASSERT_EQ(ApplyHistoryEntry(direct, 0), 1);

    const ImageBGRA16* got = replayed.GetCurrentLayerImage();
    const ImageBGRA16* want = expected.GetCurrentLayerImage();
    ASSERT_NE(got, nullptr);
    ASSERT_NE(want, nullptr);
    ASSERT_EQ(got->width, want->width);
    ASSERT_EQ(got->height, want->height);
    EXPECT_EQ(std::memcmp(got->data, want->data, static_cast<size_t>(want->byteSize)), 0);
    direct.m_doc = &opened;
}
