/*
 * Checks the three syntax checks for rule fields: URL filters, CSS selectors and website host
 * names. Each check returns nullopt when it accepts a text, or otherwise a message, which usually
 * starts with the 1-based column of the offending character. Each table lists texts alongside the
 * exact message expected, and expectChecks runs every row through one check. Further tests cover
 * the shared length bound and the filter that websiteFilter builds from a host.
 */
#include "model/ContentRuleSyntax.h"

#include <gtest/gtest.h>

namespace {

// One table row: the text to check and either the exact message expected or nullptr for
// acceptance.
struct Case {
    const char* text;
    const char* error; // nullptr when the text is accepted
};

// When an error is expected, a missing one shows up as "(accepted)" in the failure output. In the
// accepting branch, Google Test only evaluates the streamed message when EXPECT_FALSE fails, so
// *error is read only when a message is present.
void expectChecks(std::optional<std::string> (*check)(std::string_view), const Case& c)
{
    const auto error = check(c.text);
    if (c.error) {
        EXPECT_EQ(error.value_or("(accepted)"), c.error) << c.text;
    } else {
        EXPECT_FALSE(error.has_value()) << c.text << ": " << *error;
    }
}

TEST(ContentRuleSyntaxTest, UrlFilters)
{
    // Columns count characters of the unescaped text. In "ads\\.js " the text is ads\.js plus a
    // space, eight characters, so the space sits at column 8. An escaped "|" is reported at the
    // pipe itself (column 3 of a\|b). A "-" is literal at either end of a class, and "\\-" is
    // accepted inside a class but refused outside one.
    const Case cases[] = {
        {"^https?://([^/]+\\.)?doubleclick\\.net[:/]", nullptr},
        {".*", nullptr},
        {"/ads/banner[^/]*\\.gif$", nullptr},
        {"^https?://[a-z0-9-]+\\.example\\.com/(ads/)*x+", nullptr},
        {"[-a-z]", nullptr},
        {"[a-z-]", nullptr},
        {"[\\-\\]]", nullptr},
        {"", "the filter is empty"},
        {"ads\\.js ",
         "column 8: only ASCII letters, digits and punctuation are allowed, no spaces"},
        {"caf\xc3\xa9",
         "column 4: only ASCII letters, digits and punctuation are allowed, no spaces"},
        {"ads|banners", "column 4: \"|\" is not supported: write one rule per alternative"},
        {"(a|b)", "column 3: \"|\" is not supported: write one rule per alternative"},
        {"a\\|b", "column 3: \"|\" is not supported: write one rule per alternative"},
        {"a{2}", "column 2: \"{\" is not supported: repeat with *, + or ?"},
        {"a}", "column 2: \"}\" is not supported: repeat with *, + or ?"},
        {"a^b", "column 2: \"^\" is only allowed at the start of the filter"},
        {"a$b", "column 2: \"$\" is only allowed at the end of the filter"},
        {"(a$)", "column 3: \"$\" is only allowed at the end of the filter"},
        {"^$", "the filter has no characters to match besides \"^\" and \"$\""},
        {"^", "the filter has no characters to match besides \"^\" and \"$\""},
        {"(ads", "\"(\" is not closed"},
        {"ads)", "column 4: \")\" has no matching \"(\""},
        {"a()", "column 3: the group is empty"},
        {"(?:ads)", "column 1: groups starting with \"(?\" are not supported"},
        {"*ads", "column 1: \"*\" has nothing to repeat"},
        {"(+a)", "column 2: \"+\" has nothing to repeat"},
        {"^?a", "column 2: \"?\" has nothing to repeat"},
        {"a*?", "column 3: \"?\" follows another quantifier"},
        {"a**", "column 3: \"*\" follows another quantifier"},
        {"ads]", "column 4: \"]\" has no matching \"[\""},
        {"[a-z", "column 1: the character class is not closed"},
        {"[]", "column 1: the character class is empty"},
        {"[^]", "column 1: the character class is empty"},
        {"[z-a]", "column 3: the range z-a is reversed"},
        {"[a-c-e]", "column 5: \"-\" after a range must be escaped"},
        {"[[]", "column 2: \"[\" inside a character class must be escaped"},
        {"\\d+", "column 1: the escape \"\\d\" is not supported"},
        {"a\\b", "column 2: the escape \"\\b\" is not supported"},
        {"(a)\\1", "column 4: the escape \"\\1\" is not supported"},
        {"[\\w]", "column 2: the escape \"\\w\" is not supported"},
        {"\\-", "column 1: the escape \"\\-\" is not supported"},
        {"ads\\", "column 4: the text ends with a backslash"},
    };
    // Every filter row runs through urlFilterError.
    for (const auto& c : cases) {
        expectChecks(qm::urlFilterError, c);
    }
}

TEST(ContentRuleSyntaxTest, Selectors)
{
    // "  " counts as empty, just as "" does. In "[data-ad=x]" column 10 points at the unquoted x.
    // Escapes are refused both inside quoted values and in names.
    const Case cases[] = {
        {".ad", nullptr},
        {"ins.adsbygoogle, div[id^=\"div-gpt-ad\"]", nullptr},
        {"#sidebar > .promo ~ aside + amp-ad", nullptr},
        {"div .a-b_c[data-ad] [class*=\"sponsor\"]", nullptr},
        {"*[data-x = \"a b\"]", nullptr},
        {"a[href$=\".example.com/\"]", nullptr},
        {"-webkit-thing", nullptr},
        {"", "the selector is empty"},
        {"  ", "the selector is empty"},
        {".r\xc3\xa9"
         "clame",
         "column 3: only ASCII letters, digits, punctuation and spaces are allowed"},
        {"..ad", "column 2: a name must follow \".\""},
        {"#1ad", "column 2: a name must follow \"#\""},
        {"div:has(.ad)", "column 4: pseudo-classes and pseudo-elements are not supported"},
        {"a::after", "column 2: pseudo-classes and pseudo-elements are not supported"},
        {".a,,.b", "column 4: unexpected \",\""},
        {".a,", "the selector ends too early"},
        {".a >", "the selector ends too early"},
        {".a > > .b", "column 6: unexpected \">\""},
        {"[data-ad", "the selector ends too early"},
        {"[data-ad=\"x\"", "column 1: the attribute selector is not closed"},
        {"[data-ad=x]", "column 10: attribute values must be in double quotes"},
        {"[data-ad=\"x]", "column 10: the attribute value is not closed"},
        {"[data-ad|=\"x\"]", "column 9: unexpected \"|\""},
        {"[id=\"a\\\"b\"]", "column 5: escapes are not supported in attribute values"},
        {"[]", "column 2: an attribute name must follow \"[\""},
        {"div\\.ad", "column 4: unexpected \"\\\""},
    };
    // Every selector row runs through selectorError.
    for (const auto& c : cases) {
        expectChecks(qm::selectorError, c);
    }
}

TEST(ContentRuleSyntaxTest, Websites)
{
    // A leading "*" is accepted only directly before a label, so "*.example.com" is refused. A
    // lone label such as localhost gets its own message instead of the host-name one.
    const Case cases[] = {
        {"example.com", nullptr},
        {"*example.co.uk", nullptr},
        {"ad-server.x1.example", nullptr},
        {"", "\"\" is not a lower-case ASCII host name"},
        {"*", "\"*\" is not a lower-case ASCII host name"},
        {"Example.com", "\"Example.com\" is not a lower-case ASCII host name"},
        {"a..com", "\"a..com\" is not a lower-case ASCII host name"},
        {".example.com", "\".example.com\" is not a lower-case ASCII host name"},
        {"-ads.example.com", "\"-ads.example.com\" is not a lower-case ASCII host name"},
        {"*.example.com", "\"*.example.com\" is not a lower-case ASCII host name"},
        {"b\xc3\xbc"
         "cher.example",
         "\"b\xc3\xbc"
         "cher.example\" is not a lower-case ASCII host name"},
        {"example.com/ads", "\"example.com/ads\" is not a lower-case ASCII host name"},
        {"localhost", "\"localhost\" needs at least two labels, like example.com"},
    };
    // Every website row runs through websiteError.
    for (const auto& c : cases) {
        expectChecks(qm::websiteError, c);
    }
}

// Texts past the bound are refused before their content is read; a few
// megabytes would hold every WebKit compile and pane layout for minutes.
TEST(ContentRuleSyntaxTest, FiltersAndSelectorsBeyondTheLengthBoundAreRefused)
{
    // Each check is paired with the word that its length message uses.
    const struct {
        const char* check;
        std::optional<std::string> (*error)(std::string_view);
    } checks[] = {{"filter", qm::urlFilterError}, {"selector", qm::selectorError}};
    // The row at the bound is accepted and one character more is refused. std::size_t{4} << 20 is
    // 4194304, far past the bound.
    const struct {
        std::size_t length;
        bool refused;
    } lengths[] = {{qm::kMaxRuleFieldLength, false},
                   {qm::kMaxRuleFieldLength + 1, true},
                   {std::size_t{4} << 20, true}};
    for (const auto& check : checks) {
        for (const auto& each : lengths) {
            SCOPED_TRACE(std::string(check.check) + " of " + std::to_string(each.length));
            // A run of 'a' is valid content for both checks, so only the length can cause a
            // refusal.
            const auto error = check.error(std::string(each.length, 'a'));
            if (each.refused) {
                EXPECT_EQ(error.value_or("(accepted)"),
                          "the " + std::string(check.check) + " is longer than " +
                              std::to_string(qm::kMaxRuleFieldLength) + " characters");
            } else {
                EXPECT_EQ(error, std::nullopt);
            }
        }
    }
}

TEST(ContentRuleSyntaxTest, WebsiteFiltersMatchTheHostAndPassTheFilterCheck)
{
    // A leading "*" becomes the optional subdomain group ([^/]+\.)?, dots are escaped, and the
    // trailing [:/] requires a port or path right after the host. Without "*", only the exact host
    // matches.
    EXPECT_EQ(qm::websiteFilter("*doubleclick.net"), "^https?://([^/]+\\.)?doubleclick\\.net[:/]");
    EXPECT_EQ(qm::websiteFilter("ads.example.co.uk"), "^https?://ads\\.example\\.co\\.uk[:/]");
    // The generated filter must itself pass the filter check, including a host with a hyphen.
    EXPECT_FALSE(qm::urlFilterError(qm::websiteFilter("*a-b.example.com")));
}

} // namespace
