// The folder watch thread on a real temporary folder: touch, rm and mv in the
// watched folder are reported (message 11026 to the target), writes inside a
// subfolder are not, an equal path is not watched again and a new one is
// taken up. Timeouts are generous; nothing here measures speed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "album/FolderWatchThread.h"
#include "platform/Utf.h"
#include "support/TempDir.h"
#include "ui/SpriteTestKit.h"

namespace {

struct WatchRig {
    WatchRig()
    {
        target = rig.Probe(0, 0, 10, 10);
        watch.SetTarget(target);
        EXPECT_EQ(watch.Start(), 1);
    }
    ~WatchRig() { watch.Stop(); }
    // Turns until cond holds or ms have passed, delivering posted messages.
    bool WaitFor(const std::function<bool()>& cond, int ms = 5000)
    {
        for (int waited = 0; waited <= ms; waited += 20) {
            rig.host.PumpPending();
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void Watch(const std::string& folder)
    {
        watch.SetWatchPath(platform::ToUtf16(folder));
        ASSERT_TRUE(WaitFor([&] { return watch.WatchedFolder() == folder; }));
    }
    int Reports()
    {
        rig.host.PumpPending();
        int n = 0;
        for (const SpriteMessage& m : target->messages) n += m.code == kSmFolderChanged ? 1 : 0;
        return n;
    }
    // Runs a shell step and waits for one more report than before.
    bool Reported(const std::string& command)
    {
        const int before = Reports();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return WaitFor([&] { return Reports() > before; });
    }

    WindowRig rig;
    CProbeSprite* target = nullptr;
    CFolderWatchThread watch;
};

}  // namespace

TEST(FolderWatch, TouchRemoveAndMoveInTheFolderAreReported)
{
    TempDir dir;
    WatchRig w;
    w.Watch(dir.Path());
    const std::string q = "'" + dir.Path() + "'";
    EXPECT_TRUE(w.Reported("touch " + q + "/a.jpg")) << "new file";
    EXPECT_TRUE(w.Reported("touch " + q + "/a.jpg")) << "touch of an existing file";
    EXPECT_TRUE(w.Reported("mv " + q + "/a.jpg " + q + "/b.jpg")) << "rename";
    EXPECT_TRUE(w.Reported("rm " + q + "/b.jpg")) << "remove";
    EXPECT_TRUE(w.Reported("mkdir " + q + "/sub")) << "new folder";
}

TEST(FolderWatch, WritesInsideASubfolderGiveNoReport)
{
    TempDir dir;
    std::filesystem::create_directories(dir.File("sub"));
    WatchRig w;
    w.Watch(dir.Path());
    const int before = w.Reports();
    ASSERT_EQ(std::system(("echo x > '" + dir.File("sub/inner.jpg") + "'").c_str()), 0);
    ASSERT_EQ(std::system(("touch '" + dir.File("sub/inner.jpg") + "'").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(w.Reports(), before);
}

TEST(FolderWatch, EqualPathKeepsTheWatchAndANewPathIsTakenUp)
{
    TempDir one, two;
    WatchRig w;
    w.Watch(one.Path());
    w.watch.SetWatchPath(platform::ToUtf16(one.Path()));
    EXPECT_EQ(w.watch.WatchedFolder(), one.Path());
    w.Watch(two.Path());
    // Changes of the old folder no longer count; those of the new one do.
    const int before = w.Reports();
    WriteBytes(one.File("old.jpg"), "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(w.Reports(), before);
    EXPECT_TRUE(w.Reported("touch '" + two.File("new.jpg") + "'"));
    // A path that cannot be watched leaves the thread idle until the next one.
    w.watch.SetWatchPath(u"/no/such/folder");
    EXPECT_TRUE(w.WaitFor([&] { return w.watch.WatchedFolder().empty(); }));
    w.Watch(one.Path());
}

TEST(FolderWatch, LongPathIsCutAndLoopEndsWithTheWindow)
{
    CFolderWatchThread watch;
    watch.SetWatchPath(std::u16string(600, u'a'));
    EXPECT_EQ(watch.WatchPath(), std::u16string(509, u'a') + u"..");
    {
        WindowRig rig;
        TempDir dir;
        watch.SetWatchPath(platform::ToUtf16(dir.Path()));
        ASSERT_EQ(watch.Start(), 1);
        for (int i = 0; i < 250 && watch.WatchedFolder().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(watch.Looping());
    }
    // Without a main window the loop leaves by itself, within a second of
    // its wait (generous here).
    for (int i = 0; i < 250 && watch.Looping(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(watch.Looping());
    watch.Stop();
}
