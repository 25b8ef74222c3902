// Sync's work on the stores in a home with 50 profiles and 10,000 custom
// rules (200 in each): turning sync on journals the whole store
// (createLocalData); a pass applies what it fetched (one upload batch of 352
// new rules, or all 10,000 of another installation's, with their search rows)
// and writes back and journals one batch of merged rules. Against the cloud
// stand-in (its SQLite backend in the home): one upload batch of 352 rules
// from a journal of 10,000, and a first pass of a second installation that
// fetches and merges the whole store (10,000 to 150,000 rules). "peak_heap_MiB"
// is the most heap used above what was in use before an iteration.

#include "BenchmarkHome.h"
#include "BenchmarkRules.h"
#include "HeapPeak.h"
#include "StoreSetUp.h"
#include "WholeStore.h"
#include "app/state/AppState.h"
#include "app/sync/CloudController.h"
#include "app/sync/DataWrapper.h"
#include "model/CustomRuleRecord.h"
#include "platform/Bundle.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/CloudSession.h"
#include "platform/cloudkit/SqliteBackend.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int kProfiles = qmbench::kSyncProfiles;
constexpr std::int64_t kRulesPerProfile = 200;
constexpr std::int64_t kRules = kProfiles * kRulesPerProfile;
constexpr std::int64_t kBatchSize = qm::SyncPassRunner::kBatchSize;

// One installation in a home of its own: its state, its stores and a sync
// controller over the given cloud, or one in the same home.
struct Installation {
    explicit Installation(std::shared_ptr<platform::ck::Backend> cloud = {})
        : backend(cloud ? std::move(cloud)
                        : std::make_shared<platform::ck::SqliteBackend>(home.path() / "cloud"))
        , appState(qm::AppState::open(qm::AppState::stateFilePath()))
        , controller(qm::CloudController::make({
              *appState,
              database,
              searchDatabase,
              journal,
              std::make_unique<platform::ck::Container>(
                  std::string(platform::Bundle::kCloudContainerIdentifier), backend, home.path()),
              platform::defaultCenter(),
          }))
    {
    }

    platform::ck::Caller caller() const
    {
        return platform::ck::CloudSession(std::string(platform::Bundle::kCloudContainerIdentifier),
                                          backend, home.path())
            .caller()
            .value();
    }

    // The zone "DataZone" made anew, empty.
    void renewZone()
    {
        platform::ck::CloudServer server(*backend);
        const platform::ck::RecordZoneID zone{std::string(qm::CloudController::kDataZoneName)};
        (void)server.modifyZones(caller(), {}, {zone});
        (void)server.modifyZones(caller(), {{zone}}, {});
    }

    std::int64_t journalCount()
    {
        return journal.getBlockerProfileRecordsCount().value() +
               journal.getCustomRuleRecordsCount().value();
    }

    qmbench::BenchmarkHome home;
    std::shared_ptr<platform::ck::Backend> backend;
    std::unique_ptr<qm::AppState> appState;
    qm::SWDataDatabase database;
    qm::SWSearchDatabase searchDatabase;
    qm::SWCloudDatabase journal;
    std::shared_ptr<qm::CloudController> controller;
};

void reportPeak(benchmark::State& state, std::size_t peak, std::size_t residentPeak)
{
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["peak_resident_MiB"] = static_cast<double>(residentPeak) / (1024.0 * 1024.0);
}

void BM_CreateLocalData(benchmark::State& state)
{
    Installation installation;
    qmbench::stored(
        installation.controller->dataWrapper().processSyncDetails(qmbench::wholeStore(kRules)));
    qmbench::HeapPeak heap;
    std::size_t peak = 0;
    std::size_t residentPeak = 0;
    for (auto _ : state) {
        heap.reset();
        qmbench::stored(installation.controller->account().createLocalData());
        peak = std::max(peak, heap.bytesAboveStart());
        residentPeak = std::max(residentPeak, heap.residentPeakBytes());

        state.PauseTiming();
        if (installation.journalCount() != kProfiles + kRules) {
            state.SkipWithError("items missing from the journal");
            break;
        }
        qmbench::stored(installation.controller->account().resetCloudData());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kProfiles + kRules));
    reportPeak(state, peak, residentPeak);
}
BENCHMARK(BM_CreateLocalData)->Unit(benchmark::kMillisecond)->Iterations(5);

