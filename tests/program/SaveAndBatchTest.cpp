// Saving and converting as a user does it: a photo with camera metadata is
// opened and flipped, then saved from the edit view's save button as a
// project, as a PNG of the layer and as an optimised JPEG through the JPEG
// save dialog; its history becomes a scheme that the batch dialog runs over
// two more photos. Every file is read back by an independent tool
// (exiftool, identify, djpeg, Pillow) or by the project reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/BVDoc.h"
#include "core/PhotoInfo.h"
#include "core/ProjectFile.h"
#include "program/ProgramHarness.h"

namespace {

// Where things are in a 1280 x 800 window.
constexpr const char* kSaveButton = "262 94";    // the edit view's top panel
constexpr const char* kProjectCard = "515 325";  // save dialog tiles
constexpr const char* kJpegCard = "555 405";
constexpr const char* kPngCard = "585 480";
constexpr const char* kAddPhoto = "808 456";     // batch dialog, add-photo panel

// A photo whose left half is red and right half blue, with a camera.
void WriteCameraPhoto(const std::string& path)
{
    ShellOutput("convert -size 80x60 xc:red -size 80x60 xc:blue +append -quality 95 '" + path + "'");
    ShellOutput("exiftool -q -overwrite_original -Make=Probe -Model=P1 '-DateTimeOriginal=2020:01:02 03:04:05' '" + path +
          "'");
}

// The colour of a pixel as Pillow reads it: "r g b".
std::string PixelAt(const std::string& path, int x, int y)
{
    return ShellOutput("/usr/bin/python3 -c \"from PIL import Image; p = Image.open('" + path + "').convert('RGB').getpixel((" +
                 std::to_string(x) + ", " + std::to_string(y) + ")); print(*p)\"");
}

bool Reddish(const std::string& rgb)
{
    int r = 0, g = 0, b = 0;
    return std::sscanf(rgb.c_str(), "%d %d %d", &r, &g, &b) == 3 && r > 200 && g < 60 && b < 60;
}

bool Bluish(const std::string& rgb)
{
    int r = 0, g = 0, b = 0;
    return std::sscanf(rgb.c_str(), "%d %d %d", &r, &g, &b) == 3 && b > 200 && r < 60 && g < 60;
}

TEST(SaveAndBatch, ProjectPngOptimisedJpegAndSchemeOverTwoPhotos)
{
    ProgramRun run;
    ScriptPauses pauses;  // the preview is computed in real time
    std::filesystem::create_directories(run.Out("saved"));
    WriteCameraPhoto(run.Out("photo.jpg"));
    ShellOutput("convert -size 30x20 xc:red -size 30x20 xc:blue +append '" + run.Out("a.png") + "'");
    ShellOutput("convert -size 20x40 xc:red -size 20x40 xc:blue +append -quality 95 '" + run.Out("b.jpg") + "'");
    std::string script = OpenPhotoScript("photo.jpg");
    script += "post 10005\nwait 800\n";  // flip horizontally: a replayable step
    script += SaveFromDialogScript(kProjectCard, "saved/proj.bvdoc");
    script += SaveFromDialogScript(kPngCard, "saved/layer.png");
    script += std::string("click ") + kSaveButton + "\ndialog dlgSave\nclick " + kJpegCard +
              "\ndialog dlgJpg\nwait 1500\n" + pauses.Next() + "wait 500\ndump jpegdialog.png\nchoose saved/opt.jpg\npress OK\npopup none\nwait 300\n";
    script += "post 22003\ndialog dlgMakeBatch\npress 1\ndialog dlgBatch\n";
    script += "press 1178\n";  // numbered names: 000.jpg, 001.jpg, 002.jpg
    script += std::string("choose a.png\nclick ") + kAddPhoto + "\nchoose b.jpg\nclick " + kAddPhoto + "\nwait 300\n";
    script += "dump batch.png\npress 1\npopup none\nwait 500\nquit\n";
    const pid_t pid = run.Start(script, {});
    pauses.AnswerAll(run);
    const ProgramResult r = run.Wait(pid, 120000);
    ASSERT_EQ(r.exitCode, 0) << r.errors;

    // The project reopens with the flipped layer and the photo's metadata.
    CBVDoc project;
    PhotoInfo info;
    CPhotoInfoMetadata metadata(info);
    ASSERT_EQ(LoadProjectFile(run.Out("saved/proj.bvdoc"), project, &metadata), 1);
    ASSERT_EQ(project.LayerCount(), 1);
    EXPECT_EQ(project.m_width, 160);
    EXPECT_EQ(project.m_height, 60);
    EXPECT_GT(info.items.size(), 0u);
    const Pixel16 left = project.GetLayer(0)->m_pixels.Pixels()[10];
    EXPECT_GT(left.b, left.r) << "the flip is in the project";

    // The layer PNG: the layer's size with its alpha, flipped.
    EXPECT_EQ(ShellOutput("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + run.Out("saved/layer.png") +
                    "'); print(im.mode, *im.size)\""),
              "RGBA 160 60");
    EXPECT_TRUE(Bluish(PixelAt(run.Out("saved/layer.png"), 10, 30)));

    // The optimised JPEG decodes whole and keeps the camera.
    const std::string opt = run.Out("saved/opt.jpg");
    EXPECT_EQ(ShellOutput("djpeg -outfile /dev/null '" + opt + "' 2>&1; echo $?"), "0");
    EXPECT_EQ(ShellOutput("identify -format '%w %h' '" + opt + "'"), "160 60");
    EXPECT_EQ(ShellOutput("exiftool -s3 -Make -Model -DateTimeOriginal '" + opt + "'"), "Probe\nP1\n2020:01:02 03:04:05");
    EXPECT_TRUE(Bluish(PixelAt(opt, 10, 30)));

    // The batch: the current photo as it is, the two others flipped by the scheme.
    EXPECT_EQ(ShellOutput("identify -format '%w %h' '" + run.Out("000.jpg") + "'"), "160 60");
    EXPECT_EQ(ShellOutput("identify -format '%w %h' '" + run.Out("001.jpg") + "'"), "60 20");
    EXPECT_EQ(ShellOutput("identify -format '%w %h' '" + run.Out("002.jpg") + "'"), "40 40");
    EXPECT_TRUE(Bluish(PixelAt(run.Out("000.jpg"), 10, 30)));
    EXPECT_TRUE(Bluish(PixelAt(run.Out("001.jpg"), 5, 10)));
    EXPECT_TRUE(Reddish(PixelAt(run.Out("001.jpg"), 55, 10)));
    EXPECT_TRUE(Bluish(PixelAt(run.Out("002.jpg"), 5, 20)));
    EXPECT_EQ(ShellOutput("exiftool -s3 -Make '" + run.Out("000.jpg") + "'"), "Probe");
    // No temporary of any save is left beside the files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run.Out(""))) {
        EXPECT_EQ(entry.path().filename().string().find(".~bv"), std::string::npos) << entry.path();
    }
}

