// Two installations in two driver processes over one cloud: A holds 50,000
// custom rules and turns sync on until its journal is empty; then B turns
// sync on until it holds them. Reported: each side's wall time, passes and
// seconds of designed delays (2 s between the batches of 352), the work time
// (wall minus delays), and B's peak resident memory.

#include "BenchmarkHome.h"
#include "SyncDriverClient.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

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

void BM_TwoDriversTurnOnWith50000Rules(benchmark::State& state)
{
    for (auto _ : state) {
        // Also points the drivers at the build's resources.
        const qmbench::BenchmarkHome folder;
        const auto cloud = folder.path() / "cloud";
        std::filesystem::create_directory(cloud);
        std::filesystem::permissions(cloud, std::filesystem::perms::owner_all);
        std::filesystem::create_directory(folder.path() / "a");
        std::filesystem::create_directory(folder.path() / "b");
        qmsync::SyncDriverClient a(QM_SYNC_DRIVER_PROGRAM, folder.path() / "a", cloud);
        qmsync::SyncDriverClient b(QM_SYNC_DRIVER_PROGRAM, folder.path() / "b", cloud);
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
BENCHMARK(BM_TwoDriversTurnOnWith50000Rules)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
