#pragma once

#include "model/CustomRuleFields.h"
#include "model/RuleBody.h"

#include <string>

namespace qm {

// A custom rule made by the toolbar extension, pending in the shared store
// until the main application takes it over: the fields of CustomRule, its
// identifiers and name as texts that are never absent.
class SWSharedCustomRule : public RuleBody, public CustomRuleFields {
public:
    // Empty identifiers and name, `blocker` custom, `action` 1, `domainType` 1,
    // `addDate` now, `ruleType` created, `active` 1, `filterInfo` 1; no texts.
    SWSharedCustomRule();

    // "ruleName: <name>, ruleID: <id>, ..." with every field; "nil" for an
    // absent text.
    std::string description() const;

    const std::string& ruleID() const { return m_ruleID; }
    void setRuleID(std::string value) { m_ruleID = std::move(value); }
    double addDate() const { return m_addDate; }
    void setAddDate(double value) { m_addDate = value; }
    const std::string& blockerProfileID() const { return m_blockerProfileID; }
    void setBlockerProfileID(std::string value) { m_blockerProfileID = std::move(value); }
    const std::string& ruleName() const { return m_ruleName; }
    void setRuleName(std::string value) { m_ruleName = std::move(value); }

private:
    std::string m_ruleID;
    double m_addDate;
    std::string m_blockerProfileID;
    std::string m_ruleName;
};

} // namespace qm
