// The tone and colour dialogs as a user reaches them: a photo dropped on the
// tab strip, then each dialog opened from the menu of its adjust strip
// button, one slider moved with the keys (the threshold also switched to its
// adaptive method from the method menu), OK. Each leaves one replayable
// history step with its StepType and block, read back from the crash-recovery
// file after the program was stopped.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <vector>

#include "algorithms/ColorAdjust.h"
#include "algorithms/ColorMixer.h"
#include "algorithms/FilmAdjust.h"
#include "algorithms/Threshold.h"
#include "algorithms/ToneMaker.h"
#include "core/HistoryStore.h"
#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"
#include "support/SyntheticDng.h"

namespace {

// Where things are in a 1280 x 800 window.
constexpr const char* kStrip = "600 56";
constexpr const char* kExposureButton = "87 280";
constexpr const char* kColourButton = "87 380";
constexpr const char* kThresholdItem = "250 386";  // exposure menu
constexpr const char* kFilmItem = "250 436";       // exposure menu
constexpr const char* kAdjustItem = "250 416";     // colour menu
constexpr const char* kMixerItem = "250 436";      // colour menu
constexpr const char* kToneItem = "250 506";       // colour menu
constexpr const char* kSpotItem = "250 316";       // exposure menu
constexpr const char* kBalanceItem = "250 346";    // colour menu
constexpr const char* kPhotoInDialog = "767 445";  // the photo in the dialog's before view
constexpr const char* kVividItem = "250 386";      // colour menu

void WritePhoto(const std::string& path)
{
    constexpr int32_t w = 64, h = 48;
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i * 37) % 251);
    ASSERT_EQ(platform::WriteFramePng(path, bgra.data(), w, h, w * 4), 1);
}

template <class Params>
Params BlockOf(const HistoryEntry& entry)
{
    Params p{};
    EXPECT_EQ(entry.paramLength, sizeof(Params));
    if (entry.paramLength == sizeof(Params)) std::memcpy(&p, entry.params, sizeof p);
    return p;
}

}  // namespace

TEST(ProgramToneDialogs, EachDialogFromItsMenuRecordsOneReplayableStep)
{
    ProgramRun run;
    WritePhoto(run.Out("photo.png"));
    const pid_t pid = run.Start(
        OpenPhotoScript("photo.png") +
        StripDialogScript(kExposureButton, kThresholdItem, "dlgThresholdTittle", 1128, "threshold",
               "press 1069\nmenu\nkey Down\nwait 200\nkey Down\nwait 200\nkey Enter\ndialog dlgThresholdTittle\n") +
        StripDialogScript(kExposureButton, kFilmItem, "\"Film Adjustment\"", 1033, "film") +
        StripDialogScript(kColourButton, kAdjustItem, "dlgAdjColor", 1112, "colouradjust") +
        StripDialogScript(kColourButton, kMixerItem, "dlgColorMix", 1103, "mixer") +
        StripDialogScript(kColourButton, kToneItem, "dlgToneMaker", 1118, "tonemaker") +
        "dump done.png\n"
        "signal done\n"
        "await never 60000\n",
        {}, {}, "tone");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(run.Out("done"), 120000)) << ReadBytes(run.Root() + "/tone.stderr");
    ::kill(pid, SIGKILL);
    run.Wait(pid, 30000, "tone");

    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadStatusFlagFile(run.TempFolder() + "/BVStatus.flg", pages), 1);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<HistoryEntry>& entries = pages[0].entries;
    ASSERT_EQ(entries.size(), 6u);  // the opening and five steps
    for (size_t i = 1; i < entries.size(); ++i) EXPECT_EQ(entries[i].hasStep, 1) << i;

    EXPECT_EQ(entries[1].stepType, kStepThreshold);
    const auto threshold = BlockOf<ThresholdParams>(entries[1]);
    EXPECT_EQ(threshold.size, sizeof(ThresholdParams));
    EXPECT_EQ(threshold.method, kThresholdAdaptive);
    EXPECT_GT(threshold.threshold, 30);  // moved right from its start
    EXPECT_EQ(threshold.transition, 0);
    EXPECT_EQ(threshold.adaptiveArea, 5);

    EXPECT_EQ(entries[2].stepType, kStepFilmAdjust);
    const auto film = BlockOf<FilmAdjustParams>(entries[2]);
    EXPECT_GT(film.colorBoost, 0);
    EXPECT_EQ(film.exposure, 0);

    EXPECT_EQ(entries[3].stepType, kStepAdjustColor);
    const auto adjust = BlockOf<ColorAdjustParams>(entries[3]);
    EXPECT_EQ(adjust.mode, 0);
    EXPECT_GT(adjust.saturation, 0);
    EXPECT_EQ(adjust.hueRangeOn, 0);

    EXPECT_EQ(entries[4].stepType, kStepColorMix);
    const auto mixer = BlockOf<ColorMixerParams>(entries[4]);
    EXPECT_EQ(mixer.mode, 0);
    EXPECT_NE(mixer.redOut.red, 100);
    EXPECT_EQ(mixer.greenOut.green, 100);

    EXPECT_EQ(entries[5].stepType, kStepToneMaker);
    const auto tone = BlockOf<ToneMakerParams>(entries[5]);
    EXPECT_EQ(tone.weightRed + tone.weightGreen + tone.weightBlue, 100);
    EXPECT_NE(tone.toning, 20);
}

