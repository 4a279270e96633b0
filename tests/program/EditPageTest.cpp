// Photos opened into edit pages as a user does it, headless by script:
// dropped on the tab strip, shown at best fit, zoomed with the wheel up to
// its clamps, panned to the document's edges, a second photo in a second
// tab, tab switches that give the same picture back, a close that asks
// nothing, and the page rebuilt after the program was killed.
// The frames are checked by tests/program/EditPageFrames.py (numpy).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>

#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"

namespace {

// Where things are in a 1280 x 800 window.
constexpr const char* kStrip = "600 56";        // the empty part of the tab strip
constexpr const char* kFirstEditTab = "320 56";
constexpr const char* kSecondEditTab = "446 56";
constexpr const char* kOverPhoto = "620 450";   // over the picture at every zoom

const std::string kFrames = BREVANT_SOURCE_DIR "/tests/program/EditPageFrames.py";

// The frame checker's verdict ("ok" when the frames hold).
std::string CheckFrames(const std::string& args)
{
    const std::string line = "/usr/bin/python3 '" + kFrames + "' " + args + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(line.c_str(), "r"), ::pclose);
    if (!pipe) return "python did not start";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string Repeat(const std::string& step, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += step + "\n";
    return out;
}

std::string Wheel(int notches)
{
    return Repeat(std::string("wheel ") + kOverPhoto + (notches > 0 ? " 1" : " -1"), notches > 0 ? notches : -notches);
}

// Animation off, so every frame shows a settled page.
const std::string kStart =
    "screen 1280 800\n"
    "wait 1500\n"
    "post 21006\n"
    "dialog dlgSettings\n"
    "press 1219\n"
    "press OK\n"
    "popup none\n";

const std::string kClose = "click 1262 15\nbox closeProgram Yes\n";

std::string DropPhoto(const std::string& file)
{
    return std::string("drop ") + kStrip + " " + file + "\nwait 1000\n";
}

}  // namespace

TEST(ProgramEditPage, DroppedPhotosOpenZoomScrollAndSwitch)
{
    ProgramRun run;
    ASSERT_EQ(CheckFrames("photo '" + run.Out("photo.png") + "'"), "ok");
    ASSERT_EQ(CheckFrames("small '" + run.Out("small.png") + "'"), "ok");
    const ProgramResult result = run.RunScript(
        kStart + DropPhoto("photo.png") +
        "check tabs 2\n"
        "check caption photo.png\n"
        "dump fit.png\n" +
        // Three steps from best fit (43 %) to 100 %, then to the 2000 % clamp.
        Wheel(3) + "dump actual.png\n" + Wheel(20) + "dump in.png\n" + Wheel(1) + "dump in-again.png\n" +
        // Down to the 10 % clamp, and back to 100 %.
        Wheel(-30) + "dump out.png\n" + Wheel(-1) + "dump out-again.png\n" + Wheel(5) +
        // Hand drags beyond the top-left and the bottom-right edges.
        Repeat("drag 300 300 1000 750", 3) + "dump top-left.png\n" + Repeat("drag 1000 750 300 300", 4) +
        "dump bottom-right.png\n" +
        // A second photo in a second tab; switching back and forth.
        DropPhoto("small.png") +
        "check tabs 3\n"
        "check caption small.png\n"
        "dump small.png\n"
        "click " + kFirstEditTab + "\nwait 500\ncheck caption photo.png\ndump switch-1.png\n"
        "click " + kSecondEditTab + "\nwait 500\ncheck caption small.png\n"
        "click " + kFirstEditTab + "\nwait 500\ndump switch-2.png\n" +
        // Nothing was changed: closing asks nothing but the program's question.
        kClose);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(run.TempFilesLeft().empty());

    const std::string cover = "'" + run.Out("actual.png") + "'";
    auto frame = [&](const char* name) { return "'" + run.Out(name) + "' " + cover; };
    EXPECT_EQ(CheckFrames("fit " + frame("fit.png")), "ok");
    EXPECT_EQ(CheckFrames("flat " + frame("in.png")), CheckFrames("flat " + frame("in-again.png")));
    EXPECT_EQ(CheckFrames("same '" + run.Out("in.png") + "' '" + run.Out("in-again.png") + "'"), "ok");
    EXPECT_EQ(CheckFrames("box " + frame("out.png") + " 200 120"), "ok");
    EXPECT_EQ(CheckFrames("same '" + run.Out("out.png") + "' '" + run.Out("out-again.png") + "'"), "ok");
    EXPECT_EQ(CheckFrames("flat " + frame("top-left.png")), "ok 80");
    EXPECT_EQ(CheckFrames("flat " + frame("bottom-right.png")), "ok 200");
    EXPECT_EQ(CheckFrames("box " + frame("small.png") + " 400 300"), "ok");
    EXPECT_EQ(CheckFrames("same '" + run.Out("switch-1.png") + "' '" + run.Out("switch-2.png") + "'"), "ok");
}

TEST(ProgramEditPage, SamePathSelectsItsTabAndABadFileIsRefused)
{
    ProgramRun run;
    ASSERT_EQ(CheckFrames("photo '" + run.Out("photo.png") + "'"), "ok");
    ASSERT_EQ(CheckFrames("small '" + run.Out("small.png") + "'"), "ok");
    WriteBytes(run.Out("broken.jpg"), std::string("\xFF\xD8\xFF\xE0 not a picture", 18));
    const ProgramResult result = run.RunScript(
        kStart + DropPhoto("photo.png") + DropPhoto("small.png") +
        "check tabs 3\n"
        // The first photo again: its own tab comes to the front, no new one.
        + DropPhoto("photo.png") +
        "check tabs 3\n"
        "check caption photo.png\n"
        // A file that is no picture: the message, and no page.
        "drop " + kStrip + " broken.jpg\n"
        "box Cannotopenfile OK\n"
        "wait 500\n"
        "check tabs 3\n" +
        kClose);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
}

TEST(ProgramEditPage, KilledDuringAnEditTheRestartBringsThePageBack)
{
    ProgramRun run;
    ASSERT_EQ(CheckFrames("photo '" + run.Out("photo.png") + "'"), "ok");
    const pid_t pid = run.Start(kStart + DropPhoto("photo.png") +
                                    "check tabs 2\n"
                                    "dump before.png\n"
                                    "signal opened\n"
                                    "await never 60000\n",
                                {}, {}, "killed");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(run.Out("opened"), 60000));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(run.Wait(pid, 30000, "killed").exitCode, 128 + SIGKILL);

    const ProgramResult result = run.RunScript(
        "box crashfound Yes\n"
        "wait 1500\n"
        "check tabs 2\n"
        "check caption photo.png\n"
        "dump after.png\n" +
        kClose);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    // The same picture in the same place; the history's snapshot may round
    // a grey by one.
    EXPECT_EQ(CheckFrames("samepicture '" + run.Out("before.png") + "' '" + run.Out("after.png") + "'"), "ok");
    EXPECT_FALSE(PathExists(run.TempFolder() + "/BVStatus.flg"));
}
