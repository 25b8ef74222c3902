/*
 * Checks parseRuleSource, which takes a source path and its text and returns the parsed rules
 * along with a list of errors. Each error is prefixed with "file:line: ", or with just "file: "
 * for errors in the name. The rule family and language come from the file name. @date and @version
 * lines set the values for the rule lines below them. Each rule line is an action (block, hide or
 * allow) followed by key=value pairs. A bad line adds an error and yields no rule, while parsing
 * carries on with the next line.
 */
#include "tools/rules-db/RuleSourceParser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::BlockerDomainType;
using qm::BlockerType;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(RuleSourceParserTest, ReadsEveryField)
{
    // Comment and blank lines are skipped, and tabs or extra spaces may separate pairs. The
    // expected selector shows css= taking the rest of the line, spaces included, with trailing
    // spaces dropped. The later @version and @date lines apply only to the last two rules.
    const auto parsed = qm::parseRuleSource(
        "rules/social.de.rules",
        "# Social widgets\n"
        "\n"
        "@date 2025-02-01\n"
        "block host=*facebook.net resources=script,image loads=third-party except=*facebook.com\n"
        "  hide   on=*spiegel.de,zeit.de\tcss=div.share > a[href*=\"facebook\"], .fb-like  \n"
        "@version 2\n"
        "@date 2025-03-15\n"
        "allow url=^https?://platform\\.example\\.com/Widgets/ case=sensitive on=example.com "
        "id=de-1\n"
        "hide host=social.example.com css=#share\n");
    ASSERT_THAT(parsed.errors, IsEmpty());
    ASSERT_EQ(parsed.rules.size(), 4u);

    const auto& block = parsed.rules[0];
    EXPECT_EQ(block.blocker, BlockerType::socialMedia);
    EXPECT_EQ(block.action, BlockerAction::blockContent);
    EXPECT_EQ(block.selector, std::nullopt);
    // host=*facebook.net becomes the same filter that websiteFilter builds.
    EXPECT_EQ(block.filter, "^https?://([^/]+\\.)?facebook\\.net[:/]");
    EXPECT_EQ(block.resources, "script,image");
    EXPECT_EQ(block.loads, "third-party");
    EXPECT_EQ(block.domains, "*facebook.com");
    // except= gives exceptWebsites, on= gives specifiedWebsites, and a rule with neither gives
    // allWebsites with no domains.
    EXPECT_EQ(block.domainType, BlockerDomainType::exceptWebsites);
    // addDate comes from the nearest @date line above the rule; the second @date gives 1741996800
    // below.
    EXPECT_EQ(block.addDate, 1738368000);
    // The ".de" part of the file name yields language 6 here.
    EXPECT_EQ(block.language, 6);
    // filterSensitive stays 0 unless case=sensitive is given.
    EXPECT_EQ(block.filterSensitive, 0);
    EXPECT_EQ(block.version, 1);
    EXPECT_EQ(block.origin.file, "rules/social.de.rules");
    EXPECT_EQ(block.origin.line, 4);
    // Without id=, the ID is the file's family and language joined by "-", then a hyphen and 16
    // hex digits.
    EXPECT_THAT(block.ruleID, testing::MatchesRegex("social-de-[0-9a-f]{16}"));

    const auto& hide = parsed.rules[1];
    EXPECT_EQ(hide.action, BlockerAction::hideContent);
    EXPECT_EQ(hide.selector, "div.share > a[href*=\"facebook\"], .fb-like");
    // A hide rule with no host= or url= matches every URL through ".*".
    EXPECT_EQ(hide.filter, ".*");
    EXPECT_EQ(hide.resources, std::nullopt);
    EXPECT_EQ(hide.loads, std::nullopt);
    EXPECT_EQ(hide.domains, "*spiegel.de,zeit.de");
    EXPECT_EQ(hide.domainType, BlockerDomainType::specifiedWebsites);

    const auto& allow = parsed.rules[2];
    EXPECT_EQ(allow.action, BlockerAction::allowContent);
    EXPECT_EQ(allow.filter, "^https?://platform\\.example\\.com/Widgets/");
    EXPECT_EQ(allow.filterSensitive, 1);
    EXPECT_EQ(allow.version, 2);
    EXPECT_EQ(allow.addDate, 1741996800);
    // An id= value is used exactly as written.
    EXPECT_EQ(allow.ruleID, "de-1");

    const auto& hostHide = parsed.rules[3];
    // On a hide rule, host= sets the filter, and since neither on= nor except= is given, the rule
    // applies to allWebsites.
    EXPECT_EQ(hostHide.filter, "^https?://social\\.example\\.com[:/]");
    EXPECT_EQ(hostHide.domains, std::nullopt);
    EXPECT_EQ(hostHide.domainType, BlockerDomainType::allWebsites);
}

