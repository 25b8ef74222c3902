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

// The IDNA form of a host when it makes a valid entry.
std::optional<std::string> validHost(std::string_view host)
{
    std::string encoded = platform::idnaToAscii(host);
    if (encoded.empty() || encoded.find(',') != std::string::npos || !isLowerAscii(encoded) ||
        !checkValidDomain(encoded)) {
        return std::nullopt;
    }
    return encoded;
}

std::string entryFor(std::string host, bool includeSubdomains)
{
    return includeSubdomains ? "*" + host : host;
}

} // namespace

std::string typedDomain(std::string_view text)
{
    const std::string lower = cleanedLine(text);
    if (const auto host = hostFromURL(lower); host && !host->empty()) {
        return platform::idnaToUnicode(*host);
    }
    return lower;
}

bool checkAddedDomain(const std::vector<std::string>& domains, const std::string& entry)
{
    return std::ranges::find(domains, entry) != domains.end();
}

std::variant<std::string, std::string> domainEntry(std::string_view text, bool includeSubdomains,
                                                   const std::vector<std::string>& domains)
{
    const auto host = validHost(text);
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
        const auto urlHost = hostFromURL(text);
        const auto host = validHost(urlHost && !urlHost->empty() ? *urlHost : text);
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
