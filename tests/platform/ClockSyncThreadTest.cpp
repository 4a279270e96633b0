/*
 * Checks the clock, lock, event and thread wrappers with real threads and the system's own
 * queries. The fake clock is shared state, so it is cleared before real time is measured. Where a
 * thread reports through captured locals, they are read only after it has been joined.
 */
#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>

using namespace platform;

TEST(Clock, FakeClockOverridesAndWrapsUnsigned)
{
    // 0xFFFFFFF0 + 0x20 passes 32 bits and leaves 0x10; the unsigned difference 0x10 - 0xFFFFFFF0
    // is again 0x20.
    SetFakeClock(0xFFFFFFF0u);
    EXPECT_EQ(TickCount(), 0xFFFFFFF0u);
    const uint32_t before = TickCount();
    AdvanceFakeClock(0x20);
    EXPECT_EQ(TickCount(), 0x10u);
    // Differences stay right across the wrap, which is what callers rely on.
    EXPECT_EQ(TickCount() - before, 0x20u);
    ClearFakeClock();
    EXPECT_FALSE(IsFakeClockSet());
    const uint32_t a = TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t elapsed = TickCount() - a;
    // The lower bound sits under the 20 ms sleep to allow for a coarse tick; the upper one is
    // loose for a busy machine.
    EXPECT_GE(elapsed, 15u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads)
{
    CCriticalSection section;
    CSingleLock outer(section);
    {
        CSingleLock inner(section);  // same thread again: no deadlock
        EXPECT_TRUE(section.TryLock());
        // TryLock added a level that no guard releases, so it is undone by hand. The outer lock is
        // still held when the other thread tries.
        section.Unlock();
    }
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = section.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
}

TEST(Event, AutoResetLetsOneWaitThroughManualStaysSet)
{
    // The first argument selects manual reset, the second the initial state.
    CEvent autoEvent(false, true);
    EXPECT_EQ(autoEvent.Wait(0), 1);
    EXPECT_EQ(autoEvent.Wait(10), 0);  // consumed

    CEvent manual(true, false);
    EXPECT_EQ(manual.Wait(10), 0);
    manual.Set();
    EXPECT_EQ(manual.Wait(0), 1);
    EXPECT_EQ(manual.Wait(0), 1);
    manual.Reset();
    EXPECT_EQ(manual.Wait(0), 0);
}

TEST(Event, WakesWaiterFromAnotherThread)
{
    CEvent event;
    std::thread setter([&] {
        // The delay makes it likely that the wait starts first, but either order passes, as the
        // event stays set until a wait consumes it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.Set();
    });
    EXPECT_EQ(event.Wait(kWaitForever), 1);
    setter.join();
}

TEST(Event, WaitAllNeedsEveryEventWithinOneTimeout)
{
    // Manual reset keeps a and c set through the failed wait, so only b is missing the second
    // time.
    CEvent a(true), b(true), c(true);
    CEvent* events[] = {&a, &b, &c};
    a.Set();
    c.Set();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CEvent::WaitAll(events, 50), 0);
    // The wait gives up only once the timeout is over (a loaded machine can
    // only make it later, so no upper bound is checked).
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        b.Set();
    });
    EXPECT_EQ(CEvent::WaitAll(events, 5000), 1);
    late.join();
}

TEST(Thread, StartsNamedThreadsAtLowerPriority)
{
    // The starting values lie outside what the system reports, so a field that was never filled in
    // shows up.
    struct Seen {
        char name[16] = {};
        int nice = -100;
        int policy = -1;
        uint64_t id = 0;
    };
    auto look = [](Seen& seen) {
        pthread_getname_np(pthread_self(), seen.name, sizeof seen.name);
        // On Linux the nice value belongs to the thread, so the thread id is passed where a
        // process id is usual.
        seen.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()));
        sched_param param{};
        pthread_getschedparam(pthread_self(), &seen.policy, &param);
        seen.id = CurrentThreadId();
    };
    Seen below, idle;
    std::thread t1 = StartThread("thumbnail-loader-one", [&] { look(below); }, ThreadPriority::kBelowNormal);
    std::thread t2 = StartThread("photoscan", [&] { look(idle); }, ThreadPriority::kIdle);
    ASSERT_TRUE(t1.joinable());
    t1.join();
    t2.join();
    EXPECT_STREQ(below.name, "thumbnail-loade");  // the system keeps 15 characters
    EXPECT_STREQ(idle.name, "photoscan");
    const int ownNice = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()));
    // Nice values stop at 19: from 0 the thread gets 5, but from 16 it gets 19, not 21.
    EXPECT_EQ(below.nice, std::min(19, ownNice + 5));
    // Either the idle policy or the lowest nice value is accepted.
    EXPECT_TRUE(idle.policy == SCHED_IDLE || idle.nice == 19);
    EXPECT_NE(below.id, CurrentThreadId());
    EXPECT_NE(below.id, idle.id);
}