// New rules of one profile arrive: one upload batch, or all of them.
void BM_ApplyFetchedRules(benchmark::State& state)
{
    const auto count = state.range(0);
    qmbench::HeapPeak heap;
    std::size_t peak = 0;
    std::size_t residentPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto installation = std::make_unique<Installation>();
        qm::SWCloudSync details;
        if (count == kRules) {
            details = qmbench::wholeStore(kRules);
        } else {
            details.addedBlockerProfiles = {qmbench::makeSyncProfiles().front()};
            details.addedCustomRules = qmbench::makeCustomRules(count, qmbench::syncProfileID(0));
        }
        heap.reset();
        state.ResumeTiming();

        qmbench::stored(installation->controller->dataWrapper().processSyncDetails(details));

        state.PauseTiming();
        peak = std::max(peak, heap.bytesAboveStart());
        residentPeak = std::max(residentPeak, heap.residentPeakBytes());
        const auto rowsOfTheFirst = count == kRules ? kRulesPerProfile : count;
        if (std::ssize(installation->searchDatabase.getCustomRulesSearch(
                qmbench::syncProfileID(0))) != rowsOfTheFirst) {
            state.SkipWithError("search rows missing");
            break;
        }
        installation.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    reportPeak(state, peak, residentPeak);
}
BENCHMARK(BM_ApplyFetchedRules)
    ->ArgName("rules")
    ->Arg(kBatchSize)
    ->Arg(kRules)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A conflict merge writes back one batch of rules, stamped now, with their
// search rows, and journals them.
void BM_MergeBatch(benchmark::State& state)
{
    Installation installation;
    auto details = qmbench::wholeStore(kRules);
    qmbench::stored(installation.controller->dataWrapper().processSyncDetails(details));
    const std::vector<qm::CustomRulePtr> batch(details.addedCustomRules.begin(),
                                               details.addedCustomRules.begin() + kBatchSize);
    for (auto _ : state) {
        qmbench::stored(
            installation.controller->dataWrapper().processSyncMergeDetails({}, batch, false));

        state.PauseTiming();
        if (installation.journalCount() != kBatchSize) {
            state.SkipWithError("rules missing from the journal");
            break;
        }
        qmbench::stored(installation.controller->account().resetCloudData());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBatchSize);
}
BENCHMARK(BM_MergeBatch)->Unit(benchmark::kMillisecond)->Iterations(20);

// The upload of one batch of rules into an empty zone.
void BM_UploadBatch(benchmark::State& state)
{
    Installation installation;
    std::vector<qm::CustomRuleRecordPtr> rows;
    for (const auto& rule : qmbench::wholeStore(kRules).addedCustomRules) {
        rows.push_back(
            std::make_shared<qm::CustomRuleRecord>(*rule, qm::SyncRecordOperation::save));
    }
    qmbench::stored(installation.controller->swDataWrapper().addRecordsDetails({}, rows));
    for (auto _ : state) {
        state.PauseTiming();
        installation.renewZone();
        const auto pass = std::make_shared<qm::SyncPassContext>();
        std::promise<std::pair<std::size_t, bool>> uploaded;
        state.ResumeTiming();

        installation.controller->runner().syncLocalData(
            pass, [&uploaded](const auto& saved, const auto&, const auto& error) {
                uploaded.set_value({saved.size(), error.has_value()});
            });
        const auto [saved, failed] = uploaded.get_future().get();

        if (failed || saved != static_cast<std::size_t>(kBatchSize)) {
            state.SkipWithError("the batch was not uploaded");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatchSize);
}
BENCHMARK(BM_UploadBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A second installation's first pass: the whole store of 10,000 to 150,000
// rules fetched from the cloud, sorted against its empty stores, applied with
// search rows and announced.
void BM_FetchAndMergeWholeStore(benchmark::State& state)
{
    const auto rules = state.range(0);
    Installation first;
    first.renewZone();
    if (!qmbench::storeWholeStoreInCloud(*first.backend, first.caller(), rules)) {
        state.SkipWithError("the cloud refused the store");
        return;
    }
    qmbench::HeapPeak heap;
    std::size_t peak = 0;
    std::size_t residentPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto second = std::make_unique<Installation>(first.backend);
        const auto pass = std::make_shared<qm::SyncPassContext>();
        std::promise<bool> merged;
        heap.reset();
        state.ResumeTiming();

        second->controller->runner().syncChanges(
            pass, [&merged](const auto& error) { merged.set_value(error.has_value()); });
        const bool failed = merged.get_future().get();

        state.PauseTiming();
        peak = std::max(peak, heap.bytesAboveStart());
        residentPeak = std::max(residentPeak, heap.residentPeakBytes());
        if (failed || std::ssize(second->database.getCustomRules().value_or(
                          std::vector<qm::CustomRulePtr>())) != rules) {
            state.SkipWithError("rules missing after the merge");
            break;
        }
        second.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kProfiles + rules));
    reportPeak(state, peak, residentPeak);
    state.counters["peak_KiB_per_rule"] = static_cast<double>(peak) / 1024.0 / rules;
}
BENCHMARK(BM_FetchAndMergeWholeStore)
    ->ArgName("rules")
    ->Arg(1'000)
    ->Arg(kRules)
    ->Arg(50'000)
    ->Arg(150'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

} // namespace
