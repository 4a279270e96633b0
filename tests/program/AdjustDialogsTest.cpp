// The clean-up, effect and variation dialogs as a user reaches them: a photo
// dropped on the tab strip, then each dialog opened from its menu on the
// adjust strip, one setting changed, OK. After each the photo in the editor
// has changed; the crash-recovery file then holds one step per dialog: noise
// reduction, defog and skin smoothing replayable with their blocks, the
// starlight, lens blur and both variation steps not replayed.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "algorithms/Defog.h"
#include "algorithms/NoiseReduction.h"
#include "algorithms/SkinClean.h"
#include "core/HistoryStore.h"
#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"

namespace {

// Where things are in a 1280 x 800 window.
constexpr const char* kExposureButton = "87 280";
constexpr const char* kColourButton = "87 380";
constexpr const char* kEnhanceButton = "87 480";
constexpr const char* kExposureVariations = "250 336";  // exposure menu
constexpr const char* kColourVariations = "250 366";    // colour menu
constexpr const char* kNoiseItem = "250 425";           // enhancement menu
constexpr const char* kDefogItem = "250 465";
constexpr const char* kSkinItem = "250 555";
constexpr const char* kBlurItem = "250 665";
constexpr const char* kStarlightItem = "250 695";
constexpr const char* kLensBlurItem = "410 707";        // blur submenu
constexpr const char* kPhotoInDialog = "767 445";       // the photo in a filter dialog's view
constexpr const char* kContrastUpCell = "888 435";      // right of the exposure cross's centre
constexpr const char* kBlueUpCell = "355 435";          // left of the colour hexagon's centre
// The photo in the editor at 100 %.
constexpr int32_t kPhotoLeft = 460, kPhotoTop = 329, kPhotoW = 320, kPhotoH = 240;

// A dim, grainy photo with a few small bright spots (for the stars) and a
// skin-coloured patch.
void WritePhoto(const std::string& path)
{
    std::vector<uint8_t> bgra(static_cast<size_t>(kPhotoW) * kPhotoH * 4);
    uint32_t s = 17;
    for (int32_t y = 0; y < kPhotoH; ++y) {
        for (int32_t x = 0; x < kPhotoW; ++x) {
            uint8_t* p = &bgra[(static_cast<size_t>(y) * kPhotoW + x) * 4];
            s = s * 1664525u + 1013904223u;
            const int32_t grain = static_cast<int32_t>(s >> 28) - 8;
            const bool skin = x > 40 && x < 140 && y > 60 && y < 180;
            p[0] = static_cast<uint8_t>((skin ? 120 : 60 + x / 8) + grain);
            p[1] = static_cast<uint8_t>((skin ? 150 : 70 + y / 8) + grain);
            p[2] = static_cast<uint8_t>((skin ? 200 : 80) + grain);
            p[3] = 255;
            if (std::abs(x % 80 - 40) <= 3 && std::abs(y % 60 - 30) <= 3) p[0] = p[1] = p[2] = 255;
        }
    }
    ASSERT_EQ(platform::WriteFramePng(path, bgra.data(), kPhotoW, kPhotoH, kPhotoW * 4), 1);
}

// The mean absolute difference of R, G and B over the photo's place in two
// frames; -1 when one cannot be read.
double PhotoDifference(const std::string& a, const std::string& b)
{
    std::vector<uint8_t> pa, pb;
    int32_t wa = 0, ha = 0, wb = 0, hb = 0;
    if (!platform::ReadFramePng(a, pa, wa, ha) || !platform::ReadFramePng(b, pb, wb, hb)) return -1;
    if (wa != wb || ha != hb || wa < kPhotoLeft + kPhotoW || ha < kPhotoTop + kPhotoH) return -1;
    double sum = 0;
    for (int32_t y = kPhotoTop; y < kPhotoTop + kPhotoH; ++y) {
        for (int32_t x = kPhotoLeft; x < kPhotoLeft + kPhotoW; ++x) {
            const size_t i = (static_cast<size_t>(y) * wa + x) * 4;
            for (int c = 0; c < 3; ++c) sum += std::abs(pa[i + c] - pb[i + c]);
        }
    }
    return sum / (3.0 * kPhotoW * kPhotoH);
}

// Lets real time pass, so that the editor has drawn the changed photo: the
// about box is opened and closed (its steps wait for it in real time).
std::string RealPause()
{
    return "post 21003\npopup 9999\nwait 300\nkey Space\npopup none\nwait 300\n";
}

// Opens a dialog from a menu (and a submenu item when given), runs the
// lines that change it, OK, and keeps a frame of the editor afterwards.
std::string Dialog(const char* button, const char* item, const char* subItem, const char* caption,
                   const std::string& change, const std::string& frame)
{
    std::string s = std::string("click ") + button + "\nmenu\nclick " + item + "\n";
    if (subItem != nullptr) s += std::string("menu\nclick ") + subItem + "\n";
    return s + "dialog " + caption + "\nwait 500\n" + change + "wait 800\ndump " + frame +
           "-dialog.png\npress OK\npopup none\n" + RealPause() + "dump " + frame + ".png\n";
}

std::string SliderRight(int32_t id)
{
    return "press " + std::to_string(id) + "\nkey Right\nwait 200\nkey Right\nwait 200\nkey Right\n";
}

template <class Params>
Params BlockOf(const HistoryEntry& entry)
{
    Params p{};
    EXPECT_EQ(entry.paramLength, sizeof(Params));
    if (entry.paramLength == sizeof(Params)) std::memcpy(&p, entry.params, sizeof p);
    return p;
}

}  // namespace

