// The client of qm-sync-driver against stand-in drivers: no wait for a
// driver is without a deadline, and a driver that misses one is killed and
// reported with what the client saw.

#include "SyncDriverClient.h"

#include "support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Patience far shorter than a driver that never answers, or never ends; what
// a driver does in time keeps the default, which a loaded machine does not
// outrun.
constexpr qmsync::DriverPatience kShortAnswerPatience{300ms, qmsync::DriverPatience{}.exit};
constexpr qmsync::DriverPatience kShortExitPatience{qmsync::DriverPatience{}.answer, 300ms};

class SyncDriverClientTest : public testing::Test {
protected:
    // A stand-in driver: the shell script, run with the driver's channel.
    std::filesystem::path driver(const std::string& script)
    {
        const auto program = m_folder.path() / ("driver-" + std::to_string(++m_drivers));
        std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        return program;
    }

    static bool gone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

    // Waits until the child's program name and state (from /proc/PID/stat)
    // satisfy the condition.
    static bool
    waitForChild(pid_t pid, const std::function<bool(std::string_view name, char state)>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        const auto stat = "/proc/" + std::to_string(pid) + "/stat";
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream file(stat);
            const std::string text((std::istreambuf_iterator<char>(file)), {});
            const auto open = text.find('(');
            const auto close = text.rfind(')');
            if (open != std::string::npos && close != std::string::npos && open < close &&
                close + 2 < text.size() &&
                condition(std::string_view(text).substr(open + 1, close - open - 1),
                          text[close + 2])) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Waits until the child has ended (and waits to be reaped).
    static bool waitUntilEnded(pid_t pid)
    {
        return waitForChild(pid, [](std::string_view, char state) { return state == 'Z'; });
    }

    // Waits until the child runs the program of that name.
    static bool waitUntilRunning(pid_t pid, std::string_view program)
    {
        return waitForChild(pid,
                            [program](std::string_view name, char) { return name == program; });
    }

    qmtest::TempDir m_folder;
    int m_drivers = 0;
};

TEST_F(SyncDriverClientTest, ADriverThatAnswersAndEndsOnQuitEndsCleanly)
{
    qmsync::SyncDriverClient client(driver("while read line; do echo '{\"ok\": true}'; done"),
                                    m_folder.path(), m_folder.path());
    ASSERT_TRUE(client.started());
    EXPECT_EQ(client.send({{"command", "dump"}}), (json{{"ok", true}}));
    EXPECT_TRUE(client.finish()) << client.failure();
}

TEST_F(SyncDriverClientTest, ADriverThatNeverAnswersIsKilledAtTheDeadline)
{
    qmsync::SyncDriverClient client(driver("printf '{\"partial\": '; exec sleep 600"),
                                    m_folder.path(), m_folder.path(), {}, kShortAnswerPatience);
    const auto pid = client.pid();
    // The partial answer is written before the patience starts.
    ASSERT_TRUE(waitUntilRunning(pid, "sleep"));
    EXPECT_TRUE(client.send({{"command", "dump"}}).is_discarded());
    EXPECT_TRUE(gone(pid));
    EXPECT_NE(client.failure().find("no answer to {\"command\":\"dump\"}"), std::string::npos)
        << client.failure();
    EXPECT_NE(client.failure().find("killed"), std::string::npos) << client.failure();
    EXPECT_NE(client.failure().find("{\"partial\": "), std::string::npos) << client.failure();
    EXPECT_TRUE(client.send({{"command", "dump"}}).is_discarded()) << "at once: it is gone";
    EXPECT_FALSE(client.finish());
}

TEST_F(SyncDriverClientTest, ADriverThatDoesNotEndAfterQuitIsKilled)
{
    qmsync::SyncDriverClient client(driver("read line; echo '{\"ok\": true}'; exec sleep 600"),
                                    m_folder.path(), m_folder.path(), {}, kShortExitPatience);
    const auto pid = client.pid();
    EXPECT_EQ(client.send({{"command", "dump"}}), (json{{"ok", true}}));
    EXPECT_FALSE(client.finish());
    EXPECT_TRUE(gone(pid));
    EXPECT_NE(client.failure().find("did not end"), std::string::npos) << client.failure();
}

TEST_F(SyncDriverClientTest, ADriverThatEndsWithoutAnAnswerIsReportedWithItsStatus)
{
    struct Case {
        const char* name;
        const char* script;
        // Whether the driver has ended before the command is sent.
        bool endedFirst;
    };
    const Case cases[] = {
        {"ended before the command", "printf 'half an'; exit 3", true},
        {"ended after taking the command", "read -r line; printf 'half an'; exit 3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qmsync::SyncDriverClient client(driver(c.script), m_folder.path(), m_folder.path());
        if (c.endedFirst) {
            ASSERT_TRUE(waitUntilEnded(client.pid()));
        }
        EXPECT_TRUE(client.send({{"command", "dump"}}).is_discarded());
        EXPECT_NE(client.failure().find("{\"command\":\"dump\"}"), std::string::npos)
            << client.failure();
        EXPECT_NE(client.failure().find("status 3"), std::string::npos) << client.failure();
        EXPECT_NE(client.failure().find("half an"), std::string::npos) << client.failure();
        EXPECT_FALSE(client.finish());
    }
}

} // namespace
