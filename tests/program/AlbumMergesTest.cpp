// The album's three merges as a user runs them: photos of one folder are
// selected (a click, then clicks with ctrl) and a command of the list's
// context menu merges them. The multi-shot average of a burst and the HDR
// merge of three exposures open in new edit tabs named "title(merge).ext";
// the 3D photo maker writes an MPO file that Pillow reads as two frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "program/ProgramHarness.h"

namespace {

// Selects the list's cells (110 pixels apart from x = 478; a click, then
// clicks with ctrl) and picks the context menu's item, item pixels below a
// right click on the first of them.
std::string MergeScript(std::initializer_list<int> cells, int item)
{
    std::string s;
    bool first = true;
    for (int c : cells) {
        s += "click " + std::to_string(478 + 110 * c) + " 180" + (first ? "" : " ctrl") + "\nwait 300\n";
        first = false;
    }
    const int x = 478 + 110 * *cells.begin(), y = 180;
    s += "rclick " + std::to_string(x) + " " + std::to_string(y) + "\nmenu\n";
    s += "click " + std::to_string(x + 80) + " " + std::to_string(y + item) + "\n";
    return s;
}

// Rows of the merge commands in the context menu, below the click.
constexpr int kMultiShotItem = 281;
constexpr int kHdrItem = 301;
constexpr int k3DItem = 321;

}  // namespace

TEST(ProgramAlbumMerges, MultiShotHdrAnd3DFromTheContextMenu)
{
    ProgramRun run;
    const std::string folder = run.Root() + "/home/Pictures/Burst";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteMergeBurst(folder));

    ScriptPauses pauses;
    std::string script = "timeout 60000\n" + AnimationsOffScript() + "dblclick 470 180\nwait 1500\n";
    script += pauses.Next();
    // Multi-shot: two alignments, the advice to sharpen, then the new tab.
    script += MergeScript({0, 1, 2}, kMultiShotItem) + "box Sharpensuggest\ndump box.png\npress OK\nwait 1000\n";
    script += pauses.Next();
    script += "check tabs 2\ncheck caption \"a(merge)*\"\ndump multishot.png\n";
    // HDR of a, d and e: d is the median exposure and the reference.
    script += "click 204 56\nwait 800\n" + MergeScript({0, 3, 4}, kHdrItem) +
              "dialog dlgHDR\nwait 1000\ndump hdr-dialog.png\npress 1\npopup none\nwait 1000\n";
    script += pauses.Next();
    script += "check tabs 3\ncheck caption \"d(merge)*\"\ndump hdr.png\n";
    // 3D of a and b: the offset found on opening, saved as an MPO file.
    script += "click 204 56\nwait 800\n" + MergeScript({0, 1}, k3DItem) +
              "dialog dlg3DPhotoMaker\nwait 500\ndump 3d-dialog.png\nchoose \"" + folder +
              "/pair.mpo\"\npress 1\npopup none\nwait 500\nquit\n";
    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    const ProgramResult r = run.Wait(pid, 240000);
    ASSERT_EQ(r.exitCode, 0) << r.errors;

    // Nothing of the merges was written beside the photos but the MPO file.
    EXPECT_FALSE(std::filesystem::exists(folder + "/a(merge).png"));
    EXPECT_EQ(ShellOutput("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + folder +
                          "/pair.mpo'); print(im.format, im.n_frames)\""),
              "MPO 2");
    // The merged pictures show in their edit views, the HDR dialog its preview.
    for (const char* frame : {"multishot.png", "hdr.png"}) EXPECT_GT(MeanOver(run.Out(frame), 300, 150, 900, 700), 40);
    EXPECT_GT(MeanOver(run.Out("hdr-dialog.png"), 300, 150, 1200, 700), 40);
}
