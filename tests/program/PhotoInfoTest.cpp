// The photo information of an opened photo, from the edit page's "Photo
// Property" command (the view's info button): the album's information dialog
// on the photo's file; once the file is gone, a message instead of a dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"

TEST(ProgramPhotoInfo, InfoShowsTheFilesDataAndAGoneFileGetsAMessage)
{
    ProgramRun run;
    const std::string photo = run.Out("photo.jpg");
    ASSERT_EQ(std::system(("convert -size 64x48 gradient:red-blue '" + photo + "' && exiftool -q -overwrite_original " +
                           "-Make=Cam -Model=Box '" + photo + "'")
                              .c_str()),
              0);
    const pid_t pid = run.Start(OpenPhotoScript("photo.jpg") +
                                    "click 341 94\n"  // the info button of the view's top panel
                                    "dialog \"Photo information...\"\n"
                                    "wait 500\n"
                                    "dump info.png\n"
                                    "key Escape\n"
                                    "popup none\n"
                                    "signal shown\n"
                                    "await removed\n"
                                    "post 18002\n"
                                    "box \"The photo information of this file cannot be read.\" OK\n"
                                    "signal done\n"
                                    "quit\n",
                                {}, {}, "info");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(run.Out("shown"), 60000)) << ReadBytes(run.Root() + "/info.stderr");
    ASSERT_EQ(std::remove(photo.c_str()), 0);
    WriteBytes(run.Out("removed"), "");
    EXPECT_TRUE(WaitForFile(run.Out("done"), 60000)) << ReadBytes(run.Root() + "/info.stderr");
    const ProgramResult result = run.Wait(pid, 30000, "info");
    EXPECT_EQ(result.exitCode, 0) << result.errors;
}