// A camera raw file opens through the film adjustment while the setting is
// on; with the setting off it opens without.
TEST(ProgramToneDialogs, RawFileOpensThroughTheFilmDialogAsTheSettingSays)
{
    ProgramRun run;
    const std::string dng = MakeSyntheticDng();
    WriteBytes(run.Out("shot.dng"), dng);
    WriteBytes(run.Out("other.dng"), dng);
    const pid_t pid = run.Start(
        "screen 1280 800\n"
        "wait 1500\n"
        "post 21006\n"
        "dialog dlgSettings\n"
        "press 1219\n"
        "press OK\n"
        "popup none\n"
        "drop " + std::string(kStrip) + " shot.dng\n"
        "dialog \"Film Adjustment\"\n"
        "press 1026\nkey Right\nwait 500\n"
        "dump film.png\n"
        "press OK\n"
        "popup none\n"
        "post 21006\n"
        "dialog dlgSettings\n"
        "press 1221\n"  // the film dialog for camera raw files: off
        "press OK\n"
        "popup none\n"
        "drop " + std::string(kStrip) + " other.dng\n"
        "wait 1500\n"
        "check tabs 3\n"
        "check popup none\n"
        "signal done\n"
        "await never 60000\n",
        {}, {}, "raw");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(run.Out("done"), 120000)) << ReadBytes(run.Root() + "/raw.stderr");
    ::kill(pid, SIGKILL);
    run.Wait(pid, 30000, "raw");

    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadStatusFlagFile(run.TempFolder() + "/BVStatus.flg", pages), 1);
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[0].entries.size(), 2u);  // opened, then the film step
    EXPECT_EQ(pages[0].entries[1].stepType, kStepFilmAdjust);
    const auto film = BlockOf<FilmAdjustParams>(pages[0].entries[1]);
    EXPECT_NE(film.temperature, 0);
    EXPECT_EQ(pages[1].entries.size(), 1u);  // opened only
}

// Spot metering and white balance: opened from their menus, a click into the
// photo in the before view, OK. Each leaves one step that schemes do not
// replay.
TEST(ProgramToneDialogs, PointClickDialogsTakeAClickIntoThePhoto)
{
    ProgramRun run;
    WritePhoto(run.Out("photo.png"));
    auto clickDialog = [](const char* button, const char* item, const char* caption, const char* frame) {
        return std::string("click ") + button + "\nmenu\nclick " + item + "\ndialog " + caption +
               "\nwait 300\nclick " + kPhotoInDialog + "\nwait 800\ndump " + frame +
               ".png\npress OK\npopup none\nwait 300\n";
    };
    const pid_t pid = run.Start(
        OpenPhotoScript("photo.png") +
        clickDialog(kExposureButton, kSpotItem, "SpotMetering", "spot") +
        clickDialog(kColourButton, kBalanceItem, "WhiteBalance", "balance") +
        "signal done\n"
        "await never 60000\n",
        {}, {}, "click");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(run.Out("done"), 120000)) << ReadBytes(run.Root() + "/click.stderr");
    ::kill(pid, SIGKILL);
    run.Wait(pid, 30000, "click");

    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadStatusFlagFile(run.TempFolder() + "/BVStatus.flg", pages), 1);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<HistoryEntry>& entries = pages[0].entries;
    ASSERT_EQ(entries.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(entries[i].hasStep, 0) << i;
        EXPECT_EQ(entries[i].stepType, 0) << i;
    }
}

// The vivid colour chooser: opened from the colour menu, the third variant's
// view clicked, OK: one step named after the variant, not replayed.
TEST(ProgramToneDialogs, VividChooserCommitsTheClickedVariant)
{
    ProgramRun run;
    WritePhoto(run.Out("photo.png"));
    const pid_t pid = run.Start(
        OpenPhotoScript("photo.png") +
        "click " + std::string(kColourButton) + "\nmenu\nclick " + kVividItem + "\n"
        "dialog dlgVividColor\n"
        "click 940 600\n"  // in the third variant's view
        "wait 300\n"
        "dump vividchosen.png\n"
        "press OK\n"
        "popup none\n"
        "wait 300\n"
        "signal done\n"
        "await never 60000\n",
        {}, {}, "vivid");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(run.Out("done"), 120000)) << ReadBytes(run.Root() + "/vivid.stderr");
    ::kill(pid, SIGKILL);
    run.Wait(pid, 30000, "vivid");

    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadStatusFlagFile(run.TempFolder() + "/BVStatus.flg", pages), 1);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<HistoryEntry>& entries = pages[0].entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].hasStep, 0);
    EXPECT_EQ(entries[1].stepType, 0);
}
