/*
 * Tests how SWProfileRule compiles a rule into a content-blocker rule object, and also covers its
 * hash, its merging of website lists and its construction from built-in and custom rules. Small
 * helpers build rules from raw integer action and website-type codes, so cases can also use codes
 * that have no named enum value. Most cases check each rule twice. The first check compares the
 * tree from convertToSafariData2 with expected JSON. The second compares the text
 * appendSafariData2 writes directly with a dump of that tree, so the two writers must stay
 * byte-identical.
 */
#include "model/SWProfileRule.h"

#include "model/CustomRule.h"
#include "model/SWRule.h"
#include "model/SWSharedCustomRule.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::BlockerDomainType;
using qm::BlockerType;
using qm::OptString;
using qm::ReloadType;
using qm::SWProfileRule;

// Casts the raw code straight to BlockerAction, so codes such as 0 or 9 can be tested; the filter
// stays absent unless one is given.
SWProfileRule rule(std::int64_t action, OptString filter = std::nullopt)
{
    SWProfileRule compiled;
    compiled.setAction(static_cast<BlockerAction>(action));
    compiled.setFilter(std::move(filter));
    return compiled;
}

// Takes the rule by value and returns the changed copy, so helpers nest, as in withDomains(rule(1,
// "x"), 1, "*example.com").
SWProfileRule withDomains(SWProfileRule compiled, std::int64_t domainType, std::string domains)
{
    compiled.setDomainType(static_cast<BlockerDomainType>(domainType));
    compiled.setDomains(std::move(domains));
    return compiled;
}

SWProfileRule withSelector(SWProfileRule compiled, std::string selector)
{
    compiled.setSelector(std::move(selector));
    return compiled;
}

// Appends to an empty string so that the result holds only the rule object written by the direct
// writer.
std::string directText(const SWProfileRule& compiled)
{
    std::string text;
    compiled.appendSafariData2(text);
    return text;
}

// Compact dump with no indentation and no ASCII escaping of non-ASCII text; the replace handler
// substitutes invalid UTF-8 instead of throwing, and this is the exact byte form the direct writer
// has to reproduce.
std::string treeText(const SWProfileRule& compiled)
{
    return compiled.convertToSafariData2().dump(-1, ' ', false,
                                                nlohmann::json::error_handler_t::replace);
}

TEST(SWProfileRuleTest, NewRuleHasTheDefaults)
{
    const SWProfileRule compiled;
    EXPECT_EQ(compiled.ruleID(), "");
    EXPECT_EQ(compiled.blocker(), BlockerType::custom);
    EXPECT_EQ(compiled.action(), BlockerAction::blockContent);
    // All five texts start absent, not empty; later cases rely on absent and empty giving
    // different JSON.
    for (const auto* text : {&compiled.selector(), &compiled.filter(), &compiled.resources(),
                             &compiled.loads(), &compiled.domains()}) {
        EXPECT_FALSE(text->has_value());
    }
    EXPECT_EQ(compiled.domainType(), BlockerDomainType::specifiedWebsites);
    EXPECT_EQ(compiled.filterSensitive(), 0);
}

