/*
 * Checks that a row loop split over threads covers each row exactly once, respects a minimum piece
 * size and makes no more pieces than there are processors. The callbacks may run at the same time,
 * so what they share is atomic or guarded by a mutex. The results are read without the lock
 * afterwards, which relies on the call returning only when its pieces are done.
 */
#include "platform/Parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

TEST(Parallel, ProcessorCountIsAtLeastOne)
{
    EXPECT_GE(platform::ProcessorCount(), 1);
}

TEST(Parallel, EveryRowRunsOnceInRangesOfTheMinimumSize)
{
    struct Case { int32_t rows, minRows; } cases[] = {
        {0, 1}, {1, 1}, {5, 10}, {7, 0}, {1000, 1}, {1000, 300}, {4001, 64},
    };
    for (const auto& c : cases) {
        std::vector<std::atomic<int>> seen(c.rows);
        std::mutex lock;
        std::vector<std::pair<int32_t, int32_t>> ranges;
        platform::ParallelForRows(c.rows, c.minRows, [&](int32_t begin, int32_t end) {
            for (int32_t y = begin; y < end; ++y) seen[y]++;
            std::lock_guard<std::mutex> guard(lock);
            ranges.emplace_back(begin, end);
        });
        for (int32_t y = 0; y < c.rows; ++y) ASSERT_EQ(seen[y].load(), 1) << c.rows << "/" << c.minRows << " row " << y;
        EXPECT_LE(static_cast<int>(ranges.size()), platform::ProcessorCount());
        for (auto [begin, end] : ranges) {
            // With 1000 rows and a minimum of 300, at most three ranges fit, since four would need
            // 1200. With 5 rows and a minimum of 10 no range can be large enough, so the size is
            // not checked.
            if (c.rows >= c.minRows) {
                EXPECT_GE(end - begin, c.minRows) << c.rows << "/" << c.minRows;
            }
        }
        if (c.rows == 0) {
            EXPECT_TRUE(ranges.empty());
        }
    }
}

TEST(Parallel, LargeWorkUsesSeveralThreadsWhenThereAreProcessors)
{
    if (platform::ProcessorCount() < 2) GTEST_SKIP() << "one processor";
    std::mutex lock;
    std::vector<std::thread::id> ids;
    platform::ParallelForRows(64, 1, [&](int32_t, int32_t) {
        std::lock_guard<std::mutex> guard(lock);
        ids.push_back(std::this_thread::get_id());
    });
    EXPECT_EQ(static_cast<int>(ids.size()), std::min(64, platform::ProcessorCount()));
    // The calling thread must take a share of the work itself, not merely wait for the others.
    EXPECT_NE(std::count(ids.begin(), ids.end(), std::this_thread::get_id()), 0);
}

TEST(Parallel, NestedCallsFromAWorkerStayOnThatThread)
{
    if (platform::ProcessorCount() < 2) GTEST_SKIP() << "one processor";
    // Counts inner ranges that ran on a different thread from the outer range that started them.
    std::atomic<int> foreignInner{0};
    platform::ParallelForRows(64, 1, [&](int32_t, int32_t) {
        const auto outer = std::this_thread::get_id();
        platform::ParallelForRows(64, 1, [&](int32_t, int32_t) {
            if (std::this_thread::get_id() != outer) foreignInner++;
        });
    });
    EXPECT_EQ(foreignInner.load(), 0);
}
