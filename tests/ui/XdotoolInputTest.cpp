// End to end on a real X server: clicks and keys sent by xdotool through the
// SDL2 backend reach the right sprites. Uses the session's display, else a
// private Xvfb; skipped without either, or without xdotool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "SpriteTestKit.h"
#include "support/ScopedEnv.h"
#include "support/XServer.h"
#include "platform/SdlWindow.h"

namespace {


template <class Probe>
int Count(const Probe& s, const std::string& what)
{
    int n = 0;
    for (const ProbeEvent& e : s.events) n += e.what == what;
    return n;
}

}  // namespace

TEST(XdotoolInput, ClicksAndKeysReachTheRightSprites)
{
    if (!HaveProgram("xdotool")) GTEST_SKIP() << "needs xdotool";
    XServer server;  // the session's display, or a private Xvfb
    if (!server.Ready()) GTEST_SKIP() << server.Reason();
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    ScopedEnv software("SDL_FRAMEBUFFER_ACCELERATION", "0");
    platform::SetScaleOverride(1.0);
    GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
    platform::CSdlWindow host;
    ASSERT_EQ(host.Create(u"Brevant xdotool", 400, 300), 1);
    {
        CTestRenderWindow window(host);
        ASSERT_EQ(window.Create(false), 1);
        host.SetSize(400, 300);
        auto left = std::make_unique<CProbeSprite>();
        auto right = std::make_unique<CProbeSprite>();
        for (auto* p : {left.get(), right.get()}) p->m_inputFlags = kSpriteTakesInput;
        left->canFocus = 1;
        left->Create(&window, nullptr, 0, 0, 0, 200, 300, 0);
        right->Create(&window, nullptr, 0, 200, 0, 400, 300, 0);
        window.AddTopLevelSprite(left.get());
        window.AddTopLevelSprite(right.get());

        auto pump = [&](uint32_t ms) { RunFramesUntil(host, window, [] { return false; }, ms); };
        pump(300);
        int xdotool = -1;
        std::thread sender([&] {
            xdotool = std::system(
                "xdotool search --sync --name 'Brevant xdotool' windowfocus --sync %1 "
                "mousemove --window %1 50 60 click 1 sleep 0.2 "
                "mousemove --window %1 310 40 click 1 sleep 0.2 key a");
        });
        RunFramesUntil(host, window, [&] { return Count(*left, "char") > 0; }, 10000);
        sender.join();
        pump(100);
        EXPECT_EQ(xdotool, 0);
        ASSERT_EQ(Count(*left, "down"), 1);
        ASSERT_EQ(Count(*right, "down"), 1);
        for (const ProbeEvent& e : left->events)
            if (e.what == "down") {
                EXPECT_TRUE(e.x == 50 && e.y == 60) << e.x << ',' << e.y;
            }
        for (const ProbeEvent& e : right->events)
            if (e.what == "down") {
                EXPECT_TRUE(e.x == 110 && e.y == 40) << e.x << ',' << e.y;
            }
        // The click on the left sprite gave it the focus: the key goes there.
        EXPECT_EQ(window.GetFocusSprite(), left.get());
        EXPECT_EQ(Count(*left, "key"), 1);
        EXPECT_EQ(Count(*left, "char"), 1);
        EXPECT_EQ(Count(*right, "key"), 0);
        right.reset();
        left.reset();
    }
    host.Destroy();
    platform::SetScaleOverride(0);
}
