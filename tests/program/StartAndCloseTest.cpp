// The program as a user starts and ends it, headless, driven by scripts: the
// album tab, the about box, the settings dialog, the close question, the
// single-instance rule and the crash-recovery offer.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/HistoryEntry.h"
#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"

namespace {

// The frame's close button and the help button, in window pixels, for a
// window of the given width.
constexpr int kCloseButtonRight = 18;
constexpr int kHelpButtonRight = 107;
constexpr int kButtonY = 15;

std::string CloseButton(int width)
{
    return std::to_string(width - kCloseButtonRight) + " " + std::to_string(kButtonY);
}

std::string HelpButton(int width)
{
    return std::to_string(width - kHelpButtonRight) + " " + std::to_string(kButtonY);
}

std::string StepsToClose(int width)
{
    return "click " + CloseButton(width) + "\nbox closeProgram Yes\n";
}

void ExpectCleanEnd(const ProgramRun& run, const ProgramResult& result)
{
    EXPECT_EQ(result.exitCode, 0) << (result.exitCode == -1 ? "the program did not end in time" : result.errors);
    EXPECT_EQ(result.errors.find("script line"), std::string::npos) << result.errors;
    EXPECT_TRUE(PathExists(run.ConfigDat()));
    const std::vector<std::string> left = run.TempFilesLeft();
    EXPECT_TRUE(left.empty()) << left.front();
}

// The crash-recovery file of a run that died with one edit page open whose
// history swap file is gone.
void PlantCrashFile(const ProgramRun& run)
{
    std::vector<HistoryEntry> entries(1);
    const std::u16string name = u"Open";
    std::copy(name.begin(), name.end(), entries[0].name);
    entries[0].kind = 255;
    const std::u16string swap = u"/nonexistent/history.bvtmp";
    ASSERT_EQ(WriteStatusFlagFile(run.TempFolder() + "/BVStatus.flg", {StatusFlagPage{swap, &entries}}), 1);
}

}  // namespace

TEST(WholeProgram, AlbumAboutSettingsAndTheCloseQuestion)
{
    ProgramRun run;
    run.UseDefaultSettings();
    const int width = 1280;
    const ProgramResult result = run.RunScript(
        "screen 1280 800\n"
        "wait 1500\n"
        "check title title\n"
        "check tabs 1\n"
        "check caption Album\n"
        "dump start.png\n"
        // The about box: a click in its first 200 ms does not close it.
        "post 21003\n"
        "popup 9999\n"
        "dump about.png\n"
        "key Space\n"
        "wait 100\n"
        "check popup 9999\n"
        "wait 300\n"
        "key Space\n"
        "popup none\n"
        // Settings: turn the animation off with OK; Cancel keeps the wizard on.
        "post 21006\n"
        "dialog dlgSettings\n"
        "dump settings.png\n"
        "press 1219\n"
        "press OK\n"
        "popup none\n"
        "post 21006\n"
        "dialog dlgSettings\n"
        "press 1220\n"
        "press Cancel\n"
        "popup none\n"
        // Help opens the help page in the browser.
        "click " + HelpButton(width) + "\n"
        "wait 300\n"
        // Close: No keeps the program, Yes ends it.
        "click " + CloseButton(width) + "\n"
        "box closeProgram No\n"
        "wait 500\n"
        "check tabs 1\n" +
        StepsToClose(width));
    ExpectCleanEnd(run, result);

    // The about box and the dialog showed over the album.
    EXPECT_GT(MeanBrightness(run.Out("start.png")), 5);
    EXPECT_GT(MeanFrameDifference(run.Out("start.png"), run.Out("about.png")), 2);
    EXPECT_GT(MeanFrameDifference(run.Out("start.png"), run.Out("settings.png")), 1);
    const std::vector<std::string> links = run.OpenedLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].rfind("http", 0), 0u) << links[0];
    const std::string registry = ReadBytes(run.Root() + "/config/Brevant/registry.txt");
    EXPECT_NE(registry.find("\"Animation\"=dword:0"), std::string::npos) << registry;
    EXPECT_NE(registry.find("\"AutoWizard\"=dword:1"), std::string::npos) << registry;
}

TEST(WholeProgram, SecondStartRaisesTheFirstAndEnds)
{
    ProgramRun run;
    const pid_t first = run.Start("wait 500\n"
                                  "minimize\n"
                                  "check minimized yes\n"
                                  "signal ready\n"
                                  "await second-ended\n"
                                  "wait 200\n"
                                  "check minimized no\n" +
                                      StepsToClose(1280),
                                  {}, {}, "first");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForFile(run.Out("ready"), 60000));
    // The second start must never get as far as a window of its own.
    const ProgramResult second = run.Wait(run.Start("check title never\n", {}, {}, "second"), 30000, "second");
    EXPECT_EQ(second.exitCode, 0) << (second.exitCode == -1 ? "the second start kept running" : second.errors);
    WriteBytes(run.Out("second-ended"), "");
    const ProgramResult result = run.Wait(first, 60000, "first");
    ExpectCleanEnd(run, result);
}

TEST(WholeProgram, CrashFileLeadsToTheRecoveryQuestion)
{
    ProgramRun run;
    PlantCrashFile(run);
    const std::string flag = run.TempFolder() + "/BVStatus.flg";
    // No keeps the file for the next start.
    ProgramResult result = run.RunScript("box crashfound No\nwait 300\n" + StepsToClose(1280));
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(PathExists(flag));
    // Yes rebuilds what it can (here nothing: the history is gone) and
    // deletes the file.
    result = run.RunScript("box crashfound Yes\nwait 300\ncheck tabs 1\n" + StepsToClose(1280));
    ExpectCleanEnd(run, result);
    EXPECT_FALSE(PathExists(flag));
    // No offer at a start without the file.
    result = run.RunScript("wait 1000\n" + StepsToClose(1280));
    ExpectCleanEnd(run, result);
}

TEST(WholeProgram, AboutBoxOpenedAtStartClosesByItself)
{
    ProgramRun run;
    // Opened before the first timer tick; the tenth tick (1 s) closes it
    // without any input.
    const ProgramResult result = run.RunScript("timeout 1500\npost 21003\npopup 9999\npopup none\n" + StepsToClose(1280));
    ExpectCleanEnd(run, result);
}

TEST(WholeProgram, BadScriptIsNamedAndNothingRuns)
{
    ProgramRun run;
    const ProgramResult result = run.RunScript("wait 100\nclick here 5\n");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.errors.find("line 2: click: 'here' is not a number"), std::string::npos) << result.errors;
    EXPECT_FALSE(PathExists(run.ConfigDat()));
}

// Quitting while a page's menu is open: the page and the menu it holds go
// before the window, which must not touch them afterwards (the sanitizer
// turns any such touch into a failed exit).
TEST(WholeProgram, QuitWithAPageMenuOpenEndsCleanly)
{
    ProgramRun run;
    ASSERT_TRUE(WriteSolidPng(run.Out("photo.png"), 200, 100, Pixel8{200, 150, 100, 255}));
    const ProgramResult result = run.RunScript(OpenPhotoScript("photo.png") +
                                               "click 87 280\n"  // the adjust strip's exposure menu
                                               "menu\n"
                                               "quit\n");
    EXPECT_EQ(result.exitCode, 0) << result.errors;
}
