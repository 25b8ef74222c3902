#pragma once

#include "model/RuleBody.h"

#include <cstdint>
#include <string>

namespace qm {

// A custom rule made by the toolbar extension, pending in the shared store
// until the main application takes it over. The fields are those of
// CustomRule, in the same order.
class SWSharedCustomRule : public RuleBody {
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
    std::int64_t filterSensitive() const { return m_filterSensitive; }
    void setFilterSensitive(std::int64_t value) { m_filterSensitive = value; }
    double modDate() const { return m_modDate; }
    void setModDate(double value) { m_modDate = value; }
    std::int64_t regularExpression() const { return m_regularExpression; }
    void setRegularExpression(std::int64_t value) { m_regularExpression = value; }
    CustomRuleType ruleType() const { return m_ruleType; }
    void setRuleType(CustomRuleType value) { m_ruleType = value; }
    std::int64_t active() const { return m_active; }
    void setActive(std::int64_t value) { m_active = value; }
    const OptString& filterDomain() const { return m_filterDomain; }
    void setFilterDomain(OptString value) { m_filterDomain = std::move(value); }
    FilterInfo filterInfo() const { return m_filterInfo; }
    void setFilterInfo(FilterInfo value) { m_filterInfo = value; }

private:
    std::string m_ruleID;
    double m_addDate;
    std::string m_blockerProfileID;
    std::string m_ruleName;
    std::int64_t m_filterSensitive = 0;
    double m_modDate = 0;
    std::int64_t m_regularExpression = 0;
    CustomRuleType m_ruleType = CustomRuleType::created;
    std::int64_t m_active = 1;
    OptString m_filterDomain;
    FilterInfo m_filterInfo = FilterInfo::contains;
};

} // namespace qm