// The second source swaps the two rules, adds a comment line and changes the date, yet each rule
// keeps its ID. So the ID depends on neither position nor addDate.
TEST(RuleSourceParserTest, IdentifiersFollowWhatTheRuleDoes)
{
    const auto first = qm::parseRuleSource(
        "ads.en.rules",
        "@date 2025-01-01\nblock host=*ads.example.com\nblock host=*ads.example.net\n");
    const auto moved =
        qm::parseRuleSource("ads.en.rules", "@date 2025-06-01\n# a comment\nblock "
                                            "host=*ads.example.net\nblock host=*ads.example.com\n");
    ASSERT_EQ(first.rules.size(), 2u);
    ASSERT_EQ(moved.rules.size(), 2u);
    EXPECT_NE(first.rules[0].ruleID, first.rules[1].ruleID);
    EXPECT_EQ(first.rules[0].ruleID, moved.rules[1].ruleID);
    EXPECT_EQ(first.rules[1].ruleID, moved.rules[0].ruleID);
}

TEST(RuleSourceParserTest, FamiliesAndLanguagesComeFromTheFileName)
{
    // A directory prefix is ignored. The family and language come from the two dot-separated parts
    // before ".rules", mapped here to languages 1, 2, 14 and 22.
    const struct {
        const char* file;
        BlockerType blocker;
        std::int64_t language;
    } cases[] = {
        {"ads.en.rules", BlockerType::ads, 1},
        {"x/tracking.ar.rules", BlockerType::tracking, 2},
        {"social.ja.rules", BlockerType::socialMedia, 14},
        {"banners.hi.rules", BlockerType::banners, 22},
    };
    for (const auto& c : cases) {
        const auto parsed =
            qm::parseRuleSource(c.file, "@date 2025-01-01\nblock host=*a.example\n");
        ASSERT_EQ(parsed.rules.size(), 1u) << c.file;
        EXPECT_EQ(parsed.rules[0].blocker, c.blocker) << c.file;
        EXPECT_EQ(parsed.rules[0].language, c.language) << c.file;
    }
}

TEST(RuleSourceParserTest, RejectsBadFileNames)
{
    // A name missing its language part, with another extension, or with an unknown family or
    // language yields exactly one error, prefixed by the path as given, and no rules.
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"ads.rules", "ads.rules: the file name must be <family>.<language>.rules"},
        {"ads.en.txt", "ads.en.txt: the file name must be <family>.<language>.rules"},
        {"dir/popups.en.rules",
         "dir/popups.en.rules: unknown rule family \"popups\" (families: ads, tracking, social, "
         "banners)"},
        {"ads.ru.rules", "ads.ru.rules: unknown rule language \"ru\""},
    };
    for (const auto& c : cases) {
        const auto parsed =
            qm::parseRuleSource(c.file, "@date 2025-01-01\nblock host=*a.example\n");
        EXPECT_THAT(parsed.rules, IsEmpty());
        EXPECT_THAT(parsed.errors, ElementsAre(c.error));
    }
}

