/*
 * Parses a URL text with uriparser and pulls out its scheme and host. ParsedUri owns the parser's
 * result and frees it only after a successful parse. The helpers copy text out of that result
 * before it is destroyed at the end of UrlComponents::parse. Hosts other than IP literals are
 * percent-decoded, and are dropped when the decoded text is not valid UTF-8 or holds a NUL.
 */
#include "platform/UrlComponents.h"

#include "platform/Utf8.h"

#include <uriparser/Uri.h>

namespace platform {
namespace {

class ParsedUri {
public:
    ParsedUri() = default;
    ~ParsedUri()
    {
        if (m_parsed)
            uriFreeUriMembersA(&m_uri);
    }
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;

    bool parse(std::string_view text)
    {
        // An empty view may have a null data pointer; pointing at a literal keeps the
        // first/afterLast range well defined for the parser.
        const char* first = text.empty() ? "" : text.data();
        const char* errorPosition = nullptr;
        m_parsed =
            uriParseSingleUriExA(&m_uri, first, first + text.size(), &errorPosition) == URI_SUCCESS;
        return m_parsed;
    }
    const UriUriA& uri() const { return m_uri; }

private:
    UriUriA m_uri{};
    bool m_parsed = false;
};

std::optional<std::string> textOf(const UriTextRangeA& range)
{
    // A null start marks a part the text lacks; a part that is present but empty gives "".
    if (!range.first)
        return std::nullopt;
    return std::string(range.first, range.afterLast);
}

int hexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return digit - 'A' + 10;
}

// The parser has checked that every "%" is followed by two hex digits.
std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            // "a%41b" decodes to "aAb": at i=1 the digits '4' and '1' give 4*16+1 = 65, and i then
            // skips past both digits.
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    if (decoded.find('\0') != std::string::npos || !isValidUtf8(decoded))
        return std::nullopt;
    return decoded;
}

std::optional<std::string> hostOf(const UriUriA& uri)
{
    const auto host = textOf(uri.hostText);
    if (!host)
        return std::nullopt;
    // IPv6 and future-format literals are copied as written inside brackets, without
    // percent-decoding.
    if (uri.hostData.ip6 || uri.hostData.ipFuture.first)
        return "[" + *host + "]";
    return percentDecoded(*host);
}

} // namespace

std::optional<UrlComponents> UrlComponents::parse(std::string_view text)
{
    ParsedUri parsed;
    if (!parsed.parse(text))
        return std::nullopt;
    return UrlComponents{textOf(parsed.uri().scheme), hostOf(parsed.uri())};
}

} // namespace platform
