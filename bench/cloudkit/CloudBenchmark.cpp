// The embedded cloud: saving one upload batch of custom-rule records (352,
// the sync pass's batch) into a growing zone, and fetching a zone of 10,000
// records from its beginning.

#include "BenchmarkHome.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/SqliteBackend.h"

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace platform::ck;

constexpr std::size_t kBatchSize = 352;
constexpr std::size_t kZoneRecords = 10'000;
const Caller kCaller{{"iCloud.com.kestrelmoor.Quillmere.Cloud", "bench"}, "device"};

// A record with the keys of a custom rule.
Record ruleRecord(const std::string& name)
{
    Record record("CustomRules", RecordID{name, "DataZone"});
    for (const auto* key : {"ruleID", "selector", "filter", "resources", "loads",
                            "blockerProfileID", "ruleName", "filterDomain", "domains"}) {
        record.setObject(key, std::string(key) + " of " + name);
    }
    for (const auto* key : {"blocker", "action", "domainType", "filterSensitive",
                            "regularExpression", "ruleType", "active", "filterInfo"}) {
        record.setObject(key, std::int64_t{1});
    }
    record.setObject("modData", 1700000000.5);
    record.setObject("addDate", 1700000000.25);
    return record;
}

// A fresh cloud with a live zone.
struct Cloud {
    Cloud()
        : backend(home.path() / "cloud")
        , server(backend)
    {
    }

    // Saves count records named from first on, in batches, into the live
    // zone; false on any failure.
    bool fill(std::size_t first, std::size_t count)
    {
        if (server.modifyZones(kCaller, {RecordZone{{"DataZone"}}}, {}).error) {
            return false;
        }
        for (std::size_t done = 0; done < count; done += kBatchSize) {
            std::vector<Record> batch;
            for (std::size_t index = done; index < std::min(count, done + kBatchSize); ++index) {
                batch.push_back(ruleRecord(std::string("r").append(std::to_string(first + index))));
            }
            if (server.modifyRecords(kCaller, batch, {}).error) {
                return false;
            }
        }
        return true;
    }

    qmbench::BenchmarkHome home;
    SqliteBackend backend;
    CloudServer server;
};

void BM_SaveUploadBatch(benchmark::State& state)
{
    Cloud cloud;
    std::size_t next = 0;
    for (auto _ : state) {
        if (!cloud.fill(next, kBatchSize)) {
            state.SkipWithError("the batch failed");
            return;
        }
        next += kBatchSize;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(next));
}
BENCHMARK(BM_SaveUploadBatch)->Unit(benchmark::kMillisecond);

void BM_FetchZoneFromItsBeginning(benchmark::State& state)
{
    Cloud cloud;
    if (!cloud.fill(0, kZoneRecords)) {
        state.SkipWithError("the zone could not be filled");
        return;
    }
    for (auto _ : state) {
        const auto result = cloud.server.fetchZoneChanges(kCaller, {{{"DataZone"}, std::nullopt}});
        if (result.error || result.zones.front().pages.size() != kZoneRecords / 200) {
            state.SkipWithError("the fetch failed");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kZoneRecords));
}
BENCHMARK(BM_FetchZoneFromItsBeginning)->Unit(benchmark::kMillisecond);

} // namespace
