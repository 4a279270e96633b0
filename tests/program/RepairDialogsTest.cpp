// The descreen, purple fringe, dynamic range, instant filter, deblur and
// camera shake dialogs as a user reaches them: a photo dropped on the tab
// strip, each dialog opened from the enhancement menu (deblur and camera
// shake from its sharpen sub-menu), one setting changed, OK. The steps are
// read back from the crash-recovery file after the program was stopped; the
// deblur must have changed the photo also where its preview never looked.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "algorithms/Descreen.h"
#include "algorithms/EnhanceDynamic.h"
#include "algorithms/PurpleFringe.h"
#include "core/HistoryStore.h"
#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"

namespace {

// Where things are in a 1280 x 800 window.
constexpr const char* kEnhanceButton = "87 480";  // on the adjust strip
constexpr const char* kDynamicItem = "250 485";
constexpr const char* kPurpleItem = "250 505";
constexpr const char* kDescreenItem = "250 525";
constexpr const char* kInstantItem = "250 765";
constexpr const char* kVividThumb = "177 389";    // the fourth scheme of the instant filter list
constexpr const char* kSharpenItem = "250 645";
constexpr const char* kDeblurItem = "396 726";  // sharpen sub-menu
constexpr const char* kShakeItem = "445 746";

// A textured photo: soft colour waves, fine checks, noise and small bright
// dots (which the camera shake estimate looks for).
void WritePhoto(const std::string& path, int32_t w, int32_t h)
{
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    uint32_t seed = 17;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 24) / 8.0 - 16.0;
            const double check = ((x / 6 + y / 6) % 2) ? 20 : 0;
            double c[3] = {128 + 70 * std::cos(x / 37.0 + y / 60.0), 120 + 80 * std::sin((x + y) / 90.0),
                           128 + 90 * std::sin(x / 53.0) * std::cos(y / 71.0)};
            uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            const bool dot = x % 97 < 2 && y % 83 < 2;
            for (int i = 0; i < 3; ++i) {
                p[i] = dot ? 250 : static_cast<uint8_t>(std::clamp(c[i] + check + noise, 0.0, 255.0));
            }
            p[3] = 255;
        }
    }
    ASSERT_EQ(platform::WriteFramePng(path, bgra.data(), w, h, w * 4), 1);
}

template <class Params>
Params BlockOf(const HistoryEntry& entry)
{
    Params p{};
    EXPECT_EQ(entry.paramLength, sizeof(Params));
    if (entry.paramLength == sizeof(Params)) std::memcpy(&p, entry.params, sizeof p);
    return p;
}

std::string FromMenu(const char* item, const char* caption)
{
    return std::string("click ") + kEnhanceButton + "\nmenu\nclick " + item + "\ndialog " + caption + "\n";
}

// Through the sharpen sub-menu.
std::string FromSharpenMenu(const char* item, const char* caption)
{
    return std::string("click ") + kEnhanceButton + "\nmenu\nclick " + kSharpenItem + "\nwait 300\nmenu\nclick " + item +
           "\ndialog " + caption + "\n";
}

std::vector<HistoryEntry> StepsAfterStop(ProgramRun& run, pid_t pid, const std::string& tag)
{
    EXPECT_TRUE(WaitForFile(run.Out("done"), 280000)) << ReadBytes(run.Root() + "/" + tag + ".stderr");
    ::kill(pid, SIGKILL);
    run.Wait(pid, 30000, tag);
    std::vector<StatusFlagPageData> pages;
    EXPECT_EQ(ReadStatusFlagFile(run.TempFolder() + "/BVStatus.flg", pages), 1);
    if (pages.size() != 1) return {};
    return pages[0].entries;
}

// Mean absolute difference of R, G and B of two frames over a rectangle.
double AreaDifference(const std::string& a, const std::string& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    std::vector<uint8_t> pa, pb;
    int32_t wa = 0, ha = 0, wb = 0, hb = 0;
    if (!platform::ReadFramePng(a, pa, wa, ha) || !platform::ReadFramePng(b, pb, wb, hb) || wa != wb || ha != hb)
        return -1;
    double sum = 0;
    int64_t n = 0;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            const size_t i = (static_cast<size_t>(y) * wa + x) * 4;
            for (int c = 0; c < 3; ++c) sum += std::abs(pa[i + c] - pb[i + c]);
            n += 3;
        }
    }
    return n ? sum / n : -1;
}

}  // namespace

