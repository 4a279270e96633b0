// Cutting a subject out of a busy photo from start to end, headless by
// script, as a user does it: the photo is chosen in the album and opened
// with "Edit", taken once more as a layer from its file (a background layer
// cannot hold transparency), the in/out matting page is opened from the
// Masking button's menu, the subject is marked roughly inside and outside,
// the mask is created, a patch of the backdrop that the matting took for
// the subject is brushed away with the mask brush (Shift held), and OK with
// "Separate" puts the subject on a layer of its own while the photo's layer
// keeps only the background. Both layers are saved as PNG from the save
// dialog; Pillow reads their alpha.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program/ProgramHarness.h"
#include "support/RunPython.h"

namespace {

// Where things are in a 1280 x 800 window.
constexpr const char* kPngCard = "585 480";        // save dialog tile
constexpr const char* kSeparateCard = "639 458";   // after-matting dialog
constexpr const char* kSecondLayerRow = "1215 325";
// The in/out page shows the 800 x 600 photo at 100 % with its top-left at
// window (115, 149).
constexpr int32_t kLeft = 115;
constexpr int32_t kTop = 149;

std::string At(int32_t x, int32_t y) { return std::to_string(kLeft + x) + " " + std::to_string(kTop + y); }

// The patch of subject colour beside the ellipse (image columns 596 to 619,
// rows 290 to 309), erased by drags of the mask brush with Shift held.
std::string ErasePatchScript()
{
    std::string s = "move 1076 514\nclick 1076 514\npopup none\n"  // the mask brush: waits for the run
                    "wait 300\ndump scratch.png\nwait 300\ndump created.png\n";
    for (int32_t row = 288; row <= 312; row += 4) s += "drag " + At(592, row) + " " + At(624, row) + " shift\n";
    return s + "wait 300\ndump scratch.png\nwait 300\ndump brushed.png\n";
}

}  // namespace

TEST(ProgramInOutWorkflow, AlbumToSeparatedSubjectSavedAsPng)
{
    ProgramRun run;
    const std::string folder = run.Root() + "/home/Pictures/Shots";
    std::filesystem::create_directories(folder);
    const std::string photo = folder + "/busy.png";
    ASSERT_TRUE(WriteBusyBackgroundPhoto(photo));

    ScriptPauses pauses;
    std::string script = AnimationsOffScript() + "timeout 600000\n" + AlbumEditFirstPhotoScript(pauses) +
                         // The layer panel's new-layer button: "Load layer from file...".
                         "choose " + photo + "\nclick 1090 254\nmenu\nclick 1000 278\npopup none\nwait 1000\n"
                         "dump layered.png\n"
                         // The Masking button: "In/out matting".
                         "click 100 555\nmenu\nclick 230 545\npopup none\nwait 1000\n"
                         "check tabs 3\ncheck caption pageInout\n";
    const WindowPoint centre{kLeft + 400, kTop + 300};
    script += InOutMarksScript(Octagon(centre, 165, 135), Octagon(centre, 240, 210));
    script += ErasePatchScript();
    // OK waits for the run; the choice: "Separate".
    script += std::string("move 1098 765\nclick 1098 765\ndialog dlgAfterMatting\nwait 300\nmove ") + kSeparateCard +
              "\nclick " + kSeparateCard + "\npopup none\nwait 500\ncheck tabs 2\ndump separated.png\n";
    script += SaveFromDialogScript(kPngCard, "subject.png");
    script += std::string("move ") + kSecondLayerRow + "\nclick " + kSecondLayerRow + "\nwait 500\n";
    script += SaveFromDialogScript(kPngCard, "background.png") + "quit\n";
    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    const ProgramResult r = run.Wait(pid, 280000);
    ASSERT_EQ(r.exitCode, 0) << r.errors;

    // Pillow: the subject is cropped to what it covers and lies inside the
    // outer mark; the photo's layer keeps the whole size. Where the subject
    // lies over it, their alphas add up to full opacity (the separate step
    // keeps exactly the rest), found at one placement; the subject's middle is
    // opaque and the photo's layer clear there, its corners and the brushed
    // patch stay with the background.
    EXPECT_EQ(SeparatedLayersReport(run.Out("subject.png"), run.Out("background.png")),
              "RGBA RGBA 800 600\nTrue True\nfit\n255 True True\n0 255 255 255 255\n");

    // The frames: the matting kept the patch (orange in the view), the brush
    // took it away and left the subject's middle alone.
    const std::string frames = R"(
import sys
import numpy as np
from PIL import Image
out = sys.stdin.read().strip()
def orange(name, x, y):
    f = np.array(Image.open(out + '/' + name).convert('RGB'))[149 + y - 6:149 + y + 6, 115 + x - 6:115 + x + 6].astype(int)
    return int((f[:, :, 0] - f[:, :, 2] > 80).sum())
print(orange('created.png', 608, 300), orange('brushed.png', 608, 300), orange('brushed.png', 400, 300))
)";
    bool ok = false;
    EXPECT_EQ(RunPython(frames, run.Out(""), ok), "144 0 144\n");
}
