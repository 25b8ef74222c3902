#pragma once

#include "model/BlockerTypes.h"
#include "model/ReloadType.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace qm {

class CustomRule;
class SWRule;
class SWSharedCustomRule;

// One compiled rule of a profile: a row of the profile's compiled rule store.
// Rows of a built-in family share the family's `ruleID` ("ad", "tr", "sm",
// "bn", "wr_..."); a custom rule's row carries the rule's own identifier and
// `blocker` custom. A plain value.
class SWProfileRule {
public:
    // Empty `ruleID`, `blocker` custom, `action` 1, no texts, `domainType` 1,
    // `filterSensitive` 0.
    SWProfileRule() = default;

    // The built-in rule's fields; `ruleID` is the family code of the reload
    // type, empty for a type without one.
    static SWProfileRule initWithRule(const SWRule& rule, ReloadType reloadType);
    // The custom rule's identifier and fields; `blocker` is always custom.
    static SWProfileRule initWithCustomRule(const CustomRule& rule);
    static SWProfileRule initWithSharedCustomRule(const SWSharedCustomRule& rule);

    // The rule as one object of the content-blocker rule list:
    // {"action": {...}, "trigger": {...}}, keys present only when the rule
    // gives them a value. Website entries become top-URL patterns.
    nlohmann::json convertToSafariData2() const;
    // Puts the other rule's website entries that this rule lacks before this
    // rule's own; `domains` is always set afterwards.
    void mergeProfileRuleDomains(const SWProfileRule& other);
    // What the rule does, as text: action, selector, filter, resources,
    // loads, domain type and websites joined by "-" (absent texts empty).
    // Family, identifier and case sensitivity do not count.
    std::string computeHash() const;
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
    const OptString& domains() const { return m_domains; }
    void setDomains(OptString value) { m_domains = std::move(value); }
    BlockerDomainType domainType() const { return m_domainType; }
    void setDomainType(BlockerDomainType value) { m_domainType = value; }
    std::int64_t filterSensitive() const { return m_filterSensitive; }
    void setFilterSensitive(std::int64_t value) { m_filterSensitive = value; }

private:
    template <typename Rule> static SWProfileRule fromCustomRule(const Rule& rule);

    std::string m_ruleID;
    BlockerType m_blocker = BlockerType::custom;
    BlockerAction m_action = BlockerAction::blockContent;
    OptString m_selector;
    OptString m_filter;
    OptString m_resources;
    OptString m_loads;
    OptString m_domains;
    BlockerDomainType m_domainType = BlockerDomainType::specifiedWebsites;
    std::int64_t m_filterSensitive = 0;
};

} // namespace qm
