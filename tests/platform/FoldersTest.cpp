/*
 * Checks how the folder functions choose paths from environment variables, the executable's place
 * and the user-dirs file, and how folders are made and measured. The functions are called again
 * after each change within one process, so they must look at the environment and the file afresh
 * instead of keeping an earlier answer.
 */
#include "platform/Folders.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform;


TEST(Folders, ProgramFolderFromEnvironmentElseBesideExecutable)
{
    {
        ScopedEnv home("BREVANT_HOME", "/opt/brevant");
        EXPECT_EQ(ProgramFolder(), "/opt/brevant/");
    }
    {
        ScopedEnv home("BREVANT_HOME", std::nullopt);
        const std::string exe = ExecutablePath();
        ASSERT_FALSE(exe.empty());
        EXPECT_EQ(ProgramFolder(), exe.substr(0, exe.find_last_of('/') + 1));
    }
}

TEST(Folders, ApplicationDataAndPerUserFolders)
{
    {
        // This value already ends in a slash and must not gain a second one, whereas /opt/brevant
        // above gains its first.
        ScopedEnv config("XDG_CONFIG_HOME", "/data/cfg/");
        EXPECT_EQ(AppDataFolder(), "/data/cfg/");
        EXPECT_EQ(UserDataFolder(), "/data/cfg/Brevant/");
        EXPECT_EQ(MakerDataFolder(), "/data/cfg/Marnaq Softwares/");
    }
    ScopedEnv config("XDG_CONFIG_HOME", "relative/is/ignored");
    ScopedEnv home("HOME", "/home/ann");
    EXPECT_EQ(AppDataFolder(), "/home/ann/.config/");
}

TEST(Folders, PicturesFolderFromUserDirsElseHomePictures)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
    ScopedEnv home("HOME", "/home/ann");
    // The configuration folder holds no user-dirs.dirs yet, so the fallback under HOME applies.
    EXPECT_EQ(PicturesFolder(), "/home/ann/Pictures/");
    WriteBytes(dir.File("user-dirs.dirs"),
               "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(PicturesFolder(), "/home/ann/Bilder/");
    // An absolute path is taken as it stands, without HOME in front.
    WriteBytes(dir.File("user-dirs.dirs"), "XDG_PICTURES_DIR=\"/srv/photos\"\n");
    EXPECT_EQ(PicturesFolder(), "/srv/photos/");
}

TEST(Folders, CreateFolderNeedsParentTreeMakesParents)
{
    TempDir dir;
    EXPECT_EQ(CreateFolder(dir.File("a/b")), 0);  // parent missing
    EXPECT_EQ(CreateFolder(dir.File("a")), 1);
    EXPECT_EQ(CreateFolder(dir.File("a")), 1);  // already there is fine
    EXPECT_EQ(CreateFolderTree(dir.File("x/y/z")), 1);
    EXPECT_EQ(FolderExists(dir.File("x/y/z")), 1);
    WriteBytes(dir.File("file"), "x");
    EXPECT_EQ(CreateFolder(dir.File("file")), 0);  // a file is no folder
    // A regular file in the middle of the path stops the tree, as nothing can be made below it.
    EXPECT_EQ(CreateFolderTree(dir.File("file/sub")), 0);
}

TEST(Folders, FreeDiskSpace)
{
    TempDir dir;
    EXPECT_GT(FreeDiskSpace(dir.Path()), 0);
    // Failure is -1, which keeps it apart from 0 for a full disk.
    EXPECT_EQ(FreeDiskSpace(dir.File("missing")), -1);
}
