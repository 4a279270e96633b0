// The in/out matting page as a user works it, headless by script: a photo of
// a subject on a busy background (made here) is opened, the page is opened
// from its menu command, an inside and an outside polygon are clicked in,
// the mask is created, and OK with the "duplicate" card adds the cut-out as
// a new layer. The layer is saved as PNG and checked; one undo takes the
// whole step back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/RunPython.h"

namespace {

constexpr int32_t kPhotoWidth = 800;
constexpr int32_t kPhotoHeight = 600;

// The view shows the photo at 100 %, centred: its centre at window
// (515, 449); the right column's parameter page starts at window (1025, 102).
constexpr WindowPoint kCentre{515, 449};

const std::string kDuplicateCard = "786 458";

std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

const std::string kSaveLayer =
    "choose OUT\n"
    "move 1090 367\n"
    "click 1090 367\n"
    "wait 500\n";

// The marks of a disc (centre 400, 300, radius 180) in an 800 x 600 photo:
// an octagon well inside, one around it, and create.
std::string MarkDiscAndCreate()
{
    return InOutMarksScript(Octagon(kCentre, 120, 120), Octagon(kCentre, 215, 215));
}

struct Png {
    std::vector<uint8_t> bgra;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t Alpha(int32_t x, int32_t y) const { return bgra[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

}  // namespace

TEST(ProgramInOutMatting, MarkedSubjectBecomesOneNewLayer)
{
    ProgramRun run;
    const std::string photo = run.Out("busy.png");
    ASSERT_TRUE(WriteBusyBackgroundPhoto(photo, false));
    const std::string cut = run.Out("cutout.png");
    const std::string undone = run.Out("undone.png");
    const std::string open = std::string(OpenPhotoScript(photo)).insert(std::string("screen 1280 800\n").size(),
                                                                        "timeout 600000\n");
    const std::string script = open +
        "post 23002\n"
        "wait 1000\n"
        "check tabs 3\n"
        "check caption pageInout\n"
        "dump opened.png\n" +
        InOutMarksScript(Octagon(kCentre, 170, 140), Octagon(kCentre, 235, 205)) +
        // OK waits for the run behind a small box.
        "move 1098 765\n"
        "click 1098 765\n"
        "dialog dlgAfterMatting\n"
        "wait 300\n"
        "dump aftermatting.png\n"
        "move " + kDuplicateCard + "\n"
        "click " + kDuplicateCard + "\n"
        "popup none\n"
        "wait 500\n"
        "check tabs 2\n"
        "dump done.png\n" +
        Replace(kSaveLayer, "OUT", cut) +
        "key ctrl+z\n"
        "wait 500\n" +
        Replace(kSaveLayer, "OUT", undone) + "quit\n";
    const ProgramResult result = run.RunScript(script, {}, 280000);
    ASSERT_EQ(result.exitCode, 0) << result.errors;

    // The new layer: the subject cut out, cropped to what is not
    // transparent, which lies within the outer mark.
    Png layer;
    ASSERT_EQ(platform::ReadFramePng(cut, layer.bgra, layer.width, layer.height), 1);
    EXPECT_LE(layer.width, 471);
    EXPECT_LE(layer.height, 411);
    EXPECT_GE(layer.width, 380);
    EXPECT_GE(layer.height, 320);
    int64_t clear = 0, opaque = 0;
    for (int32_t y = 0; y < layer.height; ++y) {
        for (int32_t x = 0; x < layer.width; ++x) {
            clear += layer.Alpha(x, y) == 0;
            opaque += layer.Alpha(x, y) == 255;
        }
    }
    // The ellipse fills about pi / 4 of its box: the rest is background.
    const int64_t area = static_cast<int64_t>(layer.width) * layer.height;
    EXPECT_GT(clear, area / 10);
    EXPECT_GT(opaque, area / 2);
    EXPECT_EQ(layer.Alpha(layer.width / 2, layer.height / 2), 255);
    EXPECT_EQ(layer.Alpha(2, 2), 0);

    // One undo: the active layer is the untouched photo again.
    Png before;
    ASSERT_EQ(platform::ReadFramePng(undone, before.bgra, before.width, before.height), 1);
    EXPECT_EQ(before.width, kPhotoWidth);
    EXPECT_EQ(before.height, kPhotoHeight);
    EXPECT_EQ(before.Alpha(0, 0), 255);
}

// A host hands a picture over for in/out matting ("i2"): the page opens by
// itself, and OK writes the cut-out's alpha back into the transfer file.
TEST(ProgramInOutMatting, HostHandOffCutsOutFromTheMarks)
{
    ProgramRun run;
    const std::string transfer = run.Out("transfer.raw");
    const std::string write = R"(
import sys, struct
import numpy as np
path = sys.stdin.read().strip()
h, w = 600, 800
rng = np.random.default_rng(5)
img = (np.kron(rng.integers(0, 256, (h // 20, w // 20, 3)), np.ones((20, 20, 1))) * 257).astype(np.uint16)
yy, xx = np.mgrid[0:h, 0:w]
disc = (xx - 400) ** 2 + (yy - 300) ** 2 <= 180 ** 2
img[disc] = (200 * 257, 120 * 257, 60 * 257)
img = np.dstack([img, np.full((h, w), 65535, np.uint16)])
with open(path, 'wb') as f:
    f.write(struct.pack('<iiB', w, h, 4))
    f.write(img.astype('<u2').tobytes())
)";
    bool ok = false;
    RunPython(write, transfer, ok);
    ASSERT_TRUE(ok);
    const ProgramResult result = run.RunScript(AnimationsOffScript() +
                                                   "timeout 600000\n"
                                                   "wait 500\n"
                                                   "check tabs 1\n"
                                                   "check caption pageInout\n" +
                                                   MarkDiscAndCreate() +
                                                   "move 1098 765\n"
                                                   "click 1098 765\n",
                                               {"i2", transfer}, 280000);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    const std::string check = R"(
import sys, numpy as np
data = open(sys.stdin.read().strip(), 'rb').read()
w, h = np.frombuffer(data[:8], '<i4').tolist()
px = np.frombuffer(data[9:], '<u2').reshape(h, w, data[8]).astype(int)
print((w, h, data[8]), px[300, 400, 3] > 65000, px[300, 260, 3] > 65000, px[20, 20, 3] < 1000, px[300, 610, 3] < 1000)
)";
    EXPECT_EQ(RunPython(check, transfer, ok), "(800, 600, 4) True True True True\n");
}
