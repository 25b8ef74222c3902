/*
 * Splits text into tokens of ASCII letters, digits, hyphens and any byte at or above 0x80, and
 * runs only the tokens that need it through one shared ICU UTS #46 converter. A failure, an error
 * flag or an empty result keeps the token as written, so a token is never dropped.
 */
#include "platform/Idna.h"

#include "platform/Utf8.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <unicode/bytestream.h>
#include <unicode/idna.h>

namespace platform {
namespace {

bool isTokenByte(unsigned char byte)
{
    // Every byte of a multibyte UTF-8 sequence is at or above 0x80, so a non-ASCII character never
    // splits a token.
    return byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '-';
}

bool hasAcePrefix(std::string_view token)
{
    // The length must exceed four so a bare "xn--" is not decoded; "xn--bcher-kva" qualifies,
    // "xn--" does not.
    return token.size() > 4 && (token[0] == 'x' || token[0] == 'X') &&
           (token[1] == 'n' || token[1] == 'N') && token.substr(2, 2) == "--";
}

// Immutable once made, so one instance serves every thread. Null when ICU
// lacks its data; the conversions then leave text unchanged.
const icu::IDNA* uts46()
{
    // Built once, under the thread-safe initialisation of function statics.
    static const std::unique_ptr<icu::IDNA> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::IDNA> idna(icu::IDNA::createUTS46Instance(
            UIDNA_USE_STD3_RULES | UIDNA_NONTRANSITIONAL_TO_UNICODE, status));
        return U_SUCCESS(status) ? std::move(idna) : nullptr;
    }();
    return instance.get();
}

using LabelConversion = void (icu::IDNA::*)(icu::StringPiece, icu::ByteSink&, icu::IDNAInfo&,
                                            UErrorCode&) const;

std::string convertLabel(std::string_view label, LabelConversion conversion)
{
    const icu::IDNA* idna = uts46();
    // ICU takes lengths as int32_t, so a longer label is returned unchanged.
    if (!idna || label.size() > static_cast<std::size_t>(INT32_MAX))
        return std::string(label);
    std::string converted;
    icu::StringByteSink<std::string> sink(&converted);
    icu::IDNAInfo info;
    UErrorCode status = U_ZERO_ERROR;
    (idna->*conversion)(icu::StringPiece(label.data(), static_cast<std::int32_t>(label.size())),
                        sink, info, status);
    if (U_FAILURE(status) || info.hasErrors() || converted.empty())
        return std::string(label);
    return converted;
}

// Copies the text, passing each token through `convert`.
template <typename Convert> std::string convertTokens(std::string_view text, Convert convert)
{
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && isTokenByte(static_cast<unsigned char>(text[end])))
            ++end;
        // A non-token byte such as '.' or '/' is copied alone; for example, "bücher.de" yields the
        // tokens "bücher" and "de" around the copied dot.
        if (end == i) {
            result += text[i++];
            continue;
        }
        result += convert(text.substr(i, end - i));
        i = end;
    }
    return result;
}

} // namespace

std::string idnaToAscii(std::string_view text)
{
    return convertTokens(text, [](std::string_view token) {
        // ASCII tokens skip ICU and come back byte for byte.
        return isAscii(token) ? std::string(token)
                              : convertLabel(token, &icu::IDNA::labelToASCII_UTF8);
    });
}

std::string idnaToUnicode(std::string_view text)
{
    return convertTokens(text, [](std::string_view token) {
        return isAscii(token) && hasAcePrefix(token)
                   ? convertLabel(token, &icu::IDNA::labelToUnicodeUTF8)
                   : std::string(token);
    });
}

} // namespace platform
