/*
 * Converts custom rules to and from Safari content-blocker rule objects, each a JSON object with
 * an action and a trigger. On output, safariRule builds both parts from the rule's fields, and the
 * two converters differ only in the website condition: a domain list under "if-domain" or
 * "unless-domain", or top-URL patterns from topUrlCondition. On input, initWithSafariData reads
 * through SafariDataReader, which notes any present value of the wrong kind so that the parse
 * gives nothing at the end; top-URL patterns are read only when no domain list is present.
 * initWithSafariData2 then turns plain website-scoped rules into website-list actions.
 */
#include "model/CustomRule.h"
#include "model/SafariRuleText.h"
#include "platform/Idna.h"
#include "platform/NumberValue.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace qm {
namespace {

using nlohmann::json;

// Both forms but for the website condition.
json safariRule(const CustomRule& rule, const std::optional<WebsiteCondition>& websites)
{
    auto action = json::object();
    auto trigger = json::object();
    // An action with no Safari type leaves "type" out, giving an action object without it.
    if (const auto type = safariActionType(rule.action())) {
        action[safari_key::kType] = *type;
    }
    if (auto selector = safariActionSelector(rule.action(), rule.selector())) {
        action[safari_key::kSelector] = std::move(*selector);
    }
    if (auto filter = safariUrlFilter(rule.action(), rule.filter())) {
        trigger[safari_key::kUrlFilter] = std::move(*filter);
    }
    // Only a non-zero sensitivity is written; zero leaves the key out rather than writing false.
    if (rule.filterSensitive() != 0) {
        trigger[safari_key::kUrlFilterIsCaseSensitive] = true;
    }
    // An empty resource or load list leaves its key out instead of writing an empty array.
    if (auto resources = splitList(rule.resources()); !resources.empty()) {
        trigger[safari_key::kResourceType] = std::move(resources);
    }
    if (auto loads = splitList(rule.loads()); !loads.empty()) {
        trigger[safari_key::kLoadType] = std::move(loads);
    }
    // The condition goes in under the key it carries, with its values as given.
    if (websites) {
        trigger[std::string(websites->key)] = websites->values;
    }
    auto object = json::object();
    object[safari_key::kAction] = std::move(action);
    object[safari_key::kTrigger] = std::move(trigger);
    return object;
}

// The websites as they stand (IDNA ASCII form), under "if-domain" (domain type
// 1) or "unless-domain" (2); none for other types or without a first website.
std::optional<WebsiteCondition> domainListCondition(const OptString& domains,
                                                    BlockerDomainType domainType)
{
    std::string_view key;
    if (domainType == BlockerDomainType::specifiedWebsites) {
        key = safari_key::kIfDomain;
    } else if (domainType == BlockerDomainType::exceptWebsites) {
        key = safari_key::kUnlessDomain;
    } else {
        return std::nullopt;
    }
    WebsiteCondition condition{key, {}};
    // Every entry is converted, and only the first is checked below, so an empty value later in
    // the list is kept.
    for (const auto& entry : splitList(domains)) {
        condition.values.push_back(platform::idnaToAscii(entry));
    }
    if (condition.values.empty() || condition.values.front().empty()) {
        return std::nullopt;
    }
    return condition;
}

// Maps a Safari action type to its action by exact match; a missing or unknown type gives the
// value 0 cast to BlockerAction.
BlockerAction actionOfType(const OptString& type)
{
    struct TypeAction {
        std::string_view type;
        BlockerAction action;
    };
    static constexpr TypeAction kTypeActions[] = {
        {"block", BlockerAction::blockContent},
        {"css-display-none", BlockerAction::hideContent},
        {"block-cookies", BlockerAction::stripCookies},
        {"ignore-previous-rules", BlockerAction::allowContent},
        {"make-https", BlockerAction::secureContent},
    };
    for (const auto& [name, action] : kTypeActions) {
        // A missing type compares unequal to every name, so it falls through to 0.
        if (type == name) {
            return action;
        }
    }
    return static_cast<BlockerAction>(0);
}

// Reads values of a rule object by kind. A present value of another kind
// marks the read as failed; a missing key is never a failure.
class SafariDataReader {
public:
    // Once set, it stays set for the reader's life, whatever later reads find.
    bool failed() const { return m_failed; }

