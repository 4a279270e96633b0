// A montage as a user makes it from the album: a photo of a subject before a
// blue backdrop is selected in the album's folder and opened with "Edit",
// cut out on the chroma-key page with the picker, put on a new background
// (another picture of the same folder, from the file chooser) by the
// after-matting "change background", moved with the transform tool, and
// saved as an optimised JPEG and as a project. The JPEG is read by identify
// and Pillow, the project by the project reader: both hold the background
// with the subject where the transform put it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program/ProgramHarness.h"
#include "program/WorkflowChecks.h"

namespace {

constexpr const char* kEditButton = "484 91";        // the album's toolbar
constexpr const char* kChangeBackground = "567 316";  // after-matting dialog
constexpr const char* kTransformTool = "1180 177";    // the palette's third row
constexpr const char* kProjectCard = "515 325";       // save dialog tiles
constexpr const char* kJpegCard = "555 405";
constexpr Pixel8 kBeach{200, 160, 40, 255};

}  // namespace

TEST(ProgramMontageWorkflow, AlbumChromaKeyNewBackgroundTransformAndSave)
{
    ProgramRun run;
    const std::string folder = run.Root() + "/home/Pictures/Studio";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteBlueScreenPhoto(folder + "/a_subject.png"));
    ASSERT_TRUE(WriteSolidPng(folder + "/beach.png", 2400, 1800, kBeach));

    ScriptPauses pauses;
    std::string script = AnimationsOffScript();
    script.insert(std::string("screen 1280 800\n").size(), "timeout 600000\n");
    // The album's list: "..", then Studio; in Studio "..", then the photos by name.
    script += "dblclick 470 180\nwait 1500\nclick 470 180\nwait 300\nmove " + std::string(kEditButton) +
              "\nwait 300\nclick " + kEditButton + "\n";
    script += pauses.Next() + "check tabs 2\ndump edit.png\n" + ChromaKeyCutScript();
    script += "choose " + folder + "/beach.png\nmove " + kChangeBackground + "\nclick " + kChangeBackground +
              "\npopup none\nwait 500\ncheck tabs 2\nmove 640 20\n";
    // The subject moved: the transform frame dragged by a point away from
    // its centre, applied by a double click.
    script += pauses.Next() + "dump background.png\nclick " + kTransformTool +
              "\nwait 500\nmove 560 400\nwait 300\ndrag 560 400 660 450\nwait 300\ndblclick 700 470\nwait 800\n"
              "move 640 20\n";
    script += pauses.Next() + "dump moved.png\n" + SaveFromDialogScript(kProjectCard, "montage.bvdoc");
    script += std::string("click 262 94\ndialog dlgSave\nclick ") + kJpegCard + "\ndialog dlgJpg\nwait 1500\n" +
              pauses.Next() + "choose montage.jpg\npress OK\npopup none\nwait 300\nquit\n";
    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    const ProgramResult r = run.Wait(pid, 400000);
    ASSERT_EQ(r.exitCode, 0) << r.errors;

    // The project: the background's canvas, the subject moved from the
    // centre; the JPEG: the same picture, the backdrop gone.
    int32_t dx = 0, dy = 0;
    ASSERT_NO_FATAL_FAILURE(CheckMontageProject(run.Out("montage.bvdoc"), dx, dy));
    CheckMontageJpeg(run.Out("montage.jpg"), dx, dy, kBeach);
}
