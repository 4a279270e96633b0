// The curve, sharpen, blur, diffuse glow and graduated filter dialogs as a
// user reaches them: a photo dropped on the tab strip, each dialog opened
// from its menu of the adjust strip (sharpen and blur from their submenus),
// changed once -- a curve point dragged, a slider moved with the keys, the
// colour mode chosen -- and confirmed. Each leaves one replayable step of its
// type and size; each step changes the pixels, and the tone curve's step,
// replayed by a scheme on the photo as opened, gives the pixels the dialog
// left (both read back through the history's swap file).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <vector>

#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "output/SchemeRunner.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"

namespace {

// Where things are in a 1280 x 800 window.
constexpr const char* kExposureButton = "87 280";
constexpr const char* kColourButton = "87 380";
constexpr const char* kEnhanceButton = "87 480";
constexpr const char* kCurveItem = "250 456";     // exposure menu
constexpr const char* kHSBCurveItem = "250 486";  // colour menu
constexpr const char* kSharpenSub = "250 645";    // enhance menu
constexpr const char* kBlurSub = "250 665";
constexpr const char* kAdvSharpenItem = "420 706";
constexpr const char* kAdvBlurItem = "420 686";
constexpr const char* kGradientItem = "250 715";
constexpr const char* kDiffuseItem = "250 735";

void WritePhoto(const std::string& path)
{
    constexpr int32_t w = 64, h = 48;
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = static_cast<uint8_t>((x * y) % 256);
            p[3] = 255;
        }
    }
    ASSERT_EQ(platform::WriteFramePng(path, bgra.data(), w, h, w * 4), 1);
}

std::string Open(const char* button, const char* item, const char* caption)
{
    return std::string("click ") + button + "\nmenu\nclick " + item + "\ndialog " + caption + "\n";
}

std::string OpenFromSubmenu(const char* sub, const char* item, const char* caption)
{
    return std::string("click ") + kEnhanceButton + "\nmenu\nmove " + sub + "\nwait 300\nclick " + sub +
           "\nmenu\nclick " + item + "\ndialog " + caption + "\n";
}

std::string SliderRight(int32_t slider)
{
    return "press " + std::to_string(slider) + "\nkey Right\nwait 200\nkey Right\nwait 500\n";
}

std::string Confirm(const char* frame)
{
    return std::string("dump ") + frame + ".png\npress OK\npopup none\nwait 300\n";
}

// The document's pixels after history entry i, read from the swap file.
bool PixelsAt(const StatusFlagPageData& page, size_t i, std::vector<uint8_t>& pixels)
{
    CBVDoc doc;
    HistoryStore store;
    store.m_doc = &doc;
    store.m_entries = page.entries;
    std::copy(page.swapPath.begin(), page.swapPath.end(), store.m_swapPath);
    for (size_t k = 0; k <= i; ++k) {
        if (ApplyHistoryEntry(store, static_cast<int32_t>(k)) != 1) return false;
    }
    const ImageBGRA16* image = doc.GetCurrentLayerImage();
    if (image == nullptr) return false;
    pixels.assign(reinterpret_cast<const uint8_t*>(image->data),
                  reinterpret_cast<const uint8_t*>(image->data) + image->byteSize);
    return true;
}

}  // namespace

