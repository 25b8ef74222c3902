/*
 * Creates, identifies, duplicates and places custom rules within a profile. createNew and generate
 * set the default name, an identifier generated for the action, and the profile. duplicate copies
 * a rule and takes only the identifier and profile from a fresh createNew, so the copy keeps its
 * name. pasteCustomRules changes the pasted rules themselves through their shared pointers, and
 * merges website rules into the profile's rules through mergeWebsiteLists.
 */
#include "model/CustomRule.h"
#include "model/Generator.h"
#include "model/WebsiteLists.h"

#include <algorithm>

namespace qm {
namespace {

// Compares pointers, not content, so distinct rules with equal fields are all kept; a website rule
// that several pasted rules merged into appears once.
void appendOnce(std::vector<CustomRulePtr>& rules, const CustomRulePtr& rule)
{
    if (std::find(rules.begin(), rules.end(), rule) == rules.end()) {
        rules.push_back(rule);
    }
}

} // namespace

CustomRule CustomRule::createNew(BlockerAction action, std::string_view blockerProfileID)
{
    CustomRule rule;
    rule.generate(action, blockerProfileID);
    return rule;
}

void CustomRule::generate(BlockerAction action, std::string_view blockerProfileID)
{
    m_ruleName = std::string(kNewRuleName);
    m_ruleID = Generator::customRuleID(action, blockerProfileID);
    m_blockerProfileID = std::string(blockerProfileID);
}

CustomRule CustomRule::duplicate(std::string_view blockerProfileID) const
{
    auto duplicate = copy();
    // createNew is used only for its identifier and profile; its name is discarded, so the
    // duplicate keeps the original's name.
    auto identified = createNew(duplicate.action(), blockerProfileID);
    duplicate.m_blockerProfileID = std::move(identified.m_blockerProfileID);
    duplicate.m_ruleID = std::move(identified.m_ruleID);
    return duplicate;
}

std::vector<CustomRulePtr> CustomRule::duplicateCustomRules(const std::vector<CustomRulePtr>& rules,
                                                            std::string_view blockerProfileID)
{
    // Made from the last rule to the first, listed in the order given.
    std::vector<CustomRulePtr> duplicates(rules.size());
    // The test happens before the decrement, so the loop visits size-1 down to 0 without unsigned
    // wrap, and does not run at all for an empty list.
    for (auto index = rules.size(); index-- > 0;) {
        duplicates[index] = std::make_shared<CustomRule>(rules[index]->duplicate(blockerProfileID));
    }
    return duplicates;
}

void CustomRule::mergeCustomRuleDomains(const CustomRule& other)
{
    m_domains = mergeWebsiteLists(m_domains, other.m_domains);
}

std::vector<CustomRulePtr>
CustomRule::pasteCustomRules(const std::vector<CustomRulePtr>& rules,
                             std::map<BlockerAction, CustomRulePtr> websiteCustomRules,
                             std::string_view blockerProfileID)
{
    std::vector<CustomRulePtr> placed;
    for (const auto& rule : rules) {
        // The rule is changed in place: every holder of this pointer sees the new identifier and
        // profile, even when the rule then merges away.
        rule->m_ruleID = Generator::customRuleID(rule->action(), blockerProfileID);
        rule->m_blockerProfileID = std::string(blockerProfileID);
        if (!isWebsiteListAction(rule->action())) {
            placed.push_back(rule);
            continue;
        }
        // The first website rule of an action becomes the profile's rule of
        // that action, so later ones merge into it rather than replace it.
        auto& websiteRule = websiteCustomRules[rule->action()];
        if (websiteRule) {
            websiteRule->mergeCustomRuleDomains(*rule);
        } else {
            websiteRule = rule;
        }
        // Example: two pasted website rules of one action, with no profile rule for it, give one
        // entry: the first rule, holding both lists.
        appendOnce(placed, websiteRule);
    }
    return placed;
}

std::vector<CustomRulePtr> CustomRule::withKnownActions(std::vector<CustomRulePtr> rules,
                                                        std::size_t& leftOut)
{
    // erase_if returns how many it removed, and that number is added to leftOut, so the count
    // accumulates across calls.
    leftOut += std::erase_if(
        rules, [](const CustomRulePtr& rule) { return !isKnownAction(rule->action()); });
    return rules;
}

bool CustomRule::checkReloadRequired(const std::vector<CustomRulePtr>& rules)
{
    return std::any_of(rules.begin(), rules.end(),
                       [](const CustomRulePtr& rule) { return isActive(*rule); });
}

std::int64_t CustomRule::getCustomRuleCounter(std::string_view blockerProfileID,
                                              RuleBookkeeping& bookkeeping)
{
    return bookkeeping.nextCustomRuleNumber(blockerProfileID);
}

} // namespace qm
