// The favourites manager as a user reaches it: a favourite added from the
// folder page's favourites button is there after a restart, the favourites
// menu's "Manage favourites..." renames it and, in a later run, deletes it;
// each change is in config.dat when the program has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "program/ProgramHarness.h"

namespace {

// The favourites' names in config.dat: u8 version, u16 count, then records
// of 2624 bytes starting with the name's 32 UTF-16 units.
std::vector<std::u16string> FavouriteNames(const std::string& configDat)
{
    std::ifstream in(configDat, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return at + 2 <= b.size() ? size_t(uint8_t(b[at])) | size_t(uint8_t(b[at + 1])) << 8 : 0; };
    std::vector<std::u16string> names;
    const size_t count = u16(1);
    for (size_t i = 0, at = 3; i < count && at + 2624 <= b.size(); ++i, at += 2624) {
        std::u16string name;
        for (size_t k = 0; k < 32 && u16(at + 2 * k) != 0; ++k) name.push_back(static_cast<char16_t>(u16(at + 2 * k)));
        names.push_back(name);
    }
    return names;
}

}  // namespace

TEST(ProgramFavourites, AddRenameAndDeleteSurviveARestart)
{
    ProgramRun run;
    std::filesystem::create_directories(run.Root() + "/home/Pictures");
    // With no favourites the button adds the shown folder at once, under
    // the name the user gives (the folder's, as offered).
    ProgramResult r = run.RunScript("wait 1500\n"
                                    "click 293 88\n"
                                    "dialog AddFav2\n"
                                    "press OK\n"
                                    "popup none\n"
                                    "quit\n");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(FavouriteNames(run.ConfigDat()), std::vector<std::u16string>{u"Pictures"});

    // The menu now offers the manager; its Rename renames in place.
    const std::string openManager = "wait 1500\n"
                                    "click 293 88\n"
                                    "menu\n"
                                    "dump menu.png\n"
                                    "click 380 110\n"
                                    "dialog \"Manage favourites\"\n"
                                    "wait 300\n";
    r = run.RunScript(openManager +
                      "dump manager.png\n"
                      "press 1006\n"
                      "dialog AddFav2\n"
                      "key End\n"
                      "text \" 2024\"\n"
                      "press OK\n"
                      "dialog \"Manage favourites\"\n"
                      "wait 300\n"
                      "dump renamed.png\n"
                      "press OK\n"
                      "popup none\n"
                      "quit\n");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(FavouriteNames(run.ConfigDat()), std::vector<std::u16string>{u"Pictures 2024"});
    EXPECT_GT(MeanFrameDifference(run.Out("manager.png"), run.Out("renamed.png")), 0.01);

    // Delete, in a later run: the list is empty and stays so.
    r = run.RunScript(openManager +
                      "press 1007\n"
                      "wait 300\n"
                      "dump deleted.png\n"
                      "press OK\n"
                      "popup none\n"
                      "quit\n");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_TRUE(FavouriteNames(run.ConfigDat()).empty());
}