TEST(ProgramCurveAndFilterDialogs, EachDialogFromItsMenuChangedOnceLeavesItsStep)
{
    ProgramRun run;
    WritePhoto(run.Out("photo.png"));
    const pid_t pid = run.Start(
        OpenPhotoScript("photo.png") +
        // The tone curve: the top end point dragged down the right edge (the
        // frame dumped first, so the box has drawn its points).
        Open(kExposureButton, kCurveItem, "dlgCurve") + "dump curve-open.png\nmove 286 241\nwait 200\n"
        "drag 286 241 286 320\nwait 800\n" + Confirm("curve") +
        // The hue curves: a saturation point dragged up.
        Open(kColourButton, kHSBCurveItem, "dlgHSBCurve") + "dump hsb-open.png\nmove 131 183\nwait 200\n"
        "drag 131 183 131 120\nwait 800\n" + Confirm("hsb") +
        OpenFromSubmenu(kSharpenSub, kAdvSharpenItem, "dlgAdvSharpen") + SliderRight(1130) + Confirm("sharpen") +
        OpenFromSubmenu(kBlurSub, kAdvBlurItem, "dlgBlur") + SliderRight(1130) + Confirm("blur") +
        Open(kEnhanceButton, kDiffuseItem, "dlgDiffuse") + SliderRight(1118) + Confirm("diffuse") +
        Open(kEnhanceButton, kGradientItem, "dlgGradient") + "press 1151\nwait 300\n" + SliderRight(1149) +
        Confirm("gradient") +
        "dump done.png\n"
        "signal done\n"
        "await never 60000\n",
        {}, {}, "filters");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(run.Out("done"), 120000)) << ReadBytes(run.Root() + "/filters.stderr");
    ::kill(pid, SIGKILL);
    run.Wait(pid, 30000, "filters");

    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadStatusFlagFile(run.TempFolder() + "/BVStatus.flg", pages), 1);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<HistoryEntry>& entries = pages[0].entries;
    ASSERT_EQ(entries.size(), 7u);  // the opening and six steps
    const struct {
        uint16_t type;
        uint32_t length;
    } expected[] = {{kStepCurve, 1 + 264}, {kStepHSBCurve, 792}, {kStepSharpen, 296},
                    {kStepBlur, 8},        {kStepDiffuse, 32},   {kStepGradient, 48}};
    std::vector<uint8_t> previous, pixels;
    ASSERT_TRUE(PixelsAt(pages[0], 0, previous));
    for (size_t i = 1; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].hasStep, 1) << i;
        EXPECT_EQ(entries[i].stepType, expected[i - 1].type) << i;
        EXPECT_EQ(entries[i].paramLength, expected[i - 1].length) << i;
        ASSERT_TRUE(PixelsAt(pages[0], i, pixels)) << i;
        EXPECT_NE(pixels, previous) << "step " << i << " changed no pixel";
        previous = pixels;
    }
    EXPECT_EQ(entries[1].Params()[0], 0);  // the master curve
    int32_t mode = -1;
    std::memcpy(&mode, entries[6].Params() + 4, 4);
    EXPECT_EQ(mode, 0);  // the graduated filter in colour mode

    // The curve step replayed by a scheme on the photo as the program opens
    // it, put through the same history snapshot, gives the dialog's pixels.
    CBVDoc opened;
    ASSERT_GE(opened.OpenImage(platform::ToUtf16(run.Out("photo.png"))), 1);
    ImageBGRA16* layer = opened.GetCurrentLayerImage();
    ASSERT_NE(layer, nullptr);
    ScopedImage<ImageBGRA16> source;
    ASSERT_EQ(CopyImageBGRA16(*source, layer), 1);
    SchemeDefinition scheme;
    scheme.steps.push_back(
        SchemeStep{kStepCurve, std::vector<uint8_t>(entries[1].Params(), entries[1].Params() + entries[1].paramLength)});
    CAutomationScheme runner;
    runner.SetImages(source.get(), layer, &scheme);
    ASSERT_EQ(runner.Run(), 1);
    HistoryStore direct;
    ASSERT_EQ(HistoryCreateSwapFileAt(direct, &opened, platform::ToUtf16(run.Root() + "/direct.his")), 1);
    ASSERT_EQ(HistoryAddStep(direct, kHistoryDocument, -1, u"direct", 0, 0, nullptr, 0), 1);
    CBVDoc replayed;
    direct.m_doc = &replayed;
    ASSERT_EQ(ApplyHistoryEntry(direct, 0), 1);
    const ImageBGRA16* want = replayed.GetCurrentLayerImage();
    ASSERT_NE(want, nullptr);
    ASSERT_TRUE(PixelsAt(pages[0], 1, pixels));
    ASSERT_EQ(pixels.size(), static_cast<size_t>(want->byteSize));
    EXPECT_EQ(std::memcmp(pixels.data(), want->data, pixels.size()), 0);
    direct.m_doc = &opened;
}
