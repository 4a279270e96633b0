/*
 * Checks how the program starts and ends: one running instance per runtime folder, a second start
 * that raises the first, and a complete run on a headless window. The instance tests work on
 * CSingleInstance directly, with folders in a temporary directory. The full run goes through
 * CBrevantApp::InitInstance, with its close event and answer key queued beforehand because the
 * call returns only when the program has ended. That test changes the global hooks, program folder
 * and scale, and puts them back at its end.
 */
#include "app/AppData.h"
#include "app/BrevantApp.h"
#include "app/BrevantDlg.h"
#include "app/SingleInstance.h"
#include "platform/File.h"
#include "platform/TempFiles.h"
#include "app/MainWindowRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace {

// Looks up to 200 times, 10 ms apart, so it gives up after about two seconds. The last call counts
// a condition that came true during the final sleep.
bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// Mode 0700 matters: a folder that others can enter is passed over by
// CSingleInstance::RuntimeFolder.
std::string PrivateFolder(const TempDir& dir, const char* name)
{
    const std::string path = dir.File(name);
    ::mkdir(path.c_str(), 0700);
    return path;
}

TEST(SingleInstance, SecondStartAsksTheFirstToComeForwardAndEnds)
{
    TempDir dir;
    const std::string runtime = PrivateFolder(dir, "run");
    CSingleInstance first;
    ASSERT_EQ(first.Acquire(runtime), 1);
    // Atomic because WaitFor only sleeps on the test's thread, so the callback has to come from
    // another one.
    std::atomic<int> raised{0};
    ASSERT_EQ(first.Listen([&raised] { ++raised; }), 1);

    CSingleInstance second;
    // The failed Acquire also sends the raise request; the test makes no separate call for it.
    EXPECT_EQ(second.Acquire(runtime), 0);
    EXPECT_TRUE(WaitFor([&] { return raised.load() == 1; }));
    EXPECT_FALSE(second.HoldsLock());

    // Anything but the request is ignored.
    EXPECT_EQ(AskRunningInstanceToRaise(runtime + "/nothing.sock"), 0);

    // Once the first has ended, the next start is the only one again, also
    // over a socket file left behind.
    const std::string socket = first.SocketPath();
    first.Release();
    WriteBytes(socket, "stale");
    CSingleInstance third;
    EXPECT_EQ(third.Acquire(runtime), 1);
    EXPECT_TRUE(third.HoldsLock());
}

TEST(SingleInstance, RuntimeFolderMustBePrivate)
{
    TempDir dir;
    // The umask can narrow the mode given to mkdir, so the chmod after it is what really opens the
    // folder to everyone.
    const std::string shared = dir.File("shared");
    ::mkdir(shared.c_str(), 0777);
    ::chmod(shared.c_str(), 0777);
    ScopedEnv runtime("XDG_RUNTIME_DIR", shared);
    ScopedEnv cache("XDG_CACHE_HOME", dir.File("cache"));
    const std::string folder = CSingleInstance::RuntimeFolder();
    EXPECT_EQ(folder, dir.File("cache") + "/Brevant/run/");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Set on top of the earlier value of the same variable. The guards are undone in reverse
    // order, so the outer one still restores the original.
    ScopedEnv privateRuntime("XDG_RUNTIME_DIR", PrivateFolder(dir, "mine"));
    EXPECT_EQ(CSingleInstance::RuntimeFolder(), dir.File("mine") + "/");
}

TEST(SingleInstance, RaiseRequestBringsTheWindowForward)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    r.host.Minimize();
    // Posting only queues the message; nothing is raised until PumpPending hands it to the window.
    r.host.PostWindowMessage(kAppRaiseMessage, 0, 0);
    r.host.PumpPending();
    EXPECT_EQ(r.host.RaiseCount(), 1);
    EXPECT_FALSE(r.host.IsMinimized());
}

// The whole start and end on the headless window: the close question
// answered Yes ends with exit code 0, config.dat written and this run's
// temporary files gone.
TEST(ProgramStart, NormalRunEndsCleanly)
{
    TestTempRoot();
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    ScopedEnv home("HOME", dir.File("home"));
    platform::SetScaleOverride(1.0);
    SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
    GetAppHooks() = AppHooks{};
    GetAppHooks().makeAlbumPage = [](const std::u16string& caption) -> std::unique_ptr<CSAppPage> {
        return std::make_unique<CTestPage>(caption, kPageKindAlbum);
    };
    platform::CHeadlessWindow host;
    host.SetUsableBounds(platform::WinRect{0, 0, 1000, 700});
    platform::WindowEvent close;
    close.type = platform::EventType::Close;
    host.ScriptEventAt(2000, close);
    ResetKeyRepeatFilter();
    // Queued before the start, since InitInstance does not return in between; this key answers the
    // close question with Yes.
    host.ScriptKey('Y', true);
    host.ScriptKey('Y', false);

    CBrevantApp app;
    app.m_runtimeFolder = PrivateFolder(dir, "run");
    app.m_minTempSpace = 0;
    bool up = false;
    EXPECT_EQ(app.InitInstance(u"", host, [&up](CBrevantDlg& dlg) { up = dlg.MainTabFrame().PageCount() == 1; }),
              kExitNormal);
    EXPECT_TRUE(up);
    EXPECT_TRUE(platform::FileExists(dir.File("config/Brevant/config.dat")));
    for (const std::string& name : platform::TempArea().OwnNames())
        EXPECT_FALSE(platform::FileExists(platform::TempArea().InstanceFolder() + name)) << name;
    EXPECT_FALSE(platform::FileExists(dir.File("run/brevant.sock")));

    // A start while another instance holds the folder ends at once.
    CSingleInstance other;
    // That this succeeds also shows that the finished run gave up its lock on the same folder.
    ASSERT_EQ(other.Acquire(dir.File("run")), 1);
    platform::CHeadlessWindow second;
    EXPECT_EQ(app.InitInstance(u"", second), kExitNormal);
    EXPECT_FALSE(second.IsCreated());

    GetAppHooks() = AppHooks{};
    SetProgramFolder(u"");
    platform::SetScaleOverride(0);
}

}  // namespace
