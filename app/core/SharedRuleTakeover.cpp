/*
 * Turns pending shared rows into custom rules. Content rows become new rules under their own
 * identifier. Website-list rows are folded into the profile's single rule of that action, whether
 * stored or newly made in this pass. Any failed store read ends the whole takeover with nothing.
 */
#include "app/core/SharedRuleTakeover.h"

#include "model/Generator.h"
#include "storage/SWDataDatabase.h"

#include <map>
#include <string>

namespace qm {
namespace {

bool hasText(const OptString& text)
{
    return text && !text->empty();
}

// Whether the row carries what a rule of its action needs.
bool isComplete(const SWSharedCustomRule& row)
{
    switch (row.action()) {
    case BlockerAction::blockContent:
        return hasText(row.filter());
    case BlockerAction::hideContent:
        return hasText(row.selector());
    case BlockerAction::allowWebsites:
    case BlockerAction::blockWebsites:
    case BlockerAction::secureWebsites:
        return hasText(row.domains());
    default:
        return false;
    }
}

// Rules by identifier, in the order they were first put in.
class RulesByID {
public:
    CustomRulePtr find(const std::string& ruleID) const
    {
        const auto found = m_index.find(ruleID);
        return found == m_index.end() ? nullptr : m_rules[found->second];
    }

    // A repeated identifier replaces the rule but keeps its first position. For example, putting
    // a, b, then a again leaves [a', b].
    void put(const std::string& ruleID, CustomRulePtr rule)
    {
        const auto [position, inserted] = m_index.try_emplace(ruleID, m_rules.size());
        if (inserted) {
            m_rules.push_back(std::move(rule));
        } else {
            m_rules[position->second] = std::move(rule);
        }
    }

    std::vector<CustomRulePtr> take() { return std::move(m_rules); }

private:
    std::map<std::string, std::size_t> m_index;
    std::vector<CustomRulePtr> m_rules;
};

} // namespace

std::optional<SharedRuleTakeover> takeOverSharedRules(const std::vector<SWSharedCustomRule>& rows,
                                                      SWDataDatabase& database)
{
    RulesByID added;
    RulesByID updated;
    for (const auto& row : rows) {
        if (row.blockerProfileID().empty() || !isComplete(row)) {
            continue;
        }
        const auto profile = database.getBlockerProfile(row.blockerProfileID());
        // An empty outer optional is a failed read and aborts everything. A null inner profile
        // means the profile is gone, so only this row is dropped.
        if (!profile) {
            return std::nullopt;
        }
        if (!*profile) {
            continue;
        }
        auto rule = std::make_shared<CustomRule>(CustomRule::initWithSharedCustomRule(row));
        rule->setRuleName(std::string(CustomRule::kNewRuleName));
        if (!isWebsiteListAction(row.action())) {
            added.put(row.ruleID(), std::move(rule));
            continue;
        }
        const auto websiteRuleID = Generator::customRuleID(row.action(), row.blockerProfileID());
        // A website rule already updated in this pass is reused, so several rows of one action
        // merge into one object without reading the store again.
        auto stored = updated.find(websiteRuleID);
        if (!stored) {
            auto read = database.getCustomRule(websiteRuleID);
            if (!read) {
                return std::nullopt;
            }
            stored = std::move(*read);
        }
        if (stored) {
            stored->mergeCustomRuleDomains(*rule);
            updated.put(websiteRuleID, std::move(stored));
        } else if (const auto pending = added.find(websiteRuleID)) {
            pending->mergeCustomRuleDomains(*rule);
        } else {
            rule->setRuleID(websiteRuleID);
            added.put(websiteRuleID, std::move(rule));
        }
    }
    return SharedRuleTakeover{added.take(), updated.take()};
}

} // namespace qm
