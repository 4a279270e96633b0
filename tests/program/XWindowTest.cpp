// The program in a real X window (the session's display, else a private
// Xvfb), driven by xdotool: start, the help button, the close question
// answered No and then Yes. Its screenshots are compared, loosely, with the
// frames the same steps give on the headless window: same layout, while
// fonts and timing may differ a little.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "program/ProgramHarness.h"
#include "support/XServer.h"

namespace {

// Mean difference (0..255) the same screen may show between the two backends.
constexpr double kSameLayout = 12.0;
constexpr int kSettleMs = 1500;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool StillRunning(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

bool WaitForLink(const ProgramRun& run, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (!run.OpenedLinks().empty()) return true;
        Pause(100);
    }
    return false;
}

}  // namespace

TEST(WholeProgramInX, HelpAndCloseQuestionLookAsHeadless)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    const pid_t pid = x.Start("", {}, {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server.Display(),
                                       "SDL_FRAMEBUFFER_ACCELERATION=0"}, "x");
    ASSERT_GT(pid, 0);
    std::string id;
    ASSERT_TRUE(xwindow::Find("Brevant", id)) << "no window titled Brevant";
    ASSERT_TRUE(xwindow::WaitForDrawn(id, x.Out("x-start.png"))) << "the window stayed dark";
    Pause(kSettleMs);
    int width = 0, height = 0;
    ASSERT_TRUE(xwindow::Size(id, width, height));
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-start.png")));

    const int buttonY = 15;
    ASSERT_TRUE(xwindow::Click(id, width - 107, buttonY));  // help
    EXPECT_TRUE(WaitForLink(x, 10000)) << "help opened nothing";
    ASSERT_TRUE(xwindow::Click(id, width - 18, buttonY));   // the frame's close button
    Pause(kSettleMs);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-question.png")));
    ASSERT_TRUE(xwindow::Key(id, "n"));
    Pause(500);
    EXPECT_TRUE(StillRunning(pid)) << "No ended the program";
    ASSERT_TRUE(xwindow::Click(id, width - 18, buttonY));
    Pause(kSettleMs);
    ASSERT_TRUE(xwindow::Screenshot(id, x.Out("x-question2.png")));
    // (On failure the program's own messages say what became of it.)
    const bool answered = xwindow::Key(id, "y");
    const ProgramResult ended = x.Wait(pid, 30000, "x");
    EXPECT_TRUE(answered) << ended.errors;
    EXPECT_EQ(ended.exitCode, 0) << ended.errors;
    EXPECT_TRUE(PathExists(x.ConfigDat()));
    EXPECT_TRUE(x.TempFilesLeft().empty());

    // The same steps on the headless window of the same size.
    ProgramRun headless;
    const std::string close = std::to_string(width - 18) + " " + std::to_string(buttonY);
    const ProgramResult h = headless.RunScript(
        "screen " + std::to_string(width) + " " + std::to_string(height) + "\n" +
        "wait " + std::to_string(kSettleMs) + "\n"
        "dump h-start.png\n"
        "click " + std::to_string(width - 107) + " " + std::to_string(buttonY) + "\n"
        "click " + close + "\n"
        "box closeProgram\n"
        "wait " + std::to_string(kSettleMs) + "\n"
        "dump h-question.png\n"
        "press No\n"
        "click " + close + "\n"
        "box closeProgram Yes\n");
    ASSERT_EQ(h.exitCode, 0) << h.errors;

    const double start = MeanFrameDifference(x.Out("x-start.png"), headless.Out("h-start.png"));
    const double question = MeanFrameDifference(x.Out("x-question.png"), headless.Out("h-question.png"));
    EXPECT_GE(start, 0);
    EXPECT_LT(start, kSameLayout);
    EXPECT_GE(question, 0);
    EXPECT_LT(question, kSameLayout);
    // And the question really showed in both.
    EXPECT_GT(MeanFrameDifference(x.Out("x-start.png"), x.Out("x-question.png")), 1.0);
    EXPECT_GT(MeanFrameDifference(headless.Out("h-start.png"), headless.Out("h-question.png")), 1.0);
    RecordProperty("start_difference", std::to_string(start));
    RecordProperty("question_difference", std::to_string(question));
}
