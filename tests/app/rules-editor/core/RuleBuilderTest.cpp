/*
 * Tests buildRule, which turns the rule form's input into a CustomRule or the first fault it
 * finds, and asksRuleAlert. input fills a form with a fixed profile and name, so each case varies
 * only the action, filter, selector and flags. built and faultOf unpack the variant result one way
 * or the other. The cases cover how filters are escaped or anchored by format, the order of the
 * fault checks, when resource and load types are stored, and how names and websites are stored.
 * They also cover the fixed filter of website rules, edits that copy a stored rule, and which
 * rules ask for confirmation.
 */
#include "app/rules-editor/core/RuleBuilder.h"

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::FilterInfo;
using qm::FormSection;
using qm::RuleFault;
using qm::RuleFormInput;
namespace messages = qm::rule_messages;

// The prefix expected before the escaped host of a typed URL: a scheme, one or more slashes, and
// optional leading labels that end with a dot.
constexpr const char* kAnyHost = "^[^:]+://+([^:/]+\\.)?";

RuleFormInput input(BlockerAction action, std::string filter, std::string selector = {})
{
    RuleFormInput made;
    made.action = action;
    // Every rule built here belongs to profile "p1", which later tests compare against.
    made.blockerProfileID = "p1";
    made.name = "Rule";
    made.filterText = std::move(filter);
    made.selectorText = std::move(selector);
    return made;
}

qm::CustomRulePtr built(const RuleFormInput& in)
{
    auto result = qm::buildRule(in);
    // A fault is reported as a test failure and null is returned, so callers assert on the pointer
    // before using it.
    if (const auto* fault = std::get_if<RuleFault>(&result)) {
        ADD_FAILURE() << "fault: " << fault->message;
        return nullptr;
    }
    return std::get<qm::CustomRulePtr>(result);
}

std::optional<RuleFault> faultOf(const RuleFormInput& in)
{
    auto result = qm::buildRule(in);
    if (const auto* fault = std::get_if<RuleFault>(&result)) {
        return *fault;
    }
    // No fault means the rule was built.
    return std::nullopt;
}

TEST(RuleBuilderTest, FiltersAreBuiltByTheirForm)
{
    const struct {
        BlockerAction action;
        std::string text;
        std::string selector;
        FilterInfo format;
        bool regex;
        std::string filter;
        FilterInfo filterInfo;
        qm::OptString filterDomain;
        std::int64_t sensitive;
    } cases[] = {
        // Every URL when nothing narrows the rule.
        {BlockerAction::blockContent, "", "", FilterInfo::contains, false, ".*", FilterInfo::anyURL,
         std::nullopt, 0},
        {BlockerAction::hideContent, "", "div.ad", FilterInfo::contains, false, ".*",
         FilterInfo::anyURL, std::nullopt, 0},
        // Typed URLs: the host (IDNA) and the path; port, query, fragment dropped.
        {BlockerAction::blockContent, "https://example.com/ads/x.js", "", FilterInfo::contains,
         false, std::string(kAnyHost) + "example\\.com/ads/x\\.js", FilterInfo::contains,
         "https://example.com/ads/x.js", 1},
        {BlockerAction::blockContent, "https://Example.COM", "", FilterInfo::contains, false,
         std::string(kAnyHost) + "example\\.com", FilterInfo::contains, "https://Example.COM", 1},
        {BlockerAction::blockContent, "http://user@example.com:8080/p?q=1#top", "",
         FilterInfo::contains, false, std::string(kAnyHost) + "example\\.com/p",
         FilterInfo::contains, "http://user@example.com:8080/p?q=1#top", 1},
        {BlockerAction::blockContent, "https://bücher.de/x", "", FilterInfo::contains, false,
         std::string(kAnyHost) + "xn--bcher-kva\\.de/x", FilterInfo::contains,
         "https://bücher.de/x", 1},
        {BlockerAction::stripCookies, "https://example.com/a", "", FilterInfo::startsWith, false,
         std::string(kAnyHost) + "example\\.com/a", FilterInfo::startsWith, "https://example.com/a",
         1},
        {BlockerAction::blockContent, "https://example.com", "", FilterInfo::anyURL, false,
         std::string(kAnyHost) + "example\\.com", FilterInfo::contains, "https://example.com", 1},
        // Plain text: escaped, marked by its format; "a.com:80" has no host.
        {BlockerAction::blockContent, "ads.js?x", "", FilterInfo::contains, false, "ads\\.js\\?x",
         FilterInfo::contains, std::nullopt, 0},
        {BlockerAction::blockContent, "ads.js", "", FilterInfo::startsWith, false, "^ads\\.js",
         FilterInfo::startsWith, std::nullopt, 0},
        {BlockerAction::blockContent, "ads.js", "", FilterInfo::endsWith, false, "ads\\.js$",
         FilterInfo::endsWith, std::nullopt, 0},
        {BlockerAction::blockContent, "ads.js", "", FilterInfo::anyURL, false, "ads\\.js",
         FilterInfo::contains, std::nullopt, 0},
        {BlockerAction::blockContent, "a.com:80", "", FilterInfo::contains, false, "a\\.com:80",
         FilterInfo::contains, std::nullopt, 0},
        // A regular expression as typed, whatever the format.
        {BlockerAction::allowContent, "ads[0-9]+\\.js", "", FilterInfo::endsWith, true,
         "ads[0-9]+\\.js", FilterInfo::contains, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto in = input(c.action, c.text, c.selector);
        // The format and flag are set after input(), which leaves them at their defaults.
        in.filterFormat = c.format;
        in.regularExpression = c.regex;
        const auto rule = built(in);
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->filter(), c.filter);
        // An anyURL format with typed text, and any regular expression, are stored as contains.
        // Only an empty filter stays anyURL, with ".*".
        EXPECT_EQ(rule->filterInfo(), c.filterInfo);
        // filterDomain keeps the typed URL exactly as typed, case and port included. Plain text
        // leaves it unset.
        EXPECT_EQ(rule->filterDomain(), c.filterDomain);
        // Filters built from a typed URL are stored as sensitive (1); all others as 0.
        EXPECT_EQ(rule->filterSensitive(), c.sensitive);
        EXPECT_EQ(rule->regularExpression(), c.regex ? 1 : 0);
    }
}

