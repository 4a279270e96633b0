// The window seam's loop on the headless backend: posted messages from other
// threads, nested loops, quitting, timers on the fake clock, presenting.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/HeadlessWindow.h"
#include "platform/WindowPng.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

using namespace platform;

// Queues events on a headless window through posts, scripts, timers and present requests, then
// runs or pumps the loop and compares what the handler recorded. The handler runs on the thread
// that runs the loop, so its captured variables need no lock. RunLoopUntil returns 1 once its
// predicate holds, and 0 when a quit or an idle queue ends it first. A later SetHandler replaces
// the earlier handler. The tests of window state and display scale mostly call the window
// directly.
TEST(WindowLoop, PostsFromManyThreadsArriveInOrderOnTheLoopThread)
{
    CHeadlessWindow window;
    ASSERT_EQ(window.Create(u"t", 64, 48), 1);
    constexpr int kThreads = 8, kEach = 1000;
    // Holds the next lParam expected from each sender. Order is checked per thread only, since the
    // senders may interleave in any way.
    std::vector<int> next(kThreads, 0);
    int received = 0;
    bool inOrder = true;
    const auto loopThread = std::this_thread::get_id();
    window.SetHandler([&](const WindowEvent& e) {
        if (e.type != EventType::Posted || e.message != 0x500) return;
        inOrder &= std::this_thread::get_id() == loopThread;
        // The count moves on even after a mismatch. Thread 3's first message must carry 0 and its
        // second 1; a lost one makes the later ones fail too.
        inOrder &= e.lParam == next[static_cast<size_t>(e.wParam)]++;
        ++received;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&window, t] {
            for (int i = 0; i < kEach; ++i) window.PostWindowMessage(0x500, t, i);
        });
    }
    // The loop may drain the queue faster than the senders fill it. The grace keeps it waiting
    // through such gaps instead of ending early with 0.
    window.SetIdleGrace(5000);
    // EXPECT, not ASSERT: returning here would destroy threads that are still joinable, which
    // terminates the program.
    EXPECT_EQ(window.RunLoopUntil([&] { return received == kThreads * kEach; }), 1);
    for (auto& t : threads) t.join();
    EXPECT_TRUE(inOrder);
}

TEST(WindowLoop, NestedLoopsAndQuit)
{
    CHeadlessWindow window;
    ASSERT_EQ(window.Create(u"t", 64, 48), 1);
    std::vector<int> seen;
    int innerResult = -1;
    bool closeDialog = false;
    window.PostWindowMessage(1, 0, 0);
    window.PostWindowMessage(2, 0, 0);
    window.PostWindowMessage(3, 0, 0);
    int outerDone = 0;
    window.SetHandler([&](const WindowEvent& e) {
        if (e.type != EventType::Posted) return;
        seen.push_back(static_cast<int>(e.message));
        if (e.message == 1) {  // a modal dialog runs its own loop
            closeDialog = false;
            // The same handler is entered again from this inner loop. Message 2 arrives there and
            // sets closeDialog, the inner loop returns 1, and only then does the outer loop
            // deliver message 3.
            innerResult = window.RunLoopUntil([&] { return closeDialog; });
        } else if (e.message == 2) {
            closeDialog = true;
        } else if (e.message == 3) {
            outerDone = 1;
        }
    });
    EXPECT_EQ(window.RunLoopUntil([&] { return outerDone == 1; }), 1);
    EXPECT_EQ(innerResult, 1);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    // A quit inside a nested loop ends it and every loop around it.
    innerResult = -1;
    seen.clear();
    window.SetHandler([&](const WindowEvent& e) {
        if (e.type != EventType::Posted) return;
        seen.push_back(static_cast<int>(e.message));
        if (e.message == 1) innerResult = window.RunLoopUntil([] { return false; });
    });
    window.PostWindowMessage(1, 0, 0);
    // The quit sits between two messages. Message 1 opens the inner loop, the quit ends that with
    // 0 and stays pending, so the outer loop ends too and message 9 is never seen.
    window.PostQuit();
    window.PostWindowMessage(9, 0, 0);
    EXPECT_EQ(window.RunLoopUntil([] { return false; }), 0);
    EXPECT_EQ(innerResult, 0);
    EXPECT_TRUE(window.QuitPending());
    EXPECT_EQ(seen, std::vector<int>{1});
}