TEST(SWProfileRuleTest, SafariFormFollowsTheRule)
{
    struct Case {
        const char* what;
        SWProfileRule rule;
        const char* json;
    };
    // This rule has no filter, so the expected object has no action type, yet the resource and
    // load lists are still written, and the empty middle piece of "script,,image" is kept as an
    // empty string.
    auto resources = rule(1);
    resources.setResources("script,,image");
    resources.setLoads("third-party");
    auto sensitive = rule(1, "ads");
    sensitive.setFilterSensitive(1);
    // A filterSensitive of 2 is not 1, so, like 0, it adds no case-sensitivity key.
    auto notSensitive = rule(1, "ads");
    notSensitive.setFilterSensitive(2);

    // The expected objects fix these rules: the action type appears only next to a url-filter; a
    // selector is written for action 2 even when empty, and for action 3 only when non-empty; only
    // actions 1 and 5 turn the filter's host into ASCII; an unknown action gives empty action and
    // trigger; website types 1 and 2 become if-top-url and unless-top-url host patterns, type 5
    // passes its pattern through, and type 3 or a type-4 list starting with a comma adds nothing.
    const std::vector<Case> cases = {
        {"block without a filter", resources,
         R"({"action":{},"trigger":{"resource-type":["script","","image"],
             "load-type":["third-party"]}})"},
        {"block", rule(1, "ads"), R"({"action":{"type":"block"},"trigger":{"url-filter":"ads"}})"},
        {"block websites", rule(5, "x"),
         R"({"action":{"type":"block"},"trigger":{"url-filter":"x"}})"},
        {"block converts the host", rule(1, "^https?://bücher\\.example/"),
         R"({"action":{"type":"block"},
             "trigger":{"url-filter":"^https?://xn--bcher-kva\\.example/"}})"},
        {"hide with an empty selector", withSelector(rule(2, ".*"), ""),
         R"({"action":{"type":"css-display-none","selector":""},"trigger":{"url-filter":".*"}})"},
        {"hide without a selector", rule(2, ".*"),
         R"({"action":{"type":"css-display-none"},"trigger":{"url-filter":".*"}})"},
        {"strip cookies keeps the host", rule(4, "bücher"),
         R"({"action":{"type":"block-cookies"},"trigger":{"url-filter":"bücher"}})"},
        {"allow with an empty selector", withSelector(rule(6, "x"), ""),
         R"({"action":{"type":"ignore-previous-rules"},"trigger":{"url-filter":"x"}})"},
        {"allow with a selector", withSelector(rule(3, "x"), ".a"),
         R"({"action":{"type":"ignore-previous-rules","selector":".a"},
             "trigger":{"url-filter":"x"}})"},
        {"secure", rule(8, "http:"),
         R"({"action":{"type":"make-https"},"trigger":{"url-filter":"http:"}})"},
        {"secure without a filter", rule(7), R"({"action":{},"trigger":{}})"},
        {"unknown action", rule(9, "x"), R"({"action":{},"trigger":{}})"},
        {"case sensitive", sensitive,
         R"({"action":{"type":"block"},
             "trigger":{"url-filter":"ads","url-filter-is-case-sensitive":true}})"},
        {"filterSensitive 2", notSensitive,
         R"({"action":{"type":"block"},"trigger":{"url-filter":"ads"}})"},
        {"website and subdomains", withDomains(rule(1, "x"), 1, "*example.com"),
         R"({"action":{"type":"block"},"trigger":{"url-filter":"x",
             "if-top-url":["^[^:]+://+([^:/]+\\.)?example\\.com[:/]"]}})"},
        {"all but one website", withDomains(rule(1, "x"), 2, "shop.example.org"),
         R"({"action":{"type":"block"},"trigger":{"url-filter":"x",
             "unless-top-url":["^[^:]+://+shop\\.example\\.org[:/]"]}})"},
        {"a lone star", withDomains(rule(1, "x"), 1, "*"),
         R"({"action":{"type":"block"},"trigger":{"url-filter":"x",
             "if-top-url":["^[^:]+://+([^:/]+\\.)?[:/]"]}})"},
        {"leading comma, patterns", withDomains(rule(1, "x"), 4, ",example.com"),
         R"({"action":{"type":"block"},"trigger":{"url-filter":"x"}})"},
        {"leading comma, websites", withDomains(rule(1, "x"), 1, ",example.com"),
         R"({"action":{"type":"block"},"trigger":{"url-filter":"x",
             "if-top-url":["^[^:]+://+[:/]","^[^:]+://+example\\.com[:/]"]}})"},
        {"except patterns", withDomains(rule(1, "x"), 5, "^https://a\\.example/"),
         R"({"action":{"type":"block"},"trigger":{"url-filter":"x",
             "unless-top-url":["^https://a\\.example/"]}})"},
        {"all websites", withDomains(rule(1, "x"), 3, "example.com"),
         R"({"action":{"type":"block"},"trigger":{"url-filter":"x"}})"},
        {"every metacharacter escaped", withDomains(rule(1, "x"), 1, "*a+b(c).example"),
         R"({"action":{"type":"block"},"trigger":{"url-filter":"x",
             "if-top-url":["^[^:]+://+([^:/]+\\.)?a\\+b\\(c\\)\\.example[:/]"]}})"},
        {"international website", withDomains(rule(1, "x"), 1, "bücher.example"),
         R"({"action":{"type":"block"},"trigger":{"url-filter":"x",
             "if-top-url":["^[^:]+://+xn--bcher-kva\\.example[:/]"]}})"},
    };
    // The first check compares trees, not text, so the key order of the expected JSON does not
    // matter; the second check then pins the direct writer to the tree's exact text.
    for (const auto& c : cases) {
        EXPECT_EQ(c.rule.convertToSafariData2(), nlohmann::json::parse(c.json)) << c.what;
        EXPECT_EQ(directText(c.rule), treeText(c.rule)) << c.what;
    }
}

