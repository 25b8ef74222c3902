// The profile sidebar, offscreen, over the program's hub in a home of its own
// (sync off): loading 2,000 profiles into the list and painting it; duplicating
// and deleting a profile of 50,000 custom rules, from the command to the end
// of the busy state; deleting all of 100 profiles of 1,000 rules each. Times
// are wall clock; CPU is the whole process's. The copy's compiled store,
// built on the rule queue after the duplicate, is awaited outside the timing,
// and so are the search rows written behind the command: "search_behind_ms"
// is how long they took after the sidebar was idle again.

#include "BenchmarkHome.h"
#include "BenchmarkRules.h"
#include "HeadlessHub.h"
#include "OffscreenBenchmarks.h"
#include "StoreSetUp.h"
#include "StoreWait.h"
#include "app/core/AppController.h"
#include "app/window/AppControllerWindowHub.h"
#include "app/window/ProfileListModel.h"
#include "app/window/ProfileTableView.h"
#include "app/window/ProfileViewController.h"
#include "compiler/RuleController.h"
#include "model/BlockerProfile.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"
#include "storage/SWSearchDatabase.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWaitMs = 120'000;

constexpr int kListedProfiles = 2'000;
constexpr int kLargeProfileRules = 50'000;
constexpr int kDeletedProfiles = 100;
constexpr int kRulesPerDeletedProfile = 1'000;
constexpr const char* kLargeProfileID = "largeProfile";

// Processes events until the condition holds (at most two minutes).
qm::BlockerProfilePtr makeProfile(const std::string& blockerProfileID)
{
    auto profile = std::make_shared<qm::BlockerProfile>();
    profile->setBlockerProfileID(blockerProfileID);
    profile->setName("Profile " + blockerProfileID);
    return profile;
}

// Profiles "<prefix><n>" for n below count, each with rulesEach rules whose
// identifiers start at firstRuleID.
void storeProfiles(qm::AppController& hub, const std::string& prefix, int count, int rulesEach,
                   std::int64_t firstRuleID)
{
    std::vector<qm::BlockerProfilePtr> profiles;
    profiles.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        profiles.push_back(makeProfile(prefix + std::to_string(index)));
    }
    qmbench::stored(hub.dataWrapper().addBlockerProfilesDetails(profiles));
    if (rulesEach == 0) {
        return;
    }
    std::vector<qm::CustomRulePtr> rules;
    for (int index = 0; index < count; ++index) {
        auto made = qmbench::makeCustomRules(rulesEach, prefix + std::to_string(index),
                                             firstRuleID + std::int64_t{index} * rulesEach);
        rules.insert(rules.end(), made.begin(), made.end());
    }
    qmbench::stored(hub.dataWrapper().addCustomRulesDetails(rules));
}

// The hub of the benchmark's home, started, with 2,000 profiles and one of
// 50,000 rules; one sidebar over it for the duplicate and delete runs.
class Fixture {
public:
    Fixture()
        : m_hub(qmbench::startHeadlessHub(kWaitMs))
        , m_windowHub(
              qm::AppControllerWindowHub::make(m_hub, std::make_shared<qm::InterfaceState>()))
    {
        storeProfiles(*m_hub, "listed", kListedProfiles, 0, 0);
        qmbench::stored(
            m_hub->dataWrapper().addBlockerProfilesDetails({makeProfile(kLargeProfileID)}));
        qmbench::stored(m_hub->dataWrapper().addCustomRulesDetails(
            qmbench::makeCustomRules(kLargeProfileRules, kLargeProfileID)));
    }

    qm::AppController& hub() { return *m_hub; }

    std::unique_ptr<qm::ProfileViewController> showSidebar()
    {
        auto sidebar = std::make_unique<qm::ProfileViewController>(*m_windowHub);
        sidebar->resize(260, 700);
        sidebar->show();
        sidebar->tableView()->viewport()->repaint();
        return sidebar;
    }

    qm::ProfileViewController& sidebar()
    {
        if (!m_sidebar) {
            m_sidebar = showSidebar();
        }
        return *m_sidebar;
    }

    // Waits until the rule queue has run every job queued so far.
    bool waitForRuleJobs()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_hub->ruleController().ruleQueue().async([done] { *done = true; });
        return qmbench::waitFor([done] { return done->load(); }, kWaitMs);
    }

    // Milliseconds until the search store has written what was left behind.
    double waitForSearch() { return qmbench::waitForStoreQueue(m_hub->searchDatabase()); }

    bool waitUntilIdle()
    {
        return qmbench::waitFor([this] { return !sidebar().isActive(); }, kWaitMs);
    }