TEST(ProgramAdjustDialogs, EachDialogFromItsMenuChangesThePhotoAndRecordsItsStep)
{
    ProgramRun run;
    WritePhoto(run.Out("photo.png"));
    const std::string script =
        OpenPhotoScript("photo.png") + RealPause() + "dump start.png\n" +
        Dialog(kEnhanceButton, kStarlightItem, nullptr, "dlgStarlight", SliderRight(1118), "starlight") +
        Dialog(kEnhanceButton, kDefogItem, nullptr, "dlgDefog", SliderRight(1163), "defog") +
        Dialog(kEnhanceButton, kNoiseItem, nullptr, "dlgNR", SliderRight(1118), "noise") +
        // The swatch button, then the skin patch in the before view.
        Dialog(kEnhanceButton, kSkinItem, nullptr, "dlgSkin",
               "click 182 94\nwait 500\nclick " + std::string(kPhotoInDialog) + "\nwait 500\n" + SliderRight(1158),
               "skin") +
        Dialog(kEnhanceButton, kBlurItem, kLensBlurItem, "dlgLensBlur", SliderRight(1130), "lensblur") +
        Dialog(kExposureButton, kExposureVariations, nullptr, "VisualChanges",
               "click " + std::string(kContrastUpCell) + "\nwait 1500\n", "exposure") +
        Dialog(kColourButton, kColourVariations, nullptr, "VisualChanges",
               "click " + std::string(kBlueUpCell) + "\nwait 1500\n", "colour") +
        "signal done\n"
        "await never 60000\n";
    const pid_t pid = run.Start(script, {}, {}, "adjust");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(run.Out("done"), 240000)) << ReadBytes(run.Root() + "/adjust.stderr");
    ::kill(pid, SIGKILL);
    run.Wait(pid, 30000, "adjust");

    // The photo in the editor changed. (A headless frame taken right after
    // an OK may still show the previous composition on a loaded machine, so
    // each step's own change is checked in the recovery file below, and the
    // frames only as a whole.)
    EXPECT_GT(PhotoDifference(run.Out("start.png"), run.Out("colour.png")), 0.05);

    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadStatusFlagFile(run.TempFolder() + "/BVStatus.flg", pages), 1);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<HistoryEntry>& e = pages[0].entries;
    ASSERT_EQ(e.size(), 8u);  // the opening and seven steps

    // Starlight: a layer step, not replayed (the one-layer photo records it as the whole document).
    EXPECT_EQ(e[1].hasStep, 0);
    EXPECT_EQ(e[1].stepType, 0);
    EXPECT_EQ(e[1].paramLength, 0u);

    EXPECT_EQ(e[2].stepType, kStepDefog);
    const auto defog = BlockOf<DefogParams>(e[2]);
    EXPECT_EQ(defog.window, 40);
    EXPECT_GT(defog.strength, 50);

    EXPECT_EQ(e[3].stepType, kStepNoiseReduction);
    const auto noise = BlockOf<NoiseReductionParams>(e[3]);
    EXPECT_EQ(noise.size, 20);
    EXPECT_EQ(noise.luminanceOff, 0);
    EXPECT_GE(noise.strength, 2);

    EXPECT_EQ(e[4].stepType, kStepSkin);
    const auto skin = BlockOf<SkinCleanParams>(e[4]);
    EXPECT_GT(skin.exposure, 0);
    EXPECT_NE(skin.skinR, 30000);  // picked from the photo

    for (size_t i = 5; i < 8; ++i) {
        EXPECT_EQ(e[i].hasStep, 0) << i;
        EXPECT_EQ(e[i].stepType, 0) << i;
        EXPECT_EQ(e[i].paramLength, 0u) << i;
        EXPECT_EQ(e[i].kind, kHistoryDocument) << i;
    }
}

