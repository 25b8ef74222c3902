/*
 * Builds a CustomRule from the rule form's input or reports its first fault. buildRule starts from
 * a copy of the edited rule or a new one and sets the name. A website-list rule gets the any-URL
 * filter and specified websites; any other rule goes through setFilterAndSelector, which turns the
 * typed filter into a pattern with plainFilter or urlFilter and checks it with filterFault. Types,
 * loads and domains are set last.
 */
#include "app/rules-editor/core/RuleBuilder.h"

#include "model/RuleKinds.h"
#include "model/TextChecks.h"
#include "model/TextTransforms.h"
#include "platform/Idna.h"
#include "platform/UrlComponents.h"

#include <algorithm>
#include <cctype>

namespace qm {
namespace {

// Matches any URL; asksRuleAlert looks for exactly this filter.
constexpr std::string_view kAnyURL = ".*";
// Prefix of URL filters: any scheme, one or more slashes, then an optional run of labels each
// ending in a dot.
constexpr std::string_view kAnySchemeAndSubdomain = "^[^:]+://+([^:/]+\\.)?";

std::string typedText(std::string_view text)
{
    return trim(cleansedString(text));
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) {
            text += ',';
        }
        text += item;
    }
    return text;
}

// The path of a URL text as typed: after the scheme, its slashes and the
// authority, up to the query or fragment.
std::string_view typedPath(std::string_view text)
{
    // Without a colon npos + 1 wraps to 0, so the search starts at the beginning of the text.
    const std::size_t colon = text.find(':');
    std::size_t start = text.find_first_not_of('/', colon + 1);
    if (start == std::string_view::npos) {
        return {};
    }
    // The first '/', '?' or '#' after the authority ends it, and only a '/' starts a path.
    start = text.find_first_of("/?#", start);
    if (start == std::string_view::npos || text[start] != '/') {
        return {};
    }
    const std::size_t end = text.find_first_of("?#", start);
    return text.substr(start, end == std::string_view::npos ? end : end - start);
}

struct BuiltFilter {
    std::string filter;
    FilterInfo filterInfo = FilterInfo::contains;
    OptString filterDomain;
    bool caseSensitive = false;
};

// The filter of a content rule from the non-empty text of a plain (not a
// regular expression) filter.
BuiltFilter plainFilter(const std::string& text, FilterInfo format, bool caseSensitive)
{
    if (auto pattern = urlFilter(text)) {
        const bool contains = format == FilterInfo::contains || format == FilterInfo::anyURL;
        // A URL filter keeps the typed text as its domain and is always case sensitive; contains
        // and any-URL become contains, while starts and ends with stay.
        return {std::move(*pattern), contains ? FilterInfo::contains : format, text, true};
    }
    const std::string escaped = escapeData(text).value_or("");
    // The escaped text is anchored by format: starts with adds a leading '^', ends with a trailing
    // '$', and any other format adds no anchor.
    switch (format) {
    case FilterInfo::startsWith:
        return {"^" + escaped, FilterInfo::startsWith, std::nullopt, caseSensitive};
    case FilterInfo::endsWith:
        return {escaped + "$", FilterInfo::endsWith, std::nullopt, caseSensitive};
    default:
        return {escaped, FilterInfo::contains, std::nullopt, caseSensitive};
    }
}

// Checks 2 to 6 on a built filter; `text` is what was typed.
std::optional<RuleFault> filterFault(const std::string& filter, const std::string& text,
                                     bool regularExpression)
{
    const auto fault = [](const char* message) {
        return RuleFault{FormSection::urlFilter, message};
    };
    // The checks run in the order of rule_messages, so a filter with both spaces and non-ASCII
    // characters reports only the spaces.
    if (checkHasSpaces(filter)) {
        return fault(rule_messages::kSpaces);
    }
    if (!regularExpression && checkHasInvalidCharacters(text)) {
        return fault(rule_messages::kUseRegularExpression);
    }
    if (!checkAscii(filter)) {
        return fault(rule_messages::kNonAsciiFilter);
    }
    if (regularExpression && checkHasPipe(filter)) {
        return fault(rule_messages::kPipe);
    }
    // Every filter is compiled by the browser as a regular expression, so a
    // plain one must compile too ("foo\" would fail every later reload).
    if (checkInvalidRegularExpression(filter)) {
        return fault(rule_messages::kInvalidRegularExpression);
    }
    return std::nullopt;
}

CustomRulePtr baseRule(const RuleFormInput& input)
{
    // The edited rule is copied into a new object, so a fault leaves the shared rule unchanged;
    // its filter domain is cleared because only a URL filter sets one again.
    if (input.editedRule) {
        auto rule = std::make_shared<CustomRule>(input.editedRule->copy());
        rule->setFilterDomain(std::nullopt);
        return rule;
    }
    auto rule =
        std::make_shared<CustomRule>(CustomRule::createNew(input.action, input.blockerProfileID));
    rule->setAction(input.action);
    return rule;
}

