/*
 * Tests cleansedString, trim, removeCommas, escapeData, unescapeData and normalizeString against
 * fixed inputs and expected outputs.
 */
#include "model/TextTransforms.h"

#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTransformsTest, CleansedStringSeparators)
{
    // Each run of separators becomes one space and runs at either end are dropped, while ordinary
    // spaces stay: "a  \n  b" keeps its four spaces and adds one for the newline. Form feed and
    // the three multi-byte separators count as separators, but a vertical tab does not. An invalid
    // byte is replaced rather than dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"\n\n first\r\n\tsecond\n", " first second"},
        {"a\x0C"
         "b\xC2\x85"
         "c\xE2\x80\xA8"
         "d\xE2\x80\xA9"
         "e",
         "a b c d e"},
        {"a  \n  b", "a     b"},
        {"\t\n", ""},
        {"a\x0B"
         "b",
         "a\x0B"
         "b"}, // a vertical tab is not a separator
        {"", ""},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(qm::cleansedString(text), expected) << text;
}

TEST(TextTransformsTest, CleansedStringLengthLimit)
{
    const std::string pair = "\xF0\x9F\x98\x80"; // two UTF-16 units
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Length is counted in UTF-16 units: up to 1,001 stays whole, and anything longer is cut to
    // 1,000. With 999 letters the pair would straddle the cut, so it is dropped whole; with 998
    // letters it fits. Cutting comes first: 999 letters plus "\nb\nccc" is 1,005 units, cut to 999
    // letters and a newline, and cleaning then drops that trailing newline.
    const Case cases[] = {
        {"1,001 units stay whole", std::string(1001, 'a'), std::string(1001, 'a')},
        {"1,002 units are cut to 1,000", std::string(1002, 'a'), std::string(1000, 'a')},
        {"a pair at units 999-1000 is not split", std::string(999, 'a') + pair + "bb",
         std::string(999, 'a')},
        {"a pair at units 998-999 is kept", std::string(998, 'a') + pair + "bb",
         std::string(998, 'a') + pair},
        {"cut before cleaning", std::string(999, 'a') + "\nb\nccc", std::string(999, 'a')},
    };
    for (const auto& c : cases) {
        const std::string result = qm::cleansedString(c.text);
        EXPECT_EQ(result, c.expected) << c.name;
        // Every result must stay valid UTF-8, which a split pair would break.
        EXPECT_TRUE(platform::isValidUtf8(result)) << c.name;
    }
}

TEST(TextTransformsTest, TrimAndRemoveCommas)
{
    EXPECT_EQ(qm::trim(" \t\n\r\x0B\x0C\xC2\x85\xC2\xA0\xE2\x80\xA8 a b \n"), "a b");
    EXPECT_EQ(qm::trim("\n\n"), "");
    EXPECT_EQ(qm::trim("ab"), "ab");
    // Each comma becomes a space rather than being removed.
    EXPECT_EQ(qm::removeCommas("first, second"), "first  second");
    EXPECT_EQ(qm::removeCommas(",,"), "  ");
}

TEST(TextTransformsTest, EscapeData)
{
    // Only . ? + | and ^ are escaped; $, *, brackets, braces, parentheses and backslashes pass
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"a.b?c+d", "a\\.b\\?c\\+d"},     {"*.example.com", "*\\.example\\.com"},
        {"(ads|track)", "(ads\\|track)"}, {"^start", "\\^start"},
        {"letters$", "letters$"},         {"letters*", "letters*"},
        {"[]{}()\\", "[]{}()\\"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(qm::escapeData(std::string(text)), expected) << text;
    EXPECT_EQ(qm::escapeData(std::nullopt), std::nullopt);
    EXPECT_EQ(qm::escapeData(std::string()), std::string());
}

TEST(TextTransformsTest, UnescapeDataUndoesEscapeData)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a\\.b\\?c", "a.b?c"},   {"\\^\\+\\|", "^+|"},         {"\\\\.", "\\."},
        {"\\*\\$\\", "\\*\\$\\"}, {"no escapes", "no escapes"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(qm::unescapeData(std::string(text)), expected) << text;
    // Escaping and then unescaping gives back the original text.
    for (const char* text : {"a.b?c^d+e|f", "^https?://ads.example.com/*", "..||"})
        EXPECT_EQ(qm::unescapeData(qm::escapeData(std::string(text))), text) << text;
    // A backslash already there is kept; the escape adds its own.
    EXPECT_EQ(qm::escapeData(std::string("\\.")), "\\\\.");
    EXPECT_EQ(qm::unescapeData(std::nullopt), std::nullopt);
}

TEST(TextTransformsTest, NormalizeString)
{
    // Letters are transliterated to Latin and diacritics are dropped.
    EXPECT_EQ(qm::normalizeString("حظر الإعلانات"), "hzr alaʿlanat");
    EXPECT_EQ(qm::normalizeString("Crème Brûlée"), "Creme Brulee");
}

} // namespace
