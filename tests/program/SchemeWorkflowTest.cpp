// A scheme made from an edit and run over photos chosen in the album,
// headless by script, as a user does it: the first photo of a folder is
// opened from the album, turned right and flipped from the Transform
// button's menu, and the edit's history is saved as a scheme from "Apply to
// other photos..." in the main menu's Edit submenu; back in the album three
// photos are selected and the toolbar's batch button converts them with
// that scheme into numbered JPEGs. identify, Pillow and exiftool read the
// outputs: each photo turned and flipped, the camera kept where the photo
// had one and nowhere else; the originals are untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program/ProgramHarness.h"

namespace {

// Where things are in a 1280 x 800 window.
constexpr const char* kTransformButton = "87 180";  // on the adjust strip
constexpr const char* kRotateRightItem = "227 125";
constexpr const char* kFlipItem = "237 165";
constexpr const char* kMenuButton = "100 94";
constexpr const char* kEditItem = "210 105";         // the main menu's Edit submenu
constexpr const char* kApplyToOthersItem = "470 146";
constexpr const char* kAlbumTab = "204 56";
constexpr const char* kBatchButton = "569 91";       // the album's toolbar

std::string Menu(const char* button, const char* item)
{
    return std::string("click ") + button + "\nmenu\nclick " + item + "\npopup none\nwait 500\n";
}

}  // namespace

TEST(ProgramSchemeWorkflow, SchemeFromAnEditConvertsTheAlbumSelection)
{
    ProgramRun run;
    const std::string folder = run.Root() + "/home/Pictures/Trip";
    std::filesystem::create_directories(folder);
    WriteQuarterPhoto(folder + "/a.jpg", 240, 180);
    ShellOutput("exiftool -q -overwrite_original -Make=Probe -Model=P1 '-DateTimeOriginal=2020:01:02 03:04:05' '" +
                folder + "/a.jpg'");
    WriteQuarterPhoto(folder + "/b.png", 180, 120);
    WriteQuarterPhoto(folder + "/c.jpg", 300, 100);
    const std::string sums = "cd '" + folder + "' && md5sum a.jpg b.png c.jpg";
    const std::string before = ShellOutput(sums);
    const std::string scheme = run.Out("turn.bvscm");

    ScriptPauses pauses;
    std::string script = AnimationsOffScript() + "timeout 60000\n" + AlbumEditFirstPhotoScript(pauses);
    script += Menu(kTransformButton, kRotateRightItem) + Menu(kTransformButton, kFlipItem) + "dump edited.png\n";
    // The scheme maker lists the two steps; Save writes them, Cancel closes it.
    script += std::string("click ") + kMenuButton + "\nmenu\nmove " + kEditItem + "\nwait 300\nclick " + kEditItem +
              "\nwait 300\nclick " + kApplyToOthersItem + "\ndialog dlgMakeBatch\ndump maker.png\nchoose " + scheme +
              "\npress 1082\nwait 300\npress 2\npopup none\n";
    // The album: the three photos, a click and two with ctrl in the middle
    // of their cells (a click on a thumbnail's top-left corner opens its
    // photo information instead); the batch dialog takes the scheme and
    // numbered names.
    script += std::string("click ") + kAlbumTab + "\nwait 500\n";
    script += pauses.Next() + "click 470 180\nwait 300\nclick 570 180 ctrl\nwait 300\nclick 670 180 ctrl\nwait 300\ndump album.png\n";
    script += std::string("move ") + kBatchButton + "\nwait 300\nclick " + kBatchButton +
              "\ndialog dlgBatch\nchoose " + scheme + "\npress 1185\npress 1178\nwait 300\ndump batch.png\n"
              "press 1\npopup none\nwait 500\nquit\n";
    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    const ProgramResult r = run.Wait(pid, 180000);
    ASSERT_EQ(r.exitCode, 0) << r.errors;

    // Turned right, then flipped: the red quarter is at the top left of a
    // photo whose sides are swapped.
    EXPECT_EQ(QuarterPhotoReport(folder + "/000.jpg"), "JPEG 180 240 red blue blue blue");
    EXPECT_EQ(QuarterPhotoReport(folder + "/001.jpg"), "JPEG 120 180 red blue blue blue");
    EXPECT_EQ(QuarterPhotoReport(folder + "/002.jpg"), "JPEG 100 300 red blue blue blue");
    EXPECT_EQ(ShellOutput("exiftool -s3 -Make -Model -DateTimeOriginal '" + folder + "/000.jpg'"),
              "Probe\nP1\n2020:01:02 03:04:05");
    // The photos without a camera get none from the one before them.
    EXPECT_EQ(ShellOutput("exiftool -s3 -Make -Model -DateTimeOriginal '" + folder + "/001.jpg' '" + folder +
                          "/002.jpg'"),
              "======== " + folder + "/001.jpg\n======== " + folder + "/002.jpg\n    2 image files read");
    EXPECT_EQ(ShellOutput(sums), before);
}
