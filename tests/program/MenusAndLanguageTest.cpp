// The edit page's menus as a user meets them, headless: a photo dropped on
// the window opens an edit page; a click on an adjust-strip button opens its
// menu at the button's top-right corner, and an item of it runs its command
// (the brightness and contrast dialog). Choosing another language in the
// main menu asks for a restart, and the next start shows the texts in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"

namespace {

// The page area of the main tab frame starts at (13, 74) in the window; the
// strip's buttons span x 25 to 150 of the page.
constexpr int kPageX = 13;
constexpr int kPageY = 74;
constexpr int kButtonX = kPageX + 80;
constexpr int kMenuButtonY = kPageY + 20;       // the main menu button, 0..40
constexpr int kExposureButtonY = kPageY + 190;  // exposure, 140..240 (Brevant edition)
// The exposure menu opens at the button's top-right corner (page x 150,
// page y 140). Its rows: four of 20, a separator of 10, two of 20, a
// separator, then "menuExBricon".
constexpr int kMenuX = kPageX + 150;
constexpr int kMenuY = kPageY + 140;
constexpr int kBriconRowY = kMenuY + 1 + 4 * 20 + 10 + 2 * 20 + 10 + 10;
// The main menu opens at the menu button's top-right (page y 0); its third
// row opens the help-and-settings menu to its right, level with that row:
// help, a separator, the built-in language, then the language files by name
// (only Deutsch). The main menu is 210 pixels wide in English with the
// shipped font; the clicks 40 pixels into the sub-menu hold while it is
// narrower than 250 (the German one is).
constexpr int kHelpSettingsRowY = kPageY + 1 + 2 * 20 + 10;
constexpr int kSubmenuX = kMenuX + 210 + 1;
constexpr int kSubmenuY = kPageY + 41;
constexpr int kBuiltInLanguageRowY = kSubmenuY + 1 + 20 + 10 + 10;
constexpr int kDeutschRowY = kBuiltInLanguageRowY + 20;

std::string At(int x, int y)
{
    return std::to_string(x) + " " + std::to_string(y);
}

void WritePhoto(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<uint8_t> bgra(static_cast<size_t>(64) * 48 * 4);
    for (size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = static_cast<uint8_t>(i / 4 % 64 * 4);
        bgra[i + 1] = static_cast<uint8_t>(i / 256 * 5);
        bgra[i + 2] = 160;
        bgra[i + 3] = 255;
    }
    ASSERT_EQ(platform::WriteFramePng(path, bgra.data(), 64, 48, 64 * 4), 1);
}

const std::string kOpenPhoto =
    "screen 1280 800\n"
    "wait 1500\n"
    "drop 640 60 photo.png\n"
    "wait 1000\n"
    "check tabs 2\n";
const std::string kClose =
    "click 1262 15\n"
    "box closeProgram Yes\n";

}  // namespace

TEST(ProgramMenus, AdjustStripButtonOpensItsMenuAtTheButtonAndRunsACommand)
{
    ProgramRun run;
    WritePhoto(run.Out("photo.png"));
    const ProgramResult result = run.RunScript(
        kOpenPhoto +
        "click " + At(kButtonX, kExposureButtonY) + "\n"
        "popup 100\n"
        "dump exposure-menu.png\n"
        // A click on the row where the menu must have its item, right of
        // and below the button's top-right corner, opens the dialog.
        "click " + At(kMenuX + 40, kBriconRowY) + "\n"
        "dialog dlgBriCon Cancel\n"
        "popup none\n" +
        kClose);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors.find("script line"), std::string::npos) << result.errors;
}

TEST(ProgramMenus, LanguageChosenInTheMainMenuShowsAfterARestart)
{
    ProgramRun run;
    WritePhoto(run.Out("photo.png"));
    // The main menu opens at the menu button's top-right corner: file, edit,
    // then help and settings, whose sub-menu opens under the pointer and
    // lists help, the built-in language and the language files by name.
    const std::string openHelpAndSettings =
        "click " + At(kButtonX, kMenuButtonY) + "\n"
        "popup 100\n"
        "wait 1000\n"
        "click " + At(kMenuX + 30, kHelpSettingsRowY) + "\n"
        "wait 300\n";
    const std::string chooseSecondLanguageItem = openHelpAndSettings + "click " + At(kSubmenuX + 40, kDeutschRowY) + "\n";
    ProgramResult result = run.RunScript(kOpenPhoto + chooseSecondLanguageItem +
                                         "box \"The new language is used the next time the program starts.\" OK\n" +
                                         kClose);
    ASSERT_EQ(result.exitCode, 0) << result.errors;

    // The next start is in German: the dialog's caption, and the question
    // after choosing the built-in language again.
    result = run.RunScript(kOpenPhoto +
                           "click " + At(kButtonX, kExposureButtonY) + "\n"
                           "popup 100\n"
                           "click " + At(kMenuX + 40, kBriconRowY) + "\n"
                           "dialog \"Helligkeit und Kontrast\" Cancel\n"
                           "popup none\n" +
                           openHelpAndSettings + "click " + At(kSubmenuX + 40, kBuiltInLanguageRowY) + "\n"
                           "box \"Die neue Sprache wird beim nächsten Programmstart verwendet.\" OK\n" +
                           kClose);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors.find("script line"), std::string::npos) << result.errors;
}