    // The object under the key; null when it is missing or not an object.
    const json* object(const json& parent, const char* key)
    {
        const auto* value = find(parent, key);
        return value && expect(value->is_object()) ? value : nullptr;
    }

    OptString string(const json& parent, const char* key)
    {
        const auto* value = find(parent, key);
        if (!value || !expect(value->is_string())) {
            return std::nullopt;
        }
        return value->get<std::string>();
    }

    // An array of strings, joined with ",".
    OptString joinedList(const json& parent, const char* key)
    {
        const auto* value = find(parent, key);
        if (!value || !expect(value->is_array())) {
            return std::nullopt;
        }
        std::string joined;
        for (const auto& element : *value) {
            // One non-string element fails the whole read and drops the list.
            if (!expect(element.is_string())) {
                return std::nullopt;
            }
            // Compares addresses, not values, so a comma goes before every element but the first
            // even when strings repeat; e.g. ["a","a"] gives "a,a".
            if (&element != &value->front()) {
                joined += ',';
            }
            joined += element.get_ref<const std::string&>();
        }
        return joined;
    }

    // A Boolean (1 or 0) or a number, as its integer value.
    std::optional<std::int64_t> integer(const json& parent, const char* key)
    {
        const auto* value = find(parent, key);
        if (!value) {
            return std::nullopt;
        }
        std::optional<std::int64_t> integer;
        if (value->is_boolean()) {
            integer = value->get<bool>() ? 1 : 0;
        } else if (value->is_number_unsigned()) {
            const auto number = value->get<std::uint64_t>();
            // An unsigned number above the largest int64 leaves integer empty and so fails the
            // read.
            if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                integer = static_cast<std::int64_t>(number);
            }
        } else if (value->is_number_integer()) {
            integer = value->get<std::int64_t>();
        } else if (value->is_number_float()) {
            integer = platform::truncatedInteger(value->get<double>());
        }
        // Reached only when the key is present, so a string, null, array, object or out-of-range
        // number counts as a failure; e.g. true reads as 1.
        expect(integer.has_value());
        return integer;
    }

private:
    static const json* find(const json& parent, const char* key)
    {
        const auto found = parent.find(key);
        // The pointer goes into the parent, so it stays valid only while the parent json is
        // unchanged.
        return found == parent.end() ? nullptr : &*found;
    }

    bool expect(bool rightKind)
    {
        // Sticky: a later read of the right kind does not clear an earlier failure.
        m_failed = m_failed || !rightKind;
        return rightKind;
    }

    bool m_failed = false;
};

// The websites of a top-URL condition: the entries when every pattern is one
// that topUrlPattern() makes (domain type 1 or 2), else the patterns as they
// stand (4 or 5).
void setTopUrlWebsites(CustomRule& rule, const std::vector<std::string>& patterns,
                       bool unlessTopUrl)
{
    std::vector<std::string> entries;
    for (const auto& pattern : patterns) {
        auto entry = websiteOfTopUrlPattern(pattern);
        // Stops at the first pattern that is not a website pattern, leaving entries shorter than
        // patterns.
        if (!entry) {
            break;
        }
        entries.push_back(std::move(*entry));
    }
    // E.g. three patterns where the second is not a website pattern: entries holds one, so the
    // domains keep all three raw patterns under a patterns domain type.
    const bool asWebsites = entries.size() == patterns.size();
    if (unlessTopUrl) {
        rule.setDomainType(asWebsites ? BlockerDomainType::exceptWebsites
                                      : BlockerDomainType::exceptPatterns);
    } else {
        rule.setDomainType(asWebsites ? BlockerDomainType::specifiedWebsites
                                      : BlockerDomainType::specifiedPatterns);
    }
    rule.setDomains(joinList(asWebsites ? entries : patterns));
}

// The top-URL condition of the trigger, the first of "if-top-url" and
// "unless-top-url" present; false when it is not an array of strings.
bool readTopUrlWebsites(CustomRule& rule, const json& trigger)
{
    // "if-top-url" is tried before "unless-top-url"; the first present decides, and the other is
    // not looked at.
    for (const bool unlessTopUrl : {false, true}) {
        const auto found =
            trigger.find(unlessTopUrl ? safari_key::kUnlessTopUrl : safari_key::kIfTopUrl);
        if (found == trigger.end()) {
            continue;
        }
        if (!found->is_array()) {
            return false;
        }
        std::vector<std::string> patterns;
        for (const auto& pattern : *found) {
            if (!pattern.is_string()) {
                return false;
            }
            patterns.push_back(pattern.get<std::string>());
        }
        // An empty array is accepted but leaves the domain type the caller set and the domains
        // unset.
        if (!patterns.empty()) {
            setTopUrlWebsites(rule, patterns, unlessTopUrl);
        }
        return true;
    }
    // Neither key present is a success with no top-URL limit.
    return true;
}

