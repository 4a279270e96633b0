// The edit page's right-hand panels as a user works them, headless by
// script: a layer added from a file, its blend mode and opacity set in its
// row, everything selected, feathered, stored as a named mask, dropped and
// loaded back, and two steps undone from the history panel.
#include <gtest/gtest.h>

#include <string>

#include "program/ProgramHarness.h"

namespace {

const std::string kStart =
    "screen 1280 800\n"
    "wait 1500\n"
    "post 21006\n"
    "dialog dlgSettings\n"
    "press 1219\n"
    "press OK\n"
    "popup none\n";

}  // namespace

TEST(ProgramPanels, LayerRowMaskAndUndoFromTheHistoryPanel)
{
    ProgramRun run;
    const ProgramResult result = run.RunScript(
        kStart +
        "drop 600 56 " BREVANT_SOURCE_DIR "/resources/skin/film.png\n"
        "wait 1000\n"
        "check tabs 2\n"
        // New layer, from a file.
        "choose " BREVANT_SOURCE_DIR "/resources/skin/adjust.png\n"
        "post 23012\n"
        "wait 1000\n"
        "dump added.png\n"
        // Its row (on top): the blend box opens the blend menu, multiply is its fourth item;
        // then the opacity bar at its middle.
        "move 1200 250\n"
        "move 1205 254\n"
        "click 1205 254\n"
        "wait 500\n"
        "move 1182 321\n"
        "click 1182 321\n"
        "wait 500\n"
        "move 1200 267\n"
        "move 1202 267\n"
        "click 1202 267\n"
        "wait 500\n"
        "dump opacity.png\n"
        // Select all, feather by 8, store it as mask "01", select none, load it back.
        "key ctrl+a\n"
        "wait 300\n"
        "post 16004\n"
        "wait 500\n"
        "text \"8\"\n"
        "press OK\n"
        "wait 500\n"
        "click 1090 507\n"
        "wait 500\n"
        "press OK\n"
        "wait 500\n"
        "key ctrl+d\n"
        "wait 300\n"
        "dblclick 1180 537\n"
        "wait 500\n"
        // The history panel, opened by its title: undo twice.
        "move 1160 592\n"
        "wait 300\n"
        "click 1160 592\n"
        "wait 800\n"
        "dump history.png\n"
        "click 1090 497\n"
        "wait 300\n"
        "click 1090 497\n"
        "wait 800\n"
        "dump undone.png\n"
        "quit\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    // The feather and mask-name dialogs came (press OK needs a dialog on top);
    // the frames of each step are kept for a look (BREVANT_TEST_FRAMES).
}
