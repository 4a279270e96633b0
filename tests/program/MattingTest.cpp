// The chroma-key page as a user works it, headless by script: a photo of a
// subject before a blue backdrop (made here) is opened, the matting page is
// opened from its menu command, the backdrop is picked with the picker, the
// sensitivity is raised three times while the run goes on, and OK adds the
// cut-out as a new layer. The layer is saved as PNG and compared with the
// algorithm run directly with the same key and settings; one undo takes the
// whole step back.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "app/CurveBox.h"
#include "core/BVDoc.h"
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "core/ProjectFile.h"
#include "matting/Chromakey.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"
#include "support/RunPython.h"

namespace {

constexpr int32_t kPhotoWidth = 2000;
constexpr int32_t kPhotoHeight = 1500;

// The screen: the matting page's view shows the photo at 100 % from its
// top-left at window (13, 114); the picker button, the sensitivity slider's
// plus button and OK are in the right column.
// (The matting runs of a loaded machine may take long: a long timeout after
// the window's size.)
const std::string kOpen = std::string(OpenPhotoScript("PHOTO")).insert(std::string("screen 1280 800\n").size(),
                                                                       "timeout 600000\n");

// The cards of the centred after-matting dialog.
const std::string kDuplicateCard = "786 458";
const std::string kChangeBackgroundCard = "567 316";

const std::string kOpenAndCut = kOpen + ChromaKeyCutScript() +
    "dump aftermatting.png\n"
    "move " + kDuplicateCard + "\n"
    "click " + kDuplicateCard + "\n"
    "popup none\n"
    "wait 500\n"
    "check tabs 2\n"
    "dump done.png\n";

// The layer panel's save button writes the active layer.
const std::string kSaveLayer =
    "choose OUT\n"
    "move 1090 367\n"
    "click 1090 367\n"
    "wait 500\n";

struct Png {
    std::vector<uint8_t> bgra;
    int32_t width = 0;
    int32_t height = 0;
};

bool ReadPng(const std::string& path, Png& png)
{
    return platform::ReadFramePng(path, png.bgra, png.width, png.height) == 1;
}

std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

}  // namespace

