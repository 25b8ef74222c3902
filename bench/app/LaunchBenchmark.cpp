// Launching the program Quillmere to the first paint of its main window, in a
// home with 100 profiles and 50,000 custom rules (500 in each profile), side
// by side with the same launch on an empty home. Each run is a process of its
// own, offscreen; the time runs from its start to its log line of the first
// paint. Both homes have been launched once before the runs measured. A
// launch ends with every process it started (the browser stand-in it asks at
// activation goes on after the window is drawn), so that none of them takes
// the cores from the next launch.

#include "BenchmarkHome.h"
#include "SideBySide.h"
#include "StoreSetUp.h"
#include "app/core/AppStateProvider.h"
#include "app/state/AppState.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"
#include "storage/SWSearchDatabase.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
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

// The environment of this process with QUILLMERE_HOME set to `home`.
std::vector<std::string> environmentWithHome(const std::filesystem::path& home)
{
    constexpr std::string_view kHome = "QUILLMERE_HOME=";
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        if (!std::string_view(*variable).starts_with(kHome)) {
            variables.emplace_back(*variable);
        }
    }
    variables.push_back(std::string(kHome) + home.string());
    return variables;
}

// One launch in `home`: started, waited for until its window is drawn, then ended.
class Launch {
public:
    explicit Launch(const std::filesystem::path& home)
    {
        auto variables = environmentWithHome(home);
        std::vector<char*> environment;
        for (auto& variable : variables) {
            environment.push_back(variable.data());
        }
        environment.push_back(nullptr);
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) != 0) {
            std::abort();
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        // The program leads a process group of its own, which its helpers join.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        char* argv[] = {const_cast<char*>(QM_PROGRAM), nullptr};
        if (posix_spawn(&m_pid, QM_PROGRAM, &actions, &attributes, argv, environment.data()) != 0) {
            std::abort();
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        m_errors = ends[0];
    }
    // Ends the program and its helpers, and reaps them all: the helpers it
    // leaves behind come back to this process, a subreaper.
    ~Launch()
    {
        ::kill(-m_pid, SIGTERM);
        while (::waitpid(-m_pid, nullptr, 0) > 0 || errno == EINTR) {
        }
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

// The seconds from the start of a launch in `home` to its first paint;
// nothing when the window was not drawn.
std::optional<double> secondsToFirstPaint(const std::filesystem::path& home)
{
    const auto start = Clock::now();
    Launch launch(home);
    if (!launch.waitUntilDrawn()) {
        return std::nullopt;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The two homes, made and launched once for the whole run.
struct Homes {
    std::filesystem::path full;
    std::filesystem::path empty;
    bool ready = false;
};

const Homes& homes()
{
    static const Homes made = [] {
        // What a launch leaves running is this process's to end and reap.
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
            std::abort();
        }
        Homes homes;
        qmbench::ensureBenchmarkHome();
        homes.full = getenv("QUILLMERE_HOME");
        seedHome();
        static const qmbench::BenchmarkHome empty;
        homes.empty = empty.path();
        // The first launch after installation writes its state; the runs
        // measured are later launches.
        homes.ready = secondsToFirstPaint(homes.full) && secondsToFirstPaint(homes.empty);
        return homes;
    }();
    return made;
}

// The lowest and highest of one side's times, in milliseconds.
class Spread {
public:
    explicit Spread(std::string name)
        : m_name(std::move(name))
    {
    }
    void add(double seconds) { m_milliseconds.push_back(seconds * 1000); }
    void report(benchmark::State& state) const
    {
        if (m_milliseconds.empty()) {
            return;
        }
        const auto [low, high] = std::minmax_element(m_milliseconds.begin(), m_milliseconds.end());
        state.counters[m_name + "_low_ms"] = *low;
        state.counters[m_name + "_high_ms"] = *high;
    }

private:
    std::string m_name;
    std::vector<double> m_milliseconds;
};

void BM_LaunchToFirstPaint(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUILLMERE_LOG_LEVEL", "info", 1);
    const auto& made = homes();
    if (!made.ready) {
        state.SkipWithError("the program did not draw its window");
        return;
    }
    qmbench::SideBySide pairs("full_home", "empty_home");
    Spread full("full_home");
    Spread empty("empty_home");
    for (auto _ : state) {
        const bool fullFirst = pairs.firstLeads();
        const auto first = secondsToFirstPaint(fullFirst ? made.full : made.empty);
        const auto second = secondsToFirstPaint(fullFirst ? made.empty : made.full);
        if (!first || !second) {
            state.SkipWithError("the program did not draw its window");
            return;
        }
        const double fullSeconds = fullFirst ? *first : *second;
        const double emptySeconds = fullFirst ? *second : *first;
        pairs.addPair(state, fullSeconds, emptySeconds);
        full.add(fullSeconds);
        empty.add(emptySeconds);
    }
    pairs.report(state);
    full.report(state);
    empty.report(state);
}

BENCHMARK(BM_LaunchToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