// A batch whose names would replace a selected photo not converted yet asks
// first (No stops the batch with that photo untouched); a photo that cannot
// be read is reported and the others go on.
TEST(SaveAndBatch, BatchNeverReplacesAnUnreadSelectedPhotoUnasked)
{
    ProgramRun run;
    WriteCameraPhoto(run.Out("photo.jpg"));
    ShellOutput("convert -size 30x20 xc:green '" + run.Out("x.png") + "'");
    ShellOutput("convert -size 30x20 xc:yellow -quality 90 '" + run.Out("x.jpg") + "'");
    std::FILE* broken = std::fopen(run.Out("broken.jpg").c_str(), "wb");
    ASSERT_NE(broken, nullptr);
    std::fputs("not a photo", broken);
    std::fclose(broken);
    const std::string before = ShellOutput("md5sum < '" + run.Out("x.jpg") + "'");

    std::string script = OpenPhotoScript("photo.jpg");
    script += "post 10005\nwait 800\npost 22003\ndialog dlgMakeBatch\npress 1\ndialog dlgBatch\n";
    for (const char* name : {"broken.jpg", "x.png", "x.jpg"}) {
        script += std::string("choose ") + name + "\nclick " + kAddPhoto + "\n";
    }
    script += "wait 300\npress 1\n";
    script += "box Askoverwrite Yes\n";          // the current photo over its own file
    script += "box \"broken.jpg could not be opened.\" OK\n";
    script += "box AskoverwriteOther No\n";      // x.png -> x.jpg, still to be read
    script += "wait 500\ndump stopped.png\npress Cancel\npopup none\nquit\n";
    const ProgramResult r = run.RunScript(script, {}, 120000);
    ASSERT_EQ(r.exitCode, 0) << r.errors;

    EXPECT_EQ(ShellOutput("md5sum < '" + run.Out("x.jpg") + "'"), before);
    // The current photo was saved back over itself, flipped, with its camera.
    EXPECT_TRUE(Bluish(PixelAt(run.Out("photo.jpg"), 10, 30)));
    EXPECT_EQ(ShellOutput("exiftool -s3 -Make '" + run.Out("photo.jpg") + "'"), "Probe");
}

}  // namespace
