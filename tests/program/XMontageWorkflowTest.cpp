// The montage workflow in a real X window, driven by xdotool as a user
// works: a blue-screen photo selected in the album and opened with "Edit",
// the chroma-key page from the Masking button's menu, the backdrop picked,
// the sensitivity raised, OK, "Change background" with another picture of
// the same folder, the subject moved with the transform tool, then saved as
// a project and as an optimised JPEG. Both files hold what the window
// showed, and both open again as they were saved in the next start.
// The screenshots stay in the run's folder to be looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program/ProgramHarness.h"
#include "program/WorkflowChecks.h"
#include "support/ChildProcess.h"
#include "support/XServer.h"

namespace {

constexpr Pixel8 kBeach{200, 160, 40, 255};

}  // namespace

TEST(ProgramInX, MontageWorkflowFromTheAlbumToSavedFiles)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    const std::string pictures = x.Root() + "/home/Pictures";
    std::filesystem::create_directories(pictures);
    ASSERT_TRUE(WriteBlueScreenPhoto(pictures + "/a_subject.png"));
    ASSERT_TRUE(WriteSolidPng(pictures + "/beach.png", 2400, 1800, kBeach));
    const std::string project = x.Root() + "/home/montage.bvdoc", jpeg = x.Root() + "/home/montage.jpg";
    xwindow::InstallFileChooser(x, {pictures + "/beach.png", project, jpeg});
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::OpenFirstAlbumPhoto(x, g)) << g.failure;
    const std::string& id = g.id;
    const int W = g.width, H = g.height;
    const auto shot = [&x](const char* name) { return x.Out(std::string("x-") + name + ".png"); };

    // The adjust strip's Masking button, "Chroma key" in its menu.
    ASSERT_TRUE(xwindow::ClickAndSettle(id, 100, 555, shot("opened"), shot("masking"))) << "no menu";
    ASSERT_TRUE(xwindow::ClickAndSettle(id, 227, 525, shot("masking"), shot("matting"), 3.0)) << "no matting page";
    // The picker (the right column's top), the backdrop near the photo's
    // top-left corner, then three steps of the sensitivity.
    ASSERT_TRUE(xwindow::Click(id, W - 230, 132));
    xwindow::WaitForSteady(id, shot("picker"));
    ASSERT_TRUE(xwindow::ClickAndSettle(id, 30, 130, shot("picker"), shot("keyed"))) << "the pick did not key";
    ASSERT_TRUE(xwindow::Xdotool({"mousemove", "--window", id, std::to_string(W - 76), "139", "sleep", "0.2", "click",
                                  "1", "sleep", "0.2", "click", "1", "sleep", "0.2", "click", "1"}));
    ASSERT_TRUE(xwindow::WaitForSteady(id, shot("cut"), 60000));

    // OK asks what to do with the cut-out: "Change background" (the
    // centred 459 x 391 dialog's top-left card), answered with the beach.
    ASSERT_TRUE(xwindow::ClickAndSettle(id, W - 182, H - 35, shot("cut"), shot("choice"), 3.0)) << "OK did not ask";
    const int dialogLeft = (W - 459) / 2, dialogTop = (H - 391) / 2;
    ASSERT_TRUE(xwindow::ClickAndSettle(id, dialogLeft + 157, dialogTop + 112, shot("choice"), shot("background"),
                                        3.0))
        << "no new background";

    // "Change background" leaves the transform tool on the subject: it is
    // dragged right and down from a point left of its centre, then applied
    // with a double click.
    const int cx = (180 + W - 200) / 2, cy = (128 + H - 30) / 2;
    std::vector<std::string> drag = {"mousemove", "--window", id, std::to_string(cx - 50), std::to_string(cy - 30),
                                     "sleep", "0.3", "mousedown", "1", "sleep", "0.2"};
    for (int i = 0; i < 7; ++i) {
        for (const char* a : {"mousemove_relative", "--", "10", "5", "sleep", "0.1"}) drag.emplace_back(a);
    }
    for (const char* a : {"sleep", "0.3", "mouseup", "1"}) drag.emplace_back(a);
    ASSERT_TRUE(xwindow::Xdotool(drag));
    ASSERT_TRUE(xwindow::WaitForChange(id, shot("background"), shot("dragged"), 30000, 0.3)) << "the drag moved nothing";
    xwindow::WaitForSteady(id, shot("dragged"));
    ASSERT_TRUE(xwindow::Xdotool({"mousemove", "--window", id, std::to_string(cx + 20), std::to_string(cy + 10),
                                  "sleep", "0.3", "click", "--repeat", "2", "--delay", "90", "1", "sleep", "0.3",
                                  "mousemove", "--window", id, std::to_string(W / 2), "20"}));
    ASSERT_TRUE(xwindow::WaitForChange(id, shot("dragged"), shot("moved"), 30000, 0.2)) << "the move was not applied";
    xwindow::WaitForSteady(id, shot("moved"));

    // The view's save button: the project tile, then the JPEG tile and the
    // JPEG dialog's OK.
    const int mx = W / 2, my = H / 2;
    ASSERT_TRUE(xwindow::ClickAndSettle(id, 262, 94, shot("moved"), shot("save"), 3.0)) << "no save dialog";
    ASSERT_TRUE(xwindow::Click(id, mx - 125, my - 75));
    ASSERT_TRUE(WaitForFile(project, 60000)) << "no project file";
    ASSERT_TRUE(xwindow::WaitForChange(id, shot("save"), shot("saved"), 30000, 3.0));
    xwindow::WaitForSteady(id, shot("saved"));
    ASSERT_TRUE(xwindow::ClickAndSettle(id, 262, 94, shot("saved"), shot("save2"), 3.0)) << "no save dialog";
    ASSERT_TRUE(xwindow::ClickAndSettle(id, mx - 85, my + 5, shot("save2"), shot("jpeg"), 5.0))
        << "the JPEG dialog did not open";
    ASSERT_TRUE(xwindow::Click(id, 37, H - 33));
    ASSERT_TRUE(WaitForFile(jpeg, 60000)) << "no JPEG file";
    ASSERT_TRUE(xwindow::WaitForChange(id, shot("jpeg"), shot("done"), 60000, 5.0)) << "the JPEG dialog stayed";
    xwindow::WaitForSteady(id, shot("done"));

    int32_t dx = 0, dy = 0;
    ASSERT_NO_FATAL_FAILURE(CheckMontageProject(project, dx, dy));
    CheckMontageJpeg(jpeg, dx, dy, kBeach);

    // The program ended; started anew, the project opened from the album's
    // menu ("Open project...") and the JPEG dropped on the tab strip show
    // the montage as it was saved.
    ASSERT_TRUE(xwindow::Click(id, W - 18, 15));
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Key(id, "y"));
    xwindow::Pause(1500);
    xwindow::Key(id, "n");
    const ProgramResult ended = x.Wait(g.pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;

    xwindow::InstallFileChooser(x, {project});
    xwindow::Program again;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), again)) << again.failure;
    xwindow::WaitForSteady(again.id, shot("album"));
    ASSERT_TRUE(xwindow::ClickAndSettle(again.id, 347, 91, shot("album"), shot("album-menu"))) << "no album menu";
    ASSERT_TRUE(xwindow::Click(again.id, 380, 290));
    // The page differs from the album far more than the menu's closing.
    ASSERT_TRUE(xwindow::WaitForChange(again.id, shot("album"), shot("project"), 60000, 20.0))
        << "the project did not open";
    xwindow::WaitForSteady(again.id, shot("project"));
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), again, {jpeg})) << again.failure;
    ASSERT_TRUE(xwindow::WaitForChange(again.id, shot("project"), shot("jpeg-opened"), 30000, 0.2));
    xwindow::WaitForSteady(again.id, shot("jpeg-opened"));
    // The pictures (the view between the adjust strip and the panels) and
    // the tabs: the album, the project, the JPEG.
    const int left = 200, top = 130, right = W - 210, bottom = H - 40;
    const double montage = MeanOver(shot("moved"), left, top, right, bottom);
    EXPECT_NEAR(MeanOver(shot("project"), left, top, right, bottom), montage, 1.0);
    EXPECT_NEAR(MeanOver(shot("jpeg-opened"), left, top, right, bottom), montage, 2.0);
    EXPECT_LT(MeanFrameDifference(shot("moved"), shot("project")), 3.0);

    ASSERT_TRUE(xwindow::Click(again.id, W - 18, 15));
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Key(again.id, "y"));
    const ProgramResult closed = x.Wait(again.pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(closed)) << closed.errors;
}