TEST(RuleSourceParserTest, RejectsBadLinesWithTheirLineNumbers)
{
    // Column numbers count within a css= or url= value for syntax errors, but across the whole
    // line for the ASCII check. In ".ad resources=script", css= took the rest of the line, so "="
    // is column 14 of the value. In "block host=*a.example\r" the \r is column 22 of the line.
    // @date refuses a day that the month does not have.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"blokc host=*a.example", "unknown action \"blokc\" (actions: block, hide, allow)"},
        {"block domain=a.example",
         "unknown key \"domain\" (keys: host, url, css, resources, loads, on, except, case, id)"},
        {"block *a.example", "expected key=value, found \"*a.example\""},
        {"block host=", "host= needs a value"},
        {"block host=*a.example host=*b.example", "host= is given twice"},
        {"block", "a block or allow rule needs host= or url="},
        {"allow resources=script", "a block or allow rule needs host= or url="},
        {"block host=*a.example url=^https?://a\\.example/", "host= and url= cannot both be given"},
        {"block host=*a.example css=.ad", "css= is only for hide rules"},
        {"hide on=a.example", "a hide rule needs css="},
        {"hide css=.ad resources=script", "css=: column 14: unexpected \"=\""},
        {"hide resources=image css=.ad", "resources= and loads= are not for hide rules"},
        {"hide loads=third-party css=.ad", "resources= and loads= are not for hide rules"},
        {"block host=A.example", "host=: \"A.example\" is not a lower-case ASCII host name"},
        {"block url=ads|banner",
         "url=: column 4: \"|\" is not supported: write one rule per alternative"},
        {"block url=/ad{2}", "url=: column 4: \"{\" is not supported: repeat with *, + or ?"},
        {"hide css=div:has(.ad)",
         "css=: column 4: pseudo-classes and pseudo-elements are not supported"},
        {"block host=*a.example resources=script,images",
         "resources=: unknown resource type \"images\" (types: document, image, style-sheet, "
         "script, font, raw, svg-document, media, popup)"},
        {"block host=*a.example resources=script,,image",
         "resources=: empty item in the list (no spaces around commas)"},
        {"block host=*a.example resources=image,image", "resources=: \"image\" is listed twice"},
        {"block host=*a.example loads=3rd-party", "loads=: must be first-party or third-party"},
        {"block host=*a.example on=b.example except=c.example",
         "on= and except= cannot both be given"},
        {"block host=*a.example on=b.example,B.example",
         "on=: \"B.example\" is not a lower-case ASCII host name"},
        {"block host=*a.example except=*b.example,*b.example",
         "except=: \"*b.example\" is listed twice"},
        {"block host=*a.example case=sensitive",
         "case=sensitive needs url= (host names are lower case)"},
        {"block url=/Ads/ case=insensitive", "case=: can only be sensitive"},
        {"block host=*a.example id=ads/1", "id=: may hold only letters, digits, \"_\" and \"-\""},
        {"hide css=.r\xc3\xa9"
         "clame",
         "column 12: only ASCII text is allowed (no control characters)"},
        {"block host=*a.example\r",
         "column 22: only ASCII text is allowed (no control characters)"},
        {"@date 2025-02-30", "@date needs a date like 2025-01-31, found \"2025-02-30\""},
        {"@date", "@date needs a date like 2025-01-31, found \"\""},
        {"@version 3", "@version must be 1 or 2, found \"3\""},
        {"@language fr", "unknown directive \"@language\" (directives: @date, @version)"},
    };
    for (const auto& c : cases) {
        const auto text = std::string("# fixture\n@date 2025-01-01\n") + c.line + "\n";
        // fr is a known language, so the file name adds no error of its own.
        const auto parsed = qm::parseRuleSource("src/ads.fr.rules", text);
        EXPECT_THAT(parsed.rules, IsEmpty()) << c.line;
        EXPECT_THAT(parsed.errors, ElementsAre(std::string("src/ads.fr.rules:3: ") + c.error));
    }
}

TEST(RuleSourceParserTest, ReportsEveryBadLineAndKeepsTheGoodOnes)
{
    // A rule before any @date is refused, and an unclosed "(" is reported with its url= prefix.
    // Both errors appear in line order, and the two good rules are still kept.
    const auto parsed = qm::parseRuleSource("ads.en.rules", "block host=*before-date.example\n"
                                                            "@date 2025-01-01\n"
                                                            "block host=*good.example\n"
                                                            "block url=(bad\n"
                                                            "hide css=.good\n");
    EXPECT_THAT(parsed.errors, ElementsAre("ads.en.rules:1: a rule needs an @date line above it",
                                           "ads.en.rules:4: url=: \"(\" is not closed"));
    EXPECT_EQ(parsed.rules.size(), 2u);
}

} // namespace