TEST(ProgramMatting, ChromaKeyCutOutBecomesOneNewLayer)
{
    ProgramRun run;
    const std::string photo = run.Out("bluescreen.png");
    ASSERT_TRUE(WriteBlueScreenPhoto(photo));
    const std::string cut = run.Out("cutout.png");
    const std::string undone = run.Out("undone.png");
    const std::string script = Replace(kOpenAndCut, "PHOTO", photo) + Replace(kSaveLayer, "OUT", cut) +
                               "key ctrl+z\n"
                               "wait 500\n"
                               "dump after-undo.png\n" +
                               Replace(kSaveLayer, "OUT", undone) + "quit\n";
    const ProgramResult result = run.RunScript(script, {}, 280000);
    ASSERT_EQ(result.exitCode, 0) << result.errors;

    // The algorithm run directly on the same pixels, key and settings.
    CBVDoc doc;
    ASSERT_NE(doc.OpenImage(platform::ToUtf16(photo)), 0);
    ImageBGRA16& source = doc.GetLayer(0)->m_pixels;
    ChromakeyParams params;
    InitChromakeyParams(params);
    params.keyColors[0] = SampleAverageColor(&source, 5, 87, 36);
    params.keyCount = 1;
    params.sensitivity = 53;
    ScopedImage<ImageBGRA16> expected;
    CChromakey key;
    key.SetImages(&source, expected.get(), &params);
    ASSERT_EQ(key.Run(), 1);
    // The settings before the three changes give another cut-out, so the
    // comparison below tells which run the layer came from.
    ChromakeyParams first = params;
    first.sensitivity = 50;
    ScopedImage<ImageBGRA16> firstRun;
    CChromakey firstKey;
    firstKey.SetImages(&source, firstRun.get(), &first);
    ASSERT_EQ(firstKey.Run(), 1);
    int64_t differ = 0;
    for (int64_t i = 0; i < expected->pixelCount; ++i) {
        differ += std::abs((expected->Pixels()[i].a >> 8) - (firstRun->Pixels()[i].a >> 8)) > 1;
    }
    ASSERT_GT(differ, 1000);

    // The new layer is the cut-out cropped to its non-transparent pixels.
    int32_t left = kPhotoWidth, top = kPhotoHeight, right = 0, bottom = 0;
    for (int32_t y = 0; y < kPhotoHeight; ++y) {
        for (int32_t x = 0; x < kPhotoWidth; ++x) {
            if (expected->Row(y)[x].a == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    Png layer;
    ASSERT_TRUE(ReadPng(cut, layer));
    ASSERT_EQ(layer.width, right - left);
    ASSERT_EQ(layer.height, bottom - top);
    int64_t off = 0;
    for (int32_t y = 0; y < layer.height; ++y) {
        for (int32_t x = 0; x < layer.width; ++x) {
            const int32_t want = expected->Row(top + y)[left + x].a >> 8;
            const int32_t got = layer.bgra[(static_cast<size_t>(y) * layer.width + x) * 4 + 3];
            if (std::abs(want - got) > 1) ++off;
        }
    }
    EXPECT_EQ(off, 0);
    // Some backdrop was keyed out and the subject kept.
    EXPECT_LT(layer.width, kPhotoWidth);

    // One undo: the active layer is the untouched photo again.
    Png before;
    ASSERT_TRUE(ReadPng(undone, before));
    EXPECT_EQ(before.width, kPhotoWidth);
    EXPECT_EQ(before.height, kPhotoHeight);
    EXPECT_EQ(before.bgra[3], 255);
}

// The after-matting question: Discard asks first (No keeps the dialog, Yes
// leaves the document untouched); a second cut-out goes onto a new
// background chosen in the file chooser, which becomes the document's
// canvas, read back from the page's history the way crash recovery does.
TEST(ProgramMatting, DiscardKeepsTheDocumentAndANewBackgroundTakesTheCutOut)
{
    ProgramRun run;
    const std::string photo = run.Out("bluescreen.png");
    ASSERT_TRUE(WriteBlueScreenPhoto(photo));
    const std::string background = run.Out("beach.png");
    ASSERT_TRUE(WriteSolidPng(background, 2400, 1800, Pixel8{200, 160, 40, 255}));
    const std::string script = Replace(kOpen, "PHOTO", photo) + ChromaKeyCutScript() +
                               "press 2\n"
                               "box cancelmatwar No\n"
                               "wait 300\n"
                               "press 2\n"
                               "box cancelmatwar Yes\n"
                               "popup none\n"
                               "wait 500\n"
                               "check tabs 2\n"
                               "dump discarded.png\n" +
                               ChromaKeyCutScript() + "choose " + background + "\n" +
                               "move " + kChangeBackgroundCard + "\n"
                               "click " + kChangeBackgroundCard + "\n"
                               "popup none\n"
                               "wait 500\n"
                               "check tabs 2\n"
                               "dump changed.png\n"
                               "signal done\n"
                               "await never 60000\n";
    const pid_t pid = run.Start(script, {}, {}, "change");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(run.Out("done"), 280000)) << ReadBytes(run.Root() + "/change.stderr");
    ::kill(pid, SIGKILL);
    run.Wait(pid, 30000, "change");

    // The opening and one step: the discarded cut-out left no trace.
    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadStatusFlagFile(run.TempFolder() + "/BVStatus.flg", pages), 1);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].entries.size(), 2u);
    CBVDoc replayed;
    HistoryStore store;
    store.m_doc = &replayed;
    store.m_entries = pages[0].entries;
    const std::u16string& swap = pages[0].swapPath;
    std::copy(swap.begin(), swap.end(), store.m_swapPath);
    ASSERT_EQ(ApplyHistoryEntry(store, 0), 1);
    EXPECT_EQ(replayed.LayerCount(), 1);
    EXPECT_EQ(replayed.m_width, kPhotoWidth);
    ASSERT_EQ(ApplyHistoryEntry(store, 1), 1);
    // The background's canvas with the cut-out centred on it.
    EXPECT_EQ(replayed.m_width, 2400);
    EXPECT_EQ(replayed.m_height, 1800);
    ASSERT_EQ(replayed.LayerCount(), 2);
    const CBVLayer* bottom = replayed.GetLayer(0);
    EXPECT_EQ(bottom->m_pixels.width, 2400);
    // The background's colour as the program opens the file and the
    // history's snapshot packs it.
    CBVDoc beach;
    ASSERT_NE(beach.OpenImage(platform::ToUtf16(background)), 0);
    const Pixel16 want = UnpackPixelWord(PackPixelWord(beach.GetLayer(0)->m_pixels.Row(0)[0]));
    const Pixel16 corner = bottom->m_pixels.Row(0)[0];
    EXPECT_EQ(std::make_tuple(corner.b, corner.g, corner.r), std::make_tuple(want.b, want.g, want.r));
    const CBVLayer* subject = replayed.GetLayer(1);
    EXPECT_EQ(subject->m_x, (2400 - kPhotoWidth) / 2);
    EXPECT_EQ(subject->m_y, (1800 - kPhotoHeight) / 2);
    EXPECT_EQ(subject->m_pixels.width, kPhotoWidth);
    // The subject's middle is kept, the backdrop's corner keyed out.
    EXPECT_GT(subject->m_pixels.Row(800)[1000].a, 60000);
    EXPECT_LT(subject->m_pixels.Row(10)[10].a, 1000);
}
