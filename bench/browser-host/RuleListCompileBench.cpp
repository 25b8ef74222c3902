// How long the browser stand-in takes to compile a rule list with WebKit:
// one run of `quillmere-browser-host compile FILE` per iteration, process
// start and the rule count included (the one-rule list shows that share).

#include "platform/Bundle.h"
#include "platform/Subprocess.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

namespace {

// The browser keeps its compiled store in a home of the benchmark's own,
// removed at exit.
class BenchmarkHome {
public:
    BenchmarkHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillmere-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::abort();
        }
        m_path = pattern;
        setenv("QUILLMERE_HOME", pattern.c_str(), 1);
        setenv("QUILLMERE_LIBEXEC", QM_BUNDLE_LIBEXEC_DIR, 0);
    }
    ~BenchmarkHome() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    BenchmarkHome(const BenchmarkHome&) = delete;
    BenchmarkHome& operator=(const BenchmarkHome&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

const std::filesystem::path& benchmarkHome() {
    static const BenchmarkHome home;
    return home.path();
}

std::filesystem::path writeRuleList(std::int64_t ruleCount) {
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

void BM_CompileRuleList(benchmark::State& state) {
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