private:
    std::shared_ptr<qm::AppController> m_hub;
    std::shared_ptr<qm::AppControllerWindowHub> m_windowHub;
    std::unique_ptr<qm::ProfileViewController> m_sidebar;
};

using BenchFixture = qmbench::SharedFixture<Fixture>;

// Duplicates the large profile; true once the sidebar is idle again.
bool duplicateLargeProfile(Fixture& shown)
{
    auto& sidebar = shown.sidebar();
    auto& model = *sidebar.model();
    sidebar.tableView()->setCurrentIndex(model.index(model.rowOf(kLargeProfileID)));
    sidebar.duplicateProfile();
    return shown.waitUntilIdle();
}

// Deletes the profile at the top (the latest copy); true once idle again.
bool deleteTopProfile(Fixture& shown)
{
    shown.sidebar().deleteProfile(0);
    return shown.waitUntilIdle();
}

void BM_LoadSidebar(benchmark::State& state)
{
    Fixture& shown = BenchFixture::get();
    for (auto _ : state) {
        auto sidebar = shown.showSidebar();
        benchmark::DoNotOptimize(sidebar.get());
        state.PauseTiming();
        if (sidebar->model()->rowCount() < kListedProfiles) {
            state.SkipWithError("the profiles were not listed");
        }
        sidebar.reset();
        state.ResumeTiming();
    }
    state.counters["profiles"] = kListedProfiles;
}
BENCHMARK(BM_LoadSidebar)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(10);

void BM_DuplicateLargeProfile(benchmark::State& state)
{
    Fixture& shown = BenchFixture::get();
    double behindMs = 0;
    for (auto _ : state) {
        if (!duplicateLargeProfile(shown)) {
            state.SkipWithError("the duplicate did not end");
            break;
        }
        state.PauseTiming();
        behindMs += shown.waitForSearch();
        shown.waitForRuleJobs();
        deleteTopProfile(shown);
        shown.waitForRuleJobs();
        shown.waitForSearch();
        state.ResumeTiming();
    }
    state.counters["search_behind_ms"] = behindMs / static_cast<double>(state.iterations());
    state.counters["rules"] = kLargeProfileRules;
}
BENCHMARK(BM_DuplicateLargeProfile)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

void BM_DeleteLargeProfile(benchmark::State& state)
{
    Fixture& shown = BenchFixture::get();
    double behindMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        duplicateLargeProfile(shown);
        shown.waitForRuleJobs();
        shown.waitForSearch();
        state.ResumeTiming();
        if (!deleteTopProfile(shown)) {
            state.SkipWithError("the deletion did not end");
            break;
        }
        state.PauseTiming();
        behindMs += shown.waitForSearch();
        state.ResumeTiming();
    }
    state.counters["search_behind_ms"] = behindMs / static_cast<double>(state.iterations());
    state.counters["rules"] = kLargeProfileRules;
}
BENCHMARK(BM_DeleteLargeProfile)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

void BM_DeleteAllProfiles(benchmark::State& state)
{
    Fixture& shown = BenchFixture::get();
    double behindMs = 0;
    // The earlier runs' profiles go first, untimed.
    shown.sidebar().deleteAllProfiles();
    shown.waitUntilIdle();
    std::int64_t firstRuleID = 3'000'000'000;
    for (auto _ : state) {
        state.PauseTiming();
        shown.waitForRuleJobs();
        storeProfiles(shown.hub(), "victim", kDeletedProfiles, kRulesPerDeletedProfile,
                      firstRuleID);
        firstRuleID += std::int64_t{kDeletedProfiles} * kRulesPerDeletedProfile;
        shown.sidebar().restoreSelection();
        shown.waitForSearch();
        state.ResumeTiming();
        shown.sidebar().deleteAllProfiles();
        if (!shown.waitUntilIdle()) {
            state.SkipWithError("delete all did not end");
            break;
        }
        state.PauseTiming();
        behindMs += shown.waitForSearch();
        state.ResumeTiming();
    }
    state.counters["profiles"] = kDeletedProfiles;
    state.counters["search_behind_ms"] = behindMs / static_cast<double>(state.iterations());
    state.counters["rules"] = std::int64_t{kDeletedProfiles} * kRulesPerDeletedProfile;
}
BENCHMARK(BM_DeleteAllProfiles)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return qmbench::runOffscreenBenchmarks(argc, argv, BenchFixture::reset);
}
