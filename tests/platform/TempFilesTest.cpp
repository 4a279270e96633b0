#include "platform/TempFiles.h"

#include "platform/File.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::string BaseName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.find_last_of('/') + 1);
}

time_t LocalTime(int year, int month, int day, int hour)
{
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    return mktime(&t);
}

void Touch(const std::string& path, time_t mtime)
{
    WriteBytes(path, "x");
    timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A subfolder left by a run that ended without cleaning up.
std::string MakeDeadInstance(const std::string& root, const std::string& name)
{
    const std::string folder = root + "/" + name + "/";
    fs::create_directories(folder);
    WriteBytes(folder + "lock", "");
    return folder;
}

}  // namespace

TEST(TempFiles, RootIsMadePrivateAndMustBeOurFolder)
{
    TempDir dir;
    CTempArea area(dir.File("cache/Brevant/tmp"));
    ASSERT_EQ(area.Init(), 1);
    struct stat st {};
    ASSERT_EQ(stat(dir.File("cache/Brevant/tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::create_directory(dir.File("wide"));
    chmod(dir.File("wide").c_str(), 0777);
    CTempArea wide(dir.File("wide"));
    ASSERT_EQ(wide.Init(), 1);
    ASSERT_EQ(stat(dir.File("wide").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::create_directory(dir.File("elsewhere"));
    fs::create_directory_symlink(dir.File("elsewhere"), dir.File("link"));
    CTempArea linked(dir.File("link"));
    EXPECT_EQ(linked.Init(), 0);
    EXPECT_EQ(linked.MakeTempFileName("his"), "");

    WriteBytes(dir.File("plain"), "x");
    CTempArea notFolder(dir.File("plain"));
    EXPECT_EQ(notFolder.Init(), 0);

    // Someone else's folder is never used (only root can set one up here).
    if (geteuid() == 0) {
        fs::create_directory(dir.File("theirs"));
        ASSERT_EQ(chown(dir.File("theirs").c_str(), 65534, 65534), 0);
        CTempArea theirs(dir.File("theirs"));
        EXPECT_EQ(theirs.Init(), 0);
    }
}

TEST(TempFiles, NamesFollowFormatAndStayUniqueInOneSecond)
{
    TempDir dir;
    CTempArea area(dir.Path());
    const std::string first = area.MakeTempFileName("his", 1765970000);
    const std::string second = area.MakeTempFileName("his", 1765970000);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(BaseName(first), "his1765970000.bvtmp");
    EXPECT_NE(first, second);
    EXPECT_EQ(FolderOf(first), area.InstanceFolder());
    EXPECT_EQ(area.InstanceFolder().rfind(area.Root(), 0), 0u);
    // No file is made; the caller creates it.
    EXPECT_FALSE(PathExists(first));

    // A name already on disk (left by someone else) is never handed out.
    WriteBytes(area.InstanceFolder() + "pagemem1765970100.bvtmp", "x");
    const std::string third = area.MakeTempFileName("pagemem", 1765970100);
    EXPECT_NE(BaseName(third), "pagemem1765970100.bvtmp");

    // After 2038 the low 32 bits read as a negative number.
    EXPECT_EQ(BaseName(area.MakeTempFileName("test", 0x80000005LL)), "test-2147483643.bvtmp");
    // Names have at most 63 characters; a prefix that cannot fit is refused.
    EXPECT_EQ(area.MakeTempFileName(std::string(60, 'p'), 1), "");
    EXPECT_EQ(area.MakeTempFileName("../x", 1), "");
    EXPECT_EQ(area.OwnNames().size(), 4u);
}

TEST(TempFiles, DeleteOwnTempFilesRemovesOnlyThisRunsNames)
{
    TempDir dir;
    CTempArea area(dir.Path());
    const std::string made = area.MakeTempFileName("his", 100);
    const std::string neverCreated = area.MakeTempFileName("test", 100);
    WriteBytes(made, "history");
    const std::string folder = area.InstanceFolder();
    area.DeleteOwnTempFiles();
    EXPECT_FALSE(PathExists(made));
    EXPECT_FALSE(PathExists(folder));  // nothing else was in it
    (void)neverCreated;

    // A file this run did not name keeps the folder (and stays).
    const std::string again = area.MakeTempFileName("his", 100);
    WriteBytes(again, "x");
    WriteBytes(area.InstanceFolder() + "foreign.bvtmp", "x");
    area.DeleteOwnTempFiles();
    EXPECT_FALSE(PathExists(again));
    EXPECT_TRUE(PathExists(area.InstanceFolder() + "foreign.bvtmp"));
}

TEST(TempFiles, PurgeDeletesOtherDaysOfEndedRunsOnly)
{
    TempDir dir;
    const time_t now = LocalTime(2026, 12, 15, 12);
    const std::string dead = MakeDeadInstance(dir.Path(), "inst-dead01");
    Touch(dead + "his1.bvtmp", LocalTime(2026, 12, 14, 23));   // yesterday: goes
    Touch(dead + "his2.bvtmp", LocalTime(2026, 12, 15, 0));    // today: stays
    Touch(dead + "his3.bvtmp", LocalTime(2026, 11, 15, 12));   // same day number: stays
    Touch(dead + "notes.txt", LocalTime(2026, 1, 1, 12));      // not ours: stays
    const std::string gone = MakeDeadInstance(dir.Path(), "inst-dead02");
    Touch(gone + "pagemem7.bvtmp", LocalTime(2026, 12, 1, 12));
    Touch(dir.File("loose5.bvtmp"), LocalTime(2026, 12, 2, 12));

    CTempArea running(dir.Path());
    const std::string busy = running.MakeTempFileName("his", 1);
    Touch(busy, LocalTime(2026, 12, 1, 12));  // old, but its instance runs

    CTempArea area(dir.Path());
    EXPECT_EQ(area.PurgeStaleTempFiles(now), 3);
    EXPECT_FALSE(PathExists(dead + "his1.bvtmp"));
    EXPECT_TRUE(PathExists(dead + "his2.bvtmp"));
    EXPECT_TRUE(PathExists(dead + "his3.bvtmp"));
    EXPECT_TRUE(PathExists(dead + "notes.txt"));
    EXPECT_FALSE(PathExists(gone));  // emptied, so removed with its lock
    EXPECT_FALSE(PathExists(dir.File("loose5.bvtmp")));
    EXPECT_TRUE(PathExists(busy));
}

// The second process of the test below: names a file in the shared root in
// the same second as the parent, then holds its instance until released and
// ends without cleaning up, as a crashed run would.
TEST(TempFilesChild, DISABLED_HoldNameUntilReleased)
{
    const char* root = std::getenv("BREVANT_CHILD_ROOT");
    ASSERT_NE(root, nullptr);
    const std::string report = std::string(root) + "/../child-name";
    CTempArea area(root);
    const std::string name = area.MakeTempFileName("his", 1765970000);
    Touch(name, LocalTime(2026, 12, 1, 12));
    std::ofstream(report + ".tmp") << name;
    rename((report + ".tmp").c_str(), report.c_str());
    ASSERT_TRUE(WaitForFile(std::string(root) + "/../release", 20000));
}

TEST(TempFiles, TwoProcessesGetDifferentNamesAndPurgeSparesTheRunningOne)
{
    TempDir dir;
    const std::string root = dir.File("tmp");
    fs::create_directory(root);
    const pid_t child = StartSelf("TempFilesChild.DISABLED_HoldNameUntilReleased",
                                  {"BREVANT_CHILD_ROOT=" + root});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForFile(dir.File("child-name"), 20000));
    std::string childName;
    std::ifstream(dir.File("child-name")) >> childName;

    CTempArea area(root);
    const std::string own = area.MakeTempFileName("his", 1765970000);
    EXPECT_EQ(BaseName(own), BaseName(childName));
    EXPECT_NE(own, childName);

    const time_t now = LocalTime(2026, 12, 15, 12);
    EXPECT_EQ(area.PurgeStaleTempFiles(now), 0);
    EXPECT_TRUE(PathExists(childName));

    WriteBytes(dir.File("release"), "");
    EXPECT_EQ(WaitChild(child), 0);
    EXPECT_EQ(area.PurgeStaleTempFiles(now), 1);
    EXPECT_FALSE(PathExists(childName));
    EXPECT_FALSE(PathExists(FolderOf(childName)));
}

TEST(TempFiles, CreateTempFileOpensExclusively)
{
    // The process area takes its root from the environment when first used.
    TempDir dir;
    ScopedEnv tmp("BREVANT_TMP", dir.File("tmp"));
    CFile file;
    std::string path;
    ASSERT_EQ(CreateTempFile("filter", file, path), 1);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(path.rfind(TempFolder(), 0), 0u);
    EXPECT_NE(path.find("/filter"), std::string::npos);
    EXPECT_EQ(TempFolder(), dir.File("tmp/"));
    struct stat st {};
    ASSERT_EQ(stat(TempFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    CFile again;
    EXPECT_EQ(again.Open(path, CFile::kCreateNew), 0);
    file.Close();
    TempArea().DeleteOwnTempFiles();
    EXPECT_FALSE(PathExists(path));
}
