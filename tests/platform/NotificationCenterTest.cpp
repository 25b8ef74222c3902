/*
 * Tests an in-process notification center. Observers register for a name and an optional sender
 * and get an Observation token that unregisters when it is reset, destroyed or overwritten. post
 * calls the matching handlers at once, on the posting thread and in registration order, and
 * userInfo is shared rather than copied between notifications. Handlers may remove observers or
 * post again during delivery, a reset waits for a delivery running on another thread, and a token
 * may outlive its center.
 */
#include "platform/NotificationCenter.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

using platform::Notification;
using platform::NotificationCenter;
using platform::PlistDictionary;
using platform::PlistValue;

TEST(NotificationCenterTest, DeliversNameSenderAndUserInfoOnThePostersThread)
{
    NotificationCenter center;
    int sender = 0;
    std::vector<Notification> received;
    std::thread::id deliveredOn;
    // A null sender filter matches notifications from any sender.
    auto observation = center.addObserver("reloadActivity", nullptr, [&](const Notification& n) {
        received.push_back(n);
        deliveredOn = std::this_thread::get_id();
    });

    std::thread poster([&] { center.post("reloadActivity", &sender, {{"status", true}}); });
    const auto posterId = poster.get_id();
    poster.join();

    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].name, "reloadActivity");
    EXPECT_EQ(received[0].object, &sender);
    EXPECT_EQ(*received[0].userInfo.find("status"), PlistValue(true));
    // Delivery runs on the poster's thread, so received is already filled when join returns.
    EXPECT_EQ(deliveredOn, posterId);
}

TEST(NotificationCenterTest, CopiesOfANotificationShareItsUserInfo)
{
    NotificationCenter center;
    std::vector<Notification> received;
    auto observation = center.addObserver("syncChanges", nullptr,
                                          [&](const Notification& n) { received.push_back(n); });
    const platform::NotificationUserInfo userInfo({{"addedCustomRules", platform::PlistArray{}}});

    center.post("syncChanges", nullptr, userInfo);
    center.post("syncChanges", nullptr, received.at(0).userInfo);

    ASSERT_EQ(received.size(), 2u);
    // The same dictionary address shows that a notification and its copies point at the one
    // dictionary passed to post, even when reposted.
    EXPECT_EQ(&received[0].userInfo.dictionary(), &userInfo.dictionary());
    EXPECT_EQ(&received[1].userInfo.dictionary(), &userInfo.dictionary());
    EXPECT_EQ(received[1].userInfo.dictionary(),
              (PlistDictionary{{"addedCustomRules", platform::PlistArray{}}}));
}

TEST(NotificationCenterTest, ObserversFilterByNameAndSender)
{
    NotificationCenter center;
    int hub = 0;
    int sidebar = 0;
    std::vector<std::string> log;
    auto any = center.addObserver("profileActivation", nullptr,
                                  [&](const Notification&) { log.push_back("any"); });
    auto fromHub = center.addObserver("profileActivation", &hub,
                                      [&](const Notification&) { log.push_back("hub"); });
    auto other = center.addObserver("syncRules", nullptr,
                                    [&](const Notification&) { log.push_back("sync"); });

    // A sender other than hub reaches only the unfiltered observer.
    center.post("profileActivation", &sidebar);
    EXPECT_EQ(log, (std::vector<std::string>{"any"}));
    log.clear();
    center.post("profileActivation", &hub);
    EXPECT_EQ(log, (std::vector<std::string>{"any", "hub"})); // registration order
    log.clear();
    // With no sender, only the observer without a sender filter is called.
    center.post("profileActivation");
    EXPECT_EQ(log, (std::vector<std::string>{"any"}));
}

TEST(NotificationCenterTest, TokenUnregistersWhenResetDestroyedOrReplaced)
{
    NotificationCenter center;
    int calls = 0;
    auto observation = center.addObserver("x", nullptr, [&](const Notification&) { ++calls; });
    center.post("x");
    observation.reset();
    center.post("x");
    EXPECT_EQ(calls, 1);

    {
        auto scoped = center.addObserver("x", nullptr, [&](const Notification&) { ++calls; });
        // Moving the token keeps a single registration, so the post counts once, and leaving the
        // scope unregisters it.
        auto moved = std::move(scoped);
        center.post("x");
    }
    center.post("x");
    EXPECT_EQ(calls, 2);

    auto first = center.addObserver("x", nullptr, [&](const Notification&) { calls += 10; });
    // Overwriting first unregisters the +10 handler, so the post adds only 100, taking calls from
    // 2 to 102.
    first = center.addObserver("x", nullptr, [&](const Notification&) { calls += 100; });
    center.post("x");
    EXPECT_EQ(calls, 102);
}

