#include "platform/Semaphore.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using platform::Semaphore;

TEST(SemaphoreTest, CountsSignalsAndTimesOutWhenNoneIsLeft) {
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

TEST(SemaphoreTest, SignalFromAnotherThreadEndsTheWait) {
    Semaphore semaphore(0);
    std::thread signaller([&] { semaphore.signal(); });
    EXPECT_TRUE(semaphore.wait(300));
    signaller.join();
}

TEST(SemaphoreTest, ATimedOutWaitTakesNothing) {
    Semaphore semaphore(0);
    EXPECT_FALSE(semaphore.wait(0.01));
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(0));
}

} // namespace