TEST(RuleBuilderTest, TheFirstFaultInTheFixedOrderWins)
{
    const struct {
        BlockerAction action;
        std::string text;
        std::string selector;
        bool regex;
        RuleFault fault;
    } cases[] = {
        {BlockerAction::blockContent,
         "",
         "div",
         false,
         {FormSection::urlFilter, messages::kEmptyFilter}},
        // Spaces come before the characters that need a regular expression.
        {BlockerAction::blockContent,
         "a b*",
         "",
         false,
         {FormSection::urlFilter, messages::kSpaces}},
        {BlockerAction::blockContent, "a b", "", true, {FormSection::urlFilter, messages::kSpaces}},
        {BlockerAction::blockContent,
         "ads*",
         "",
         false,
         {FormSection::urlFilter, messages::kUseRegularExpression}},
        {BlockerAction::blockContent,
         "bücher",
         "",
         false,
         {FormSection::urlFilter, messages::kNonAsciiFilter}},
        // Only the host of a typed URL is encoded.
        {BlockerAction::blockContent,
         "https://a.com/bücher",
         "",
         false,
         {FormSection::urlFilter, messages::kNonAsciiFilter}},
        {BlockerAction::blockContent, "a|b", "", true, {FormSection::urlFilter, messages::kPipe}},
        {BlockerAction::blockContent,
         "a(",
         "",
         true,
         {FormSection::urlFilter, messages::kInvalidRegularExpression}},
        // A plain filter must compile too.
        {BlockerAction::blockContent,
         "foo\\",
         "",
         false,
         {FormSection::urlFilter, messages::kInvalidRegularExpression}},
        {BlockerAction::hideContent,
         "",
         "dïv",
         false,
         {FormSection::selector, messages::kNonAsciiSelector}},
        {BlockerAction::hideContent,
         "ads",
         "dïv",
         false,
         {FormSection::selector, messages::kNonAsciiSelector}},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the typed filter to any failure inside this loop.
        SCOPED_TRACE(c.text);
        auto in = input(c.action, c.text, c.selector);
        in.regularExpression = c.regex;
        // The cases imply this check order: empty filter, spaces, characters needing the flag
        // (when it is off), non-ASCII, a pipe (when it is on), failed compiling, and last the
        // selector.
        EXPECT_EQ(faultOf(in), c.fault);
    }
}

