/*
 * Tests that a serial queue running on a shared pool executes tasks one at a time and in
 * submission order, with isCurrent true only inside them. They also check that a task may destroy
 * the queue while the tasks queued after it still run. Semaphores hand completion back to the test
 * thread, bounded by a long patience.
 */
#include "platform/PooledSerialQueue.h"

#include "platform/Semaphore.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::PooledSerialQueue;
using platform::Semaphore;

constexpr double kPatienceSeconds = 60;

TEST(PooledSerialQueueTest, RunsTasksOneAtATimeInOrderOnThePool)
{
    PooledSerialQueue queue("com.kestrelmoor.osx.Quillmere.TestQueue");
    EXPECT_EQ(queue.label(), "com.kestrelmoor.osx.Quillmere.TestQueue");
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> alwaysCurrent{true};
    Semaphore done(0);
    constexpr int kTasks = 500;
    for (int i = 0; i < kTasks; ++i) {
        queue.async([&, i] {
            // running goes above 1 only if two tasks overlap, and once overlapped is set it stays
            // true.
            overlapped = overlapped || ++running > 1;
            alwaysCurrent = alwaysCurrent && queue.isCurrent();
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            --running;
            // Only the last task signals. Serial order means all earlier tasks have finished by
            // then.
            if (i == kTasks - 1) {
                done.signal();
            }
        });
    }
    ASSERT_TRUE(done.wait(kPatienceSeconds));
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(alwaysCurrent);
    std::lock_guard lock(mutex);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

TEST(PooledSerialQueueTest, MayBeDestroyedByItsOwnTaskWhoseFollowersStillRun)
{
    auto queue = std::make_unique<PooledSerialQueue>("com.kestrelmoor.osx.Quillmere.TestQueue");
    Semaphore started(0);
    Semaphore done(0);
    std::atomic<int> ran{0};
    // The first task blocks until the test signals, so all three tasks are queued before any of
    // them runs.
    queue->async([&] { EXPECT_TRUE(started.wait(kPatienceSeconds)); });
    queue->async([&] {
        ++ran;
        // Destroys the queue from inside its own task, and the third task must still run after
        // this.
        queue.reset();
    });
    queue->async([&] {
        ++ran;
        done.signal();
    });
    started.signal();
    ASSERT_TRUE(done.wait(kPatienceSeconds));
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(queue);
}

} // namespace
