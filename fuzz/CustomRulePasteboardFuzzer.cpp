// The clipboard's custom rules come from any program: any bytes must paste
// some rules or none without a crash, never more than one copy may carry, and
// only rules of the known actions.

#include "model/CustomRulePasteboard.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto rules = qm::customRulesFromPasteboardData(std::span(data, size));
    if (rules.size() > qm::kMaxPasteboardCustomRules) {
        std::abort();
    }
    for (const auto& rule : rules) {
        if (!qm::isKnownAction(rule->action())) {
            std::abort();
        }
    }
    return 0;
}
