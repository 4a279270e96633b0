// The album's file operations as a user works them: a photo copied with
// Ctrl+C and pasted with Ctrl+V into another folder, one moved to the trash
// with Delete, a date edited in the EXIF dialog, two photos tagged in the tag
// dialog, and one renamed with F2. Checked on disk with exiftool and in the
// desktop's trash folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "program/ProgramHarness.h"

namespace {

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string Tool(const std::string& path, const std::string& tag)
{
    return Shell("exiftool -s3 -n -u -" + tag + " '" + path + "'");
}

std::string JpegPicture(const std::string& path)
{
    const std::string bytes = ReadBytes(path);
    const size_t tables = bytes.find("\xFF\xDB");
    return tables == std::string::npos ? std::string() : bytes.substr(tables);
}

}  // namespace

TEST(ProgramAlbum, CopyTrashExifTagsAndRename)
{
    ProgramRun run;
    const std::string pictures = run.Root() + "/home/Pictures";
    std::filesystem::create_directories(pictures + "/Other");
    for (const char* name : {"a", "b", "c"}) {
        const std::string path = pictures + "/" + name + ".jpg";
        ASSERT_EQ(std::system(("convert -size 300x200 xc:teal -fill orange -draw 'rectangle 20,20 150,120' '" + path +
                               "' && exiftool -q -overwrite_original -Make=Cam '-DateTimeOriginal=2011:07:14 18:05:33' '" +
                               path + "'").c_str()),
                  0);
    }
    const std::string originalA = ReadBytes(pictures + "/a.jpg");
    const std::string originalC = ReadBytes(pictures + "/c.jpg");
    const std::string pictureA = JpegPicture(pictures + "/a.jpg");
    const std::string pictureB = JpegPicture(pictures + "/b.jpg");

    // Menus and dialogs slide in on frames drawn in real time: at each pause
    // the script signals and this test answers after a while.
    int pauses = 0;
    auto pause = [&pauses] {
        ++pauses;
        return "signal s" + std::to_string(pauses) + "\nawait g" + std::to_string(pauses) + " 20000\n";
    };
    // Cells of Pictures: ".." (370), Other (480), a (590), b (697), c (808).
    // One pause a statement: the pauses are numbered in script order.
    std::string script;
    auto menuItem = [&](int x, int dy) {
        script += "click " + std::to_string(x) + " 170\nwait 300\nrclick " + std::to_string(x) + " 170\nwait 600\n";
        script += pause();
        script += "click " + std::to_string(x + 50) + " " + std::to_string(170 + dy) + "\n";
    };
    script += "wait 1500\n"
              "dump start.png\n"  // the first frame: the window has its size from here on
              "click 590 170\nwait 300\nkey ctrl+c\nwait 300\n"
              "dblclick 480 170\nwait 1500\n"  // into Other
              "key ctrl+v\nwait 1000\n";
    script += pause();
    script += "dump pasted.png\n"
              "dblclick 370 170\nwait 1500\n"  // back up
              "click 808 170\nwait 300\nkey Delete\n"
              "box \"Move the 1 selected*\" Yes\nwait 1000\n";
    // EXIF dialog: Edit, then a new date taken, then OK.
    menuItem(590, 375);
    script += "dialog \"Photo information...\"\n";
    script += pause();
    script += "press 1\nwait 300\n";
    script += pause();
    script += "move 700 486\nwait 300\nclick 700 486\nwait 300\nkey ctrl+a\ntext \"2020-02-29 10:11:12\"\n";
    script += pause();
    script += "dump exif.png\npress 1\nwait 1000\n";
    // Tags for a and b.
    for (int x : {590, 697}) {
        menuItem(x, 355);
        script += "dialog Tags\n";
        script += pause();
        script += "click 660 500\nwait 300\ntext \"sunset\"\npress 1017\nwait 300\n";
        script += pause();
        script += "dump tags" + std::to_string(x) + ".png\npress 1\nwait 1000\n";
    }
    // Rename b with F2.
    script += "click 697 170\nwait 300\nkey F2\ndialog \"Rename or convert\"\n";
    script += pause();
    script += "key ctrl+a\ntext \"Trip-2011-b\"\npress 1\nwait 1500\n";
    script += pause();
    script += "dump final.png\nquit\n";

    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);
    for (int k = 1; k <= pauses; ++k) {
        const std::string signal = run.Out("s" + std::to_string(k));
        for (int i = 0; i < 600 && !std::filesystem::exists(signal); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        WriteBytes(run.Out("g" + std::to_string(k)), "");
    }
    const ProgramResult r = run.Wait(pid);
    EXPECT_EQ(r.exitCode, 0) << r.errors;

    // Copied into Other, byte for byte, before a was edited.
    EXPECT_TRUE(ReadBytes(pictures + "/Other/a.jpg") == originalA);

    // c is in the desktop's trash, with where it came from.
    EXPECT_FALSE(PathExists(pictures + "/c.jpg"));
    const std::string trash = run.Root() + "/home/.local/share/Trash";
    EXPECT_TRUE(ReadBytes(trash + "/files/c.jpg") == originalC);
    EXPECT_NE(ReadBytes(trash + "/info/c.jpg.trashinfo").find("Path=" + pictures + "/c.jpg"), std::string::npos);

    // a: the new date and its tag; nothing else changed, the picture neither.
    const std::string a = pictures + "/a.jpg";
    EXPECT_EQ(Tool(a, "DateTimeOriginal"), "2020:02:29 10:11:12");
    EXPECT_EQ(Tool(a, "Make"), "Cam");
    EXPECT_EQ(Tool(a, "Exif_0xcf61"), "sunset");
    EXPECT_TRUE(JpegPicture(a) == pictureA) << "picture data changed";

    // b: tagged, then renamed.
    const std::string renamed = pictures + "/Trip-2011-b.jpg";
    EXPECT_FALSE(PathExists(pictures + "/b.jpg"));
    EXPECT_EQ(Tool(renamed, "Exif_0xcf61"), "sunset");
    EXPECT_EQ(Tool(renamed, "DateTimeOriginal"), "2011:07:14 18:05:33");
    EXPECT_TRUE(JpegPicture(renamed) == pictureB) << "picture data changed";
}
