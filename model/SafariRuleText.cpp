/*
 * Builds the text pieces of content-blocker rule objects from stored rule fields: action types and
 * selectors per action, URL filters (converted to IDNA ASCII for the block actions), comma lists
 * and website conditions. Website entries go through idnaAsciiForm and then either stay as names
 * or become anchored top-URL regular expressions through appendTopUrlPattern, which escapes
 * metacharacters and percent-encodes bytes outside printable ASCII. websiteOfTopUrlPattern
 * reverses that by stripping the fixed prefix and suffix and unescaping, and it accepts only text
 * that escapes back to exactly the same pattern. The append variants write into a caller's string
 * so that callers can reuse their buffers.
 */
#include "model/SafariRuleText.h"

#include "platform/Idna.h"
#include "platform/Utf8.h"

#include <array>

namespace qm {
namespace {

// The set that escaping puts a backslash before; unescaping checks against the same set, so the
// two functions stay inverse.
constexpr std::string_view kRegularExpressionMetacharacters = "\\^$.|?*+()[]{}";
constexpr std::string_view kSubdomainsPrefix = "^[^:]+://+([^:/]+\\.)?";
constexpr std::string_view kWebsitePrefix = "^[^:]+://+";
constexpr std::string_view kWebsiteEnd = "[:/]";

bool isPrintableAscii(unsigned char byte)
{
    // Space (0x20) is printable and kept as is, while DEL (0x7F) and every byte of a multi-byte
    // UTF-8 sequence (0x80 and up) get percent-encoded.
    return byte >= 0x20 && byte < 0x7F;
}

bool isMetacharacter(char c)
{
    return kRegularExpressionMetacharacters.find(c) != std::string_view::npos;
}

// Only uppercase digits count, matching what appendPercentEncoded writes; "%e9" is not decoded,
// stays as three literal characters and then fails the round-trip check.
std::optional<unsigned char> upperHexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned char>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned char>(c - 'A' + 10);
    }
    return std::nullopt;
}

// The text escapeRegularExpression() made `escaped` of; none when it could
// not have made it.
std::optional<std::string> unescapeRegularExpression(std::string_view escaped)
{
    std::string text;
    for (std::size_t index = 0; index < escaped.size(); ++index) {
        const char c = escaped[index];
        // A backslash is dropped only before a metacharacter, so "\." gives "."; a backslash at
        // the end or before anything else is copied and later rejected by the round trip.
        if (c == '\\' && index + 1 < escaped.size() && isMetacharacter(escaped[index + 1])) {
            text += escaped[++index];
            continue;
        }
        // Needs two characters after the '%'; with fewer, the '%' is copied literally. Example:
        // "%C3%A9" yields the bytes 0xC3 and 0xA9.
        if (c == '%' && index + 2 < escaped.size()) {
            const auto high = upperHexDigit(escaped[index + 1]);
            const auto low = upperHexDigit(escaped[index + 2]);
            // value_or(0) only keeps the shift well defined; the byte is used only when both
            // digits parsed.
            const auto byte = static_cast<unsigned char>(high.value_or(0) << 4 | low.value_or(0));
            // Printable bytes are never encoded: "%41" stands for itself.
            if (high && low && !isPrintableAscii(byte)) {
                text += static_cast<char>(byte);
                index += 2;
                continue;
            }
        }
        text += c;
    }
    // A backslash before anything else, or a metacharacter without one.
    if (escapeRegularExpression(text) != escaped) {
        return std::nullopt;
    }
    return text;
}

void appendPercentEncoded(std::string& text, unsigned char byte)
{
    // Example: byte 0xE9 gives "%E9", with 0xE9 >> 4 = 14 picking 'E' and 0xE9 & 0x0F = 9 picking
    // '9'.
    constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    text += '%';
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0x0F];
}

// The text through the IDNA converter: a view of the text itself when it is
// ASCII (which comes out unchanged), else of `converted`.
std::string_view idnaAsciiForm(std::string_view text, std::string& converted)
{
    // ASCII text skips the converter and leaves `converted` untouched, so the returned view
    // aliases the input and is valid only as long as it is.
    if (platform::isAscii(text)) {
        return text;
    }
    converted = platform::idnaToAscii(text);
    return converted;
}

} // namespace

// The switch has no default; values outside the enumerators fall through to the nullopt below.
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

bool safariActionTypeNeedsFilter(BlockerAction action)
{
    // The writer omits "type" for these actions when the rule has no filter.
    return action == BlockerAction::blockContent || action == BlockerAction::blockWebsites ||
           action == BlockerAction::secureWebsites || action == BlockerAction::secureContent;
}

std::optional<std::string_view> safariActionSelector(BlockerAction action,
                                                     std::optional<std::string_view> selector)
{
    switch (action) {
    case BlockerAction::hideContent:
        return selector;
    case BlockerAction::allowWebsites:
    case BlockerAction::allowContent:
        // For the allow actions an empty selector counts as none, while hide content passes even
        // an empty one.
        return selector && !selector->empty() ? selector : std::nullopt;
    default:
        return std::nullopt;
    }
}

OptString safariUrlFilter(BlockerAction action, const OptString& filter)
{
    // The view may point into this local buffer, so it is copied into the result before the buffer
    // goes away.
    std::string converted;
    const auto text = safariUrlFilterText(action, filter, converted);
    return text ? OptString(std::string(*text)) : std::nullopt;
}

