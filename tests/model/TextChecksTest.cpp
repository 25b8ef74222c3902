/*
 * Table tests for the checks in TextChecks: domain validity, forbidden characters, spaces, ASCII
 * and regular-expression validity. Each case pairs an input with its expected result and prints
 * the input when it fails.
 */
#include "model/TextChecks.h"

#include "platform/Idna.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(TextChecksTest, ValidDomain)
{
    const std::string label100(100, 'a');
    // One unit longer than the 100-unit label that passes, so it marks where labels start to fail.
    const std::string label101(101, 'a');
    // 100 UTF-16 units in 200 bytes: lengths count units, not bytes.
    std::string wideLabel;
    for (int i = 0; i < 100; ++i)
        wideLabel += "\xC3\xBC";
    // Seven labels pass and eight fail, and a single label fails too. Empty labels from doubled,
    // leading or trailing dots fail. Spaces, semicolons and asterisks are rejected, while commas,
    // underscores, hyphens and non-ASCII letters are accepted.
    const std::pair<std::string, bool> cases[] = {
        {"example.com", true},
        {"a.b.c.d.e.f.g", true},
        {"a.b.c.d.e.f.g.h", false},
        {"localhost", false},
        {"", false},
        {"a..b", false},
        {"example.com.", false},
        {".example.com", false},
        {label100 + ".com", true},
        {label101 + ".com", false},
        {wideLabel + ".com", true},
        {"exa mple.com", false},
        {"example.com;", false},
        {"*.example.com", false},
        {"example,com.org", true},
        {"bücher.example", true},
        {"under_score-1.example", true},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(qm::checkValidDomain(text), valid) << text;
}

TEST(TextChecksTest, CharacterChecks)
{
    // Each of these characters is flagged by both checks.
    for (const char c : std::string("*[]()|$^")) {
        EXPECT_TRUE(qm::checkHasInvalidCharacters(std::string("ab") + c)) << c;
        EXPECT_TRUE(qm::checkHasInvalidDomainCharacters(std::string(1, c))) << c;
    }
    // Semicolon, dot, slash, plus and question mark pass the general check, yet the domain check
    // rejects the semicolon on the next line.
    EXPECT_FALSE(qm::checkHasInvalidCharacters("ads;.example/+?"));
    EXPECT_TRUE(qm::checkHasInvalidDomainCharacters("a;b"));
    EXPECT_FALSE(qm::checkHasInvalidDomainCharacters("a-b_c.example"));
    EXPECT_TRUE(qm::checkHasPipe("a|b"));
    EXPECT_FALSE(qm::checkHasPipe("a/b"));
}

TEST(TextChecksTest, Spaces)
{
    // Horizontal spaces count, including Zs characters; line breaks and the Zl separator do not.
    const std::pair<const char*, bool> cases[] = {
        {"a b", true},
        {"a\tb", true},
        {"a\xC2\xA0"
         "b",
         true}, // no-break space (Zs)
        {"a\xE3\x80\x80"
         "b",
         true}, // ideographic space (Zs)
        {"a\nb", false},
        {"a\r\nb", false},
        {"a\xE2\x80\xA8"
         "b",
         false}, // line separator (Zl)
        {"ab", false},
        {"", false},
    };
    for (const auto& [text, spaces] : cases)
        EXPECT_EQ(qm::checkHasSpaces(text), spaces) << text;
}

TEST(TextChecksTest, Ascii)
{
    EXPECT_TRUE(qm::checkAscii(""));
    EXPECT_TRUE(qm::checkAscii("example.com/~x?y=1"));
    EXPECT_FALSE(qm::checkAscii("bücher.example"));
    // After IDNA conversion, the same non-ASCII domain is all ASCII.
    EXPECT_TRUE(qm::checkAscii(platform::idnaToAscii("bücher.example")));
}

TEST(TextChecksTest, InvalidRegularExpression)
{
    EXPECT_FALSE(qm::checkInvalidRegularExpression("^https?://ads\\.example/.*"));
    EXPECT_FALSE(qm::checkInvalidRegularExpression(""));
    // An unclosed group and a quantifier with nothing before it are invalid, while the empty
    // pattern is not.
    EXPECT_TRUE(qm::checkInvalidRegularExpression("ads(example"));
    EXPECT_TRUE(qm::checkInvalidRegularExpression("+ads"));
}

} // namespace