TEST(ProgramRepairDialogs, DescreenFringeDynamicRangeAndInstantFilterEachRecordTheirStep)
{
    ProgramRun run;
    WritePhoto(run.Out("photo.png"), 640, 480);
    const pid_t pid = run.Start(OpenPhotoScript("photo.png") + "timeout 60000\n" +
                                    FromMenu(kDescreenItem, "dlgDescreen") +
                                    "press 1169\nwait 500\ndump descreen.png\npress OK\npopup none\n" +
                                    FromMenu(kPurpleItem, "dlgPurple") +
                                    "press 1151\npress 1170\nkey Right\nwait 200\nkey Right\nwait 500\n"
                                    "dump purple.png\npress OK\npopup none\n" +
                                    FromMenu(kDynamicItem, "dlgEnhanceDynamic") +
                                    "wait 1500\npress 1140\nkey Right\nwait 500\ndump dynamic.png\n"
                                    "press OK\npopup none\n" +
                                    FromMenu(kInstantItem, "dlgInstantFilter") +
                                    "press OK\nwait 300\ncheck popup 182\n"  // nothing chosen: OK waits
                                    "click " + kVividThumb + "\nwait 1000\ndump instant.png\n"
                                    "press OK\npopup none\nwait 300\n"
                                    "signal done\nawait never 60000\n",
                                {}, {}, "repair");
    ASSERT_GT(pid, 0);
    const std::vector<HistoryEntry> entries = StepsAfterStop(run, pid, "repair");
    ASSERT_EQ(entries.size(), 5u);  // the opening and four steps
    for (size_t i = 1; i < entries.size(); ++i) EXPECT_EQ(entries[i].hasStep, 1) << i;

    EXPECT_EQ(entries[1].stepType, kStepDescreen);
    const auto descreen = BlockOf<DescreenParams>(entries[1]);
    EXPECT_EQ(descreen.patternSize, 1);
    EXPECT_EQ(descreen.strength, 50);
    EXPECT_EQ(descreen.lumaOnly, 0);  // fast processing switched off

    EXPECT_EQ(entries[2].stepType, kStepPurpleFringe);
    const auto purple = BlockOf<PurpleFringeParams>(entries[2]);
    EXPECT_EQ(purple.method, 1);
    EXPECT_NE(purple.redShift, 0);
    EXPECT_EQ(purple.blueShift, 0);

    EXPECT_EQ(entries[3].stepType, kStepEnhanceDynamic);
    const auto dynamic = BlockOf<EnhanceDynamicParams>(entries[3]);
    EXPECT_EQ(dynamic.method, 1);
    EXPECT_EQ(dynamic.shadow, 50);
    EXPECT_GT(dynamic.highlight, 0);

    EXPECT_EQ(entries[4].stepType, kStepApplyScheme);
    EXPECT_EQ(std::u16string(entries[4].name), u"Vivid");
    const std::u16string path(reinterpret_cast<const char16_t*>(entries[4].params));
    EXPECT_NE(path.find(u"/Schemes/Vivid.bvscm"), std::u16string::npos);
}

TEST(ProgramRepairDialogs, CameraShakeFromTheSharpenMenuIsKeptInHistory)
{
    ProgramRun run;
    WritePhoto(run.Out("photo.png"), 640, 480);
    const pid_t pid = run.Start(OpenPhotoScript("photo.png") + "timeout 120000\n" +
                                    FromSharpenMenu(kShakeItem, "dlgAntiShakeblur") +
                                    "wait 2000\ndump shake.png\npress OK\npopup none\nwait 300\n"
                                    "signal done\nawait never 60000\n",
                                {}, {}, "shake");
    ASSERT_GT(pid, 0);
    const std::vector<HistoryEntry> entries = StepsAfterStop(run, pid, "shake");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].hasStep, 0);
}

TEST(ProgramRepairDialogs, DeblurTreatsTheWholePhoto)
{
    ProgramRun run;
    WritePhoto(run.Out("photo.png"), 1280, 960);
    const pid_t pid = run.Start(OpenPhotoScript("photo.png") + "timeout 120000\n"
                                    "dump beforedeblur.png\n" +
                                    FromSharpenMenu(kDeblurItem, "dlgDeblur") +
                                    "press 1226\npress 1060\nkey Right\nwait 1000\ndump deblur.png\n"
                                    "press OK\npopup none\nwait 500\ndump afterdeblur.png\n"
                                    "signal done\nawait never 60000\n",
                                {}, {}, "deblur");
    ASSERT_GT(pid, 0);
    const std::vector<HistoryEntry> entries = StepsAfterStop(run, pid, "deblur");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].hasStep, 0);
    // The preview showed the middle of the photo at 100%; the photo's top-left
    // corner (window 200..280 x 135..215 at the editor's fit) changed too.
    const double corner = AreaDifference(run.Out("beforedeblur.png"), run.Out("afterdeblur.png"), 200, 135, 280, 215);
    EXPECT_GT(corner, 2.0);
}
