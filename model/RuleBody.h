#pragma once

#include "model/BlockerTypes.h"

#include <utility>

namespace qm {

// What a rule does: the fields that every rule record (built-in, compiled,
// pending in the shared store, custom) carries, with the same types. The
// records derive from it and add their own fields.
class RuleBody {
public:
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
    const OptString& domains() const { return m_domains; }
    void setDomains(OptString value) { m_domains = std::move(value); }

    // The eight fields alone, to give another record the same rule.
    const RuleBody& body() const { return *this; }
    void setBody(const RuleBody& body) { static_cast<RuleBody&>(*this) = body; }

protected:
    // `blocker` custom, `action` 1, no texts, `domainType` 1.
    RuleBody() = default;
    RuleBody(const RuleBody&) = default;
    RuleBody(RuleBody&&) noexcept = default;
    RuleBody& operator=(const RuleBody&) = default;
    RuleBody& operator=(RuleBody&&) noexcept = default;
    ~RuleBody() = default;

    BlockerType m_blocker = BlockerType::custom;
    BlockerAction m_action = BlockerAction::blockContent;
    OptString m_selector;
    OptString m_filter;
    OptString m_resources;
    OptString m_loads;
    BlockerDomainType m_domainType = BlockerDomainType::specifiedWebsites;
    OptString m_domains;
};

// Whether a rule with an `active` field is in force: any value but 0.
template <typename Rule> bool isActive(const Rule& rule)
{
    return rule.active() != 0;
}

} // namespace qm
