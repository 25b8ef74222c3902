/*
 * Tests the main-thread queue: tasks posted from any thread wait until pump runs them in order on
 * the main thread, or are handed to an installed executor instead. The queue is one object for the
 * whole process, so each test first pumps away leftovers and finally removes any executor so that
 * the tests stay independent.
 */
#include "platform/MainQueue.h"

#include <atomic>
#include <deque>
#include <thread>

#include <gtest/gtest.h>

namespace {

using platform::DispatchTask;
using platform::MainQueue;

class MainQueueTest : public testing::Test {
protected:
    void SetUp() override { queue.pump(); }
    void TearDown() override { queue.setExecutor(nullptr); }

    MainQueue& queue = platform::mainQueue();
};

TEST_F(MainQueueTest, KnowsTheMainThread)
{
    EXPECT_TRUE(MainQueue::isMainThread());
    bool onOtherThread = true;
    std::thread([&] { onOtherThread = MainQueue::isMainThread(); }).join();
    EXPECT_FALSE(onOtherThread);
}

TEST_F(MainQueueTest, PumpRunsQueuedTasksInOrderOnTheMainThread)
{
    std::vector<int> order;
    bool allOnMain = true;
    std::thread([&] {
        for (int i = 0; i < 3; ++i) {
            queue.async([&, i] {
                order.push_back(i);
                allOnMain = allOnMain && MainQueue::isMainThread();
            });
        }
    }).join();
    EXPECT_TRUE(order.empty());
    // pump returns how many tasks it ran.
    EXPECT_EQ(queue.pump(), 3u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(allOnMain);
}

TEST_F(MainQueueTest, TasksQueuedByATaskWaitForTheNextPump)
{
    int runs = 0;
    queue.async([&] {
        ++runs;
        queue.async([&] { ++runs; });
    });
    // pump runs only the tasks queued before it started; the task queued from inside waits for the
    // next call, and a third pump finds nothing.
    EXPECT_EQ(queue.pump(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queue.pump(), 1u);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(queue.pump(), 0u);
}

TEST_F(MainQueueTest, PumpUntilWaitsForWorkFromOtherThreads)
{
    bool done = false;
    std::thread worker([&] { queue.async([&] { done = true; }); });
    // pumpUntil keeps pumping and checking the predicate until it holds or the timeout in seconds
    // runs out.
    EXPECT_TRUE(queue.pumpUntil([&] { return done; }, 30));
    worker.join();

    std::atomic<bool> flag{false};
    std::thread setter([&] { flag = true; }); // no task for the queue at all
    // Here the predicate turns true without any task arriving, so pumpUntil must recheck it even
    // when the queue stays empty.
    EXPECT_TRUE(queue.pumpUntil([&] { return flag.load(); }, 30));
    setter.join();

    // Gives false once 0.02 seconds pass with the predicate never true.
    EXPECT_FALSE(queue.pumpUntil([] { return false; }, 0.02));
}

TEST_F(MainQueueTest, InstalledExecutorReceivesWaitingAndNewTasksInOrder)
{
    std::vector<int> order;
    std::deque<DispatchTask> loop; // stands in for an event loop
    queue.async([&] { order.push_back(1); });
    // The task already waiting is handed over first, so the deque receives task 1 then task 2 and
    // pump finds nothing of its own to run.
    queue.setExecutor([&](DispatchTask task) { loop.push_back(std::move(task)); });
    queue.async([&] { order.push_back(2); });
    EXPECT_EQ(queue.pump(), 0u);
    ASSERT_EQ(loop.size(), 2u);
    for (auto& task : loop) {
        task();
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // Removing the executor sends new tasks back to pump, leaving the deque untouched at two.
    queue.setExecutor(nullptr);
    queue.async([&] { order.push_back(3); });
    EXPECT_EQ(queue.pump(), 1u);
    EXPECT_EQ(loop.size(), 2u);
}

} // namespace