TEST(WindowLoop, TimersRunOnTheFakeClockBeforeLaterScriptedInput)
{
    CHeadlessWindow window;
    ASSERT_EQ(window.Create(u"t", 64, 48), 1);
    window.SetTicks(0xFFFFF000u);  // across the 32-bit wrap
    std::vector<std::pair<EventType, uint32_t>> log;
    window.SetHandler([&](const WindowEvent& e) { log.emplace_back(e.type, window.Ticks()); });
    window.SetTimer(99, 1000);
    WindowEvent click;
    click.type = EventType::LButtonDown;
    // Falls between the second and third timer ticks, at 2000 and 3000 after the start, so the log
    // shows whether the two sources merge by due time.
    window.ScriptEventAt(0xFFFFF000u + 2500, click);
    EXPECT_EQ(window.RunLoopUntil([&] { return log.size() == 4; }), 1);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], std::make_pair(EventType::Timer, 0xFFFFF000u + 1000));
    EXPECT_EQ(log[1], std::make_pair(EventType::Timer, 0xFFFFF000u + 2000));
    EXPECT_EQ(log[2], std::make_pair(EventType::LButtonDown, 0xFFFFF000u + 2500));
    EXPECT_EQ(log[3], std::make_pair(EventType::Timer, 0xFFFFF000u + 3000));
    EXPECT_EQ(TickCount(), window.Ticks());  // one clock for the whole program
    // A live timer would keep feeding the loop below, whose predicate never becomes true.
    window.KillTimer(99);
    // Nothing left to come: the loop ends instead of waiting forever.
    window.SetIdleGrace(10);
    EXPECT_EQ(window.RunLoopUntil([] { return false; }), 0);
}

TEST(WindowLoop, ReinjectedInputAndCoalescedPresents)
{
    CHeadlessWindow window;
    ASSERT_EQ(window.Create(u"t", 64, 48), 1);
    std::vector<EventType> order;
    window.SetHandler([&](const WindowEvent& e) { order.push_back(e.type); });
    window.ScriptMouse(EventType::LButtonUp, 1, 1);
    window.PostWindowMessage(7, 0, 0);
    window.RequestPresent();
    window.RequestPresent();
    WindowEvent again;
    again.type = EventType::LButtonDown;
    // Goes ahead of everything queued. After it come the posted message, one present for the two
    // requests, and last the scripted input, although that was queued first.
    window.PushFront(again);
    window.PumpPending();
    EXPECT_EQ(order, (std::vector<EventType>{EventType::LButtonDown, EventType::Posted,
                                             EventType::Present, EventType::LButtonUp}));
}

TEST(WindowLoop, WaitsOfTheUiThreadKeepPresenting)
{
    CHeadlessWindow window;
    ASSERT_EQ(window.Create(u"t", 64, 48), 1);
    std::vector<EventType> seen;
    window.SetHandler([&](const WindowEvent& e) { seen.push_back(e.type); });
    window.PostWindowMessage(5, 0, 0);
    window.ScriptMouse(EventType::MouseMove, 3, 3);
    window.RequestPresent();
    const uint32_t start = window.Ticks();
    // Moves the fake clock by exactly 120 and delivers only the present. The posted message and
    // the mouse move stay queued for the pump below.
    window.WaitPresenting(120);
    EXPECT_EQ(window.Ticks() - start, 120u);
    EXPECT_EQ(seen, std::vector<EventType>{EventType::Present});
    window.PumpPending();  // what waited is still there, in order
    EXPECT_EQ(seen, (std::vector<EventType>{EventType::Present, EventType::Posted, EventType::MouseMove}));
}

