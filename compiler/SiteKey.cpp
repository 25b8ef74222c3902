/*
 * Decides which site a host belongs to by reversing its labels and keeping two or three of them.
 * The number kept depends on the length of the top-level label in user-perceived characters.
 * isFirstParty compares the address's reversed host with the page's site key, matching only at
 * label boundaries.
 */
#include "compiler/SiteKey.h"

#include "model/UrlText.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <vector>

namespace qm {
namespace {

constexpr std::string_view kBlankPage = "about:blank";

std::size_t codePointCount(std::string_view text)
{
    std::size_t count = 0;
    // Used when ICU cannot create its break iterator: each code point then counts as one
    // character.
    platform::forEachCodePoint(text, [&](char32_t, std::string_view) { ++count; });
    return count;
}

std::string joinLabels(const std::vector<std::string>& labels, std::size_t count)
{
    std::string joined;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            joined += '.';
        }
        joined += labels[i];
    }
    return joined;
}

std::vector<std::string> labelsOf(std::string_view host)
{
    std::vector<std::string> labels;
    while (true) {
        const auto dot = host.find('.');
        // Splits at every dot and keeps empty labels: "a..b" gives a, an empty label and b, while
        // "" gives one empty label, so the result is never empty.
        labels.emplace_back(host.substr(0, dot));
        if (dot == std::string_view::npos) {
            return labels;
        }
        host.remove_prefix(dot + 1);
    }
}

} // namespace

std::size_t graphemeClusterCount(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        return codePointCount(text);
    }
    clusters->setText(icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))));
    std::size_t count = 0;
    clusters->first();
    // Counts the boundaries after the start: empty text gives 0, and "com" gives 3.
    while (clusters->next() != icu::BreakIterator::DONE) {
        ++count;
    }
    return count;
}

std::string reverseLabels(std::string_view host)
{
    auto labels = labelsOf(host);
    std::reverse(labels.begin(), labels.end());
    return joinLabels(labels, labels.size());
}

OptString siteKey(std::string_view host)
{
    const auto reversed = labelsOf(reverseLabels(host));
    const auto topLevelLength = graphemeClusterCount(reversed[0]);
    // For "cdn.example.com" the reversed labels are com, example, cdn; "com" has three characters,
    // so the key is "com.example".
    if (reversed.size() >= 2 && topLevelLength == 3) {
        return joinLabels(reversed, 2);
    }
    if (reversed.size() >= 3 && topLevelLength == 2) {
        return joinLabels(reversed, 3);
    }
    if (reversed.size() == 2 && topLevelLength == 2) {
        return joinLabels(reversed, 2);
    }
    return std::nullopt;
}

bool isFirstParty(std::string_view location, std::string_view address)
{
    // Identical text counts as first party before any parsing, even when both strings are empty.
    if (location == address) {
        return true;
    }
    if (address.empty() || address == kBlankPage) {
        return false;
    }
    // The location is taken as a bare host, while the address is parsed as a URL.
    const auto key = siteKey(location);
    const auto host = hostFromURL(address);
    if (!key || !host) {
        return false;
    }
    // Whole labels only: "com.example" covers "com.example.cdn", not "com.examples".
    const auto reversed = reverseLabels(*host);
    return reversed.starts_with(*key) &&
           (reversed.size() == key->size() || reversed[key->size()] == '.');
}

} // namespace qm
