// The syntax check of an import's rules (syntaxVouchesForRule over each
// rule's browser object): 50,000 custom rules as the list writer writes them,
// blocking rules with websites and one in fifty hiding content with a
// selector and a website list. One iteration checks the whole batch;
// "vouched" counts the rules the check vouches for.

#include "BenchmarkRules.h"
#include "compiler/RuleChecker.h"
#include "model/SWProfileRule.h"

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr std::int64_t kRules = 50'000;

std::vector<std::string> importedRuleTexts()
{
    auto rules = qmbench::makeCustomRules(kRules, "bench");
    std::vector<std::string> texts;
    texts.reserve(rules.size());
    for (std::size_t index = 0; index < rules.size(); ++index) {
        auto& rule = *rules[index];
        if (index % 50 == 0) {
            const auto n = std::to_string(index);
            rule.setAction(qm::BlockerAction::hideContent);
            rule.setFilter(".*");
            rule.setResources(std::nullopt);
            rule.setSelector(".ad-slot-" + n + ", #sponsor-" + n);
            rule.setDomains("*news" + n + ".example,shop" + n + ".example");
        }
        texts.emplace_back();
        qm::SWProfileRule::initWithCustomRule(rule).appendSafariData2(texts.back());
    }
    return texts;
}

void BM_SyntaxCheckImportedRules(benchmark::State& state)
{
    const auto texts = importedRuleTexts();
    std::int64_t vouched = 0;
    for (auto _ : state) {
        vouched = 0;
        for (const auto& text : texts) {
            vouched += qm::syntaxVouchesForRule(text) ? 1 : 0;
        }
        benchmark::DoNotOptimize(vouched);
    }
    state.counters["rules"] = static_cast<double>(texts.size());
    state.counters["vouched"] = static_cast<double>(vouched);
}

BENCHMARK(BM_SyntaxCheckImportedRules)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
