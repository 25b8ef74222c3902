/*
 * Tests the three kinds of queue. A SerialQueue runs its tasks one at a time, in order, on a
 * thread of its own, and drains what is queued when destroyed. Its sync returns a result or
 * rethrows an exception on the caller's thread, and it aborts when called from the queue's own
 * thread. A StoreQueue runs work on the caller's thread, one caller at a time; it is released when
 * work throws and aborts on reentry. Every quality of global queue runs tasks in parallel, off the
 * caller's thread.
 */
#include "platform/GlobalQueue.h"
#include "platform/Semaphore.h"
#include "platform/SerialQueue.h"
#include "platform/StoreQueue.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

using platform::SerialQueue;
using platform::StoreQueue;

TEST(SerialQueueTest, RunsTasksOneAtATimeInOrderOnItsOwnThread)
{
    // These plain variables are read only after the queue is destroyed, once all its tasks have
    // run.
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    std::thread::id worker;
    {
        SerialQueue queue("com.kestrelmoor.osx.Quillmere.TestQueue");
        EXPECT_EQ(queue.label(), "com.kestrelmoor.osx.Quillmere.TestQueue");
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                // A count above one would mean two tasks ran at once; overlapped keeps that once
                // it happens.
                overlapped |= ++running > 1;
                order.push_back(i);
                worker = std::this_thread::get_id();
                --running;
            });
        }
    } // destruction runs what is queued
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(SerialQueueTest, SyncWaitsForEarlierTasksAndGivesBackTheResult)
{
    SerialQueue queue("sync");
    int value = 0;
    queue.async([&] { value = 41; });
    // The sync runs after the earlier async task, so it sees 41 and returns 42.
    EXPECT_EQ(queue.sync([&] { return value + 1; }), 42);
    std::string text = queue.sync([] { return std::string("rows"); });
    EXPECT_EQ(text, "rows");
    // A sync with no result still waits, so its effect is visible when it returns.
    queue.sync([&] { value = 7; });
    EXPECT_EQ(value, 7);
}

TEST(SerialQueueTest, SyncRethrowsOnTheCallersThread)
{
    SerialQueue queue("throwing");
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("failed"); }),
                 std::runtime_error);
    // After the throw, the queue still takes and runs work.
    EXPECT_EQ(queue.sync([] { return 1; }), 1); // the queue goes on
}

TEST(SerialQueueTest, TasksQueuedWhileDrainingStillRun)
{
    std::atomic<int> ran{0};
    {
        SerialQueue queue("draining");
        queue.async([&] {
            ++ran;
            // Queued by a running task, possibly while the queue is already draining at the end of
            // the scope; it still runs, making the count two.
            queue.async([&] { ++ran; });
        });
    }
    EXPECT_EQ(ran, 2);
}

TEST(SerialQueueDeathTest, SyncFromItsOwnThreadAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The inner sync would wait for the task it is running inside, so the queue aborts with this
    // message instead.
    EXPECT_DEATH(
        {
            SerialQueue queue("com.kestrelmoor.osx.Quillmere.DataDatabaseQueue");
            queue.sync([&] { queue.sync([] {}); });
        },
        "sync onto the serial queue com.kestrelmoor.osx.Quillmere.DataDatabaseQueue from its own "
        "thread would deadlock");
}

TEST(StoreQueueTest, RunsOnTheCallersThreadOneCallerAtATime)
{
    StoreQueue queue("com.kestrelmoor.osx.Quillmere.SharedDatabaseQueue");
    // The work runs on the calling thread itself, unlike on a SerialQueue.
    EXPECT_EQ(queue.sync([] { return std::this_thread::get_id(); }), std::this_thread::get_id());

    long total = 0; // guarded by the queue alone
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 1000; ++j) {
                // Eight threads of 1000 increments each reach 8000 only if no two increments
                // overlap.
                queue.sync([&] { ++total; });
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(total, 8000);
}

TEST(StoreQueueTest, ThrowingWorkReleasesTheQueue)
{
    StoreQueue queue("store");
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("failed"); }), std::runtime_error);
    // The queue was released after the throw, so the next sync goes ahead.
    EXPECT_EQ(queue.sync([] { return 3; }), 3);
}

TEST(StoreQueueDeathTest, ReentryFromTheSameThreadAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The inner sync would wait on the outer one in the same thread, so the queue aborts with this
    // message instead.
    EXPECT_DEATH(
        {
            StoreQueue queue("com.kestrelmoor.osx.Quillmere.SearchDatabaseQueue");
            queue.sync([&] { queue.sync([] {}); });
        },
        "sync onto the store queue com.kestrelmoor.osx.Quillmere.SearchDatabaseQueue from inside "
        "its own sync would deadlock");
}

TEST(GlobalQueueTest, EveryQualityRunsTasksInParallelOffTheCallersThread)
{
    using platform::QualityOfService;
    for (auto quality : {QualityOfService::userInteractive, QualityOfService::userInitiated,
                         QualityOfService::defaultLevel, QualityOfService::utility,
                         QualityOfService::background}) {
        auto& queue = platform::globalQueue(quality);
        // Each task waits for the other: both finish only when they run at once.
        platform::Semaphore firstStarted(0);
        platform::Semaphore secondStarted(0);
        platform::Semaphore done(0);
        const auto caller = std::this_thread::get_id();
        // A queue that ran one task at a time would leave the first task waiting 30 seconds and
        // the check failing.
        queue.async([&] {
            EXPECT_NE(std::this_thread::get_id(), caller);
            firstStarted.signal();
            EXPECT_TRUE(secondStarted.wait(30));
            done.signal();
        });
        queue.async([&] {
            secondStarted.signal();
            EXPECT_TRUE(firstStarted.wait(30));
            done.signal();
        });
        // One signal of done from each task.
        EXPECT_TRUE(done.wait(30));
        EXPECT_TRUE(done.wait(30));
    }
}

} // namespace
