/*
 * Converts non-ASCII UTF-8 text to a UnicodeString, runs this thread's ICU transform over it in
 * place and converts the result back to UTF-8; ASCII text skips all of that. When the transform
 * cannot be created, or the text is too long for ICU's 32-bit lengths, the text comes back
 * unchanged.
 */
#include "platform/Transliteration.h"

#include "platform/Utf8.h"

#include <climits>
#include <memory>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace platform {
namespace {

std::unique_ptr<icu::Transliterator> makePlainLatinTransliterator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> transliterator(icu::Transliterator::createInstance(
        "Any-Latin; NFD; [:Mn:] Remove; NFC", UTRANS_FORWARD, status));
    // A failed creation yields null, which plainLatin treats as having no transform.
    return U_SUCCESS(status) ? std::move(transliterator) : nullptr;
}

} // namespace

std::string plainLatin(std::string_view text)
{
    // Latin letters and common characters pass through every step unchanged.
    if (isAscii(text)) {
        return std::string(text);
    }
    thread_local const std::unique_ptr<icu::Transliterator> transliterator =
        makePlainLatinTransliterator();
    if (!transliterator || text.size() > static_cast<std::size_t>(INT32_MAX))
        return std::string(text);
    auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    transliterator->transliterate(unicode);
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

} // namespace platform
