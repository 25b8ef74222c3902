/*
 * Tests IDNA conversion applied to free text. idnaToAscii is expected to Punycode only the tokens
 * holding non-ASCII characters and to leave separators, regex escapes, URL parts and already-ASCII
 * labels as they are. idnaToUnicode is expected to decode xn-- labels for display. A token that
 * cannot be converted is kept as written.
 */
#include "platform/Idna.h"

#include <gtest/gtest.h>

namespace {

TEST(IdnaTest, ConvertsNonAsciiTokensOnly)
{
    // Mapping comes before encoding: uppercase folds to lowercase and ß becomes ss, so such labels
    // give plain ASCII without an xn-- prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"example.com", "example.com"},
        {"ASCII Text, with: punctuation!", "ASCII Text, with: punctuation!"},
        {"xn--bcher-kva.example", "xn--bcher-kva.example"},
        {"", ""},
        {"bücher.example", "xn--bcher-kva.example"},
        {"Bücher.example", "xn--bcher-kva.example"},
        {"*bücher.example", "*xn--bcher-kva.example"},
        {"ß", "ss"},
        {"straße.de", "strasse.de"},
        {"日本語.jp", "xn--wgv71a119e.jp"},
        {"bücher\\.example", "xn--bcher-kva\\.example"},
        {"^https?://([^:/]+\\.)?bücher\\.example[:/]",
         "^https?://([^:/]+\\.)?xn--bcher-kva\\.example[:/]"},
        {"http://user@bücher.example:8080/x?q=1", "http://user@xn--bcher-kva.example:8080/x?q=1"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(platform::idnaToAscii(text), expected) << text;
}

TEST(IdnaTest, TokensThatCannotBeConvertedStay)
{
    // Each text breaks an IDNA rule in one label, so the whole input is expected back unchanged.
    const char* cases[] = {
        "-ü.example",    // leading hyphen
        "ab--ü.example", // hyphens in the third and fourth place
        ("a\xff"
         "b.example"),      // not UTF-8
        "\xC2\xAD.example", // a label that maps to nothing
    };
    for (const char* text : cases)
        EXPECT_EQ(platform::idnaToAscii(text), text) << text;
}

TEST(IdnaTest, DecodesForDisplay)
{
    // An uppercase XN-- prefix still decodes, while an empty or invalid payload after xn-- is left
    // as written.
    const std::pair<const char*, const char*> cases[] = {
        {"xn--bcher-kva.example", "bücher.example"},
        {"XN--BCHER-KVA.example", "bücher.example"},
        {"*.xn--wgv71a119e.jp/path", "*.日本語.jp/path"},
        {"example.com", "example.com"},
        {"xn--.example", "xn--.example"},
        {"xn--ab$c.example", "xn--ab$c.example"},
        {"bücher.example", "bücher.example"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(platform::idnaToUnicode(text), expected) << text;
}

} // namespace
