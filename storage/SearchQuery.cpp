/*
 * Builds FTS4 query strings from outside text. ASCII characters other than letters and digits
 * become blanks and each word is wrapped in quotes, so nothing typed can form an operator, a
 * prefix or a column filter. The profile is added as column-prefixed bare terms.
 */
#include "storage/SearchQuery.h"

#include "platform/Utf8.h"

#include <unicode/uchar.h>
#include <vector>

namespace qm {
namespace {

bool isAsciiAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Non-ASCII bytes stay: the tokenizer decides about them, and no query syntax
// is made of them.
std::string withAsciiSeparatorsBlank(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        // Bytes from 0x80 up are kept, so multibyte UTF-8 characters pass whole; e.g. a*"b becomes
        // "a  b" with two blanks.
        result += (static_cast<unsigned char>(c) >= 0x80 || isAsciiAlphanumeric(c)) ? c : ' ';
    }
    return result;
}

bool hasLetterOrDigit(std::string_view text)
{
    bool found = false;
    platform::forEachCodePoint(text, [&](char32_t c, std::string_view) {
        // A word is kept only if it has a code point that ICU counts as a letter or digit, so a
        // word such as !! is dropped.
        found = found || u_isalnum(static_cast<UChar32>(c));
    });
    return found;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The pieces of the text between runs of the given separators.
template <typename IsSeparator>
std::vector<std::string_view> splitWords(std::string_view text, IsSeparator isSeparator)
{
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start < text.size()) {
        while (start < text.size() && isSeparator(text[start])) {
            ++start;
        }
        std::size_t end = start;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        // Runs of separators, leading and trailing ones included, never yield an empty piece.
        if (end > start) {
            words.push_back(text.substr(start, end - start));
        }
        start = end;
    }
    return words;
}

} // namespace

std::string identifierPhrase(std::string_view identifier)
{
    return "\"" + withAsciiSeparatorsBlank(identifier) + "\"";
}

std::optional<std::string> customRuleSearchQuery(std::string_view text,
                                                 std::string_view blockerProfileID)
{
    std::string query;
    for (const auto word : splitWords(text, isBlank)) {
        if (hasLetterOrDigit(word)) {
            query += identifierPhrase(word) + " ";
        }
    }
    if (query.empty()) {
        return std::nullopt;
    }
    const std::string profileTokens = withAsciiSeparatorsBlank(blockerProfileID);
    for (const auto token : splitWords(profileTokens, [](char c) { return c == ' '; })) {
        query += "blockerProfileID:";
        query += token;
        query += ' ';
    }
    // Every appended piece ends in one blank, so this drops only the last one; e.g. foo-bar !!
    // with profile p-1 gives "foo bar" blockerProfileID:p blockerProfileID:1.
    query.pop_back();
    return query;
}

} // namespace qm