TEST(WindowLoop, HeadlessFramebufferAndWindowState)
{
    CHeadlessWindow window;
    ASSERT_EQ(window.Create(u"t", 4, 3), 1);
    std::vector<uint8_t> frame(4 * 3 * 4);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    // Left, top, right, bottom: columns 1 and 2 of row 1. Pixel (0, 0) lies outside and must stay
    // 0, although its source bytes are 0, 7, 14, 21.
    WinRect part{1, 1, 3, 2};
    ASSERT_EQ(window.Present(FrameView{frame.data(), 4, 3, 16}, &part, 1), 1);
    EXPECT_EQ(window.PixelAt(0, 0), 0u);
    const uint8_t* p = &frame[(1 * 4 + 1) * 4];
    // The bytes are B, G, R, A. Pixel (1, 1) starts at byte 20 and holds 140, 147, 154, 161, which
    // reads as 0xA19A938C.
    EXPECT_EQ(window.PixelAt(1, 1), (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
    ASSERT_EQ(window.Present(FrameView{frame.data(), 4, 3, 16}, nullptr, 0), 1);

    TempDir dir;
    ASSERT_EQ(window.DumpFramePng(dir.File("f.png")), 1);
    std::vector<uint8_t> back;
    int32_t w = 0, h = 0;
    ASSERT_EQ(ReadFramePng(dir.File("f.png"), back, w, h), 1);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    // The dump is what a window shows: its colours, opaque whatever alpha
    // the composed frame holds.
    std::vector<uint8_t> shown = window.Framebuffer();
    for (size_t i = 3; i < shown.size(); i += 4) shown[i] = 255;
    EXPECT_EQ(back, shown);

    // Maximising resizes to the usable area and reports it like a real window.
    std::vector<WindowEvent> events;
    window.SetHandler([&](const WindowEvent& e) { events.push_back(e); });
    // The top edge is at 20, so the usable height is 620 - 20 = 600.
    window.SetUsableBounds(WinRect{0, 20, 800, 620});
    window.Maximize();
    window.PumpPending();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, EventType::Resized);
    EXPECT_EQ(events[0].width, 800);
    EXPECT_EQ(events[0].height, 600);
    window.Restore();
    int32_t cw = 0, ch = 0;
    window.GetClientSize(cw, ch);
    EXPECT_EQ(cw, 4);
    EXPECT_EQ(ch, 3);

    std::u16string text;
    window.SetClipboardText(u"gr\u00fc\u00dfe");
    ASSERT_EQ(window.GetClipboardText(text), 1);
    EXPECT_EQ(text, u"gr\u00fc\u00dfe");
    window.ScriptChooserAnswer(u"/tmp/a.jpg");
    // Answers are used up in order, and nullopt stands for a cancelled dialog. The third call
    // below finds no answer left and also returns 0.
    window.ScriptChooserAnswer(std::nullopt);
    std::u16string chosen;
    EXPECT_EQ(window.ChooseFile(u"Open", u"", {}, false, chosen), 1);
    EXPECT_EQ(chosen, u"/tmp/a.jpg");
    EXPECT_EQ(window.ChooseFolder(u"Folder", u"", chosen), 0);
    EXPECT_EQ(window.ChooseFolder(u"Folder", u"", chosen), 0);
}

TEST(WindowLoop, DisplayScaleFromDpiAndOverride)
{
    struct Case { double dpi, scale; };
    // The pairs sit on both sides of each step: 1.5 starts at 140 and 2.0 at 180.
    for (Case c : {Case{96, 1.0}, Case{139, 1.0}, Case{140, 1.5}, Case{179, 1.5}, Case{180, 2.0}, Case{300, 2.0}}) {
        EXPECT_EQ(ScaleFromDpi(c.dpi), c.scale) << c.dpi;
    }
    CHeadlessWindow window;
    window.SetDisplayDpi(150);
    {
        ScopedEnv env("BREVANT_SCALE", std::nullopt);
        EXPECT_EQ(window.DisplayScale(), 1.5);
    }
    {
        ScopedEnv env("BREVANT_SCALE", "2");
        EXPECT_EQ(window.DisplayScale(), 2.0);
        SetScaleOverride(1.0);  // the setting wins over the environment
        EXPECT_EQ(window.DisplayScale(), 1.0);
        // Zero clears the override. It is shared by the whole program, so leaving it set would
        // hide the fallback to the DPI checked next.
        SetScaleOverride(0);
    }
    {
        ScopedEnv env("BREVANT_SCALE", "1.25");  // not a scale the program has
        EXPECT_EQ(window.DisplayScale(), 1.5);
    }
}
