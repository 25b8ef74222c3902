// The stand-in's network reachability: the home's switch, and the monitor
// that looks at it on the dispatch clock.

#include "platform/cloudkit/NetworkMonitor.h"

#include "platform/DelayedDispatch.h"
#include "platform/MainQueue.h"
#include "platform/cloudkit/NetworkStatus.h"
#include "support/TempDir.h"

#include <fstream>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace platform::ck;

TEST(NetworkSwitchTest, TheStatesBetweenTwoLooksFollowTheCountOfFlips)
{
    const struct {
        const char* name;
        NetworkSwitch before;
        NetworkSwitch after;
        std::vector<bool> states;
    } cases[] = {
        {"unchanged", {true, 2}, {true, 2}, {}},
        {"turned off", {true, 2}, {false, 3}, {false}},
        {"turned on", {false, 3}, {true, 4}, {true}},
        {"off and on again", {true, 2}, {true, 4}, {false, true}},
        {"on and off again", {false, 1}, {false, 3}, {true, false}},
        {"off, on and off", {true, 2}, {false, 5}, {false}},
        {"a file written by hand", {true, 2}, {false, 0}, {false}},
        {"the file removed", {true, 4}, {true, 0}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(networkStatesBetween(c.before, c.after), c.states) << c.name;
    }
}

TEST(NetworkSwitchTest, EachWrittenFlipIsCountedAndAFileWithoutACountIsRead)
{
    const qmtest::TempDir home;
    EXPECT_EQ(readNetworkSwitch(home.path()), (NetworkSwitch{true, 0}));
    ASSERT_TRUE(writeNetworkStatus(home.path(), false));
    ASSERT_TRUE(writeNetworkStatus(home.path(), false));
    EXPECT_EQ(readNetworkSwitch(home.path()), (NetworkSwitch{false, 1})) << "no flip";
    ASSERT_TRUE(writeNetworkStatus(home.path(), true));
    EXPECT_EQ(readNetworkSwitch(home.path()), (NetworkSwitch{true, 2}));
    EXPECT_TRUE(isNetworkOnline(home.path()));

    std::ofstream(networkFile(home.path())) << R"({"online": false})";
    EXPECT_EQ(readNetworkSwitch(home.path()), (NetworkSwitch{false, 0}));
    EXPECT_FALSE(isNetworkOnline(home.path()));
    std::ofstream(networkFile(home.path())) << R"({"online": false, "changes": -1})";
    EXPECT_EQ(readNetworkSwitch(home.path()), (NetworkSwitch{true, 0})) << "malformed";
}

// A monitor of a home's switch whose looks the test drives on a manual clock.
class NetworkMonitorTest : public testing::Test {
protected:
    // Lets the monitor look once and waits until it has looked.
    bool lookOnce()
    {
        const auto waiting = m_clock.waitingCount();
        m_clock.advance(kCloudPollSeconds);
        return platform::mainQueue().pumpUntil([&] { return m_clock.waitingCount() >= waiting; },
                                               60);
    }

    std::vector<bool> heard() const
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

    platform::ManualDispatchClock m_clock;
    qmtest::TempDir m_home;
    mutable std::mutex m_mutex;
    std::vector<bool> m_heard;
    // Last: its handler uses the members above.
    NetworkMonitor m_monitor{[this](bool online) {
                                 std::lock_guard lock(m_mutex);
                                 m_heard.push_back(online);
                             },
                             m_home.path()};
};

TEST_F(NetworkMonitorTest, HearsEachChangeOfTheSwitch)
{
    EXPECT_TRUE(m_monitor.isOnline());
    ASSERT_TRUE(lookOnce());
    ASSERT_TRUE(writeNetworkStatus(m_home.path(), false));
    ASSERT_TRUE(lookOnce());
    ASSERT_TRUE(lookOnce());
    EXPECT_FALSE(m_monitor.isOnline());
    std::ofstream(networkFile(m_home.path())) << "not JSON"; // counts as online
    ASSERT_TRUE(lookOnce());
    EXPECT_EQ(heard(), (std::vector<bool>{false, true}));
}

// A network that went away and came back between two looks is still a
// change: the handler hears both states, in order.
TEST_F(NetworkMonitorTest, HearsASwitchTurnedOffAndOnBetweenTwoLooks)
{
    ASSERT_TRUE(lookOnce());
    ASSERT_TRUE(writeNetworkStatus(m_home.path(), false));
    ASSERT_TRUE(writeNetworkStatus(m_home.path(), true));
    ASSERT_TRUE(lookOnce());
    EXPECT_EQ(heard(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(m_monitor.isOnline());

    // The switch written again as it stands is no change.
    ASSERT_TRUE(writeNetworkStatus(m_home.path(), true));
    ASSERT_TRUE(lookOnce());
    EXPECT_EQ(heard(), (std::vector<bool>{false, true}));
}

} // namespace
