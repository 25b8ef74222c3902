// The cloud's backends: saving one upload batch of custom-rule records (352,
// the sync pass's batch) into a growing zone, and fetching a zone of 10,000
// records from its beginning; the batch's save on the server beside the
// embedded store's, in pairs. "embedded": the SQLite store in a home of the
// benchmark's own; "server": a client of the PostgreSQL server whose admin
// URL QM_BENCH_CLOUD_URL gives (a throwaway database: the benchmark makes its
// schema when missing and a user of its own), skipped without it.

#include "BenchmarkHome.h"
#include "SideBySide.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/SqliteBackend.h"
#include "platform/cloudkit/postgres/PgConnection.h"
#include "platform/cloudkit/postgres/PgServerSetup.h"
#include "platform/cloudkit/postgres/PostgresBackend.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace platform::ck;

constexpr std::size_t kBatchSize = 352;
constexpr std::size_t kZoneRecords = 10'000;
constexpr const char* kContainer = "iCloud.com.kestrelmoor.Quillmere.Cloud";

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

// The server's client login of this run: a user made on first use; nothing,
// and why, when there is no server.
std::optional<std::string> serverLogin(std::string& failure)
{
    static const auto login = []() -> std::pair<std::optional<std::string>, std::string> {
        const char* adminUrl = std::getenv("QM_BENCH_CLOUD_URL");
        if (!adminUrl || !*adminUrl) {
            return {std::nullopt, "QM_BENCH_CLOUD_URL names no server"};
        }
        pg::PgConnection admin(adminUrl);
        if (!admin.ok()) {
            return {std::nullopt, admin.errorMessage()};
        }
        if (const auto schema = pg::initSchema(admin); !schema.ok) {
            return {std::nullopt, schema.message};
        }
        std::random_device random;
        const auto role = "bench_" + std::to_string(getpid());
        const auto password = std::to_string(random()) + std::to_string(random());
        if (const auto user = pg::addUser(admin, role, password); !user.ok) {
            return {std::nullopt, user.message};
        }
        return {std::string(adminUrl) +
                    (std::string(adminUrl).find('?') == std::string::npos ? "?" : "&") +
                    "user=" + role + "&password=" + password,
                {}};
    }();
    failure = login.second;
    return login.first;
}

// A fresh cloud with a live zone, for one user.
struct Cloud {
    // The embedded store in a home of its own.
    Cloud()
        : backend(std::make_shared<SqliteBackend>(home.path() / "cloud"))
        , server(*backend)
        , caller{{kContainer, "bench"}, "device"}
    {
    }
    // A client of the server; a container of its own keeps it fresh.
    Cloud(const std::string& login, const std::string& role)
        : backend(std::make_shared<PostgresBackend>(login))
        , server(*backend)
        , caller{{kContainer + std::string(".") + std::to_string(++made), role}, "device"}
    {
    }

    // The cloud of the benchmark's argument: 0 embedded, 1 server; nothing
    // (and the benchmark skipped) when there is no server.
    static std::unique_ptr<Cloud> open(benchmark::State& state)
    {
        if (state.range(0) == 0) {
            return std::make_unique<Cloud>();
        }
        std::string failure;
        const auto login = serverLogin(failure);
        if (!login) {
            state.SkipWithError(failure.c_str());
            return nullptr;
        }
        return std::make_unique<Cloud>(*login, "bench_" + std::to_string(getpid()));
    }

    // Saves count records named from first on, in batches, into the live
    // zone; false on any failure.
    bool fill(std::size_t first, std::size_t count)
    {
        if (server.modifyZones(caller, {RecordZone{{"DataZone"}}}, {}).error) {
            return false;
        }
        for (std::size_t done = 0; done < count; done += kBatchSize) {
            std::vector<Record> batch;
            for (std::size_t index = done; index < std::min(count, done + kBatchSize); ++index) {
                batch.push_back(ruleRecord(std::string("r").append(std::to_string(first + index))));
            }
            if (server.modifyRecords(caller, batch, {}).error) {
                return false;
            }
        }
        return true;
    }

    static inline int made = 0;
    qmbench::BenchmarkHome home;
    std::shared_ptr<Backend> backend;
    CloudServer server;
    Caller caller;
};

void BM_SaveUploadBatch(benchmark::State& state)
{
    const auto cloud = Cloud::open(state);
    if (!cloud) {
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        if (!cloud->fill(next, kBatchSize)) {
            state.SkipWithError("the batch failed");
            return;
        }
        next += kBatchSize;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(next));
}
BENCHMARK(BM_SaveUploadBatch)->ArgName("server")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One batch saved on the server beside one saved in the embedded store, in
// pairs, each into its own growing zone (a fresh database: no statistics
// yet). Beside the pairs, the server's batches 38 to 40 against its batches 2
// to 4 (medians): a zone's growth should not slow its saves.
void BM_SaveUploadBatchSideBySide(benchmark::State& state)
{
    std::string failure;
    const auto login = serverLogin(failure);
    if (!login) {
        state.SkipWithError(failure.c_str());
        return;
    }
    Cloud embedded;
    Cloud server(*login, "bench_" + std::to_string(getpid()));
    qmbench::SideBySide pairs("server", "embedded");
    std::vector<double> serverTimes;
    std::size_t next = 0;
    const auto timeBatch = [&next](Cloud& cloud) {
        const auto start = std::chrono::steady_clock::now();
        const bool saved = cloud.fill(next, kBatchSize);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return saved ? elapsed.count() : -1.0;
    };
    for (auto _ : state) {
        const bool serverFirst = pairs.firstLeads();
        const double first = timeBatch(serverFirst ? server : embedded);
        const double second = timeBatch(serverFirst ? embedded : server);
        if (first < 0 || second < 0) {
            state.SkipWithError("the batch failed");
            return;
        }
        pairs.addPair(state, serverFirst ? first : second, serverFirst ? second : first);
        serverTimes.push_back(serverFirst ? first : second);
        next += kBatchSize;
    }
    pairs.report(state);
    if (serverTimes.size() >= 40) {
        const double early = qmbench::median({serverTimes[1], serverTimes[2], serverTimes[3]});
        const double late = qmbench::median({serverTimes[37], serverTimes[38], serverTimes[39]});
        state.counters["server_batches_2_4_ms"] = early * 1e3;
        state.counters["server_batches_38_40_ms"] = late * 1e3;
        state.counters["server_late_over_early"] = late / early;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(next));
}
BENCHMARK(BM_SaveUploadBatchSideBySide)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

void BM_FetchZoneFromItsBeginning(benchmark::State& state)
{
    const auto cloud = Cloud::open(state);
    if (!cloud) {
        return;
    }
    if (!cloud->fill(0, kZoneRecords)) {
        state.SkipWithError("the zone could not be filled");
        return;
    }
    for (auto _ : state) {
        const auto result =
            cloud->server.fetchZoneChanges(cloud->caller, {{{"DataZone"}, std::nullopt}});
        if (result.error || result.zones.front().pages.size() != kZoneRecords / 200) {
            state.SkipWithError("the fetch failed");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kZoneRecords));
}
BENCHMARK(BM_FetchZoneFromItsBeginning)
    ->ArgName("server")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
