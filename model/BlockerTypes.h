#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A text field that may be absent; absent and empty are different values.
using OptString = std::optional<std::string>;

// Raw bytes: file contents, archives, payloads.
using Bytes = std::vector<std::uint8_t>;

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

template <typename Enum> constexpr std::int64_t rawValue(Enum value)
{
    return static_cast<std::int64_t>(value);
}

// True for the actions 1 to 8; any other stored value is none of them.
constexpr bool isKnownAction(BlockerAction action)
{
    return rawValue(action) >= rawValue(BlockerAction::blockContent) &&
           rawValue(action) <= rawValue(BlockerAction::secureContent);
}

// True for the website-list actions 3, 5 and 7: one rule per profile each.
constexpr bool isWebsiteListAction(BlockerAction action)
{
    return action == BlockerAction::allowWebsites || action == BlockerAction::blockWebsites ||
           action == BlockerAction::secureWebsites;
}

// The labels the interface shows for a value; none for values without one.
constexpr std::optional<std::string_view> label(BlockerAction action)
{
    switch (action) {
    case BlockerAction::blockContent:
        return "Block Content";
    case BlockerAction::hideContent:
        return "Hide Content";
    case BlockerAction::allowWebsites:
        return "Allow Websites";
    case BlockerAction::stripCookies:
        return "Strip Cookies";
    case BlockerAction::blockWebsites:
        return "Block Websites";
    case BlockerAction::allowContent:
        return "Allow Content";
    case BlockerAction::secureWebsites:
        return "Secure Websites";
    case BlockerAction::secureContent:
        return "Secure Content";
    }
    return std::nullopt;
}

constexpr std::optional<std::string_view> label(BlockerDomainType domainType)
{
    switch (domainType) {
    case BlockerDomainType::specifiedWebsites:
        return "The specified websites";
    case BlockerDomainType::exceptWebsites:
        return "All websites except the specified websites";
    case BlockerDomainType::allWebsites:
        return "All websites";
    case BlockerDomainType::specifiedPatterns:
    case BlockerDomainType::exceptPatterns:
        break;
    }
    return std::nullopt;
}

constexpr std::optional<std::string_view> label(FilterInfo filterInfo)
{
    switch (filterInfo) {
    case FilterInfo::contains:
        return "URL contains the filter";
    case FilterInfo::startsWith:
        return "URL starts with the filter";
    case FilterInfo::endsWith:
        return "URL ends with the filter";
    case FilterInfo::anyURL:
        break;
    }
    return std::nullopt;
}

// The editor's URL-format menu lists the forms 1 to 3 at the positions 0 to 2;
// any other position means the first form.
constexpr FilterInfo filterInfoForMenuPosition(std::int64_t position)
{
    return position >= 0 && position <= 2 ? static_cast<FilterInfo>(position + 1)
                                          : FilterInfo::contains;
}

} // namespace qm
