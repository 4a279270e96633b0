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

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"
#include "support/RunPython.h"

namespace {

// Where things are in a 1280 x 800 window.
constexpr const char* kExposureButton = "87 280";  // on the adjust strip
constexpr const char* kColourButton = "87 380";
constexpr const char* kBrightnessItem = "250 366";  // exposure menu
constexpr const char* kAdjustItem = "250 416";      // colour menu
constexpr const char* kMixerItem = "250 436";       // colour menu
constexpr const char* kCropTool = "1090 177";       // the palette's third row
constexpr const char* kTextTool = "1210 177";
constexpr int kSteps = 5;

// A 900 x 600 photo whose red and green grow with x and y.
bool WriteGradientPhoto(const std::string& path)
{
    bool ok = false;
    RunPython("import numpy as np\nfrom PIL import Image\nimport sys\n"
              "x = np.arange(900) * 255 // 899\ny = np.arange(600) * 255 // 599\n"
              "img = np.zeros((600, 900, 3), np.uint8)\nimg[:, :, 0] = x[None, :]\nimg[:, :, 1] = y[:, None]\n"
              "img[:, :, 2] = 128\nImage.fromarray(img).save(sys.stdin.read().strip())\n",
              path, ok);
    return ok;
}

// The session's five steps, from the opened photo to the kept text.
std::string EditSession(ScriptPauses& pauses)
{
    // One statement per pause: the operands of a chain of + are unsequenced.
    std::string script = OpenPhotoScript("photo.png");
    script += pauses.Next();
    script += "move 640 20\ndump opened.png\n" +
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

// Replays a page of the crash-recovery file to its last entry.
int ReplayLast(const StatusFlagPageData& page, CBVDoc& doc)
{
    HistoryStore store;
    store.m_doc = &doc;
    store.m_entries = page.entries;
    std::copy(page.swapPath.begin(), page.swapPath.end(), store.m_swapPath);
    return HistoryGoTo(store, static_cast<int>(store.m_entries.size()) - 1, 0);
}

}  // namespace

TEST(ProgramEditWorkflow, UndoToTheStartAndRedoToTheEndGivesTheSameDocument)
{
    ProgramRun run;
    ASSERT_TRUE(WriteGradientPhoto(run.Out("photo.png")));
    ScriptPauses pauses;
    std::string script = EditSession(pauses);
    // Each undo and redo gets real time to finish before the next key.
    for (int i = 0; i < kSteps; ++i) script += "key ctrl+z\nwait 600\n" + pauses.Next();
    script += "dump undone.png\n";
    for (int i = 0; i < kSteps; ++i) script += "key ctrl+y\nwait 600\n" + pauses.Next();
    script += "dump redone.png\nsignal done\nawait never 60000\n";
    const pid_t pid = run.Start(script, {}, {}, "session");
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    ASSERT_TRUE(WaitForFile(run.Out("done"), 60000)) << ReadBytes(run.Root() + "/session.stderr");
    ::kill(pid, SIGKILL);
    run.Wait(pid, 30000, "session");

    // Frames: the session changed the page, undo brought the photo back,
    // redo the edited page (the snapshots pack values to a level or so).
    EXPECT_GT(MeanFrameDifference(run.Out("opened.png"), run.Out("edited.png")), 5.0);
    EXPECT_LT(MeanFrameDifference(run.Out("opened.png"), run.Out("undone.png")), 0.5);
    EXPECT_LT(MeanFrameDifference(run.Out("edited.png"), run.Out("redone.png")), 0.5);

    // Every step is still in the history, and its last entry is the cropped
    // photo under the text layer.
    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadStatusFlagFile(run.TempFolder() + "/BVStatus.flg", pages), 1);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<HistoryEntry>& entries = pages[0].entries;
    ASSERT_EQ(entries.size(), 1u + kSteps);
    EXPECT_EQ(entries[1].stepType, kStepBrightnessContrast);
    EXPECT_EQ(entries[2].stepType, kStepAdjustColor);
    EXPECT_EQ(entries[3].stepType, kStepColorMix);
    CBVDoc doc;
    ASSERT_EQ(ReplayLast(pages[0], doc), 1);
    EXPECT_EQ(doc.LayerCount(), 2);
    EXPECT_GT(doc.m_width, 100);
    EXPECT_LT(doc.m_width, 900);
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
    std::vector<StatusFlagPageData> before;
    ASSERT_EQ(ReadStatusFlagFile(run.TempFolder() + "/BVStatus.flg", before), 1);
    ASSERT_EQ(before.size(), 1u);
    CBVDoc killed;
    ASSERT_EQ(ReplayLast(before[0], killed), 1);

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
    std::vector<StatusFlagPageData> after;
    ASSERT_EQ(ReadStatusFlagFile(run.TempFolder() + "/BVStatus.flg", after), 1);
    ASSERT_EQ(after.size(), 1u);
    CBVDoc recovered;
    ASSERT_EQ(ReplayLast(after[0], recovered), 1);
    ASSERT_EQ(recovered.LayerCount(), 2);
    ASSERT_EQ(killed.LayerCount(), 2);
    EXPECT_EQ(recovered.m_width, killed.m_width);
    EXPECT_EQ(recovered.m_height, killed.m_height);
    EXPECT_LT(recovered.m_width, 900);
    for (int i = 0; i < 2; ++i) {
        const ImageBGRA16& got = recovered.GetLayer(i)->m_pixels;
        const ImageBGRA16& want = killed.GetLayer(i)->m_pixels;
        ASSERT_EQ(got.width, want.width) << i;
        ASSERT_EQ(got.height, want.height) << i;
        // A second pass through the history's snapshot packing may move a
        // value by a level.
        int worst = 0;
        for (int64_t k = 0; k < want.pixelCount; ++k) {
            const Pixel16 a = got.Pixels()[k], b = want.Pixels()[k];
            for (int d : {a.b - b.b, a.g - b.g, a.r - b.r, a.a - b.a}) worst = std::max(worst, std::abs(d));
        }
        EXPECT_LE(worst, 256) << "layer " << i;
    }
}
