// Writing a profile's content-blocker list (writeBlockerRules: the store read,
// the rules converted and de-duplicated, the JSON written) for 50,000 and
// 150,000 compiled rules, next to WebKit's compile of the same list by the
// browser stand-in (`quillmere-browser-host compile FILE`, process start
// included). The writer's "peak_heap_MiB" is the most heap in use during one
// write above what was in use before it. The writer alone from 1,000 to
// 150,000 rules shows its growth; BM_WriterBesideCompile runs the two side
// by side (SideBySide.h), the writer's time counting the store's opening.

#include "BenchmarkHome.h"
#include "HeapPeak.h"
#include "SideBySide.h"
#include "StoreSetUp.h"
#include "compiler/RuleListWriter.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/Subprocess.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWProfileDatabase.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

namespace {

using qm::BlockerAction;
using qm::SWProfileRule;

// Distinct rules in the proportions of a full profile: mostly blocking
// filters, then hiding on given sites, allow rules and a website rule.
SWProfileRule compiledRule(std::int64_t i)
{
    const auto n = std::to_string(i);
    SWProfileRule rule;
    rule.setRuleID(i % 3 == 0 ? "ad" : "tr");
    rule.setBlocker(i % 3 == 0 ? qm::BlockerType::ads : qm::BlockerType::tracking);
    switch (i % 10) {
    case 6:
    case 7:
        rule.setAction(BlockerAction::hideContent);
        rule.setFilter(".*");
        rule.setSelector(".ad-slot-" + n + ", #sponsor-" + n);
        rule.setDomains("*news" + n + ".example,shop" + n + ".example");
        break;
    case 8:
        rule.setAction(BlockerAction::allowContent);
        rule.setFilter("^https?://cdn" + n + "\\.example\\.org/");
        rule.setResources("script");
        break;
    case 9:
        rule.setAction(BlockerAction::blockWebsites);
        rule.setFilter(".*");
        rule.setDomains("*tracker" + n + ".example");
        break;
    default:
        rule.setAction(BlockerAction::blockContent);
        rule.setFilter("^https?://([^/]+\\.)?ads" + n + "\\.example\\.com[:/]");
        rule.setResources("script,image");
        rule.setLoads("third-party");
        break;
    }
    return rule;
}

std::string profileID(std::int64_t ruleCount)
{
    return "bench" + std::to_string(ruleCount);
}

void fillStore(std::int64_t ruleCount)
{
    qm::SWProfileDatabase store(profileID(ruleCount));
    if (store.getProfileRulesCount() == ruleCount) {
        return;
    }
    qmbench::stored(store.removeAllProfileRules());
    std::vector<SWProfileRule> rules;
    rules.reserve(static_cast<std::size_t>(ruleCount));
    for (std::int64_t i = 0; i < ruleCount; ++i) {
        rules.push_back(compiledRule(i));
    }
    qmbench::stored(store.addProfileRules(rules));
}

void writeList(std::int64_t ruleCount)
{
    qm::SWProfileDatabase store(profileID(ruleCount));
    if (const auto error = qm::RuleListWriter::writeBlockerRules(profileID(ruleCount), store)) {
        throw std::runtime_error(error->description());
    }
}

std::filesystem::path listFile(std::int64_t ruleCount)
{
    return *platform::groupContainer(platform::Bundle::kGroupIdentifier) / qm::kProfilesFolderName /
           qm::profileRuleListFileName(profileID(ruleCount));
}

void BM_WriteBlockerRules(benchmark::State& state)
{
    qmbench::ensureBenchmarkHome();
    const auto ruleCount = state.range(0);
    fillStore(ruleCount);
    qmbench::HeapPeak heap;
    std::size_t peak = 0;
    std::size_t residentPeak = 0;
    for (auto _ : state) {
        heap.reset();
        writeList(ruleCount);
        peak = std::max(peak, heap.bytesAboveStart());
        residentPeak = std::max(residentPeak, heap.residentPeakBytes());
    }
    state.SetComplexityN(ruleCount);
    state.counters["rules"] = static_cast<double>(ruleCount);
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["peak_resident_MiB"] = static_cast<double>(residentPeak) / (1024.0 * 1024.0);
    state.counters["file_MiB"] =
        static_cast<double>(std::filesystem::file_size(listFile(ruleCount))) / (1024.0 * 1024.0);
}

// WebKit's compile of the list the writer wrote, as a whole process; false
// when it does not answer with the list's rule count.
bool webKitCompile(std::int64_t ruleCount)
{
    const auto host = platform::Bundle::helperExecutable("quillmere-browser-host");
    const auto run =
        platform::runSubprocess({host.string(), "compile", listFile(ruleCount).string()});
    return run.output == "OK " + std::to_string(ruleCount) + "\n";
}

void BM_WebKitCompile(benchmark::State& state)
{
    qmbench::ensureBenchmarkHome();
    const auto ruleCount = state.range(0);
    fillStore(ruleCount);
    writeList(ruleCount);
    for (auto _ : state) {
        if (!webKitCompile(ruleCount)) {
            state.SkipWithError("unexpected answer from the compile");
            break;
        }
    }
    state.counters["rules"] = static_cast<double>(ruleCount);
}

void BM_WriterBesideCompile(benchmark::State& state)
{
    qmbench::ensureBenchmarkHome();
    const auto ruleCount = state.range(0);
    fillStore(ruleCount);
    writeList(ruleCount);
    bool answered = true;
    const auto writer = [&] { return qmbench::secondsOf([&] { writeList(ruleCount); }); };
    const auto compile = [&] {
        return qmbench::secondsOf([&] { answered = answered && webKitCompile(ruleCount); });
    };
    qmbench::SideBySide pairs("writer", "compile");
    for (auto _ : state) {
        if (pairs.firstLeads()) {
            const double writerSeconds = writer();
            pairs.addPair(state, writerSeconds, compile());
        } else {
            const double compileSeconds = compile();
            pairs.addPair(state, writer(), compileSeconds);
        }
    }
    pairs.report(state);
    if (!answered) {
        state.SkipWithError("unexpected answer from the compile");
    }
    state.counters["rules"] = static_cast<double>(ruleCount);
}

BENCHMARK(BM_WriteBlockerRules)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Arg(150'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);
BENCHMARK(BM_WebKitCompile)
    ->Arg(50'000)
    ->Arg(150'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each iteration one pair: 9 rounds at 50,000 rules, 5 at 150,000.
BENCHMARK(BM_WriterBesideCompile)
    ->ArgName("rules")
    ->Arg(50'000)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterBesideCompile)
    ->ArgName("rules")
    ->Arg(150'000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
