// A montage as a user makes it from the album: a photo of a subject before a
// blue backdrop is selected in the album's folder and opened with "Edit",
// cut out on the chroma-key page with the picker, put on a new background
// (another picture of the same folder, from the file chooser) by the
// after-matting "change background", moved with the transform tool, and
// saved as an optimised JPEG and as a project. The JPEG is read by identify
// and Pillow, the project by the project reader: both hold the background
// with the subject where the transform put it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/BVDoc.h"
#include "core/ProjectFile.h"
#include "program/ProgramHarness.h"
#include "support/RunPython.h"

namespace {

constexpr const char* kEditButton = "484 91";        // the album's toolbar
constexpr const char* kChangeBackground = "567 316";  // after-matting dialog
constexpr const char* kTransformTool = "1180 177";    // the palette's third row
constexpr const char* kProjectCard = "515 325";       // save dialog tiles
constexpr const char* kJpegCard = "555 405";

}  // namespace

TEST(ProgramMontageWorkflow, AlbumChromaKeyNewBackgroundTransformAndSave)
{
    ProgramRun run;
    const std::string folder = run.Root() + "/home/Pictures/Studio";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteBlueScreenPhoto(folder + "/a_subject.png"));
    ASSERT_TRUE(WriteSolidPng(folder + "/beach.png", 2400, 1800, Pixel8{200, 160, 40, 255}));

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

    // The project: the background's canvas, the subject moved from the centre.
    CBVDoc project;
    ASSERT_EQ(LoadProjectFile(run.Out("montage.bvdoc"), project, nullptr), 1);
    EXPECT_EQ(project.m_width, 2400);
    EXPECT_EQ(project.m_height, 1800);
    ASSERT_EQ(project.LayerCount(), 2);
    const CBVLayer* subject = project.GetLayer(1);
    const int32_t dx = subject->m_x - 200, dy = subject->m_y - 150;
    EXPECT_GT(dx, 100) << subject->m_x;
    EXPECT_GT(dy, 50) << subject->m_y;

    // The JPEG: the same picture, the background in a corner and the warm
    // subject at its moved middle, the backdrop gone.
    bool ok = false;
    const std::string verdict = RunPython(
        "import sys\nfrom PIL import Image\np, cx, cy = sys.stdin.read().split()\nim = Image.open(p)\n"
        "print(im.format, *im.size)\nprint(*im.convert('RGB').getpixel((10, 10)))\n"
        "print(*im.convert('RGB').getpixel((int(cx), int(cy))))\n",
        run.Out("montage.jpg") + " " + std::to_string(1200 + dx) + " " + std::to_string(950 + dy), ok);
    ASSERT_TRUE(ok);
    int w = 0, h = 0, r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
    ASSERT_EQ(std::sscanf(verdict.c_str(), "JPEG %d %d\n%d %d %d\n%d %d %d", &w, &h, &r0, &g0, &b0, &r1, &g1, &b1), 8)
        << verdict;
    EXPECT_EQ(w, 2400);
    EXPECT_EQ(h, 1800);
    EXPECT_NEAR(r0, 40, 8) << verdict;
    EXPECT_NEAR(g0, 160, 8) << verdict;
    EXPECT_NEAR(b0, 200, 8) << verdict;
    EXPECT_GT(r1, 150) << verdict;
    EXPECT_LT(b1, 120) << verdict;
}
