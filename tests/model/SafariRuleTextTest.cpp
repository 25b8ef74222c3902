/*
 * Tests the pieces content-blocker objects are built from: the action type and selector for each
 * action code, and the url-filter. It also covers splitting comma lists, escaping text for regular
 * expressions, the top-URL condition for each website type, and reading a website back out of a
 * top-URL pattern. Cases use raw integer codes, including 0 and 9, which have no action type.
 */
#include "model/SafariRuleText.h"

#include "model/TextTransforms.h"

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::BlockerDomainType;
using qm::OptString;

TEST(SafariRuleTextTest, ActionTypesAndSelectors)
{
    struct Case {
        std::int64_t action;
        std::optional<std::string_view> type;
        OptString emptySelector; // what an empty selector gives
    };
    // Only action 2 turns an empty selector into an empty value; actions 3 and 6 carry a selector
    // only when it is non-empty, and no other code carries one.
    const Case cases[] = {
        {0, std::nullopt, std::nullopt},
        {1, "block", std::nullopt},
        {2, "css-display-none", ""},
        {3, "ignore-previous-rules", std::nullopt},
        {4, "block-cookies", std::nullopt},
        {5, "block", std::nullopt},
        {6, "ignore-previous-rules", std::nullopt},
        {7, "make-https", std::nullopt},
        {8, "make-https", std::nullopt},
        {9, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto action = static_cast<BlockerAction>(c.action);
        EXPECT_EQ(qm::safariActionType(action), c.type) << c.action;
        EXPECT_EQ(qm::safariActionSelector(action, std::string()), c.emptySelector) << c.action;
        EXPECT_EQ(qm::safariActionSelector(action, std::nullopt), std::nullopt) << c.action;
        const bool carriesSelector = c.action == 2 || c.action == 3 || c.action == 6;
        EXPECT_EQ(qm::safariActionSelector(action, ".ad"),
                  carriesSelector ? OptString(".ad") : std::nullopt)
            << c.action;
    }
}

TEST(SafariRuleTextTest, UrlFilterOfBlockActionsInAsciiForm)
{
    const std::string filter = "^https?://bücher\\.example/";
    const std::string ascii = "^https?://xn--bcher-kva\\.example/";
    // Only block actions 1 and 5 turn the host into its ASCII form; an absent filter or action 0
    // gives no url-filter at all.
    EXPECT_EQ(qm::safariUrlFilter(BlockerAction::blockContent, filter), ascii);
    EXPECT_EQ(qm::safariUrlFilter(BlockerAction::blockWebsites, filter), ascii);
    EXPECT_EQ(qm::safariUrlFilter(BlockerAction::stripCookies, filter), filter);
    EXPECT_EQ(qm::safariUrlFilter(BlockerAction::secureContent, filter), filter);
    EXPECT_EQ(qm::safariUrlFilter(BlockerAction::blockContent, std::nullopt), std::nullopt);
    EXPECT_EQ(qm::safariUrlFilter(static_cast<BlockerAction>(0), filter), std::nullopt);
}

TEST(SafariRuleTextTest, SplitListKeepsEveryPiece)
{
    using List = std::vector<std::string>;
    // An empty or absent list gives no pieces, but every comma yields a piece on each side: ","
    // gives two empty strings. Spaces are kept, so ",a, b" gives "", "a" and " b".
    EXPECT_EQ(qm::splitList(std::nullopt), List{});
    EXPECT_EQ(qm::splitList(""), List{});
    EXPECT_EQ(qm::splitList("document,image"), (List{"document", "image"}));
    EXPECT_EQ(qm::splitList("script,,image"), (List{"script", "", "image"}));
    EXPECT_EQ(qm::splitList(",a, b"), (List{"", "a", " b"}));
    EXPECT_EQ(qm::splitList(","), (List{"", ""}));
}

TEST(SafariRuleTextTest, EscapingMatchesTheTextLiterally)
{
    // Regex metacharacters get a backslash, while control and non-ASCII bytes become percent
    // escapes with upper-case hex; space, slash, colon, hyphen and underscore pass through. The
    // length argument keeps the embedded NUL in the third case.
    const std::pair<std::string, std::string> cases[] = {
        {"a\\b^c$d.e|f?g*h+i(j)k[l]m{n}o",
         "a\\\\b\\^c\\$d\\.e\\|f\\?g\\*h\\+i\\(j\\)k\\[l\\]m\\{n\\}o"},
        {"bü", "b%C3%BC"},
        {std::string("a\0b\tc\x7F", 6), "a%00b%09c%7F"},
        {"a b/c:d-e_f", "a b/c:d-e_f"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(qm::escapeRegularExpression(text), escaped) << text;
    }
    // Host names come out exactly as the five-character escape gives them.
    for (const std::string host :
         {"example.com", "a-b.c0.example", "xn--bcher-kva.example", "A.B"}) {
        // For plain host names both escapes give the same text.
        EXPECT_EQ(qm::escapeRegularExpression(host), qm::escapeData(host)) << host;
    }
}

TEST(SafariRuleTextTest, TopUrlConditions)
{
    using Values = std::vector<std::string>;
    struct Case {
        OptString domains;
        std::int64_t domainType;
        std::optional<qm::WebsiteCondition> condition;
    };
    // Types 1 and 2 turn each website into ^[^:]+://+ followed by the escaped ASCII host and [:/].
    // A leading star becomes the optional subdomain group, and under type 1 a leading comma yields
    // an empty-host pattern. Types 4 and 5 keep their patterns, and the type-5 case shows its host
    // turned into ASCII. Types 1 and 4 give if-top-url, while 2 and 5 give unless-top-url. Types 3
    // and 6, empty or absent lists, and a type-4 list starting with a comma give no condition.
    const Case cases[] = {
        {"*example.com,shop.example.org", 1,
         qm::WebsiteCondition{"if-top-url", Values{"^[^:]+://+([^:/]+\\.)?example\\.com[:/]",
                                                   "^[^:]+://+shop\\.example\\.org[:/]"}}},
        {"shop.example.org", 2,
         qm::WebsiteCondition{"unless-top-url", Values{"^[^:]+://+shop\\.example\\.org[:/]"}}},
        {"*", 1, qm::WebsiteCondition{"if-top-url", Values{"^[^:]+://+([^:/]+\\.)?[:/]"}}},
        {",example.com", 1,
         qm::WebsiteCondition{"if-top-url",
                              Values{"^[^:]+://+[:/]", "^[^:]+://+example\\.com[:/]"}}},
        {"*bücher.example", 2,
         qm::WebsiteCondition{"unless-top-url",
                              Values{"^[^:]+://+([^:/]+\\.)?xn--bcher-kva\\.example[:/]"}}},
        {"a(b|c).example", 1,
         qm::WebsiteCondition{"if-top-url", Values{"^[^:]+://+a\\(b\\|c\\)\\.example[:/]"}}},
        {"^https?://a\\.example/,b", 4,
         qm::WebsiteCondition{"if-top-url", Values{"^https?://a\\.example/", "b"}}},
        {"^https?://bücher\\.example/", 5,
         qm::WebsiteCondition{"unless-top-url", Values{"^https?://xn--bcher-kva\\.example/"}}},
        {",example.com", 4, std::nullopt},
        {"example.com", 3, std::nullopt},
        {"example.com", 6, std::nullopt},
        {"", 1, std::nullopt},
        {std::nullopt, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::topUrlCondition(c.domains, static_cast<BlockerDomainType>(c.domainType)),
                  c.condition)
            << c.domains.value_or("(absent)") << " / " << c.domainType;
    }
}

} // namespace

namespace {

TEST(SafariRuleTextTest, WebsitesOfTopUrlPatterns)
{
    // Each entry must come back unchanged after topUrlPattern: a bare star, an empty entry,
    // metacharacters, a doubled star, literal percent text and non-ASCII bytes.
    for (const std::string entry :
         {"example.com", "*example.com", "*", "", "a(b|c).example", "**a.example", "%41",
          "b\xC3\xBC"
          "cher.example"}) {
        EXPECT_EQ(qm::websiteOfTopUrlPattern(qm::topUrlPattern(entry)), entry) << entry;
    }
    // Patterns that do not have the exact generated shape give nothing: a user pattern, an
    // unescaped dot, an escaped hyphen, a missing [:/] end, a missing caret, and a backslash
    // before the closing bracket group.
    for (const char* pattern :
         {"^https?://a\\.example/", "^[^:]+://+a.example[:/]", "^[^:]+://+a\\-b[:/]",
          "^[^:]+://+a\\.example", "[^:]+://+a[:/]", "^[^:]+://+a\\[:/]"}) {
        EXPECT_FALSE(qm::websiteOfTopUrlPattern(pattern)) << pattern;
    }
}

} // namespace
