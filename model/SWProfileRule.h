#pragma once

#include "model/ReloadType.h"
#include "model/RuleBody.h"
#include "model/SafariRuleWriter.h"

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
class SWProfileRule : public RuleBody {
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
    // The same object written straight as compact JSON text onto `out`, byte
    // for byte what convertToSafariData2() gives through a replacing dump,
    // without building the tree.
    void appendSafariData2(std::string& out) const;
    // Puts the other rule's website entries that this rule lacks before this
    // rule's own; `domains` is always set afterwards.
    void mergeProfileRuleDomains(const SWProfileRule& other);
    // What the rule does, as text: action, selector, filter, resources,
    // loads, domain type and websites joined by "-" (absent texts empty).
    // Family, identifier and case sensitivity do not count.
    std::string computeHash() const;
    // The fields the rule object and the key read, as views of this rule.
    ProfileRuleView view() const;
    std::string description() const;

    const std::string& ruleID() const { return m_ruleID; }
    void setRuleID(std::string value) { m_ruleID = std::move(value); }
    std::int64_t filterSensitive() const { return m_filterSensitive; }
    void setFilterSensitive(std::int64_t value) { m_filterSensitive = value; }

private:
    template <typename Rule> static SWProfileRule fromCustomRule(const Rule& rule);

    std::string m_ruleID;
    std::int64_t m_filterSensitive = 0;
};

} // namespace qm
