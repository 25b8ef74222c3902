/*
 * Turns an element picked on a page into one custom rule limited to that page's host. elementRule
 * checks the page, hides ordinary elements by their selector through hideRule, and sends media to
 * mediaRule. mediaRule chooses between a rule for the media's whole host and one for its exact
 * address. Every rule starts from pageRule, and both block variants build their filter in
 * blockRule from a regular expression prefix plus an escaped tail.
 */
#include "compiler/ElementRules.h"

#include "compiler/SiteKey.h"
#include "model/Generator.h"
#include "model/SafariRuleText.h"
#include "model/UrlText.h"

#include <algorithm>
#include <array>

namespace qm {
namespace {

constexpr std::array<std::string_view, 5> kMediaTags = {"img", "video", "audio", "embed", "object"};
constexpr std::string_view kLinkTag = "a";
constexpr std::string_view kSchemeSeparator = "://";
// Matches any scheme, then one or more slashes and an optional run of subdomain labels, so with
// tail h the filter hits h and every subdomain of h.
constexpr std::string_view kAnySubdomainPrefix = "^[^:]+://+([^:/]+\\.)?";

SWSharedCustomRule pageRule(std::string_view location, BlockerAction action)
{
    SWSharedCustomRule rule;
    rule.setBlocker(BlockerType::custom);
    rule.setAction(action);
    // The page's location is the only website the rule applies on.
    rule.setDomains(std::string(location));
    rule.setDomainType(BlockerDomainType::specifiedWebsites);
    rule.setRuleID(Generator::customRuleID());
    rule.setActive(1);
    return rule;
}

// The text between the first "://" and the next one (or the end).
std::optional<std::string_view> afterScheme(std::string_view address)
{
    const auto start = address.find(kSchemeSeparator);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const auto rest = address.substr(start + kSchemeSeparator.size());
    return rest.substr(0, rest.find(kSchemeSeparator));
}

bool linksToFirstParty(std::string_view location, std::string_view address,
                       const SWDataElement& parent)
{
    return isFirstParty(location, address) || isFirstParty(location, elementAddress(parent));
}

// Every address on the media's host and its subdomains; nothing without a
// host, whose empty tail would block every address on the page.
std::optional<SWSharedCustomRule> hostRule(std::string_view location, std::string_view address)
{
    const auto host = hostFromURL(address);
    if (!host || host->empty()) {
        return std::nullopt;
    }
    const auto schemeAndHost = schemeAndHostFromURL(address);
    // The filter domain is the scheme and host, or empty when they cannot be taken from the
    // address.
    return blockRule(location, escapeRegularExpression(*host), schemeAndHost.value_or(""));
}

std::optional<SWSharedCustomRule> exactAddressRule(std::string_view location,
                                                   std::string_view address)
{
    const auto tail = afterScheme(address);
    if (!tail) {
        return std::nullopt;
    }
    // The exact rule keeps the full address as its filter domain.
    return blockRule(location, escapeRegularExpression(*tail), address);
}

std::optional<SWSharedCustomRule> mediaRule(std::string_view location, const SWDataElement& element)
{
    const auto address = elementAddress(element);
    if (address.empty()) {
        return std::nullopt;
    }
    const auto& parent = element.parentElement();
    // Only a link parent where neither address is first party widens the rule to the whole host;
    // media outside links, or linked to the page's own site, get the exact address.
    if (parent && parent->tag() == kLinkTag && !linksToFirstParty(location, address, *parent)) {
        return hostRule(location, address);
    }
    return exactAddressRule(location, address);
}

} // namespace

bool isMediaTag(std::string_view tag)
{
    return std::find(kMediaTags.begin(), kMediaTags.end(), tag) != kMediaTags.end();
}

std::string_view elementAddress(const SWDataElement& element)
{
    return element.currentSource().empty() ? element.source() : element.currentSource();
}

std::optional<SWSharedCustomRule> hideRule(std::string_view location, std::string_view selector)
{
    if (selector.empty()) {
        return std::nullopt;
    }
    auto rule = pageRule(location, BlockerAction::hideContent);
    // Hide rules match every URL on the page's host, and only the selector narrows them.
    rule.setFilter(std::string(kAnyFilter));
    rule.setSelector(std::string(selector));
    rule.setFilterInfo(FilterInfo::anyURL);
    return rule;
}

SWSharedCustomRule blockRule(std::string_view location, std::string_view tail,
                             std::string_view filterAddress)
{
    auto rule = pageRule(location, BlockerAction::blockContent);
    rule.setFilter(std::string(kAnySubdomainPrefix) + std::string(tail));
    rule.setFilterSensitive(1);
    rule.setFilterDomain(std::string(filterAddress));
    return rule;
}

std::optional<SWSharedCustomRule> elementRule(std::string_view location,
                                              const SWDataElement& element)
{
    // Without the page's host the rule would apply on every website.
    if (location.empty()) {
        return std::nullopt;
    }
    if (!isMediaTag(element.tag())) {
        return hideRule(location, element.selector());
    }
    return mediaRule(location, element);
}

} // namespace qm
