#include "app/rules-editor/core/DomainEntry.h"

#include "model/TextChecks.h"
#include "model/TextTransforms.h"
#include "model/UrlText.h"
#include "platform/Idna.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <set>
#include <unicode/unistr.h>

namespace qm {
namespace {

std::string lowerCased(std::string_view text)
{
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower()
        .toUTF8String(lower);
    return lower;
}

std::string cleanedLine(std::string_view text)
{
    return lowerCased(trim(cleansedString(text)));
}

bool isLowerAscii(std::string_view text)
{
    return platform::isAscii(text) &&
           std::ranges::none_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// What ends a URL's host: its path, query or fragment.
constexpr std::string_view kAfterHost = "/?#";

// The host of a URL ("https://a.com/x", in its IDNA form) or of a host
// followed by a path ("a.com/x"); none for other text, a bare host or a
// scheme still being typed ("https:/").
std::optional<std::string> hostOfURL(std::string_view text)
{
    if (auto host = hostFromURL(text); host && !host->empty()) {
        return host;
    }
    const auto end = text.find_first_of(kAfterHost);
    const std::string_view host = text.substr(0, end);
    if (end == std::string_view::npos || host.empty() || host.find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(host);
}

// Whether something follows the host of a URL or of a host with a path.
bool holdsPath(std::string_view text)
{
    const auto scheme = text.find("://");
    const std::string_view rest = scheme == std::string_view::npos ? text : text.substr(scheme + 3);
    return rest.find_first_of(kAfterHost) != std::string_view::npos;
}

// The IDNA form of a host when it makes a valid entry; a URL's path never
// does.
std::optional<std::string> validHost(std::string_view host)
{
    std::string encoded = platform::idnaToAscii(host);
    if (encoded.empty() || encoded.find_first_of(",:") != std::string::npos ||
        encoded.find_first_of(kAfterHost) != std::string::npos || !isLowerAscii(encoded) ||
        !checkValidDomain(encoded)) {
        return std::nullopt;
    }
    return encoded;
}

// The host an entry's text names: a URL's or that before a path, else the
// text itself.
std::optional<std::string> validEntryHost(std::string_view text)
{
    const auto host = hostOfURL(text);
    return validHost(host ? std::string_view(*host) : text);
}

std::string entryFor(std::string host, bool includeSubdomains)
{
    return includeSubdomains ? "*" + host : host;
}

} // namespace

TypedDomain typedDomain(std::string_view text, const TypedDomain& before)
{
    std::string lower = cleanedLine(text);
    if (before.pathCut && !before.shown.empty() && lower.starts_with(before.shown)) {
        return before;
    }
    if (const auto host = hostOfURL(lower)) {
        return {platform::idnaToUnicode(*host), holdsPath(lower)};
    }
    return {std::move(lower), false};
}

bool checkAddedDomain(const std::vector<std::string>& domains, const std::string& entry)
{
    return std::ranges::find(domains, entry) != domains.end();
}

std::variant<std::string, std::string> domainEntry(std::string_view text, bool includeSubdomains,
                                                   const std::vector<std::string>& domains)
{
    const auto host = validEntryHost(text);
    if (!host) {
        return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                      domain_messages::kInvalid);
    }
    std::string entry = entryFor(*host, includeSubdomains);
    if (checkAddedDomain(domains, entry)) {
        return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                      domain_messages::kExists);
    }
    return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(entry));
}

std::vector<std::string> importedEntries(const std::vector<std::string>& lines,
                                         bool includeSubdomains,
                                         const std::vector<std::string>& listed)
{
    std::set<std::string> known(listed.begin(), listed.end());
    std::vector<std::string> added;
    for (const auto& line : lines) {
        const std::string text = cleanedLine(line);
        if (text.empty()) {
            continue;
        }
        const auto host = validEntryHost(text);
        if (!host) {
            continue;
        }
        std::string entry = entryFor(*host, includeSubdomains);
        if (known.insert(entry).second) {
            added.push_back(std::move(entry));
        }
    }
    std::ranges::reverse(added);
    return added;
}

} // namespace qm
