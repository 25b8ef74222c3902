#include "model/SWProfileRule.h"

#include "model/CustomRule.h"
#include "model/FormatSpecifiers.h"
#include "model/JsonText.h"
#include "model/SWRule.h"
#include "model/SWSharedCustomRule.h"
#include "model/SafariRuleText.h"
#include "model/WebsiteLists.h"

#include <initializer_list>
#include <string_view>

namespace qm {
namespace {

// Block and secure rules without a filter have no action type.
bool needsFilterForType(BlockerAction action)
{
    return action == BlockerAction::blockContent || action == BlockerAction::blockWebsites ||
           action == BlockerAction::secureWebsites || action == BlockerAction::secureContent;
}

// The pieces of a comma-separated text as an array, as splitList() cuts
// them; nothing for an absent or empty text.
void commaList(JsonText& json, std::string_view key, const OptString& text)
{
    if (!text || text->empty()) {
        return;
    }
    json.key(key);
    json.beginArray();
    std::string_view rest = *text;
    for (auto comma = rest.find(','); comma != std::string_view::npos; comma = rest.find(',')) {
        json.string(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
    }
    json.string(rest);
    json.endArray();
}

} // namespace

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
    compiled.m_ruleID = OptString(rule.ruleID()).value_or("");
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
    if (type && (m_filter || !needsFilterForType(m_action))) {
        action[safari_key::kType] = *type;
    }
    if (auto selector = safariActionSelector(m_action, m_selector)) {
        action[safari_key::kSelector] = std::move(*selector);
    }
    if (auto filter = safariUrlFilter(m_action, m_filter)) {
        trigger[safari_key::kUrlFilter] = std::move(*filter);
    }
    if (m_filterSensitive == 1) {
        trigger[safari_key::kUrlFilterIsCaseSensitive] = true;
    }
    if (auto resources = splitList(m_resources); !resources.empty()) {
        trigger[safari_key::kResourceType] = std::move(resources);
    }
    if (auto loads = splitList(m_loads); !loads.empty()) {
        trigger[safari_key::kLoadType] = std::move(loads);
    }
    if (auto websites = topUrlCondition(m_domains, m_domainType)) {
        trigger[std::string(websites->key)] = std::move(websites->values);
    }
    auto object = nlohmann::json::object();
    object[safari_key::kAction] = std::move(action);
    object[safari_key::kTrigger] = std::move(trigger);
    return object;
}

void SWProfileRule::appendSafariData2(std::string& out) const
{
    // Keys in sorted order, as the tree's dump writes them.
    const auto list = [](JsonText& json, std::string_view key,
                         const std::vector<std::string>& values) {
        if (values.empty()) {
            return;
        }
        json.key(key);
        json.beginArray();
        for (const auto& value : values) {
            json.string(value);
        }
        json.endArray();
    };
    JsonText json(out);
    json.beginObject();
    json.key(safari_key::kAction);
    json.beginObject();
    if (const auto selector = safariActionSelector(m_action, m_selector)) {
        json.key(safari_key::kSelector);
        json.string(*selector);
    }
    const auto type = safariActionType(m_action);
    if (type && (m_filter || !needsFilterForType(m_action))) {
        json.key(safari_key::kType);
        json.string(*type);
    }
    json.endObject();
    json.key(safari_key::kTrigger);
    json.beginObject();
    const auto websites = topUrlCondition(m_domains, m_domainType);
    if (websites && websites->key == safari_key::kIfTopUrl) {
        list(json, websites->key, websites->values);
    }
    commaList(json, safari_key::kLoadType, m_loads);
    commaList(json, safari_key::kResourceType, m_resources);
    if (websites && websites->key == safari_key::kUnlessTopUrl) {
        list(json, websites->key, websites->values);
    }
    if (const auto filter = safariUrlFilter(m_action, m_filter)) {
        json.key(safari_key::kUrlFilter);
        json.string(*filter);
    }
    if (m_filterSensitive == 1) {
        json.key(safari_key::kUrlFilterIsCaseSensitive);
        json.boolean(true);
    }
    json.endObject();
    json.endObject();
}

void SWProfileRule::mergeProfileRuleDomains(const SWProfileRule& other)
{
    m_domains = mergeWebsiteLists(m_domains, other.m_domains);
}

std::string SWProfileRule::computeHash() const
{
    const auto text = [](const OptString& value) -> std::string_view {
        return value ? std::string_view(*value) : std::string_view();
    };
    std::string hash = std::to_string(rawValue(m_action));
    for (const auto part : {text(m_selector), text(m_filter), text(m_resources), text(m_loads)}) {
        hash += '-';
        hash += part;
    }
    hash += '-';
    hash += std::to_string(rawValue(m_domainType));
    hash += '-';
    hash += text(m_domains);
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