// The website-list action whose rule objects look like this one: any URL,
// on the specified websites, no other condition and no selector.
std::optional<BlockerAction> websiteListAction(const CustomRule& rule)
{
    if (rule.filter() != ".*" || rule.domainType() != BlockerDomainType::specifiedWebsites ||
        splitList(rule.domains()).empty() || rule.selector() || rule.resources() || rule.loads()) {
        return std::nullopt;
    }
    // Only block, allow and secure content have website-list forms; every other action keeps its
    // own.
    switch (rule.action()) {
    case BlockerAction::blockContent:
        return BlockerAction::blockWebsites;
    case BlockerAction::allowContent:
        return BlockerAction::allowWebsites;
    case BlockerAction::secureContent:
        return BlockerAction::secureWebsites;
    default:
        return std::nullopt;
    }
}

} // namespace

// The same rule object as convertToSafariData, but with the websites given as top-URL patterns.
json CustomRule::convertToSafariData2() const
{
    return safariRule(*this, topUrlCondition(m_domains, domainType()));
}

json CustomRule::convertToSafariData() const
{
    return safariRule(*this, domainListCondition(m_domains, domainType()));
}

std::optional<CustomRule> CustomRule::initWithSafariData(const json& data)
{
    // Anything but an object gives nothing; an object with no action or trigger still gives a rule
    // with those fields unset.
    if (!data.is_object()) {
        return std::nullopt;
    }
    SafariDataReader reader;
    CustomRule rule;
    // Every parsed rule is marked as a regular expression and as a custom blocker, whatever the
    // data holds.
    rule.m_regularExpression = 1;
    rule.m_blocker = BlockerType::custom;
    // A missing action or trigger is not a failure; a present one of another kind is.
    if (const auto* action = reader.object(data, safari_key::kAction)) {
        rule.m_action = actionOfType(reader.string(*action, safari_key::kType));
        rule.m_selector = reader.string(*action, safari_key::kSelector);
    }
    if (const auto* trigger = reader.object(data, safari_key::kTrigger)) {
        rule.m_filter = reader.string(*trigger, safari_key::kUrlFilter);
        rule.m_filterSensitive =
            reader.integer(*trigger, safari_key::kUrlFilterIsCaseSensitive).value_or(0);
        rule.m_resources = reader.joinedList(*trigger, safari_key::kResourceType);
        rule.m_loads = reader.joinedList(*trigger, safari_key::kLoadType);
        auto ifDomain = reader.joinedList(*trigger, safari_key::kIfDomain);
        auto unlessDomain = reader.joinedList(*trigger, safari_key::kUnlessDomain);
        // "if-domain" wins over "unless-domain" when both are present; both are read first, so a
        // wrong kind in either still fails the parse.
        if (ifDomain) {
            rule.setDomainType(BlockerDomainType::specifiedWebsites);
            rule.m_domains = std::move(ifDomain);
        } else if (unlessDomain) {
            rule.setDomainType(BlockerDomainType::exceptWebsites);
            rule.m_domains = std::move(unlessDomain);
        } else {
            rule.setDomainType(BlockerDomainType::allWebsites);
            // Without a domain list the rule may still be limited by top URLs.
            if (!readTopUrlWebsites(rule, *trigger)) {
                // A top-URL key that is not an array of strings rejects the rule at once, apart
                // from the reader's flag.
                return std::nullopt;
            }
        }
    }
    // Checked after all reads, so one bad value anywhere discards the partly built rule.
    if (reader.failed()) {
        return std::nullopt;
    }
    return rule;
}

std::optional<CustomRule> CustomRule::initWithSafariData2(const json& data)
{
    auto rule = initWithSafariData(data);
    if (!rule) {
        return std::nullopt;
    }
    // E.g. a block rule with filter ".*" on specified websites and no selector, resources or loads
    // becomes blockWebsites.
    if (const auto action = websiteListAction(*rule)) {
        rule->setAction(*action);
    }
    return rule;
}

} // namespace qm
