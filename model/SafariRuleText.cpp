#include "model/SafariRuleText.h"

#include "platform/Idna.h"

#include <array>

namespace qm {
namespace {

constexpr std::string_view kRegularExpressionMetacharacters = "\\^$.|?*+()[]{}";
constexpr std::string_view kSubdomainsPrefix = "^[^:]+://+([^:/]+\\.)?";
constexpr std::string_view kWebsitePrefix = "^[^:]+://+";
constexpr std::string_view kWebsiteEnd = "[:/]";

bool isPrintableAscii(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7F;
}

void appendPercentEncoded(std::string& text, unsigned char byte)
{
    constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    text += '%';
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0x0F];
}

} // namespace

std::optional<std::string_view> safariActionType(BlockerAction action)
{
    switch (action) {
    case BlockerAction::blockContent:
    case BlockerAction::blockWebsites:
        return "block";
    case BlockerAction::hideContent:
        return "css-display-none";
    case BlockerAction::stripCookies:
        return "block-cookies";
    case BlockerAction::allowWebsites:
    case BlockerAction::allowContent:
        return "ignore-previous-rules";
    case BlockerAction::secureWebsites:
    case BlockerAction::secureContent:
        return "make-https";
    }
    return std::nullopt;
}

OptString safariActionSelector(BlockerAction action, const OptString& selector)
{
    switch (action) {
    case BlockerAction::hideContent:
        return selector;
    case BlockerAction::allowWebsites:
    case BlockerAction::allowContent:
        return selector && !selector->empty() ? selector : std::nullopt;
    default:
        return std::nullopt;
    }
}

OptString safariUrlFilter(BlockerAction action, const OptString& filter)
{
    if (!filter || !safariActionType(action)) {
        return std::nullopt;
    }
    if (action == BlockerAction::blockContent || action == BlockerAction::blockWebsites) {
        return platform::idnaToAscii(*filter);
    }
    return filter;
}

std::vector<std::string> splitList(const OptString& text)
{
    std::vector<std::string> pieces;
    if (!text || text->empty()) {
        return pieces;
    }
    std::string_view rest = *text;
    while (true) {
        const auto comma = rest.find(',');
        pieces.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) {
            return pieces;
        }
        rest.remove_prefix(comma + 1);
    }
}

std::string escapeRegularExpression(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!isPrintableAscii(byte)) {
            appendPercentEncoded(escaped, byte);
            continue;
        }
        if (kRegularExpressionMetacharacters.find(c) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::string topUrlPattern(std::string_view entry)
{
    const bool withSubdomains = entry.starts_with('*');
    if (withSubdomains) {
        entry.remove_prefix(1);
    }
    std::string pattern(withSubdomains ? kSubdomainsPrefix : kWebsitePrefix);
    pattern += escapeRegularExpression(entry);
    pattern += kWebsiteEnd;
    return pattern;
}

std::optional<WebsiteCondition> topUrlCondition(const OptString& domains,
                                                BlockerDomainType domainType)
{
    std::string_view key;
    bool asPatterns = false;
    switch (domainType) {
    case BlockerDomainType::specifiedWebsites:
        key = safari_key::kIfTopUrl;
        asPatterns = true;
        break;
    case BlockerDomainType::exceptWebsites:
        key = safari_key::kUnlessTopUrl;
        asPatterns = true;
        break;
    case BlockerDomainType::specifiedPatterns:
        key = safari_key::kIfTopUrl;
        break;
    case BlockerDomainType::exceptPatterns:
        key = safari_key::kUnlessTopUrl;
        break;
    default:
        return std::nullopt;
    }
    WebsiteCondition condition{key, {}};
    for (const auto& entry : splitList(domains)) {
        auto converted = platform::idnaToAscii(entry);
        condition.values.push_back(asPatterns ? topUrlPattern(converted) : std::move(converted));
    }
    if (condition.values.empty() || condition.values.front().empty()) {
        return std::nullopt;
    }
    return condition;
}

} // namespace qm
