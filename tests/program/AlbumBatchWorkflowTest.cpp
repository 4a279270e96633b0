// A batch conversion started from the album: two photos of a folder are
// selected (a click, then a click with ctrl) and the toolbar's batch button
// opens the batch dialog listing them; with numbered names the conversion
// writes a JPEG of each beside them, read back by identify and exiftool (the
// camera of the JPEG source stays in its output).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program/ProgramHarness.h"

TEST(ProgramAlbumBatch, SelectedPhotosConvertedFromTheToolbar)
{
    ProgramRun run;
    const std::string folder = run.Root() + "/home/Pictures/Shots";
    std::filesystem::create_directories(folder);
    ShellOutput("convert -size 30x20 xc:red '" + folder + "/a.png'");
    ShellOutput("convert -size 20x40 xc:blue -quality 95 '" + folder + "/b.jpg'");
    ShellOutput("exiftool -q -overwrite_original -Make=Probe '" + folder + "/b.jpg'");

    ScriptPauses pauses;
    // The album's list: "..", then Shots; in Shots "..", a.png, b.jpg.
    std::string script = AnimationsOffScript() + "dblclick 470 180\nwait 1500\n";
    script += pauses.Next();
    script += "click 470 180\nwait 300\nclick 570 180 ctrl\nwait 300\n"
              "move 569 91\nwait 300\nclick 569 91\n"  // the toolbar's batch button
              "dialog dlgBatch\npress 1178\nwait 300\ndump batch.png\npress 1\npopup none\nwait 500\nquit\n";
    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    const ProgramResult r = run.Wait(pid, 120000);
    ASSERT_EQ(r.exitCode, 0) << r.errors;

    EXPECT_EQ(ShellOutput("identify -format '%m %w %h' '" + folder + "/000.jpg'"), "JPEG 30 20");
    EXPECT_EQ(ShellOutput("identify -format '%m %w %h' '" + folder + "/001.jpg'"), "JPEG 20 40");
    EXPECT_EQ(ShellOutput("exiftool -s3 -Make '" + folder + "/001.jpg'"), "Probe");
}
