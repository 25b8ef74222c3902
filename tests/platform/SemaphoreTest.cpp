#include "platform/Semaphore.h"

#include "platform/GlobalQueue.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using platform::Semaphore;

TEST(SemaphoreTest, CountsSignalsAndTimesOutWhenNoneIsLeft)
{
    Semaphore semaphore(1);
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0.01));
    semaphore.signal();
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(-1)); // a negative time-out does not wait
}

TEST(SemaphoreTest, SignalFromAnotherThreadEndsTheWait)
{
    Semaphore semaphore(0);
    std::thread signaller([&] { semaphore.signal(); });
    EXPECT_TRUE(semaphore.wait(300));
    signaller.join();
}

TEST(SemaphoreTest, ATimedOutWaitTakesNothing)
{
    Semaphore semaphore(0);
    EXPECT_FALSE(semaphore.wait(0.01));
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(0));
}

// The usual shape of a wait for asynchronous work: the semaphore goes as
// soon as the wait returns, while the signalling thread may still be inside
// signal(). The thread sanitizer preset shows a fault here.
TEST(SemaphoreTest, MayBeDestroyedAsSoonAsTheWaitReturns)
{
    for (int i = 0; i < 2000; ++i) {
        Semaphore done(0);
        platform::globalQueue().async([&] { done.signal(); });
        ASSERT_TRUE(done.wait(120));
    }
}

} // namespace