// Each input meets two checks that follow each other for its kind of filter
// (with the regular-expression flag, without it, without a filter): the
// earlier one's message is the one shown.
TEST(RuleBuilderTest, OfTwoFaultsTheEarlierCheckSpeaks)
{
    const struct {
        const char* pair;
        BlockerAction action;
        std::string text;
        std::string selector;
        bool regex;
        RuleFault fault;
    } cases[] = {
        {"empty filter, then the selector",
         BlockerAction::blockContent,
         "",
         "dïv",
         false,
         {FormSection::urlFilter, messages::kEmptyFilter}},
        {"spaces, then a regular expression's characters",
         BlockerAction::blockContent,
         "a b*",
         "",
         false,
         {FormSection::urlFilter, messages::kSpaces}},
        {"spaces, then non-ASCII (flag on)",
         BlockerAction::blockContent,
         "é x",
         "",
         true,
         {FormSection::urlFilter, messages::kSpaces}},
        {"a regular expression's characters, then non-ASCII",
         BlockerAction::blockContent,
         "bü*",
         "",
         false,
         {FormSection::urlFilter, messages::kUseRegularExpression}},
        {"non-ASCII, then the pipe",
         BlockerAction::blockContent,
         "é|x",
         "",
         true,
         {FormSection::urlFilter, messages::kNonAsciiFilter}},
        {"non-ASCII, then compiling (flag off)",
         BlockerAction::blockContent,
         "bü\\",
         "",
         false,
         {FormSection::urlFilter, messages::kNonAsciiFilter}},
        {"the pipe, then compiling",
         BlockerAction::blockContent,
         "a|(",
         "",
         true,
         {FormSection::urlFilter, messages::kPipe}},
        {"compiling, then the selector",
         BlockerAction::hideContent,
         "a(",
         "dïv",
         true,
         {FormSection::urlFilter, messages::kInvalidRegularExpression}},
        {"compiling, then the selector (flag off)",
         BlockerAction::hideContent,
         "foo\\",
         "dïv",
         false,
         {FormSection::urlFilter, messages::kInvalidRegularExpression}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pair);
        auto in = input(c.action, c.text, c.selector);
        in.regularExpression = c.regex;
        // Each pair checks two faults next to each other in that order. The message shown comes
        // from the earlier check, even when the later fault is also present.
        EXPECT_EQ(faultOf(in), c.fault);
    }
}

TEST(RuleBuilderTest, TypesAreStoredOnlyWhenTheyRestrict)
{
    const std::vector<std::string> nine = {"Document", "Font",   "Image",       "Media", "Pop-up",
                                           "Raw",      "Script", "Style Sheet", "SVG"};
    // The same list without "SVG", one short of every resource type.
    const std::vector<std::string> eight(nine.begin(), nine.end() - 1);
    const struct {
        std::vector<std::string> resources;
        std::vector<std::string> loads;
        qm::OptString storedResources;
        qm::OptString storedLoads;
    } cases[] = {
        {{}, {}, std::nullopt, std::nullopt},
        {{"Image"}, {"Third Party"}, "image", "third-party"},
        {{"Image", "Script"}, {"First Party", "Third Party"}, "image,script", std::nullopt},
        {eight,
         {"First Party"},
         "document,font,image,media,popup,raw,script,style-sheet",
         "first-party"},
        {nine, {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto in = input(BlockerAction::blockContent, "ads");
        in.checkedResources = c.resources;
        in.checkedLoads = c.loads;
        const auto rule = built(in);
        ASSERT_TRUE(rule);
        // No type checked, or all nine, stores nothing; both loads checked stores no loads. Names
        // are stored lower case, joined by commas, spaces as hyphens and "Pop-up" as "popup".
        EXPECT_EQ(rule->resources(), c.storedResources);
        EXPECT_EQ(rule->loads(), c.storedLoads);
    }
}

TEST(RuleBuilderTest, NewRulesTakeTheNameWebsitesAndDefaultsOfTheForm)
{
    auto in = input(BlockerAction::blockContent, "ads");
    // Spaces at both ends are trimmed and the line break becomes a space, giving "My rule".
    in.name = "  My\nrule ";
    // Entries keep their "*" marks and are joined by commas in form order.
    in.domains = {"*a.com", "b.org"};
    in.domainType = qm::BlockerDomainType::exceptWebsites;
    const auto rule = built(in);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->ruleName(), "My rule");
    EXPECT_EQ(rule->domains(), "*a.com,b.org");
    EXPECT_EQ(rule->domainType(), qm::BlockerDomainType::exceptWebsites);
    EXPECT_EQ(rule->blockerProfileID(), "p1");
    EXPECT_EQ(rule->action(), BlockerAction::blockContent);
    EXPECT_EQ(rule->active(), 1);
    EXPECT_TRUE(rule->ruleID().has_value());

    in.domains.clear();
    // An empty website list stores nothing, not an empty string.
    EXPECT_EQ(built(in)->domains(), std::nullopt);
}

TEST(RuleBuilderTest, WebsiteRulesMatchEveryUrlOfTheListedWebsites)
{
    // The typed filter and selector are ignored for a website action.
    auto in = input(BlockerAction::blockWebsites, "ignored", "ignored");
    in.domains = {"a.com"};
    in.domainType = qm::BlockerDomainType::allWebsites;
    const auto rule = built(in);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->filter(), ".*");
    EXPECT_EQ(rule->filterInfo(), FilterInfo::contains);
    EXPECT_EQ(rule->selector(), std::nullopt);
    // The form's allWebsites is replaced by specifiedWebsites, since the rule acts on the listed
    // websites.
    EXPECT_EQ(rule->domainType(), qm::BlockerDomainType::specifiedWebsites);
    // The identifier equals createNew's for the action and profile, so each profile has one
    // identifier per website action.
    EXPECT_EQ(rule->ruleID(),
              qm::CustomRule::createNew(BlockerAction::blockWebsites, "p1").ruleID());
}

