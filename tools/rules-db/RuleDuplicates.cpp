/*
 * Finds repeated rules in two passes. The first pass indexes each identifier, and each (family,
 * language, content) key, to its first rule in source order. The second pass checks every rule
 * against these indexes and reports at most one message per rule.
 */
#include "tools/rules-db/RuleDuplicates.h"

#include "tools/rules-db/RuleLanguage.h"

#include <map>
#include <tuple>

namespace qm {
namespace {

using ContentKey = std::tuple<BlockerType, std::int64_t, std::string>;

ContentKey contentKey(const RuleRow& rule, std::int64_t language)
{
    return {rule.blocker, language, ruleContentKey(rule)};
}

} // namespace

std::vector<std::string> duplicateRuleErrors(const std::vector<RuleRow>& rules)
{
    std::map<std::string, const RuleRow*> byID;
    std::map<ContentKey, const RuleRow*> byContent;
    for (const auto& rule : rules) {
        byID.try_emplace(rule.ruleID, &rule);
        // try_emplace keeps the earliest rule, so it is the later copies that are reported.
        byContent.try_emplace(contentKey(rule, rule.language), &rule);
    }
    std::vector<std::string> errors;
    const auto report = [&](const RuleRow& rule, const std::string& message) {
        errors.push_back(describe(rule.origin) + ": " + message);
    };
    for (const auto& rule : rules) {
        const auto* same = byContent.at(contentKey(rule, rule.language));
        // English rules are all indexed before any check, so an English rule written after its
        // translation still counts.
        const auto english = rule.language == kEnglishLanguage
                                 ? byContent.end()
                                 : byContent.find(contentKey(rule, kEnglishLanguage));
        const auto* first = byID.at(rule.ruleID);
        // Checks run in this order: a copy in the same language, then a copy in English, then a
        // reused id.
        if (same != &rule) {
            report(rule, "the same rule is already at " + describe(same->origin));
        } else if (english != byContent.end()) {
            report(rule, "the same rule is already in the English rules at " +
                             describe(english->second->origin));
        } else if (first != &rule) {
            report(rule,
                   "rule id \"" + rule.ruleID + "\" is already used at " + describe(first->origin));
        }
    }
    return errors;
}

} // namespace qm
