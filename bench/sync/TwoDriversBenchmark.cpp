// Two installations in two driver processes over one cloud, the embedded one
// (server:0) or a database of a throwaway PostgreSQL cluster (server:1): A holds 50,000
// custom rules and turns sync on until its journal is empty; then B turns
// sync on until it holds them. Reported: each side's wall time, passes and
// seconds of designed delays (2 s between the batches of 352), the work time
// (wall minus delays), and B's peak resident memory. And one driver alone
// turning sync on over an embedded cloud that already holds a whole store of
// 50 profiles and 150,000 rules: its work time and peak resident memory.

#include "BenchmarkHome.h"
#include "SyncDriverClient.h"
#include "WholeStore.h"
#include "platform/Bundle.h"
#include "platform/cloudkit/CloudSession.h"
#include "platform/cloudkit/SqliteBackend.h"
#include "support/PgTestCluster.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

namespace {

constexpr std::int64_t kRuleCount = 50'000;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool succeeded(const nlohmann::json& answer)
{
    return answer.is_object() && answer.contains("ok");
}

// A folder of the benchmark's home, for the owner alone.
std::filesystem::path privateFolder(const std::filesystem::path& path)
{
    std::filesystem::create_directory(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// The cloud's server for one benchmark: a cluster of its own, a database of
// the cloud's schema and a user.
struct ServerCloud {
    std::unique_ptr<qmtest::PgTestCluster> cluster;
    std::unique_ptr<qmtest::PgTestDatabase> database;
    std::string url;
};

// The server, or nothing and the reason.
std::optional<ServerCloud> startServerCloud(std::string& failure)
{
    ServerCloud server;
    server.cluster =
        qmtest::PgTestCluster::start(qmtest::PgTestCluster::Lifetime::process, failure);
    if (!server.cluster) {
        return std::nullopt;
    }
    server.database = std::make_unique<qmtest::PgTestDatabase>(*server.cluster);
    const auto user = server.database->ready() ? server.database->addUser("bench") : std::nullopt;
    if (!user) {
        failure = server.database->failure();
        return std::nullopt;
    }
    server.url = user->url;
    return server;
}

void BM_TwoDriversTurnOnWith50000Rules(benchmark::State& state)
{
    std::optional<ServerCloud> server;
    if (state.range(0) != 0) {
        std::string failure;
        server = startServerCloud(failure);
        if (!server) {
            state.SkipWithError(("no PostgreSQL cluster: " + failure).c_str());
            return;
        }
    }
    const std::string serverUrl = server ? server->url : std::string();
    for (auto _ : state) {
        // Also points the drivers at the build's resources.
        const qmbench::BenchmarkHome folder;
        const auto cloud = privateFolder(folder.path() / "cloud");
        std::filesystem::create_directory(folder.path() / "a");
        std::filesystem::create_directory(folder.path() / "b");
        qmsync::SyncDriverClient a(QM_SYNC_DRIVER_PROGRAM, folder.path() / "a", cloud, serverUrl);
        qmsync::SyncDriverClient b(QM_SYNC_DRIVER_PROGRAM, folder.path() / "b", cloud, serverUrl);
        const nlohmann::json waitIdle = {{"command", "waitIdle"}, {"timeout", 3600}};
        if (!succeeded(a.send({{"command", "addProfile"}, {"id", "P1"}, {"name", "Rules"}})) ||
            !succeeded(a.send({{"command", "addRules"},
                               {"profile", "P1"},
                               {"prefix", "r"},
                               {"count", kRuleCount}}))) {
            state.SkipWithError("the rules were not added");
            return;
        }
        const auto startA = Clock::now();
        if (!succeeded(a.send({{"command", "sync"}, {"on", true}})) ||
            !succeeded(a.send(waitIdle))) {
            state.SkipWithError("A did not finish");
            return;
        }
        const double wallA = secondsSince(startA);
        const auto dumpA = a.send({{"command", "dump"}});

        const auto startB = Clock::now();
        if (!succeeded(b.send({{"command", "sync"}, {"on", true}})) ||
            !succeeded(b.send(waitIdle))) {
            state.SkipWithError("B did not finish");
            return;
        }
        const double wallB = secondsSince(startB);
        const auto dumpB = b.send({{"command", "dump"}});
        if (dumpB["rules"].size() != static_cast<std::size_t>(kRuleCount) ||
            dumpA["journal"]["rules"].get<std::int64_t>() != 0) {
            state.SkipWithError("the two sides are not in step");
            return;
        }
        const double delaysA = dumpA["delaySeconds"].get<double>();
        const double delaysB = dumpB["delaySeconds"].get<double>();
        state.counters["A_wall_s"] = wallA;
        state.counters["A_passes"] = dumpA["passes"].get<double>();
        state.counters["A_delays_s"] = delaysA;
        state.counters["A_work_s"] = wallA - delaysA;
        state.counters["B_wall_s"] = wallB;
        state.counters["B_passes"] = dumpB["passes"].get<double>();
        state.counters["B_work_s"] = wallB - delaysB;
        state.counters["B_peak_MiB"] = dumpB["peakResidentKB"].get<double>() / 1024;
    }
}
BENCHMARK(BM_TwoDriversTurnOnWith50000Rules)
    ->ArgName("server")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_DriverFetchesWholeStore(benchmark::State& state)
{
    const auto rules = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        const qmbench::BenchmarkHome folder;
        const auto cloud = privateFolder(folder.path() / "cloud");
        {
            const auto backend = std::make_shared<platform::ck::SqliteBackend>(cloud);
            const auto caller =
                platform::ck::CloudSession(std::string(platform::Bundle::kCloudContainerIdentifier),
                                           backend, privateFolder(folder.path() / "seed"))
                    .caller();
            if (!caller || !qmbench::storeWholeStoreInCloud(*backend, *caller, rules)) {
                state.SkipWithError("the cloud refused the store");
                return;
            }
        }
        std::filesystem::create_directory(folder.path() / "b");
        qmsync::SyncDriverClient b(QM_SYNC_DRIVER_PROGRAM, folder.path() / "b", cloud);
        state.ResumeTiming();

        const auto start = Clock::now();
        if (!succeeded(b.send({{"command", "sync"}, {"on", true}})) ||
            !succeeded(b.send({{"command", "waitIdle"}, {"timeout", 3600}}))) {
            state.SkipWithError("the driver did not finish");
            return;
        }
        const double wall = secondsSince(start);
        const auto dump = b.send({{"command", "dump"}});
        if (std::ssize(dump["rules"]) != rules) {
            state.SkipWithError("rules missing after the merge");
            return;
        }
        state.counters["wall_s"] = wall;
        state.counters["work_s"] = wall - dump["delaySeconds"].get<double>();
        state.counters["peak_resident_MiB"] = dump["peakResidentKB"].get<double>() / 1024;
    }
}
BENCHMARK(BM_DriverFetchesWholeStore)
    ->ArgName("rules")
    ->Arg(150'000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
