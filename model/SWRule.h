#pragma once

#include "model/BlockerTypes.h"

#include <cstdint>
#include <string>
#include <utility>

namespace qm {

// One built-in rule: a row of the built-in rules store, read by the rule
// compiler. Shared by reference (std::shared_ptr); a rule is only ever the same
// rule as itself, so it is neither copied nor compared.
class SWRule {
public:
    SWRule() = default;
    SWRule(const SWRule&) = delete;
    SWRule& operator=(const SWRule&) = delete;

    const std::string& ruleID() const { return m_ruleID; }
    void setRuleID(std::string ruleID) { m_ruleID = std::move(ruleID); }

    BlockerType blocker() const { return m_blocker; }
    void setBlocker(BlockerType blocker) { m_blocker = blocker; }

    BlockerAction action() const { return m_action; }
    void setAction(BlockerAction action) { m_action = action; }

    const OptString& selector() const { return m_selector; }
    void setSelector(OptString selector) { m_selector = std::move(selector); }

    const OptString& filter() const { return m_filter; }
    void setFilter(OptString filter) { m_filter = std::move(filter); }

    const OptString& resources() const { return m_resources; }
    void setResources(OptString resources) { m_resources = std::move(resources); }

    const OptString& loads() const { return m_loads; }
    void setLoads(OptString loads) { m_loads = std::move(loads); }

    const OptString& domains() const { return m_domains; }
    void setDomains(OptString domains) { m_domains = std::move(domains); }

    BlockerDomainType domainType() const { return m_domainType; }
    void setDomainType(BlockerDomainType domainType) { m_domainType = domainType; }

    std::int64_t addDate() const { return m_addDate; }
    void setAddDate(std::int64_t addDate) { m_addDate = addDate; }

    std::int64_t language() const { return m_language; }
    void setLanguage(std::int64_t language) { m_language = language; }

    std::int64_t filterSensitive() const { return m_filterSensitive; }
    void setFilterSensitive(std::int64_t filterSensitive) { m_filterSensitive = filterSensitive; }

    std::int64_t version() const { return m_version; }
    void setVersion(std::int64_t version) { m_version = version; }

private:
    std::string m_ruleID;
    BlockerType m_blocker = BlockerType::custom;
    BlockerAction m_action = BlockerAction::blockContent;
    OptString m_selector;
    OptString m_filter;
    OptString m_resources;
    OptString m_loads;
    OptString m_domains;
    BlockerDomainType m_domainType = BlockerDomainType::specifiedWebsites;
    std::int64_t m_addDate = 0;
    std::int64_t m_language = 0;
    std::int64_t m_filterSensitive = 0;
    std::int64_t m_version = 0;
};

} // namespace qm
