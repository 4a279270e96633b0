// A whole editing session as a user works through it: a photo dropped on the
// tab strip, three adjustment dialogs (brightness, colour adjustment, colour
// mixer), a crop, a text layer; then everything undone and redone with the
// keys. The redone page shows what it showed before the undo, the undone one
// what the opened photo showed, and the history still holds every step,
// replayable from its swap file to a cropped two-layer document.
// The same session killed after the text layer comes back on the next start
// at its last step when the user accepts the recovery.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>

#include "program/ProgramHarness.h"
#include "program/WorkflowChecks.h"
#include "support/ChildProcess.h"

namespace {

// Where things are in a 1280 x 800 window.
constexpr const char* kExposureButton = "87 280";  // on the adjust strip
constexpr const char* kColourButton = "87 380";
constexpr const char* kBrightnessItem = "250 366";  // exposure menu
constexpr const char* kAdjustItem = "250 416";      // colour menu
constexpr const char* kMixerItem = "250 436";       // colour menu
constexpr const char* kCropTool = "1090 177";       // the palette's third row
constexpr const char* kTextTool = "1210 177";

// The session's five steps, from the opened photo to the kept text.
std::string EditSession(ScriptPauses& pauses)
{
    // One statement per pause: the operands of a chain of + are unsequenced.
    std::string script = OpenPhotoScript("photo.png");
    script += pauses.Next();
    // Fake time for the tab switch to end, so the album no longer shows
    // through around the photo.
    script += "wait 1000\nmove 640 20\ndump opened.png\n" +
              StripDialogScript(kExposureButton, kBrightnessItem, "dlgBriCon", 1100, "bricon") +
              StripDialogScript(kColourButton, kAdjustItem, "dlgAdjColor", 1112, "adjust") +
              StripDialogScript(kColourButton, kMixerItem, "dlgColorMix", 1103, "mixer") +
              // The crop: a frame dragged, the tool left with Esc, Yes applies it.
              "click " + kCropTool + "\nwait 300\nmove 300 250\ndrag 300 250 700 550\nwait 300\n"
              "key Escape\nbox Cropwarning Yes\nwait 500\n"
              // The text: typed at a click and kept with a double click.
              "click " + kTextTool + "\nwait 200\nclick 500 400\nwait 200\ntext \"Workflow\"\nwait 300\n"
              "dblclick 505 410\nwait 500\nmove 640 20\n";
    script += pauses.Next();
    return script + "dump edited.png\n";
}

}  // namespace

TEST(ProgramEditWorkflow, UndoToTheStartAndRedoToTheEndGivesTheSameDocument)
{
    ProgramRun run;
    ASSERT_TRUE(WriteGradientPhoto(run.Out("photo.png")));
    ScriptPauses pauses;
    std::string script = EditSession(pauses);
    // Each undo and redo gets real time to finish before the next key.
    for (int i = 0; i < kEditSessionSteps; ++i) script += "key ctrl+z\nwait 600\n" + pauses.Next();
    script += "dump undone.png\n";
    for (int i = 0; i < kEditSessionSteps; ++i) script += "key ctrl+y\nwait 600\n" + pauses.Next();
    script += "dump redone.png\nsignal done\nawait never 60000\n";
    const pid_t pid = run.Start(script, {}, {}, "session");
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    ASSERT_TRUE(WaitForFile(run.Out("done"), 60000)) << ReadBytes(run.Root() + "/session.stderr");
    ::kill(pid, SIGKILL);
    run.Wait(pid, 30000, "session");

    // Frames: the session changed the page, undo brought the photo back,
    // redo the edited page (the snapshots pack values to a level or so). The
    // photo as opened is compared where it lies in the view: around it, the
    // first frame of a new page may still hold what the window showed before.
    EXPECT_GT(MeanFrameDifference(run.Out("opened.png"), run.Out("edited.png")), 5.0);
    EXPECT_LT(xwindow::MeanDifferenceOver(run.Out("opened.png"), run.Out("undone.png"), 200, 170, 1040, 730), 0.5);
    EXPECT_LT(MeanFrameDifference(run.Out("edited.png"), run.Out("redone.png")), 0.5);

    // Every step is still in the history, and its last entry is the cropped
    // photo under the text layer.
    StatusFlagPageData page;
    ASSERT_NO_FATAL_FAILURE(ReadRecoveryPage(run.TempFolder(), page));
    CheckEditSessionHistory(page);
}

TEST(ProgramEditWorkflow, KilledMidSessionTheRestartRecoversTheLastStep)
{
    ProgramRun run;
    ASSERT_TRUE(WriteGradientPhoto(run.Out("photo.png")));
    ScriptPauses pauses;
    const pid_t pid =
        run.Start(EditSession(pauses) + "signal done\nawait never 60000\n", {}, {}, "killed");
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    ASSERT_TRUE(WaitForFile(run.Out("done"), 60000)) << ReadBytes(run.Root() + "/killed.stderr");
    ::kill(pid, SIGKILL);
    EXPECT_EQ(run.Wait(pid, 30000, "killed").exitCode, 128 + SIGKILL);
    StatusFlagPageData before;
    ASSERT_NO_FATAL_FAILURE(ReadRecoveryPage(run.TempFolder(), before));
    CBVDoc killed;
    ASSERT_EQ(ReplayLast(before, killed), 1);

    ScriptPauses again;
    std::string script = "screen 1280 800\nbox crashfound Yes\nwait 1500\ncheck tabs 2\n"
                         "check caption photo.png\nmove 640 20\n";
    script += again.Next();
    script += "dump recovered.png\nsignal back\nawait never 60000\n";
    const pid_t second = run.Start(script, {}, {}, "recovered");
    ASSERT_GT(second, 0);
    again.AnswerAll(run);
    ASSERT_TRUE(WaitForFile(run.Out("back"), 60000)) << ReadBytes(run.Root() + "/recovered.stderr");
    ::kill(second, SIGKILL);
    run.Wait(second, 30000, "recovered");

    // The recovered page lists its history in the recovery file again (a
    // second crash loses nothing), and its document is the killed one's
    // last step: the cropped photo under the text layer.
    StatusFlagPageData after;
    ASSERT_NO_FATAL_FAILURE(ReadRecoveryPage(run.TempFolder(), after));
    CBVDoc recovered;
    ASSERT_EQ(ReplayLast(after, recovered), 1);
    ASSERT_EQ(killed.LayerCount(), 2);
    EXPECT_LT(killed.m_width, 900);
    ExpectSameDocument(recovered, killed);
}