TEST(RuleBuilderTest, AnEditChangesACopyThatKeepsTheRulesIdentity)
{
    auto stored = std::make_shared<qm::CustomRule>(
        qm::CustomRule::createNew(BlockerAction::stripCookies, "p1"));
    stored->setAction(BlockerAction::stripCookies);
    stored->setFilterDomain("https://a.com");
    stored->setActive(0);
    stored->setRuleType(qm::CustomRuleType::imported);
    auto in = input(BlockerAction::blockContent, "ads");
    in.editedRule = stored;
    const auto rule = built(in);
    ASSERT_TRUE(rule);
    // An edit builds a new object: the stored rule keeps its filter domain, and only the copy
    // loses it, because "ads" has no host.
    EXPECT_NE(rule.get(), stored.get());
    EXPECT_EQ(rule->ruleID(), stored->ruleID());
    // The action and active state come from the stored rule, not from the form's blockContent.
    EXPECT_EQ(rule->action(), BlockerAction::stripCookies);
    EXPECT_EQ(rule->active(), 0);
    EXPECT_EQ(rule->ruleType(), qm::CustomRuleType::created) << "as every copy";
    EXPECT_EQ(rule->filterDomain(), std::nullopt);
    EXPECT_EQ(stored->filterDomain(), "https://a.com");
}

TEST(RuleBuilderTest, TheArabicDefaultNameIsStoredInEnglishRightToLeftOnly)
{
    auto in = input(BlockerAction::blockContent, "ads");
    in.name = std::string(qm::kArabicNewRuleName);
    EXPECT_EQ(built(in)->ruleName(), std::string(qm::kArabicNewRuleName));
    in.rightToLeft = true;
    // The default Arabic name is replaced by the English default only when rightToLeft is set.
    EXPECT_EQ(built(in)->ruleName(), "New Custom Rule");
    in.name = "قاعدتي";
    // Any other Arabic name is stored as typed.
    EXPECT_EQ(built(in)->ruleName(), "قاعدتي");
}

TEST(RuleBuilderTest, OnlyARuleForEveryAddressAndTypeAsksForConfirmation)
{
    struct Case {
        const char* name;
        BlockerAction action;
        const char* filter;
        std::int64_t regularExpression;
        qm::OptString resources;
        bool asks;
    };
    const Case cases[] = {
        {"block everything", BlockerAction::blockContent, ".*", 0, std::nullopt, true},
        {"hide everywhere", BlockerAction::hideContent, ".*", 0, std::nullopt, true},
        {"strip every cookie", BlockerAction::stripCookies, ".*", 0, std::nullopt, true},
        {"allow everything, empty list", BlockerAction::allowContent, ".*", 0, "", true},
        {"one resource type", BlockerAction::blockContent, ".*", 0, "image", false},
        {"a regular expression", BlockerAction::blockContent, ".*", 1, std::nullopt, false},
        {"a filter", BlockerAction::blockContent, "ads", 0, std::nullopt, false},
        {"secure content", BlockerAction::secureContent, ".*", 0, std::nullopt, false},
        {"block websites", BlockerAction::blockWebsites, ".*", 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        qm::CustomRule rule = qm::CustomRule::createNew(c.action, "p1");
        rule.setAction(c.action);
        rule.setFilter(c.filter);
        rule.setRegularExpression(c.regularExpression);
        rule.setResources(c.resources);
        // In these cases only blockContent, hideContent, stripCookies and allowContent ask. They
        // ask when the filter is ".*", no regular expression is set and resources are unset or
        // empty. secureContent and blockWebsites never ask here.
        EXPECT_EQ(qm::asksRuleAlert(rule), c.asks) << c.name;
    }
}

} // namespace