std::optional<std::string_view> safariUrlFilterText(BlockerAction action,
                                                    std::optional<std::string_view> filter,
                                                    std::string& converted)
{
    // An action without a type gets no filter even when one is stored.
    if (!filter || !safariActionType(action)) {
        return std::nullopt;
    }
    // Only the block actions convert the filter; the secure, hide, cookie and allow actions keep
    // it as stored, non-ASCII included.
    if (action == BlockerAction::blockContent || action == BlockerAction::blockWebsites) {
        return idnaAsciiForm(*filter, converted);
    }
    return filter;
}

std::vector<std::string> splitList(const OptString& text)
{
    std::vector<std::string> pieces;
    // An empty text gives no pieces, while "," gives two empty ones.
    if (!text || text->empty()) {
        return pieces;
    }
    std::string_view rest = *text;
    while (true) {
        const auto comma = rest.find(',');
        // With no comma left, substr takes the rest, so the last piece is added before returning.
        // Example: "a,,b" gives "a", "", "b".
        pieces.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) {
            return pieces;
        }
        rest.remove_prefix(comma + 1);
    }
}

std::string joinList(const std::vector<std::string>& pieces)
{
    std::string joined;
    for (const auto& piece : pieces) {
        // Comparing addresses marks the first element, so only later pieces get a leading comma;
        // an empty vector gives "".
        if (&piece != &pieces.front()) {
            joined += ',';
        }
        joined += piece;
    }
    return joined;
}

std::string escapeRegularExpression(std::string_view text)
{
    std::string escaped;
    // Reserves just the input size; escapes and %XX codes grow the string past it.
    escaped.reserve(text.size());
    appendEscapedRegularExpression(escaped, text);
    return escaped;
}

void appendEscapedRegularExpression(std::string& out, std::string_view text)
{
    // Works byte by byte, so a two-byte UTF-8 character comes out as two "%XX" codes.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!isPrintableAscii(byte)) {
            appendPercentEncoded(out, byte);
            continue;
        }
        if (isMetacharacter(c)) {
            out += '\\';
        }
        out += c;
    }
}

std::string topUrlPattern(std::string_view entry)
{
    std::string pattern;
    appendTopUrlPattern(pattern, entry);
    return pattern;
}

void appendTopUrlPattern(std::string& out, std::string_view entry)
{
    // Only a leading '*' selects the subdomain form; it is removed before escaping so it is not
    // written as "\*", while any later '*' is escaped.
    const bool withSubdomains = entry.starts_with('*');
    if (withSubdomains) {
        entry.remove_prefix(1);
    }
    out += withSubdomains ? kSubdomainsPrefix : kWebsitePrefix;
    appendEscapedRegularExpression(out, entry);
    out += kWebsiteEnd;
}

std::optional<std::string> websiteOfTopUrlPattern(std::string_view pattern)
{
    if (!pattern.ends_with(kWebsiteEnd)) {
        return std::nullopt;
    }
    pattern.remove_suffix(kWebsiteEnd.size());
    std::string entry;
    // kSubdomainsPrefix begins with kWebsitePrefix, so it has to be tested first; otherwise a
    // subdomain pattern would match the plain prefix and its rest would fail to unescape.
    if (pattern.starts_with(kSubdomainsPrefix)) {
        pattern.remove_prefix(kSubdomainsPrefix.size());
        entry = "*";
    } else if (pattern.starts_with(kWebsitePrefix)) {
        pattern.remove_prefix(kWebsitePrefix.size());
    } else {
        return std::nullopt;
    }
    // Fails for any remainder that escapeRegularExpression could not have written.
    auto name = unescapeRegularExpression(pattern);
    if (!name) {
        return std::nullopt;
    }
    return entry + *name;
}

std::optional<WebsiteConditionForm> websiteConditionForm(BlockerDomainType domainType)
{
    switch (domainType) {
    case BlockerDomainType::specifiedWebsites:
        // Website types turn entries into patterns; the pattern types below pass entries on
        // unchanged.
        return WebsiteConditionForm{safari_key::kIfTopUrl, true};
    case BlockerDomainType::exceptWebsites:
        return WebsiteConditionForm{safari_key::kUnlessTopUrl, true};
    case BlockerDomainType::specifiedPatterns:
        return WebsiteConditionForm{safari_key::kIfTopUrl, false};
    case BlockerDomainType::exceptPatterns:
        return WebsiteConditionForm{safari_key::kUnlessTopUrl, false};
    default:
        return std::nullopt;
    }
}

void makeWebsiteValue(std::string_view entry, const WebsiteConditionForm& form, std::string& out)
{
    // Cleared first so that one buffer can be reused for entry after entry.
    out.clear();
    std::string converted;
    // Both forms use the IDNA ASCII form, and patterns escape that form rather than the raw entry.
    const auto ascii = idnaAsciiForm(entry, converted);
    if (form.asPatterns) {
        appendTopUrlPattern(out, ascii);
    } else {
        out += ascii;
    }
}

std::optional<WebsiteCondition> topUrlCondition(const OptString& domains,
                                                BlockerDomainType domainType)
{
    const auto form = websiteConditionForm(domainType);
    if (!form) {
        return std::nullopt;
    }
    WebsiteCondition condition{form->key, {}};
    for (const auto& entry : splitList(domains)) {
        // emplace_back adds an empty string that makeWebsiteValue fills in place, so every entry
        // gives a value, empty ones included.
        makeWebsiteValue(entry, *form, condition.values.emplace_back());
    }
    // Only the first value decides; empty values after it stay in the list.
    if (condition.values.empty() || condition.values.front().empty()) {
        return std::nullopt;
    }
    return condition;
}

} // namespace qm
