/*
 * Checks qm::present, which turns a custom rule (or none), a count and DetailFlags into a
 * presentation: which sections show, their texts, the table heights, the scope line and the button
 * states. The rule helper builds a minimal named rule from an action, a filter and its filter
 * info, and websites builds a comma-joined domain list of a given length. Each test runs a table
 * of cases and compares fields of the returned value. present takes a mutable pointer and may
 * change the rule, as the hide-rule test shows.
 */
#include "app/rules-editor/core/DetailPresentation.h"

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::DetailFlags;
using qm::FilterInfo;

// Every rule is named "Rule" and by default has the filter "ads" with contains matching.
qm::CustomRule rule(BlockerAction action, std::string filter = "ads",
                    FilterInfo filterInfo = FilterInfo::contains)
{
    qm::CustomRule made;
    made.setAction(action);
    made.setRuleName("Rule");
    made.setFilter(std::move(filter));
    made.setFilterInfo(filterInfo);
    return made;
}

// For a count of 3 this returns "s0.com,s1.com,s2.com"; a count of 0 returns an empty string.
std::string websites(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += (i ? ",s" : "s") + std::to_string(i) + ".com";
    }
    return text;
}

TEST(DetailPresentationTest, FiltersShowAsTyped)
{
    // The filter is shown unescaped, with a leading ^ or trailing $ removed; for example
    // "ads\\.js$" becomes "ads.js". An any-URL rule hides the filter and has no match-kind line.
    const struct {
        qm::CustomRule rule;
        bool visible;
        std::string text;
        std::optional<std::string> matchKind;
    } cases[] = {
        {rule(BlockerAction::blockContent, "ads\\.js"), true, "ads.js", "URL contains the filter"},
        {rule(BlockerAction::blockContent, "^example\\.com", FilterInfo::startsWith), true,
         "example.com", "URL starts with the filter"},
        {rule(BlockerAction::blockContent, "ads\\.js$", FilterInfo::endsWith), true, "ads.js",
         "URL ends with the filter"},
        // Only a mark that is there is taken away.
        {rule(BlockerAction::blockContent, "example", FilterInfo::startsWith), true, "example",
         "URL starts with the filter"},
        {rule(BlockerAction::blockContent, "", FilterInfo::endsWith), true, "",
         "URL ends with the filter"},
        {rule(BlockerAction::blockContent, ".*", FilterInfo::anyURL), false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        // The case is const, so a copy is presented because present takes a mutable pointer.
        auto shown = c.rule.copy();
        const auto presented = qm::present(&shown, 1, {});
        EXPECT_EQ(presented.filter.visible, c.visible) << c.text;
        EXPECT_EQ(presented.filter.text, c.text);
        EXPECT_EQ(presented.matchKindLine, c.matchKind);
    }
}

// A stored rule of a few megabytes shows cut: laid out whole it would hold
// the main thread at every start.
TEST(DetailPresentationTest, LongNamesFiltersAndSelectorsShowCut)
{
    const auto limit = qm::kShownTextLength;
    // 4 << 20 is 4,194,304 bytes.
    const std::string megabytes(std::size_t{4} << 20, 'a');
    // "é" is two bytes: the cut never splits it.
    const std::string straddling = std::string(limit - 1, 'a') + "\xc3\xa9" + "tail";
    const struct {
        std::string text;
        std::string shown;
    } texts[] = {
        {std::string(limit, 'a'), std::string(limit, 'a')},
        {megabytes, std::string(limit, 'a') + "\xe2\x80\xa6"},
        {straddling, std::string(limit - 1, 'a') + "\xe2\x80\xa6"},
    };
    for (const auto& each : texts) {
        SCOPED_TRACE(each.text.size());
        // The same text serves as both the filter and the rule name, so one present call checks
        // both cuts.
        auto filtered = rule(BlockerAction::blockContent, each.text);
        filtered.setRuleName(each.text);
        const auto withFilter = qm::present(&filtered, 1, {});
        // A hide rule with ".*" shows a selector section, so its selector can be checked for the
        // same cut.
        auto hiding = rule(BlockerAction::hideContent, ".*");
        hiding.setSelector(each.text);
        const auto withSelector = qm::present(&hiding, 1, {});
        // Compared whole, printed by their lengths: megabytes would flood the log.
        for (const auto* shown :
             {&withFilter.filter.text, &withFilter.name, &withSelector.selector.text}) {
            EXPECT_TRUE(*shown == each.shown) << shown->size() << " bytes shown";
        }
    }
}

TEST(DetailPresentationTest, AHideRuleForEveryUrlShowsNoFilterAndBecomesAnyUrl)
{
    auto hide = rule(BlockerAction::hideContent, ".*", FilterInfo::contains);
    const auto shown = qm::present(&hide, 1, {});
    EXPECT_FALSE(shown.filter.visible);
    // present changes the rule itself, turning a contains ".*" hide rule into an any-URL rule.
    EXPECT_EQ(hide.filterInfo(), FilterInfo::anyURL);
}

TEST(DetailPresentationTest, FlagsLineNamesRegexAndCase)
{
    // A regular-expression filter keeps its escapes, and a plain one is shown unescaped. When a
    // filter domain is set, the filter text is that domain and no flags line appears even with
    // case sensitivity on.
    const struct {
        std::int64_t regex;
        std::int64_t sensitive;
        qm::OptString filterDomain;
        std::optional<std::string> line;
        std::string filterText;
    } cases[] = {
        {1, 1, std::nullopt, "Regular Expression and Case Sensitive", "a\\.b"},
        {1, 0, std::nullopt, "Regular Expression", "a\\.b"},
        {0, 1, std::nullopt, "Case Sensitive", "a.b"},
        {0, 1, "https://a.b", std::nullopt, "https://a.b"},
        {0, 0, std::nullopt, std::nullopt, "a.b"},
    };
    for (const auto& c : cases) {
        auto shown = rule(BlockerAction::blockContent, "a\\.b");
        shown.setRegularExpression(c.regex);
        shown.setFilterSensitive(c.sensitive);
        shown.setFilterDomain(c.filterDomain);
        const auto presented = qm::present(&shown, 1, {});
        EXPECT_EQ(presented.flagsLine, c.line);
        EXPECT_EQ(presented.filter.text, c.filterText);
        // A match-kind line appears only for a plain filter without a filter domain.
        EXPECT_EQ(presented.matchKindLine.has_value(), c.regex == 0 && !c.filterDomain);
    }
}

TEST(DetailPresentationTest, TypesReadAsASentence)
{
    const struct {
        qm::OptString resources;
        qm::OptString loads;
        qm::DetailSection resourceSection;
        qm::DetailSection loadSection;
    } cases[] = {
        {std::nullopt,
         "",
         {true, "All", "Document, Font, Image, Media, Pop-up, Raw, Script, Style Sheet, and SVG"},
         {true, "All", "First and Third Parties"}},
        {"image", "third-party", {true, "Specific", "Image"}, {true, "Specific", "Third Party"}},
        {"image,script",
         "first-party,third-party",
         {true, "Specific", "Image and Script"},
         {true, "Specific", "First Party, Third Party"}},
        {"image,media,script",
         std::nullopt,
         {true, "Specific", "Image, Media, and Script"},
         {true, "All", "First and Third Parties"}},
        // Names the editor does not know are left out.
        {"image,ping,script",
         "same-site,first-party",
         {true, "Specific", "Image and Script"},
         {true, "Specific", "First Party"}},
        {"ping", "same-site", {true, "Specific", ""}, {true, "Specific", ""}},
    };
    for (const auto& c : cases) {
        auto shown = rule(BlockerAction::blockContent);
        shown.setResources(c.resources);
        shown.setLoads(c.loads);
        const auto presented = qm::present(&shown, 1, {});
        EXPECT_EQ(presented.resources, c.resourceSection);
        EXPECT_EQ(presented.loads, c.loadSection);
    }
}

TEST(DetailPresentationTest, SectionsFollowTheAction)
{
    const struct {
        BlockerAction action;
        bool filter, selector, resources, loads, scope;
    } cases[] = {
        {BlockerAction::blockContent, true, true, true, true, true},
        {BlockerAction::hideContent, true, true, false, false, true},
        {BlockerAction::stripCookies, true, false, false, true, true},
        {BlockerAction::blockWebsites, false, false, false, false, false},
        {BlockerAction::allowWebsites, false, false, false, false, false},
    };
    // Every rule here has a selector and domains, so only the action decides which sections show.
    // The websites always show, and the except scope reads the same.
    for (const auto& c : cases) {
        auto shown = rule(c.action);
        shown.setSelector("div");
        shown.setDomains("*a.com,b.com");
        shown.setDomainType(qm::BlockerDomainType::exceptWebsites);
        const auto presented = qm::present(&shown, 1, {});
        EXPECT_EQ(presented.filter.visible, c.filter);
        EXPECT_EQ(presented.selector.visible, c.selector);
        EXPECT_EQ(presented.resources.visible, c.resources);
        EXPECT_EQ(presented.loads.visible, c.loads);
        EXPECT_EQ(presented.scopeVisible, c.scope);
        EXPECT_TRUE(presented.websitesVisible);
        EXPECT_EQ(presented.websites, (std::vector<std::string>{"*a.com", "b.com"}));
        EXPECT_EQ(presented.scope, "All websites except the specified websites");
    }
    // With no selector and no domains, both the selector and the websites are hidden.
    auto noSelector = rule(BlockerAction::blockContent);
    const auto presented = qm::present(&noSelector, 1, {});
    EXPECT_FALSE(presented.selector.visible);
    EXPECT_FALSE(presented.websitesVisible);
}

// A list's website patterns apply as the websites of the same scope do.
TEST(DetailPresentationTest, TheScopeLineNamesTheRulesOwnScope)
{
    using Type = qm::BlockerDomainType;
    // The pattern types read like their website counterparts. The raw values 0 and 6 give no scope
    // line.
    const struct {
        std::int64_t domainType;
        std::optional<std::string> scope;
    } cases[] = {
        {qm::rawValue(Type::specifiedWebsites), "The specified websites"},
        {qm::rawValue(Type::exceptWebsites), "All websites except the specified websites"},
        {qm::rawValue(Type::allWebsites), "All websites"},
        {qm::rawValue(Type::specifiedPatterns), "The specified websites"},
        {qm::rawValue(Type::exceptPatterns), "All websites except the specified websites"},
        {0, std::nullopt},
        {6, std::nullopt},
    };
    for (const auto& c : cases) {
        auto shown = rule(BlockerAction::blockContent);
        shown.setDomains("a.com");
        shown.setDomainType(static_cast<Type>(c.domainType));
        EXPECT_EQ(qm::present(&shown, 1, {}).scope, c.scope) << c.domainType;
    }
}

TEST(DetailPresentationTest, WebsiteTableHeights)
{
    const struct {
        BlockerAction action;
        std::size_t count;
        int table;
    } cases[] = {
        {BlockerAction::blockContent, 0, 0},     {BlockerAction::blockContent, 4, 100},
        {BlockerAction::hideContent, 5, 75},     {BlockerAction::blockContent, 40, 75},
        {BlockerAction::blockWebsites, 13, 325}, {BlockerAction::secureWebsites, 14, 350},
        {BlockerAction::allowWebsites, 20, 350},
    };
    for (const auto& c : cases) {
        auto shown = rule(c.action);
        shown.setDomains(websites(c.count));
        const auto presented = qm::present(&shown, 1, {});
        EXPECT_EQ(presented.tableHeight, c.table) << c.count;
        // The box is always the table height plus 29, including 0 for a rule with no websites.
        EXPECT_EQ(presented.boxHeight, c.table + 29) << c.count;
    }
}

TEST(DetailPresentationTest, NamesAndButtons)
{
    auto shown = rule(BlockerAction::blockContent);
    shown.setRuleName("new custom RULE");
    auto presented = qm::present(&shown, 2, {});
    // The name is shown in title case whatever its stored case.
    EXPECT_EQ(presented.name, "New Custom Rule");
    EXPECT_FALSE(presented.empty);
    EXPECT_TRUE(presented.addEnabled);
    EXPECT_FALSE(presented.editEnabled);
    EXPECT_TRUE(presented.shareEnabled);

    // With the app active, adding, editing and sharing are all disabled.
    presented = qm::present(&shown, 1, {.appActive = true});
    EXPECT_FALSE(presented.addEnabled || presented.editEnabled || presented.shareEnabled);
}

TEST(DetailPresentationTest, TheEmptyStateOffersExamplesOnlyToTheDefaultProfile)
{
    // With no rule and a count of 0, present always gives the empty state. A search hides the
    // message, an active app disables adding, and unread rules replace the message and hide the
    // examples even for the default profile.
    const struct {
        DetailFlags flags;
        std::string message;
        bool examples;
        bool add;
    } cases[] = {
        {{.defaultProfile = true}, "Add a new custom rule using the + button below", true, true},
        {{}, "Add a new custom rule using the + button below", false, true},
        {{.crSearch = true, .defaultProfile = true}, "", false, true},
        {{.appActive = true}, "Add a new custom rule using the + button below", false, false},
        {{.defaultProfile = true, .rulesUnread = true},
         "The rules could not be read.",
         false,
         true},
    };
    for (const auto& c : cases) {
        const auto presented = qm::present(nullptr, 0, c.flags);
        EXPECT_TRUE(presented.empty);
        EXPECT_EQ(presented.message, c.message);
        EXPECT_EQ(presented.addExamplesVisible, c.examples);
        EXPECT_EQ(presented.addEnabled, c.add);
        EXPECT_FALSE(presented.editEnabled || presented.shareEnabled);
    }
}

} // namespace
