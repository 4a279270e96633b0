// The album's three merges as a user runs them: photos of one folder are
// selected (a click, then clicks with ctrl) and a command of the list's
// context menu merges them. The multi-shot average of a burst and the HDR
// merge of three exposures open in new edit tabs named "title(merge).ext";
// the 3D photo maker writes an MPO file that Pillow reads as two frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/ImageCodec.h"
#include "program/ProgramHarness.h"

namespace {

uint32_t Mix(uint32_t a, uint32_t b)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    return h ^ (h >> 13);
}

// Disks of random colour, size and place on a ramp (no period, so the
// alignment has one answer); a crop at (ox, oy), brightened by lift.
bool WriteSceneCrop(const std::string& path, int32_t w, int32_t h, int32_t ox, int32_t oy, int32_t lift)
{
    ScopedImage<ImageBGRA8> image;
    if (!CreateImageBGRA8(*image, w, h)) return false;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t X = x + ox + 2048, Y = y + oy + 2048;
            int32_t b = 80 + X / 40 % 60, g = 100 + Y / 40 % 60, r = 120;
            for (int32_t j = -1; j <= 1; ++j) {
                for (int32_t i = -1; i <= 1; ++i) {
                    const int32_t cx = X / 20 + i, cy = Y / 20 + j;
                    const uint32_t k = Mix(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy));
                    const int32_t px = cx * 20 + static_cast<int32_t>(k % 20);
                    const int32_t py = cy * 20 + static_cast<int32_t>((k >> 5) % 20);
                    const int32_t radius = 3 + static_cast<int32_t>((k >> 10) % 8);
                    if ((X - px) * (X - px) + (Y - py) * (Y - py) <= radius * radius) {
                        b = (k >> 14) & 255;
                        g = (k >> 20) & 255;
                        r = (k >> 24) & 255;
                    }
                }
            }
            auto up = [lift](int32_t v) { return static_cast<uint8_t>(std::min(255, v * 2 / 3 + lift)); };
            image->Row(y)[x] = Pixel8{up(b), up(g), up(r), 255};
        }
    }
    return SaveImageFile(*image, path, 0) == 1;
}


// Cells of the folder's list: "..", then a.png to e.png in one row.
const char* const kCell[] = {"470 180", "570 180", "670 180", "770 180", "870 180"};

// Selects the cells (a click, then clicks with ctrl) and picks the context
// menu's item at (dx, dy) from the last cell.
std::string MergeScript(std::initializer_list<int> cells, int item)
{
    std::string s;
    int last = 0;
    bool first = true;
    for (int c : cells) {
        s += std::string("click ") + kCell[c] + (first ? "" : " ctrl") + "\nwait 300\n";
        first = false;
        last = c;
    }
    const int x = 470 + 100 * last, y = 180;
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
    // A burst of three shifted crops, and two brighter exposures of the scene.
    ASSERT_TRUE(WriteSceneCrop(folder + "/a.png", 1100, 1040, 0, 0, 0));
    ASSERT_TRUE(WriteSceneCrop(folder + "/b.png", 1100, 1040, 6, 4, 0));
    ASSERT_TRUE(WriteSceneCrop(folder + "/c.png", 1100, 1040, 12, 9, 0));
    ASSERT_TRUE(WriteSceneCrop(folder + "/d.png", 1100, 1040, 3, 2, 60));
    ASSERT_TRUE(WriteSceneCrop(folder + "/e.png", 1100, 1040, 8, 1, 110));

    ScriptPauses pauses;
    std::string script = "timeout 60000\n" + AnimationsOffScript() + "dblclick 470 180\nwait 1500\n";
    script += pauses.Next();
    // Multi-shot: two alignments, the advice to sharpen, then the new tab.
    script += MergeScript({0, 1, 2}, kMultiShotItem) + "box Sharpensuggest OK\nwait 1000\n";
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
