// How long the browser stand-in takes to compile a rule list with WebKit:
// one run of `quillmere-browser-host compile FILE` per iteration, process
// start and the rule count included (the one-rule list shows that share).

#include "BenchmarkHome.h"
#include "platform/Bundle.h"
#include "platform/Subprocess.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

namespace {

const std::filesystem::path& benchmarkHome()
{
    static const qmbench::BenchmarkHome home;
    return home.path();
}

std::filesystem::path writeRuleList(std::int64_t ruleCount)
{
    const auto file = benchmarkHome() / ("rules-" + std::to_string(ruleCount) + ".json");
    std::ofstream out(file);
    out << '[';
    for (std::int64_t i = 0; i < ruleCount; ++i) {
        out << (i ? "," : "") << R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ads)" << i
            << R"(\\.example\\.com[:/]"},"action":{"type":"block"}})";
    }
    out << ']';
    return file;
}

void BM_CompileRuleList(benchmark::State& state)
{
    const auto list = writeRuleList(state.range(0));
    const auto host = platform::Bundle::helperExecutable("quillmere-browser-host");
    const std::string expected = "OK " + std::to_string(state.range(0)) + "\n";
    for (auto _ : state) {
        const auto run = platform::runSubprocess({host.string(), "compile", list.string()});
        if (run.output != expected) {
            state.SkipWithError(("unexpected answer: " + run.output).c_str());
            break;
        }
    }
    state.counters["rules"] = static_cast<double>(state.range(0));
    std::filesystem::remove(list);
}

BENCHMARK(BM_CompileRuleList)
    ->Arg(1)
    ->Arg(50'000)
    ->Arg(150'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