// Every key at once, in both website positions, and text that needs escaping
// or replacing: the direct writer gives the tree's bytes.
TEST(SWProfileRuleTest, DirectTextIsTheTreesText)
{
    // Builds a rule that sets every trigger key and a website list with both a starred and a plain
    // entry, using a filter with a quote, a backslash, a tab and control bytes that both writers
    // must render identically.
    const auto full = [](std::int64_t action, std::int64_t domainType, std::string selector) {
        auto compiled =
            withDomains(rule(action, "a\"b\\c\td\x01\x7f"), domainType, "*one.example,two.example");
        compiled.setSelector(std::move(selector));
        compiled.setResources("script,image");
        compiled.setLoads("third-party,first-party");
        compiled.setFilterSensitive(1);
        return compiled;
    };
    // Each entry pairs a different action with a different website type; the selectors cover a
    // comma list, quotes, multibyte text, raw bytes the replace handler has to substitute, and the
    // empty string.
    const std::vector<SWProfileRule> rules = {
        full(2, 1, ".ad, #x"),
        full(3, 2, "\"quoted\""),
        full(6, 4,
             "b\xC3\xBC"
             "cher"),
        full(2, 5, "bad \xC3 end\xF0\x9F"),
        full(4, 1, ""),
        full(8, 2, "\xFF\xFE"),
    };
    for (const auto& compiled : rules) {
        // The rules carry no names, so description() labels a failing case.
        EXPECT_EQ(directText(compiled), treeText(compiled)) << compiled.description();
    }
}

// Quotes and backslashes in any piece of the comma-separated types, the first
// and the middle ones as well as the last, stay inside their strings.
TEST(SWProfileRuleTest, EveryPieceOfTheTypeListsIsEscaped)
{
    auto compiled = rule(1, "ads");
    // In plain text the three resource pieces are a"b, c\d and "e\, so quotes and backslashes sit
    // at the start, middle and end of the first, middle and last pieces.
    compiled.setResources("a\"b,c\\d,\"e\\");
    compiled.setLoads("f\\\",g\"h");

    const auto text = directText(compiled);
    // Parses without exceptions, so malformed output becomes a discarded value; the assertion
    // stops the test there, before at() would throw.
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << text;
    EXPECT_EQ(parsed.at("trigger").at("resource-type"),
              nlohmann::json::array({"a\"b", "c\\d", "\"e\\"}));
    EXPECT_EQ(parsed.at("trigger").at("load-type"), nlohmann::json::array({"f\\\"", "g\"h"}));
    EXPECT_EQ(text, treeText(compiled));
}

TEST(SWProfileRuleTest, HashIsWhatTheRuleDoes)
{
    // The hash joins action, selector, filter, resources, loads, website type and websites with
    // hyphens, writing absent texts as empty. For rule(1) that is 1, four empty fields, type 1 and
    // no websites, giving "1-----1-".
    EXPECT_EQ(rule(1).computeHash(), "1-----1-");

    auto full = withDomains(withSelector(rule(2, ".*"), ".ad"), 2, "a.com");
    full.setResources("image");
    full.setLoads("third-party");
    EXPECT_EQ(full.computeHash(), "2-.ad-.*-image-third-party-2-a.com");

    // Family, identifier and case sensitivity do not count.
    auto other = full;
    // Identifier, family and case flag all differ from full, yet the hash is the same.
    other.setRuleID("ad");
    other.setBlocker(BlockerType::ads);
    other.setFilterSensitive(1);
    EXPECT_EQ(other.computeHash(), full.computeHash());
}

TEST(SWProfileRuleTest, MergePutsNewWebsitesFirst)
{
    struct Case {
        OptString own;
        OptString other;
        std::string merged;
    };
    // Entries of the other list that the own list lacks go in front, in their own order:
    // a.com,b.com plus b.com,c.com gives c.com,a.com,b.com. Duplicates inside the other list are
    // all kept, a starred entry counts as different from its plain form, two absent lists give an
    // empty string, and an empty own list adds no trailing comma.
    const std::vector<Case> cases = {
        {"a.com,b.com", "b.com,c.com", "c.com,a.com,b.com"},
        {std::nullopt, "b.com,c.com", "b.com,c.com"},
        {"a.com,b.com", std::nullopt, "a.com,b.com"},
        {std::nullopt, std::nullopt, ""},
        {"", "a.com", "a.com"},
        {"a.com", "c.com,c.com,*a.com", "c.com,c.com,*a.com,a.com"},
    };
    for (const auto& c : cases) {
        auto own = rule(5);
        // Absent lists are passed as they are, so absent and empty own lists are each covered.
        own.setDomains(c.own);
        auto other = rule(5);
        other.setDomains(c.other);
        own.mergeProfileRuleDomains(other);
        EXPECT_EQ(own.domains(), c.merged)
            << c.own.value_or("nil") << " + " << c.other.value_or("nil");
    }
}

