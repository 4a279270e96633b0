// The wizard: it opens by itself after a photo opens while the setting asks
// for it, a tile shows its corrections in its place, and a choice runs its
// editing command (vivid colour opens its dialog). The check box stores the
// setting at once, and with it off the next photo opens without the wizard;
// the edit view's wizard button still opens it.
#include <gtest/gtest.h>

#include <string>

#include "program/ProgramHarness.h"
#include "support/TempDir.h"

namespace {

// The wizard centred in the 1280 x 800 window: its tile grid (60-pixel cells)
// starts at (280, 156).
std::string GridClick(int column, int row)
{
    return "click " + std::to_string(280 + column * 60 + 30) + " " + std::to_string(156 + row * 60 + 30) + "\n";
}

}  // namespace

TEST(ProgramWizard, OpensAfterAPhotoAndRunsTheChosenCorrection)
{
    ProgramRun run;
    run.UseDefaultSettings();
    ASSERT_TRUE(WriteSolidPng(run.Out("photo.png"), 400, 300, Pixel8{40, 120, 200, 255}));
    ASSERT_TRUE(WriteSolidPng(run.Out("second.png"), 300, 200, Pixel8{200, 120, 40, 255}));
    // A tile's change shows in the frames a little later on a busy machine:
    // each frame of the tiles is taken after a real pause.
    ScriptPauses pauses;
    std::string script = AnimationsOffScript() + "drop 600 56 photo.png\ndialog dlgWizard\nwait 800\n";
    script += pauses.Next() + "dump wizard.png\n";
    // Exposure: its three buttons in its place.
    script += GridClick(1, 1) + "wait 800\n";
    script += pauses.Next() + "dump exposure.png\n";
    // Colour: exposure comes back, colour's buttons show.
    script += GridClick(1, 4) + "wait 800\n";
    script += pauses.Next() + "dump colour.png\n";
    // The check box off, then vivid colour.
    script += "click 292 662\nwait 300\n" + GridClick(6, 6) +
              "dialog dlgVividColor\n"
              "wait 500\n"
              "dump vivid.png\n"
              "press Cancel\n"
              "popup none\n"
              // Now a photo opens without the wizard.
              "drop 600 56 second.png\n"
              "wait 1500\n"
              "check tabs 3\n"
              "check popup none\n"
              // The view's wizard button opens it; Close ends it.
              "click 301 94\n"
              "dialog dlgWizard\n"
              "dump button.png\n"
              "press 2\n"
              "popup none\n"
              "quit\n";
    const pid_t pid = run.Start(script, {}, {}, "wizard");
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run, 1000);
    const ProgramResult result = run.Wait(pid, 60000, "wizard");
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // The exposure tile (columns 0-3, rows 0-2) changed to its buttons and
    // came back when the colour tile opened; the colour tile (rows 3-5) the
    // other way round.
    const auto tile = [&run](const char* frame, int row0, int row1) {
        return MeanOver(run.Out(frame), 282, 158 + row0 * 60, 518, 154 + (row1 + 1) * 60);
    };
    EXPECT_GT(std::abs(tile("exposure.png", 0, 2) - tile("wizard.png", 0, 2)), 8);
    EXPECT_LT(std::abs(tile("exposure.png", 3, 5) - tile("wizard.png", 3, 5)), 1);
    EXPECT_LT(std::abs(tile("colour.png", 0, 2) - tile("wizard.png", 0, 2)), 1);
    // The colour tile may still be fading out on a loaded machine.
    EXPECT_GT(std::abs(tile("colour.png", 3, 5) - tile("wizard.png", 3, 5)), 3);
    const std::string registry = ReadBytes(run.RegistryFile());
    EXPECT_NE(registry.find("\"AutoWizard\"=dword:0"), std::string::npos) << registry;
}
