/*
 * Builds a profile's compiled rows from built-in, custom and pending shared rules by copying the
 * shared rule body and adding the row's own ruleID and case flag. A row can then be rendered as a
 * content-blocker rule object, either as a JSON tree or as text straight through the shared
 * writer. It can also be rendered as a text key of what it does.
 */
#include "model/SWProfileRule.h"

#include "model/CustomRule.h"
#include "model/FormatSpecifiers.h"
#include "model/SWRule.h"
#include "model/SWSharedCustomRule.h"
#include "model/SafariRuleText.h"
#include "model/WebsiteLists.h"

#include <string_view>

namespace qm {

SWProfileRule SWProfileRule::initWithRule(const SWRule& rule, ReloadType reloadType)
{
    SWProfileRule compiled;
    compiled.setBody(rule.body());
    compiled.m_ruleID = std::string(familyRuleID(reloadType));
    compiled.m_filterSensitive = rule.filterSensitive();
    return compiled;
}

template <typename Rule> SWProfileRule SWProfileRule::fromCustomRule(const Rule& rule)
{
    SWProfileRule compiled;
    compiled.setBody(rule.body());
    // Wrapping in OptString lets either an optional or a plain identifier through, and an absent
    // one becomes empty.
    compiled.m_ruleID = OptString(rule.ruleID()).value_or("");
    // This is set after setBody, which would otherwise leave the source's blocker in place.
    compiled.m_blocker = BlockerType::custom;
    compiled.m_filterSensitive = rule.filterSensitive();
    return compiled;
}

SWProfileRule SWProfileRule::initWithCustomRule(const CustomRule& rule)
{
    return fromCustomRule(rule);
}

SWProfileRule SWProfileRule::initWithSharedCustomRule(const SWSharedCustomRule& rule)
{
    return fromCustomRule(rule);
}

nlohmann::json SWProfileRule::convertToSafariData2() const
{
    auto action = nlohmann::json::object();
    auto trigger = nlohmann::json::object();
    const auto type = safariActionType(m_action);
    // The type key is written only when the action has a type and, for an action that needs a URL
    // filter, a filter is present. For example, such an action with no filter yields an action
    // object without "type".
    if (type && (m_filter || !safariActionTypeNeedsFilter(m_action))) {
        action[safari_key::kType] = *type;
    }
    if (auto selector = safariActionSelector(m_action, m_selector)) {
        action[safari_key::kSelector] = std::move(*selector);
    }
    if (auto filter = safariUrlFilter(m_action, m_filter)) {
        trigger[safari_key::kUrlFilter] = std::move(*filter);
    }
    // Only exactly 1 marks case sensitivity; any other value, such as 2 or -1, leaves the key out.
    if (m_filterSensitive == 1) {
        trigger[safari_key::kUrlFilterIsCaseSensitive] = true;
    }
    if (auto resources = splitList(m_resources); !resources.empty()) {
        trigger[safari_key::kResourceType] = std::move(resources);
    }
    if (auto loads = splitList(m_loads); !loads.empty()) {
        trigger[safari_key::kLoadType] = std::move(loads);
    }
    // The key name comes from topUrlCondition, so the domain type decides which trigger key the
    // website patterns go under.
    if (auto websites = topUrlCondition(m_domains, m_domainType)) {
        trigger[std::string(websites->key)] = std::move(websites->values);
    }
    auto object = nlohmann::json::object();
    object[safari_key::kAction] = std::move(action);
    object[safari_key::kTrigger] = std::move(trigger);
    return object;
}

ProfileRuleView SWProfileRule::view() const
{
    return {m_action, m_selector,   m_filter,  m_resources,
            m_loads,  m_domainType, m_domains, m_filterSensitive};
}

void SWProfileRule::appendSafariData2(std::string& out) const
{
    SafariRuleWriter().append(out, view());
}

void SWProfileRule::mergeProfileRuleDomains(const SWProfileRule& other)
{
    m_domains = mergeWebsiteLists(m_domains, other.m_domains);
}

std::string SWProfileRule::computeHash() const
{
    std::string hash;
    appendIdentityKey(hash, view());
    return hash;
}

std::string SWProfileRule::description() const
{
    return "ruleID: " + m_ruleID + " - blocker: " + std::to_string(rawValue(m_blocker)) +
           " - action: " + std::to_string(rawValue(m_action)) +
           " - selector: " + formatObject(m_selector) + " - filter: " + formatObject(m_filter) +
           " - resources: " + formatObject(m_resources) + " - loads: " + formatObject(m_loads) +
           " - domains: " + formatObject(m_domains) +
           " - domainType: " + std::to_string(rawValue(m_domainType)) +
           " - filterSensitive: " + std::to_string(m_filterSensitive);
}

} // namespace qm
