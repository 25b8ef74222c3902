#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm {

// A text field that may be absent; absent and empty are different values.
using OptString = std::optional<std::string>;

// The rule vocabulary. Every carrier (records, stores, payloads, archives,
// sync records) holds the bare integer, and any integer converts to and from
// these types unchanged: values outside the named cases are carried as they are.

// What a rule does.
enum class BlockerAction : std::int64_t {
    blockContent = 1,
    hideContent = 2,
    allowWebsites = 3,
    stripCookies = 4,
    blockWebsites = 5,
    allowContent = 6,
    secureWebsites = 7,
    secureContent = 8,
};

// The family a rule belongs to.
enum class BlockerType : std::int64_t {
    ads = 1,
    tracking = 2,
    socialMedia = 3,
    custom = 4,
    webResources = 5,
    banners = 6,
};

// The pages on which a rule applies, given by its website list.
enum class BlockerDomainType : std::int64_t {
    specifiedWebsites = 1,
    exceptWebsites = 2,
    allWebsites = 3,
    specifiedPatterns = 4,
    exceptPatterns = 5,
};

// The form in which the URL filter of a custom rule was entered.
enum class FilterInfo : std::int64_t {
    contains = 1,
    startsWith = 2,
    endsWith = 3,
    anyURL = 4,
};

// Where a custom rule came from.
enum class CustomRuleType : std::int64_t {
    created = 1,
    imported = 3,
};

// The kind of a profile.
enum class BlockerProfileType : std::int64_t {
    standard = 1,
};

template <typename Enum>
constexpr std::int64_t rawValue(Enum value)
{
    return static_cast<std::int64_t>(value);
}

// True for the website-list actions 3, 5 and 7: one rule per profile each.
constexpr bool isWebsiteListAction(BlockerAction action)
{
    return action == BlockerAction::allowWebsites || action == BlockerAction::blockWebsites
        || action == BlockerAction::secureWebsites;
}

} // namespace qm