// Sets the content rule's filter and selector; the first fault, if any.
std::optional<RuleFault> setFilterAndSelector(CustomRule& rule, const RuleFormInput& input)
{
    const std::string text = typedText(input.filterText);
    const std::string selector = typedText(input.selectorText);
    rule.setRegularExpression(input.regularExpression ? 1 : 0);
    rule.setFilterSensitive(input.caseSensitive ? 1 : 0);

    BuiltFilter built;
    if (input.regularExpression) {
        built = {text, FilterInfo::contains, std::nullopt, input.caseSensitive};
    } else if (text.empty()) {
        // An empty plain filter is a fault only beside a selector for a non-hide action; otherwise
        // it becomes the any-URL filter, e.g. a hide rule with only a selector matches every page.
        if (rule.action() != BlockerAction::hideContent && !selector.empty()) {
            return RuleFault{FormSection::urlFilter, rule_messages::kEmptyFilter};
        }
        built = {std::string(kAnyURL), FilterInfo::anyURL, std::nullopt, input.caseSensitive};
    } else {
        built = plainFilter(text, input.filterFormat, input.caseSensitive);
    }
    rule.setFilter(built.filter);
    rule.setFilterInfo(built.filterInfo);
    rule.setFilterDomain(built.filterDomain);
    rule.setFilterSensitive(built.caseSensitive ? 1 : 0);

    if (!built.filter.empty() && built.filterInfo != FilterInfo::anyURL) {
        if (auto fault = filterFault(built.filter, text, input.regularExpression)) {
            return fault;
        }
    }
    // The selector is set before its check; on a fault buildRule returns only the fault, so the
    // rule is dropped.
    rule.setSelector(CustomRule::validateData(selector));
    if (!checkAscii(selector)) {
        return RuleFault{FormSection::selector, rule_messages::kNonAsciiSelector};
    }
    return std::nullopt;
}

OptString resourcesOf(const RuleFormInput& input)
{
    const std::size_t checked = input.checkedResources.size();
    // With none checked, or every kind checked, no resource list is stored, and asksRuleAlert
    // treats that as all types.
    if (checked == 0 || checked >= kResourceKinds.size()) {
        return std::nullopt;
    }
    return CustomRule::validateData(
        joined(CustomRule::convertResourcesFromUIToData(input.checkedResources)));
}

OptString loadsOf(const RuleFormInput& input)
{
    if (input.checkedLoads.size() != 1) {
        return std::nullopt;
    }
    const auto names = CustomRule::convertLoadsFromUIToData(input.checkedLoads);
    return names.empty() ? std::nullopt : OptString(names.front());
}

} // namespace

bool asksRuleAlert(const CustomRule& rule)
{
    switch (rule.action()) {
    case BlockerAction::blockContent:
    case BlockerAction::hideContent:
    case BlockerAction::stripCookies:
    case BlockerAction::allowContent:
        break;
    default:
        return false;
    }
    // An unset resource list counts as empty, e.g. a plain block rule with filter ".*" and no
    // types asks.
    return rule.regularExpression() == 0 && rule.filter() == kAnyURL &&
           rule.resources().value_or("").empty();
}

std::optional<std::string> urlFilter(std::string_view text)
{
    // The text is IDNA-encoded before parsing, and both a scheme and a non-empty host are
    // required.
    const auto components = platform::UrlComponents::parse(platform::idnaToAscii(text));
    if (!components || !components->scheme || !components->host || components->host->empty()) {
        return std::nullopt;
    }
    // Host names are matched as the browser writes them, in lower case.
    std::string host = *components->host;
    std::ranges::transform(host, host.begin(), [](unsigned char c) { return std::tolower(c); });
    // The host comes from the encoded text but the path from the typed text.
    const std::string hostAndPath = host + std::string(typedPath(text));
    return std::string(kAnySchemeAndSubdomain) + escapeData(hostAndPath).value_or("");
}

RuleBuildResult buildRule(const RuleFormInput& input)
{
    CustomRulePtr rule = baseRule(input);
    rule->setRuleName(typedText(input.name));
    BlockerDomainType domainType = input.domainType;
    if (isWebsiteListAction(rule->action())) {
        rule->setFilter(std::string(kAnyURL));
        domainType = BlockerDomainType::specifiedWebsites;
    } else if (auto fault = setFilterAndSelector(*rule, input)) {
        return *fault;
    }
    rule->setResources(resourcesOf(input));
    rule->setLoads(loadsOf(input));
    rule->setDomainType(domainType);
    rule->setDomains(CustomRule::validateData(joined(input.domains)));
    if (input.rightToLeft && rule->ruleName() == kArabicNewRuleName) {
        rule->setRuleName(std::string(CustomRule::kNewRuleName));
    }
    return rule;
}

} // namespace qm
