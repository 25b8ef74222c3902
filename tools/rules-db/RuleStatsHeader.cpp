/*
 * Sorts each rule into one of seven built-in groups by its blocker and action, counts the English
 * rules of each group into a seven-slot array, and renders those counts as the text of a C++
 * header. englishRuleCounts depends on ruleGroupOf giving only 1 to 7, which it turns into slots 0
 * to 6.
 */
#include "tools/rules-db/RuleStatsHeader.h"

#include "tools/rules-db/RuleLanguage.h"

namespace qm {
namespace {

bool isBlockOrAllow(BlockerAction action)
{
    return action == BlockerAction::blockContent || action == BlockerAction::allowContent;
}

} // namespace

std::optional<int> ruleGroupOf(const RuleRow& rule)
{
    const bool hides = rule.action == BlockerAction::hideContent;
    // Only hiding, blocking and allowing rules can fall in a group; any other action gives nothing
    // before the blocker is looked at.
    if (!hides && !isBlockOrAllow(rule.action)) {
        return std::nullopt;
    }
    switch (rule.blocker) {
    case BlockerType::ads:
        return hides ? 2 : 1;
    case BlockerType::tracking:
        // Tracking has no hiding group, so a hiding tracking rule gives nothing.
        return hides ? std::nullopt : std::optional<int>(3);
    case BlockerType::socialMedia:
        return hides ? 5 : 4;
    case BlockerType::banners:
        return hides ? 7 : 6;
    default:
        return std::nullopt;
    }
}

std::array<std::int64_t, 7> englishRuleCounts(const std::vector<RuleRow>& rules)
{
    std::array<std::int64_t, 7> counts{};
    for (const auto& rule : rules) {
        const auto group = ruleGroupOf(rule);
        if (group && rule.language == kEnglishLanguage) {
            // The group number is one-based: group 1 counts in slot 0, group 7 in slot 6.
            ++counts[static_cast<std::size_t>(*group - 1)];
        }
    }
    return counts;
}

std::string ruleStatsHeader(const std::array<std::int64_t, 7>& counts)
{
    std::string list;
    for (const auto count : counts) {
        // The separator goes before every count but the first, so counts {3, 0, 5, …} read "3, 0,
        // 5, …".
        list += (list.empty() ? "" : ", ") + std::to_string(count);
    }
    return "// Made by qm-make-rules-db from the built-in rule sources.\n"
           "#pragma once\n"
           "\n"
           "#include <array>\n"
           "#include <cstdint>\n"
           "\n"
           "namespace qm {\n"
           "\n"
           "// The English built-in rules of each rule group, group 1 first.\n"
           "inline constexpr std::array<std::int64_t, 7> kBuiltInRuleCounts = {" +
           list +
           "};\n"
           "\n"
           "} // namespace qm\n";
}

} // namespace qm
