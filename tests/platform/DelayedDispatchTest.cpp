/*
 * Tests after(), which runs work on a queue once a delay has passed. While a ManualDispatchClock
 * exists, delays wait on it and fall due as advance() moves it, firing in order of due time and
 * then of scheduling. Work for the main queue then runs at the next pump. Without a manual clock,
 * and always for afterRealTime, real time is used. Work for a serial queue destroyed first never
 * runs, work left on a destroyed clock is dropped, and only one manual clock may exist at a time.
 */
#include "platform/DelayedDispatch.h"

#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

using platform::after;
using platform::ManualDispatchClock;

class DelayedDispatchTest : public testing::Test {
protected:
    // Runs main-queue work left over by earlier tests, so it does not count in this one.
    void SetUp() override { main.pump(); }

    platform::MainQueue& main = platform::mainQueue();
};

TEST_F(DelayedDispatchTest, ManualClockFiresDueWorkInTimeOrder)
{
    ManualDispatchClock clock;
    std::vector<std::string> fired;
    after(3, main, [&] { fired.push_back("3 s"); });
    after(0.4, main, [&] { fired.push_back("0.4 s first"); });
    after(2, main, [&] { fired.push_back("2 s"); });
    after(0.4, main, [&] { fired.push_back("0.4 s second"); });

    // All four delays wait on the manual clock until they are due.
    EXPECT_EQ(clock.waitingCount(), 4u);
    // At 0.3 s nothing is due yet, so the pump runs nothing.
    clock.advance(0.3);
    main.pump();
    EXPECT_TRUE(fired.empty());

    // At 0.4 s both 0.4 s delays fire, in the order they were scheduled.
    clock.advance(0.1);
    main.pump();
    EXPECT_EQ(fired, (std::vector<std::string>{"0.4 s first", "0.4 s second"}));
    EXPECT_EQ(clock.waitingCount(), 2u);

    // 0.4 + 1.6 = 2.0 s, due only for the 2 s delay.
    clock.advance(1.6);
    main.pump();
    EXPECT_EQ(fired.back(), "2 s");
    EXPECT_EQ(fired.size(), 3u);

    // At 7.0 s the 3 s delay has passed; now() is the sum of every advance.
    clock.advance(5);
    main.pump();
    EXPECT_EQ(fired.back(), "3 s");
    EXPECT_DOUBLE_EQ(clock.now(), 7.0);
}

TEST_F(DelayedDispatchTest, DelaysCountFromWhenTheyWereScheduled)
{
    ManualDispatchClock clock;
    int fired = 0;
    clock.advance(10);
    // Scheduled at 10 s, the 2 s delay falls due at 12 s; zero and negative delays are due at
    // once.
    after(2, main, [&] { ++fired; });
    after(0, main, [&] { ++fired; });
    after(-1, main, [&] { ++fired; });
    // Advancing by zero still fires what is already due.
    clock.advance(0);
    main.pump();
    EXPECT_EQ(fired, 2);
    // At 11.9 s the 2 s delay is not due; 0.1 more makes 12.0 s, when it is.
    clock.advance(1.9);
    main.pump();
    EXPECT_EQ(fired, 2);
    clock.advance(0.1);
    main.pump();
    EXPECT_EQ(fired, 3);
}

TEST_F(DelayedDispatchTest, WorkForADestroyedSerialQueueIsCancelled)
{
    ManualDispatchClock clock;
    std::atomic<int> fired{0};
    auto queue = std::make_unique<platform::SerialQueue>("short-lived");
    after(1, *queue, [&] { ++fired; });
    // The queue is gone before the clock reaches the due time, so the work is cancelled instead of
    // run.
    queue.reset();
    clock.advance(2);
    EXPECT_EQ(fired, 0);
}

TEST_F(DelayedDispatchTest, WorkLeftOnTheClockIsDroppedWithIt)
{
    int fired = 0;
    {
        ManualDispatchClock clock;
        // The work dies with this clock; a new clock advanced past the due time does not bring it
        // back.
        after(1, main, [&] { ++fired; });
    }
    ManualDispatchClock next;
    next.advance(5);
    main.pump();
    EXPECT_EQ(fired, 0);
}

TEST_F(DelayedDispatchTest, RealTimeWorkArrivesOnItsQueue)
{
    std::atomic<bool> onSerial{false};
    platform::SerialQueue serial("timer target");
    // With no manual clock, each delay runs in real time on the queue it names.
    after(0.01, serial, [&] { onSerial = true; });
    bool onMain = false;
    after(0.01, main, [&] { onMain = platform::MainQueue::isMainThread(); });
    // Pumps the main queue until both have run, failing after 30 seconds.
    EXPECT_TRUE(main.pumpUntil([&] { return onMain && onSerial; }, 30));
}

TEST_F(DelayedDispatchTest, RealTimeDeadlinesRunWhileAManualClockStandsStill)
{
    const ManualDispatchClock clock;
    bool deadline = false;
    bool delay = false;
    // afterRealTime ignores the manual clock; after() waits on the clock, which never advances
    // here, so that delay never fires.
    platform::afterRealTime(0.01, main, [&] { deadline = true; });
    after(0.01, main, [&] { delay = true; });
    EXPECT_TRUE(main.pumpUntil([&] { return deadline; }, 30));
    EXPECT_FALSE(delay);
    EXPECT_EQ(clock.waitingCount(), 1u) << "only the delay waits on the manual clock";
}

// The queue must be gone before its work falls due: work due earlier is
// queued and runs while the queue drains, as it should. The delay leaves a
// loaded machine ample time to destroy an idle queue.
TEST_F(DelayedDispatchTest, RealTimeWorkForADestroyedSerialQueueIsCancelled)
{
    std::atomic<int> fired{0};
    auto queue = std::make_unique<platform::SerialQueue>("short-lived");
    // The later 0.6 s work on the main queue marks that the 0.5 s due time has passed.
    after(0.5, *queue, [&] { ++fired; });
    queue.reset();
    bool later = false;
    after(0.6, main, [&] { later = true; });
    EXPECT_TRUE(main.pumpUntil([&] { return later; }, 30));
    EXPECT_EQ(fired, 0);
}

TEST(DelayedDispatchDeathTest, OnlyOneManualClockAtATime)
{
    // Threads exist by now, so the death check re-executes the test binary, as gtest's threadsafe
    // style does.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ManualDispatchClock first;
            ManualDispatchClock second;
        },
        "Only one ManualDispatchClock can be installed at a time");
}

} // namespace
