#include "model/SWProfileRule.h"

#include "model/CustomRule.h"
#include "model/FormatSpecifiers.h"
#include "model/ListFields.h"
#include "model/SWRule.h"
#include "model/SWSharedCustomRule.h"
#include "model/TextTransforms.h"
#include "platform/Idna.h"

namespace qm {
namespace {

std::string familyRuleID(ReloadType reloadType)
{
    switch (reloadType) {
    case ReloadType::atAds:
    case ReloadType::atAdHide:
        return "ad";
    case ReloadType::atTracking:
        return "tr";
    case ReloadType::smMedia:
    case ReloadType::smMediaHide:
        return "sm";
    case ReloadType::wrImages:
        return "wr_images";
    case ReloadType::wrMedia:
        return "wr_media";
    case ReloadType::wrScripts:
        return "wr_scripts";
    case ReloadType::wrStylesheets:
        return "wr_stylesheets";
    case ReloadType::wrSVGs:
        return "wr_svgs";
    case ReloadType::smBanner:
    case ReloadType::smBannerHide:
        return "bn";
    default:
        return {};
    }
}

nlohmann::json stringArray(const OptString& list)
{
    auto array = nlohmann::json::array();
    for (const auto entry : listEntries(list)) {
        array.push_back(entry);
    }
    return array;
}

// A website entry as a top-URL pattern: "*" and a host match the host and
// its subdomains, a plain host only itself.
std::string websitePattern(std::string_view entry)
{
    if (entry.starts_with('*')) {
        return "^[^:]+://+([^:/]+\\.)?" + *escapeData(std::string(entry.substr(1))) + "[:/]";
    }
    return "^[^:]+://+" + *escapeData(std::string(entry)) + "[:/]";
}

// The top-URL list of the websites by domain type; empty for "all websites"
// and unknown types.
std::vector<std::string> topUrlPatterns(const OptString& domains, BlockerDomainType domainType)
{
    std::vector<std::string> patterns;
    for (const auto entry : listEntries(domains)) {
        const auto converted = platform::idnaToAscii(entry);
        switch (domainType) {
        case BlockerDomainType::specifiedWebsites:
        case BlockerDomainType::exceptWebsites:
            patterns.push_back(websitePattern(converted));
            break;
        case BlockerDomainType::specifiedPatterns:
        case BlockerDomainType::exceptPatterns:
            patterns.push_back(converted);
            break;
        default:
            break;
        }
    }
    return patterns;
}

std::string_view topUrlKey(BlockerDomainType domainType)
{
    const bool specified = domainType == BlockerDomainType::specifiedWebsites ||
                           domainType == BlockerDomainType::specifiedPatterns;
    return specified ? "if-top-url" : "unless-top-url";
}

} // namespace

SWProfileRule SWProfileRule::initWithRule(const SWRule& rule, ReloadType reloadType)
{
    SWProfileRule compiled;
    compiled.m_ruleID = familyRuleID(reloadType);
    compiled.m_blocker = rule.blocker();
    compiled.m_action = rule.action();
    compiled.m_selector = rule.selector();
    compiled.m_filter = rule.filter();
    compiled.m_resources = rule.resources();
    compiled.m_loads = rule.loads();
    compiled.m_domains = rule.domains();
    compiled.m_domainType = rule.domainType();
    compiled.m_filterSensitive = rule.filterSensitive();
    return compiled;
}

template <typename Rule> SWProfileRule SWProfileRule::fromCustomRule(const Rule& rule)
{
    SWProfileRule compiled;
    compiled.m_ruleID = OptString(rule.ruleID()).value_or("");
    compiled.m_blocker = BlockerType::custom;
    compiled.m_action = rule.action();
    compiled.m_selector = rule.selector();
    compiled.m_filter = rule.filter();
    compiled.m_resources = rule.resources();
    compiled.m_loads = rule.loads();
    compiled.m_domainType = rule.domainType();
    compiled.m_filterSensitive = rule.filterSensitive();
    compiled.m_domains = rule.domains();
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
    const auto setFilter = [&] {
        if (m_filter) {
            trigger["url-filter"] = *m_filter;
        }
    };
    switch (m_action) {
    case BlockerAction::blockContent:
    case BlockerAction::blockWebsites:
        if (m_filter) {
            action["type"] = "block";
            trigger["url-filter"] = platform::idnaToAscii(*m_filter);
        }
        break;
    case BlockerAction::hideContent:
        action["type"] = "css-display-none";
        if (m_selector) {
            action["selector"] = *m_selector;
        }
        setFilter();
        break;
    case BlockerAction::stripCookies:
        action["type"] = "block-cookies";
        setFilter();
        break;
    case BlockerAction::allowWebsites:
    case BlockerAction::allowContent:
        action["type"] = "ignore-previous-rules";
        if (m_selector && !m_selector->empty()) {
            action["selector"] = *m_selector;
        }
        setFilter();
        break;
    case BlockerAction::secureWebsites:
    case BlockerAction::secureContent:
        if (m_filter) {
            action["type"] = "make-https";
        }
        setFilter();
        break;
    default:
        break;
    }
    if (m_filterSensitive == 1) {
        trigger["url-filter-is-case-sensitive"] = true;
    }
    if (m_resources && !m_resources->empty()) {
        trigger["resource-type"] = stringArray(m_resources);
    }
    if (m_loads && !m_loads->empty()) {
        trigger["load-type"] = stringArray(m_loads);
    }
    const auto patterns = topUrlPatterns(m_domains, m_domainType);
    if (!patterns.empty() && !patterns.front().empty()) {
        trigger[std::string(topUrlKey(m_domainType))] = patterns;
    }
    return {{"action", std::move(action)}, {"trigger", std::move(trigger)}};
}

void SWProfileRule::mergeProfileRuleDomains(const SWProfileRule& other)
{
    m_domains = mergeWebsiteLists(m_domains, other.m_domains);
}

std::string SWProfileRule::computeHash() const
{
    const auto text = [](const OptString& value) { return value.value_or(""); };
    return std::to_string(rawValue(m_action)) + "-" + text(m_selector) + "-" + text(m_filter) +
           "-" + text(m_resources) + "-" + text(m_loads) + "-" +
           std::to_string(rawValue(m_domainType)) + "-" + text(m_domains);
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
