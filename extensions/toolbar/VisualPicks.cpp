/*
 * Narrows picked elements to those whose rules the checker accepts, keeping their order. Each
 * element first becomes the rule text the browser reads, or is dropped. The surviving texts go to
 * the checker in a single call, and its answers, one per text, decide which elements are kept.
 * Each dropped element is logged with its location and reason.
 */
#include "extensions/toolbar/VisualPicks.h"

#include "compiler/ElementRules.h"
#include "model/SWProfileRule.h"
#include "platform/Log.h"

#include <nlohmann/json.hpp>

namespace qm {
namespace {

void logDropped(const SWDataElement& element, const std::string& reason)
{
    platform::generalLog().error("A picked element of " + element.location() +
                                 " makes no rule: " + reason);
}

// The element's rule as the browser reads it; the reason when it makes none.
std::optional<std::string> ruleText(const SWDataElement& element, std::string& reason)
{
    // The length is tested before any rule is built, so an over-long selector never reaches the
    // conversion or the checker.
    if (element.selector().size() > kMaxPickSelectorLength) {
        reason = "its selector is longer than " + std::to_string(kMaxPickSelectorLength) +
                 " characters.";
        return std::nullopt;
    }
    const auto rule = elementRule(element.location(), element);
    if (!rule) {
        reason = "it has no selector or address a rule can use.";
        return std::nullopt;
    }
    // Compact JSON with no indentation, where invalid UTF-8 is replaced instead of making the dump
    // throw.
    return SWProfileRule::initWithSharedCustomRule(*rule).convertToSafariData2().dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::vector<SWDataElement> checkedPicks(const std::vector<SWDataElement>& elements,
                                        const RuleChecker& check)
{
    // candidates and rules grow together, so index i of each belongs to the same element; the
    // checker's answers are matched by that index.
    std::vector<const SWDataElement*> candidates;
    std::vector<std::string> rules;
    for (const auto& element : elements) {
        std::string reason;
        if (auto text = ruleText(element, reason)) {
            candidates.push_back(&element);
            rules.push_back(std::move(*text));
        } else {
            logDropped(element, reason);
        }
    }
    if (rules.empty()) {
        return {};
    }
    auto checks = check(rules);
    // An answer list of the wrong length cannot be paired with the rules, so it counts as no
    // answer: with 3 rules and 2 answers, all 3 elements are dropped.
    if (checks && checks->size() != rules.size()) {
        checks.reset();
    }
    std::vector<SWDataElement> kept;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const SWDataElement& element = *candidates[index];
        if (!checks) {
            logDropped(element, "the browser could not check its rule.");
        } else if (const auto& rejection = (*checks)[index]) {
            logDropped(element, "the browser refuses its rule (" + *rejection + ").");
        } else {
            kept.push_back(element);
        }
    }
    return kept;
}

} // namespace qm
