// The user data stores through the persistence front end: adding 1,000 to
// 150,000 custom rules to one profile with sync on beside sync off (in pairs,
// alternating which goes first); a full-text query over 50,000 rules and a
// page of the rule list; the search rows of that profile rebuilt
// from unchanged rules (what switching all its rules costs the search store),
// and removed by profile.

#include "BenchmarkHome.h"
#include "BenchmarkRules.h"
#include "SideBySide.h"
#include "StoreSetUp.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"
#include "storage/SWSearchDatabase.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr std::int64_t kRuleCount = 50'000;
constexpr const char* kProfileID = "a1b2c3d4e5";

// Sync on or off for the whole run.
struct FixedSyncSwitch final : qm::SyncSwitch {
    explicit FixedSyncSwitch(bool sync)
        : on(sync)
    {
    }
    bool checkCloudStatus() const override { return on; }
    const bool on;
};

// The three stores of one home, and their front end.
struct Stores {
    explicit Stores(bool sync)
        : syncSwitch(sync)
    {
    }

    FixedSyncSwitch syncSwitch;
    qm::SWDataDatabase data;
    qm::SWCloudDatabase cloud;
    qm::SWSearchDatabase search;
    qm::SWDataWrapper wrapper{syncSwitch, data, cloud, search};
};

// The seconds one add of `count` new rules to a fresh home takes.
double timeAddCustomRules(benchmark::State& state, bool sync, std::int64_t count)
{
    auto home = std::make_unique<qmbench::BenchmarkHome>();
    auto stores = std::make_unique<Stores>(sync);
    const auto rules = qmbench::makeCustomRules(count, kProfileID);
    const auto start = std::chrono::steady_clock::now();
    qmbench::stored(stores->wrapper.addCustomRulesDetails(rules));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (stores->data.getCustomRulesCount(kProfileID) != count ||
        (sync && stores->cloud.getCustomRuleRecordsCount() != count)) {
        state.SkipWithError("rules missing");
    }
    return elapsed.count();
}

// The add with sync on beside the same add with sync off, in pairs.
void BM_AddCustomRules(benchmark::State& state)
{
    const auto count = state.range(0);
    qmbench::SideBySide pairs("sync_on", "sync_off");
    for (auto _ : state) {
        const bool onFirst = pairs.firstLeads();
        const double first = timeAddCustomRules(state, onFirst, count);
        const double second = timeAddCustomRules(state, !onFirst, count);
        pairs.addPair(state, onFirst ? first : second, onFirst ? second : first);
    }
    pairs.report(state);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddCustomRules)
    ->ArgName("rules")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(kRuleCount)
    ->Arg(150'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// One home with the 50,000 rules, made on first use, for the queries.
Stores& filledStores()
{
    static const qmbench::BenchmarkHome home;
    static Stores stores(false);
    static const bool filled = [] {
        qmbench::stored(
            stores.wrapper.addCustomRulesDetails(qmbench::makeCustomRules(kRuleCount, kProfileID)));
        return true;
    }();
    (void)filled;
    return stores;
}

void BM_FullTextQuery(benchmark::State& state)
{
    Stores& stores = filledStores();
    const std::string query = std::string(kProfileID) + (state.range(0) ? " tracker" : " Block");
    std::size_t found = 0;
    for (auto _ : state) {
        found = stores.search.searchCustomRulesSearch(query).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["rows"] = static_cast<double>(found);
}
BENCHMARK(BM_FullTextQuery)->ArgName("selective")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PageQuery(benchmark::State& state)
{
    Stores& stores = filledStores();
    const auto offset = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(stores.data.getCustomRules(kProfileID, 100, offset));
    }
}
BENCHMARK(BM_PageQuery)->ArgName("offset")->Arg(0)->Arg(49'900)->Unit(benchmark::kMicrosecond);

void BM_RebuildProfileSearch(benchmark::State& state)
{
    Stores& stores = filledStores();
    for (auto _ : state) {
        qmbench::stored(stores.wrapper.addCurrentCustomRulesSearch(kProfileID));
    }
    if (stores.search.getCustomRulesSearch(kProfileID).size() != kRuleCount) {
        state.SkipWithError("search rows missing");
    }
    state.SetItemsProcessed(state.iterations() * kRuleCount);
}
BENCHMARK(BM_RebuildProfileSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveProfileSearch(benchmark::State& state)
{
    Stores& stores = filledStores();
    const std::vector<std::string> profileIDs{kProfileID};
    for (auto _ : state) {
        stores.search.queue().sync([&] {
            qmbench::stored(stores.search.beginTransaction());
            qmbench::stored(stores.search.removeCustomRulesSearchByBlockerProfileIDs(profileIDs));
            qmbench::stored(stores.search.commitTransaction());
        });
        state.PauseTiming();
        if (!stores.search.getCustomRulesSearch(kProfileID).empty()) {
            state.SkipWithError("search rows left");
        }
        qmbench::stored(stores.wrapper.addCurrentCustomRulesSearch(kProfileID));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRuleCount);
}
BENCHMARK(BM_RemoveProfileSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
