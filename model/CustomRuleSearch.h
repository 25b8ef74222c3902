#pragma once

#include "model/BlockerTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace qm {

class CustomRule;

// The full-text search row of one custom rule: what the rule does in plain
// words, English and then Arabic (transliterated into Latin script), so that
// rules are found by their action, websites, filter and options.
class CustomRuleSearch {
public:
    CustomRuleSearch() = default;

    // The row of the rule: its identifiers and the two descriptions joined by
    // one space.
    static CustomRuleSearch initWithCustomRule(const CustomRule& rule);
    // The rows of the rules, in list order.
    static std::vector<CustomRuleSearch>
    initWithCustomRules(const std::vector<std::shared_ptr<CustomRule>>& rules);

    // The English description; sets this row's identifiers from the rule.
    std::string processForEnglish(const CustomRule& rule);
    // The Arabic description through normalizeString(); sets this row's
    // identifiers from the rule.
    std::string processForArabic(const CustomRule& rule);

    const OptString& content() const { return m_content; }
    void setContent(OptString value) { m_content = std::move(value); }
    const OptString& blockerProfileID() const { return m_blockerProfileID; }
    void setBlockerProfileID(OptString value) { m_blockerProfileID = std::move(value); }
    const OptString& ruleID() const { return m_ruleID; }
    void setRuleID(OptString value) { m_ruleID = std::move(value); }

private:
    void takeIdentifiers(const CustomRule& rule);

    OptString m_content;
    OptString m_blockerProfileID;
    OptString m_ruleID;
};

} // namespace qm