TEST(NotificationCenterTest, ObserverMayUnregisterItselfAndOthersDuringDelivery)
{
    NotificationCenter center;
    std::vector<std::string> log;
    NotificationCenter::Observation second;
    NotificationCenter::Observation first =
        center.addObserver("x", nullptr, [&](const Notification&) {
            log.push_back("first");
            // first resets itself, and second before its turn comes, so second never runs and the
            // later post reaches only third.
            first.reset();
            second.reset();
        });
    second =
        center.addObserver("x", nullptr, [&](const Notification&) { log.push_back("second"); });
    auto third = center.addObserver("x", nullptr, [&](const Notification&) {
        log.push_back("third");
        // The nested post delivers y in full before third returns, putting "nested" right after
        // each "third".
        center.post("y"); // posting from inside a delivery
    });
    auto nested =
        center.addObserver("y", nullptr, [&](const Notification&) { log.push_back("nested"); });

    center.post("x");
    center.post("x");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third", "nested", "third", "nested"}));
}

TEST(NotificationCenterTest, TokenOutlivingItsCentreIsHarmless)
{
    NotificationCenter::Observation observation;
    {
        NotificationCenter center;
        observation = center.addObserver("x", nullptr, [](const Notification&) {});
    }
    // Resetting after the center has been destroyed is expected to do nothing.
    observation.reset();
}

TEST(NotificationCenterTest, ResetWaitsForADeliveryOnAnotherThread)
{
    NotificationCenter center;
    std::atomic<bool> inHandler{false};
    std::atomic<bool> release{false};
    std::atomic<bool> handlerDone{false};
    auto observation = center.addObserver("x", nullptr, [&](const Notification&) {
        inHandler = true;
        while (!release) {
            std::this_thread::yield();
        }
        handlerDone = true;
    });
    std::thread poster([&] { center.post("x"); });
    while (!inHandler) {
        std::this_thread::yield();
    }
    // The releaser lets the handler finish after 20 ms while this thread is already inside reset,
    // so handlerDone is true afterwards only if reset waited.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    observation.reset();
    EXPECT_TRUE(handlerDone); // reset returned only after the running delivery ended
    poster.join();
    releaser.join();
}

TEST(NotificationCenterTest, ObserversComeAndGoWhileManyThreadsPost)
{
    NotificationCenter center;
    std::atomic<int> delivered{0};
    std::atomic<bool> stop{false};
    auto steady = center.addObserver("tick", nullptr, [&](const Notification&) { ++delivered; });

    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 2000; ++j) {
                center.post("tick", nullptr, {{"n", j}});
            }
        });
    }
    for (int i = 0; i < 4; ++i) {
        // Observers are added and dropped in a loop while posting goes on; a passing observer may
        // or may not see a post, but each one it sees must carry n.
        threads.emplace_back([&] {
            while (!stop) {
                auto passing = center.addObserver("tick", nullptr, [](const Notification& n) {
                    EXPECT_TRUE(n.userInfo.contains("n"));
                });
            }
        });
    }
    for (int i = 0; i < 4; ++i) {
        threads[i].join();
    }
    stop = true;
    for (std::size_t i = 4; i < threads.size(); ++i) {
        threads[i].join();
    }
    // Four threads times 2000 posts, each reaching the steady observer exactly once.
    EXPECT_EQ(delivered, 8000);
}

TEST(NotificationCenterTest, DefaultCenterIsOneObject)
{
    // defaultCenter returns the same object on every call.
    EXPECT_EQ(&platform::defaultCenter(), &platform::defaultCenter());
    int calls = 0;
    auto observation = platform::defaultCenter().addObserver("syncCheck", nullptr,
                                                             [&](const Notification&) { ++calls; });
    platform::defaultCenter().post("syncCheck");
    EXPECT_EQ(calls, 1);
}

} // namespace
