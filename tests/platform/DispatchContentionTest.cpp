#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"
#include "platform/MainQueue.h"
#include "platform/Semaphore.h"
#include "platform/SerialQueue.h"

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

// Many threads post to every kind of queue at once; run under the sanitizers,
// this shows the queues free of races, leaks and lost work.
namespace {

constexpr int kProducers = 8;
constexpr int kTasksEach = 1000;

TEST(DispatchContentionTest, ManyThreadsPostingToEveryQueue)
{
    auto& main = platform::mainQueue();
    main.pump();
    platform::SerialQueue serial("com.kestrelmoor.Quillmere.RuleQueue");
    std::vector<std::pair<int, int>> serialOrder; // touched only on the serial queue
    std::atomic<int> globalRuns{0};
    platform::Semaphore globalDone(0);
    std::atomic<int> mainRuns{0};
    std::atomic<int> delayedRuns{0};

    std::vector<std::thread> producers;
    for (int producer = 0; producer < kProducers; ++producer) {
        producers.emplace_back([&, producer] {
            for (int i = 0; i < kTasksEach; ++i) {
                serial.async([&, producer, i] { serialOrder.emplace_back(producer, i); });
                platform::globalQueue().async([&] {
                    ++globalRuns;
                    globalDone.signal();
                });
                main.async([&] { ++mainRuns; });
                if (i % 100 == 0) {
                    const auto seen = serial.sync([&] { return serialOrder.size(); });
                    EXPECT_GE(seen, static_cast<std::size_t>(i));
                    platform::after(0.001 * (i % 7), serial, [&] { ++delayedRuns; });
                    // A queue that dies with work still waiting for it: the work
                    // may run if it falls due first, never once the queue is gone.
                    platform::SerialQueue shortLived("short-lived");
                    platform::after(0.001, shortLived, [&shortLived] {
                        EXPECT_EQ(shortLived.label(), "short-lived");
                    });
                }
            }
        });
    }

    constexpr int kTotal = kProducers * kTasksEach;
    constexpr int kDelayed = kProducers * (kTasksEach / 100);
    EXPECT_TRUE(main.pumpUntil([&] { return mainRuns == kTotal; }, 120));
    for (auto& producer : producers) {
        producer.join();
    }
    for (int i = 0; i < kTotal; ++i) {
        ASSERT_TRUE(globalDone.wait(120));
    }
    EXPECT_EQ(globalRuns, kTotal);
    EXPECT_TRUE(main.pumpUntil([&] { return delayedRuns == kDelayed; }, 120));

    serial.sync([&] {
        ASSERT_EQ(serialOrder.size(), static_cast<std::size_t>(kTotal));
        std::vector<int> next(kProducers, 0);
        for (const auto& [producer, i] : serialOrder) {
            EXPECT_EQ(i, next[static_cast<std::size_t>(producer)]++); // each producer's order kept
        }
    });
}

TEST(DispatchContentionTest, SemaphoresPassTurnsBetweenThreads)
{
    platform::Semaphore ping(0);
    platform::Semaphore pong(0);
    constexpr int kRounds = 2000;
    int shared = 0; // handed over by the semaphores
    // Joined on every way out, a failed assertion's included.
    std::jthread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_TRUE(ping.wait(120));
            ++shared;
            pong.signal();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ++shared;
        ping.signal();
        ASSERT_TRUE(pong.wait(120));
    }
    other.join();
    EXPECT_EQ(shared, 2 * kRounds);
}

} // namespace
