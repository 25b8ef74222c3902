#pragma once

#include "model/BlockerTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The fields of a compiled rule that its rule object and its identity key
// read, as views of text held elsewhere (a rule, or the current row of a
// store's read).
struct ProfileRuleView {
    BlockerAction action = BlockerAction::blockContent;
    std::optional<std::string_view> selector;
    std::optional<std::string_view> filter;
    std::optional<std::string_view> resources;
    std::optional<std::string_view> loads;
    BlockerDomainType domainType = BlockerDomainType::specifiedWebsites;
    std::optional<std::string_view> domains;
    std::int64_t filterSensitive = 0;
};

// Writes rules as objects of the content-blocker rule list, compact JSON
// straight onto a string: {"action": {...}, "trigger": {...}}, keys in sorted
// order and present only when the rule gives them a value, website entries as
// top-URL values. One writer serves many rules and keeps its scratch text.
class SafariRuleWriter {
public:
    void append(std::string& out, const ProfileRuleView& rule);

private:
    // The website member ("key":[...]) of the rule being written, or empty.
    void makeWebsites(const ProfileRuleView& rule);

    std::string m_websites;
    std::string m_value;
    std::string m_converted;
};

// What the rule does, as text: action, selector, filter, resources, loads,
// domain type and websites joined by "-" (absent texts empty).
void appendIdentityKey(std::string& out, const ProfileRuleView& rule);

} // namespace qm
