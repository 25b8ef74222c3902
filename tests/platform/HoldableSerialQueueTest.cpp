/*
 * Tests a serial queue whose running task can take a hold that keeps later tasks waiting after
 * that task ends, until the hold is released with one answer task or dropped. The fixture's helper
 * queues a holder and a task behind it, waits on a semaphore until the holder has finished, and
 * returns the hold. drain then waits behind everything queued before it. Order records steps under
 * a mutex because tasks append on the queue's thread while the test thread reads. Two death tests
 * pin the rules: only a task of the queue may hold it, and a sync from the queue's own thread
 * aborts.
 */
#include "platform/HoldableSerialQueue.h"

#include "platform/Semaphore.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::HoldableSerialQueue;
using platform::Semaphore;
using Hold = std::shared_ptr<HoldableSerialQueue::Hold>;

// Upper bound in seconds for waiting on the holding task; a timed-out wait returns false and fails
// the expectation instead of hanging the run.
constexpr double kHoldPatienceSeconds = 60;

// The order in which the tasks ran.
class Order {
public:
    void add(std::string step)
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back(std::move(step));
    }
    std::vector<std::string> steps() const
    {
        std::lock_guard lock(m_mutex);
        return m_steps;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_steps;
};

class HoldableSerialQueueTest : public testing::Test {
protected:
    // Queues a task that takes the hold, and one behind it; waits until the
    // first has ended.
    Hold holdWithOneBehind()
    {
        Hold hold;
        Semaphore ended(0);
        // The lambda writes hold through a reference into this frame; waiting on ended before
        // returning makes sure that write has happened.
        m_queue.async([&] {
            hold = m_queue.hold();
            m_order.add("holder");
            ended.signal();
        });
        // Queued right behind the holder, so once the hold is taken this task is one of those kept
        // waiting.
        m_queue.async([this] { m_order.add("behind"); });
        EXPECT_TRUE(ended.wait(kHoldPatienceSeconds));
        return hold;
    }

    // Waits until every task queued so far (the held ones included) has run.
    void drain()
    {
        m_queue.sync([] {});
    }

    Order m_order;
    HoldableSerialQueue m_queue{"com.kestrelmoor.Quillmere.TestQueue"};
};

TEST_F(HoldableSerialQueueTest, TasksBehindAHoldWaitAndTheReleasesTaskRunsFirst)
{
    auto hold = holdWithOneBehind();
    m_queue.async([this] { m_order.add("later"); });
    // Only the holder has run: behind and later stay queued even though the holder's task has
    // returned.
    EXPECT_EQ(m_order.steps(), std::vector<std::string>{"holder"})
        << "the holding task ended without blocking the queue's thread";

    // The release comes from another thread, and its answer task is expected to run ahead of
    // everything that waited behind the hold.
    std::thread answer([&] { EXPECT_TRUE(hold->release([this] { m_order.add("answer"); })); });
    answer.join();
    // The empty sync task sits behind later, so drain returns only once answer, behind and later
    // have all run.
    drain();

    EXPECT_EQ(m_order.steps(), (std::vector<std::string>{"holder", "answer", "behind", "later"}));
}

TEST_F(HoldableSerialQueueTest, OnlyTheFirstReleaseCounts)
{
    auto hold = holdWithOneBehind();
    EXPECT_TRUE(hold->release([this] { m_order.add("first"); }));
    // A second release returns false and its task never runs, so "second" must not appear in the
    // order.
    EXPECT_FALSE(hold->release([this] { m_order.add("second"); }));
    drain();

    EXPECT_EQ(m_order.steps(), (std::vector<std::string>{"holder", "first", "behind"}));
}

// The answer may come while the holding task still runs.
TEST_F(HoldableSerialQueueTest, AReleaseBeforeTheHoldingTaskEndsStillGoesFirst)
{
    m_queue.async([this] {
        // The hold is released while its own task still runs; the answer still waits for that task
        // to return, then goes ahead of behind.
        m_queue.hold()->release([this] { m_order.add("answer"); });
        m_order.add("holder");
    });
    m_queue.async([this] { m_order.add("behind"); });
    drain();

    EXPECT_EQ(m_order.steps(), (std::vector<std::string>{"holder", "answer", "behind"}));
}

TEST_F(HoldableSerialQueueTest, AHoldDroppedUnreleasedLetsTheQueueGoOn)
{
    // The hold is dropped without a release; losing the last reference lets the queue carry on
    // with behind, and no answer step appears.
    holdWithOneBehind().reset();
    drain();

    EXPECT_EQ(m_order.steps(), (std::vector<std::string>{"holder", "behind"}));
}

TEST_F(HoldableSerialQueueTest, DestructionWaitsForTheHoldThenRunsWhatWaits)
{
    Order order;
    Semaphore held(0);
    Hold hold;
    std::thread answer;
    {
        // The queue is destroyed at the closing brace while still held; the destructor is expected
        // to wait for the release from the other thread and run answer and behind first.
        HoldableSerialQueue queue("short-lived");
        queue.async([&] {
            hold = queue.hold();
            held.signal();
        });
        queue.async([&] { order.add("behind"); });
        ASSERT_TRUE(held.wait(kHoldPatienceSeconds));
        // The release must come from another thread because the destructor blocks this one until
        // it arrives.
        answer = std::thread([&] { hold->release([&] { order.add("answer"); }); });
    }
    answer.join();

    EXPECT_EQ(order.steps(), (std::vector<std::string>{"answer", "behind"}));
}

TEST(HoldableSerialQueueDeathTest, OnlyItsOwnTaskMayHoldIt)
{
    // The threadsafe style re-executes the test binary for each death check instead of only
    // forking a process that has queue threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            HoldableSerialQueue queue("com.kestrelmoor.Quillmere.RuleQueue");
            queue.hold();
        },
        "only a task of the queue com.kestrelmoor.Quillmere.RuleQueue can hold it");
}

TEST(HoldableSerialQueueDeathTest, SyncFromItsOwnThreadAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The inner sync runs on the queue's own thread and is expected to abort with a message naming
    // the queue instead of deadlocking.
    EXPECT_DEATH(
        {
            HoldableSerialQueue queue("com.kestrelmoor.Quillmere.RuleQueue");
            queue.sync([&] { queue.sync([] {}); });
        },
        "sync onto the serial queue com.kestrelmoor.Quillmere.RuleQueue from its own thread "
        "would deadlock");
}

} // namespace
