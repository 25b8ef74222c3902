// Fifty picked page elements (forty hidden, ten media blocked) through the
// browser's per-rule check into the stores, as the handler takes them after
// "Done": one check run of the browser stand-in, then the pending shared rules
// and the active profile's compiled rules written.

#include "BenchmarkHome.h"
#include "StoreSetUp.h"
#include "compiler/SWCompanionController.h"
#include "extensions/toolbar/VisualPicks.h"
#include "storage/SWSharedDatabase.h"

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int kHidden = 40;
constexpr int kMedia = 10;

std::vector<qm::SWDataElement> picks()
{
    std::vector<qm::SWDataElement> elements;
    for (int index = 1; index <= kHidden; ++index) {
        elements.emplace_back(std::vector<std::string>{
            "news.example.com", "div",
            "html > body:nth-of-type(1) > div:nth-of-type(" + std::to_string(index) + ")", "", "",
            "body", "html > body:nth-of-type(1)", "", ""});
    }
    for (int index = 1; index <= kMedia; ++index) {
        const std::string source = "https://cdn.example.net/ad" + std::to_string(index) + ".png";
        elements.emplace_back(std::vector<std::string>{"news.example.com", "img",
                                                       "#ad" + std::to_string(index), source,
                                                       source, "div", "#box", "", ""});
    }
    return elements;
}

void PicksThroughCheckIntoTheStores(benchmark::State& state)
{
    qmbench::ensureBenchmarkHome();
    auto& store = qm::SWSharedDatabase::sharedInstance();
    if (!store.getSharedData()) {
        qmbench::stored(store.addSharedDataDetails(qm::SWSharedData()));
    }
    const auto elements = picks();
    const auto checker = qm::browserRuleChecker();
    std::size_t stored = 0;
    for (auto _ : state) {
        qm::SWCompanionController companion;
        const auto kept = qm::checkedPicks(elements, checker);
        companion.createVisualCustomRules(kept, [](std::optional<platform::Error>) {});
        stored = store.getSharedCustomRules().value().size();
        state.PauseTiming();
        qmbench::stored(store.removeSharedCustomRulesDetails());
        state.ResumeTiming();
    }
    state.counters["stored"] = static_cast<double>(stored);
}
BENCHMARK(PicksThroughCheckIntoTheStores)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
