// Launching the program Quillmere to the first paint of its main window, in a
// home with 100 profiles and 50,000 custom rules (500 in each profile). Each
// run is a process of its own, offscreen; the time runs from its start to its
// log line of the first paint.

#include "BenchmarkHome.h"
#include "StoreSetUp.h"
#include "app/core/AppStateProvider.h"
#include "app/state/AppState.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"
#include "storage/SWSearchDatabase.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kProfiles = 100;
constexpr int kRulesPerProfile = 500;
constexpr std::string_view kDrawn = "The main window was drawn";

std::string profileID(int index)
{
    return index == 0 ? "defaultProfile" : "p" + std::to_string(1'000'000 + index);
}

// The profiles and their rules, stored once for the whole run.
void seedHome()
{
    auto appState = qm::AppState::open(qm::AppState::stateFilePath());
    qm::AppStateProvider stateProvider{*appState};
    qm::SWDataDatabase data;
    qm::SWCloudDatabase cloud;
    qm::SWSearchDatabase search;
    qm::SWDataWrapper wrapper{stateProvider, data, cloud, search};
    for (int index = 0; index < kProfiles; ++index) {
        auto profile = std::make_shared<qm::BlockerProfile>();
        profile->setBlockerProfileID(profileID(index));
        profile->setName(index == 0 ? "Default Profile" : "Profile " + std::to_string(index));
        qmbench::stored(wrapper.addBlockerProfilesDetails({profile}));
        std::vector<qm::CustomRulePtr> rules;
        for (int number = 0; number < kRulesPerProfile; ++number) {
            auto rule = std::make_shared<qm::CustomRule>();
            rule->setRuleID(std::to_string(2'000'000'000 + index * kRulesPerProfile + number));
            rule->setBlockerProfileID(profileID(index));
            rule->setRuleName("Custom Rule " + std::to_string(number));
            rule->setAction(qm::BlockerAction::blockContent);
            rule->setFilter("ads/" + std::to_string(number) + ".js");
            rule->setDomains("*example" + std::to_string(number % 100) + ".com");
            rules.push_back(std::move(rule));
        }
        qmbench::stored(wrapper.addCustomRulesDetails(rules));
    }
}

// One launch: started, waited for until its window is drawn, then ended.
class Launch {
public:
    Launch()
    {
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) != 0) {
            std::abort();
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        char* argv[] = {const_cast<char*>(QM_PROGRAM), nullptr};
        if (posix_spawn(&m_pid, QM_PROGRAM, &actions, nullptr, argv, environ) != 0) {
            std::abort();
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        m_errors = ends[0];
    }
    ~Launch()
    {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_errors);
    }

    // Whether the window was drawn within a minute.
    bool waitUntilDrawn()
    {
        std::string text;
        char buffer[4096];
        const auto deadline = Clock::now() + std::chrono::minutes(1);
        while (text.find(kDrawn) == std::string::npos && Clock::now() < deadline) {
            pollfd entry{m_errors, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) {
                continue;
            }
            const auto count = ::read(m_errors, buffer, sizeof buffer);
            if (count <= 0) {
                return false;
            }
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text.find(kDrawn) != std::string::npos;
    }

private:
    pid_t m_pid = -1;
    int m_errors = -1;
};

void BM_LaunchToFirstPaint(benchmark::State& state)
{
    qmbench::ensureBenchmarkHome();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUILLMERE_LOG_LEVEL", "info", 1);
    static const bool seeded = [] {
        seedHome();
        // The first launch after installation writes its state; the runs
        // measured are later launches.
        return Launch().waitUntilDrawn();
    }();
    if (!seeded) {
        state.SkipWithError("the program did not draw its window");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        Launch launch;
        if (!launch.waitUntilDrawn()) {
            state.SkipWithError("the program did not draw its window");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

BENCHMARK(BM_LaunchToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
