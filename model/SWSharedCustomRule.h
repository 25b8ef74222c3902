#pragma once

#include "model/BlockerTypes.h"

#include <cstdint>
#include <string>

namespace qm {

// A custom rule made by the toolbar extension, pending in the shared store
// until the main application takes it over. The fields are those of
// CustomRule, in the same order.
class SWSharedCustomRule {
public:
    // Empty identifiers and name, `blocker` custom, `action` 1, `domainType` 1,
    // `addDate` now, `ruleType` created, `active` 1, `filterInfo` 1; no texts.
    SWSharedCustomRule();

    // "ruleName: <name>, ruleID: <id>, ..." with every field; "nil" for an
    // absent text.
    std::string description() const;

    const std::string& ruleID() const { return m_ruleID; }
    void setRuleID(std::string value) { m_ruleID = std::move(value); }
    BlockerType blocker() const { return m_blocker; }
    void setBlocker(BlockerType value) { m_blocker = value; }
    BlockerAction action() const { return m_action; }
    void setAction(BlockerAction value) { m_action = value; }
    const OptString& selector() const { return m_selector; }
    void setSelector(OptString value) { m_selector = std::move(value); }
    const OptString& filter() const { return m_filter; }
    void setFilter(OptString value) { m_filter = std::move(value); }
    const OptString& resources() const { return m_resources; }
    void setResources(OptString value) { m_resources = std::move(value); }
    const OptString& loads() const { return m_loads; }
    void setLoads(OptString value) { m_loads = std::move(value); }
    BlockerDomainType domainType() const { return m_domainType; }
    void setDomainType(BlockerDomainType value) { m_domainType = value; }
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
    const OptString& domains() const { return m_domains; }
    void setDomains(OptString value) { m_domains = std::move(value); }
    FilterInfo filterInfo() const { return m_filterInfo; }
    void setFilterInfo(FilterInfo value) { m_filterInfo = value; }

private:
    std::string m_ruleID;
    BlockerType m_blocker = BlockerType::custom;
    BlockerAction m_action = BlockerAction::blockContent;
    OptString m_selector;
    OptString m_filter;
    OptString m_resources;
    OptString m_loads;
    BlockerDomainType m_domainType = BlockerDomainType::specifiedWebsites;
    double m_addDate;
    std::string m_blockerProfileID;
    std::string m_ruleName;
    std::int64_t m_filterSensitive = 0;
    double m_modDate = 0;
    std::int64_t m_regularExpression = 0;
    CustomRuleType m_ruleType = CustomRuleType::created;
    std::int64_t m_active = 1;
    OptString m_filterDomain;
    OptString m_domains;
    FilterInfo m_filterInfo = FilterInfo::contains;
};

} // namespace qm