TEST(SWProfileRuleTest, BuiltInRuleTakesItsFamilyCode)
{
    qm::SWRule builtIn;
    builtIn.setRuleID("ads-en-1");
    builtIn.setBlocker(BlockerType::ads);
    builtIn.setAction(BlockerAction::hideContent);
    builtIn.setSelector(".ad");
    builtIn.setFilter(".*");
    builtIn.setResources("image");
    builtIn.setLoads("third-party");
    builtIn.setDomains("*example.com");
    builtIn.setDomainType(BlockerDomainType::exceptWebsites);
    builtIn.setFilterSensitive(1);

    // Each pair is a raw reload-type code and the identifier the compiled rule gets. The built-in
    // rule's own identifier never appears, and codes 1, 12, 15 and 99 give an empty one.
    const std::vector<std::pair<std::int64_t, std::string>> codes = {
        {2, "ad"},       {3, "ad"},         {4, "tr"},
        {5, "sm"},       {6, "sm"},         {7, "wr_images"},
        {8, "wr_media"}, {9, "wr_scripts"}, {10, "wr_stylesheets"},
        {11, "wr_svgs"}, {13, "bn"},        {14, "bn"},
        {1, ""},         {12, ""},          {15, ""},
        {99, ""},
    };
    for (const auto& [reloadType, code] : codes) {
        const auto compiled =
            SWProfileRule::initWithRule(builtIn, static_cast<ReloadType>(reloadType));
        EXPECT_EQ(compiled.ruleID(), code) << reloadType;
    }
    // Apart from the identifier, every field is copied as set, including the ads family, which
    // custom rules do not keep.
    const auto compiled = SWProfileRule::initWithRule(builtIn, ReloadType::atAdHide);
    EXPECT_EQ(compiled.blocker(), BlockerType::ads);
    EXPECT_EQ(compiled.action(), BlockerAction::hideContent);
    EXPECT_EQ(compiled.selector(), ".ad");
    EXPECT_EQ(compiled.filter(), ".*");
    EXPECT_EQ(compiled.resources(), "image");
    EXPECT_EQ(compiled.loads(), "third-party");
    EXPECT_EQ(compiled.domains(), "*example.com");
    EXPECT_EQ(compiled.domainType(), BlockerDomainType::exceptWebsites);
    EXPECT_EQ(compiled.filterSensitive(), 1);
}

// The nine values a custom rule carries into its compiled form.
template <typename Rule> void fillCustomFields(Rule& custom)
{
    custom.setAction(BlockerAction::allowContent);
    custom.setSelector(".keep");
    custom.setFilter("^https://a\\.example/");
    custom.setResources("document");
    custom.setLoads("first-party");
    custom.setDomainType(BlockerDomainType::specifiedPatterns);
    custom.setFilterSensitive(1);
    custom.setDomains("^https://b\\.example/");
    // The ads family set here must not survive, since expectCustomFields requires the custom
    // family.
    custom.setBlocker(BlockerType::ads);
}

void expectCustomFields(const SWProfileRule& compiled)
{
    // The identifier is carried over from the source rule unchanged, unlike the family.
    EXPECT_EQ(compiled.ruleID(), "1a2b3c4d5e");
    EXPECT_EQ(compiled.blocker(), BlockerType::custom);
    EXPECT_EQ(compiled.action(), BlockerAction::allowContent);
    EXPECT_EQ(compiled.selector(), ".keep");
    EXPECT_EQ(compiled.filter(), "^https://a\\.example/");
    EXPECT_EQ(compiled.resources(), "document");
    EXPECT_EQ(compiled.loads(), "first-party");
    EXPECT_EQ(compiled.domainType(), BlockerDomainType::specifiedPatterns);
    EXPECT_EQ(compiled.filterSensitive(), 1);
    EXPECT_EQ(compiled.domains(), "^https://b\\.example/");
}

TEST(SWProfileRuleTest, CustomRulesAreAlwaysOfTheCustomFamily)
{
    qm::CustomRule custom;
    fillCustomFields(custom);
    custom.setRuleID("1a2b3c4d5e");
    // Both source types go through the same fill and the same checks, so the two factory methods
    // must map their fields identically.
    expectCustomFields(SWProfileRule::initWithCustomRule(custom));

    qm::SWSharedCustomRule shared;
    fillCustomFields(shared);
    shared.setRuleID("1a2b3c4d5e");
    expectCustomFields(SWProfileRule::initWithSharedCustomRule(shared));

    // A custom rule without an identifier gives the empty one.
    EXPECT_EQ(SWProfileRule::initWithCustomRule(qm::CustomRule()).ruleID(), "");
}

} // namespace
