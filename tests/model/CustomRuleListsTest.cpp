/*
 * Tests how CustomRule converts resource and load kind names between the interface and the store,
 * and how it writes and reads rule lists in two file forms. customRules elements are byte blocks,
 * each holding one rule's record; contentBlockerList elements are JSON rule objects. Parsing gives
 * rules the passed profile ID and new ten-character IDs, folds website rules of one action into
 * one rule, and drops secure rules when safariServices is false. Unreadable records are skipped;
 * an unreadable object fails the whole list unless a counter is passed.
 */
#include "model/CustomRule.h"
#include "model/Generator.h"
#include "platform/System.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using qm::BlockerAction;
using qm::Bytes;
using qm::CustomRule;
using qm::CustomRuleFileElement;
using qm::CustomRulePtr;
using qm::FileOption;
using qm::FilterInfo;
using Names = std::vector<std::string>;

// Every parse gets this profile ID, and the parsed rules carry it.
constexpr char kProfile[] = "f00dfeed42";

// Callers keep the returned override in a variable for as long as the Arabic interface should
// apply.
platform::ScopedSystemOverride arabicInterface()
{
    platform::SystemFacts facts;
    facts.firstPreferredLanguage = "ar";
    return platform::ScopedSystemOverride(facts);
}

TEST(CustomRuleListsTest, KindNamesBetweenInterfaceAndStore)
{
    // "Image" becomes "image" and "SVG" becomes "svg-document". Unknown names such as "Images" and
    // already-stored names such as "svg-document" are dropped, while a repeated "Pop-up" gives two
    // "popup" entries.
    EXPECT_EQ(CustomRule::convertResourcesFromUIToData({"Image", "Script", "SVG"}),
              (Names{"image", "script", "svg-document"}));
    EXPECT_EQ(CustomRule::convertResourcesFromUIToData({"Image", "Images", "Script", "SVG"}),
              (Names{"image", "script", "svg-document"}));
    EXPECT_EQ(CustomRule::convertResourcesFromUIToData({"Pop-up", "Pop-up", "svg-document"}),
              (Names{"popup", "popup"}));
    EXPECT_EQ(CustomRule::convertResourcesFromDataToUI({"style-sheet", "popup"}),
              (Names{"Style Sheet", "Pop-up"}));
    // "stylesheet" is not a stored name and gives nothing. The pair "Document"/"document" gives a
    // single "Document", so only one of the two spellings is recognised.
    EXPECT_EQ(CustomRule::convertResourcesFromDataToUI({"stylesheet"}), Names{});
    EXPECT_EQ(CustomRule::convertResourcesFromDataToUI({"Document", "document"}),
              Names{"Document"});
    EXPECT_EQ(CustomRule::convertLoadsFromDataToUI({"third-party", "first-party"}),
              (Names{"Third Party", "First Party"}));
    // "third party" with a blank in place of the hyphen is dropped.
    EXPECT_EQ(CustomRule::convertLoadsFromUIToData({"First Party", "third party"}),
              Names{"first-party"});
}

TEST(CustomRuleListsTest, KindNamesOfAnArabicInterface)
{
    const auto arabic = arabicInterface();
    // With Arabic as the first preferred language, names are written and read in Arabic, so the
    // English "Image" is no longer recognised.
    EXPECT_EQ(CustomRule::convertResourcesFromDataToUI({"image", "svg-document"}),
              (Names{"صورة", "إس ڤي جي"}));
    EXPECT_EQ(CustomRule::convertResourcesFromUIToData({"Image", "صفحة أنماط"}),
              Names{"style-sheet"});
    EXPECT_EQ(CustomRule::convertLoadsFromDataToUI({"third-party"}), Names{"الطرف الثالث"});
    EXPECT_EQ(CustomRule::convertLoadsFromUIToData({"الطرف الأول"}), Names{"first-party"});
}

CustomRulePtr ruleOf(BlockerAction action, std::string name, qm::OptString domains = {})
{
    auto rule = std::make_shared<CustomRule>();
    rule->setAction(action);
    rule->setRuleName(std::move(name));
    // Every rule from this helper has the same filter; only the action, name and domains vary.
    rule->setFilter("^https?://ads\\.example/");
    rule->setDomains(std::move(domains));
    return rule;
}

std::vector<CustomRuleFileElement> recordsOf(const std::vector<CustomRulePtr>& rules)
{
    return CustomRule::generateCustomRules(rules, FileOption::customRules);
}

std::vector<CustomRulePtr> parseRecords(const std::vector<CustomRuleFileElement>& elements,
                                        bool safariServices = true)
{
    auto rules =
        CustomRule::parseCustomRules(elements, kProfile, FileOption::customRules, safariServices);
    // EXPECT, with an empty vector on failure, lets the calling test go on and report its own
    // checks.
    EXPECT_TRUE(rules);
    return rules.value_or(std::vector<CustomRulePtr>{});
}

TEST(CustomRuleListsTest, OnlyStoredNamesOfTheKindsAreKnownTypes)
{
    const struct {
        const char* name;
        qm::OptString resources;
        qm::OptString loads;
        bool known;
    } cases[] = {
        {"no lists", std::nullopt, std::nullopt, true},
        {"empty lists", "", "", true},
        {"every resource kind and both load kinds",
         "document,font,image,media,popup,raw,script,style-sheet,svg-document",
         "first-party,third-party", true},
        {"an unknown resource among known ones", "image,video,script", std::nullopt, false},
        {"a quote in a resource", "image,scr\"ipt", std::nullopt, false},
        {"an interface name", "Image", std::nullopt, false},
        {"an empty piece", "image,", std::nullopt, false},
        {"a blank around a name", "image, script", std::nullopt, false},
        {"an unknown load", std::nullopt, "third-party,any", false},
        {"a resource name as a load", std::nullopt, "image", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustomRule rule;
        rule.setResources(c.resources);
        rule.setLoads(c.loads);
        EXPECT_EQ(rule.hasKnownTypes(), c.known);
    }
}

TEST(CustomRuleListsTest, OtherFileOptionsGiveNothing)
{
    const std::vector<CustomRulePtr> rules = {ruleOf(BlockerAction::blockContent, "a")};
    // For these raw options, generate yields no elements, and parse succeeds with no rules even
    // when given valid records.
    for (const auto option : {0, 1, 4}) {
        const auto fileOption = static_cast<FileOption>(option);
        EXPECT_TRUE(CustomRule::generateCustomRules(rules, fileOption).empty()) << option;
        const auto parsed =
            CustomRule::parseCustomRules(recordsOf(rules), kProfile, fileOption, true);
        ASSERT_TRUE(parsed) << option;
        EXPECT_TRUE(parsed->empty()) << option;
    }
}

TEST(CustomRuleListsTest, RecordElementsAreDataBlocks)
{
    const std::vector<CustomRulePtr> rules = {ruleOf(BlockerAction::blockContent, "one"),
                                              ruleOf(BlockerAction::hideContent, "two"),
                                              ruleOf(BlockerAction::stripCookies, "three")};
    const auto elements = recordsOf(rules);
    ASSERT_EQ(elements.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto record = rules[i]->convertToData();
        const auto size = record.size();
        // Each element is an 8-byte header followed by the record. The header is the record's size
        // as a big-endian 32-bit number and four zero bytes, so a 300-byte record starts 00 00 01
        // 2C 00 00 00 00.
        Bytes expected = {static_cast<std::uint8_t>(size >> 24),
                          static_cast<std::uint8_t>(size >> 16),
                          static_cast<std::uint8_t>(size >> 8),
                          static_cast<std::uint8_t>(size),
                          0,
                          0,
                          0,
                          0};
        expected.insert(expected.end(), record.begin(), record.end());
        EXPECT_EQ(std::get<Bytes>(elements[i]), expected) << i;
    }
}

TEST(CustomRuleListsTest, RecordsRoundTrip)
{
    auto rule = ruleOf(BlockerAction::hideContent, "Hide banners");
    rule->setSelector(".banner");
    rule->setResources("image,script");
    rule->setLoads("third-party");
    rule->setDomainType(qm::BlockerDomainType::exceptWebsites);
    rule->setDomains("*a.example,b.example");
    rule->setFilterSensitive(1);
    rule->setRegularExpression(1);
    rule->setFilterDomain("ads.example");
    rule->setFilterInfo(FilterInfo::startsWith);
    rule->setActive(0);
    rule->setRuleID("0123456789");
    rule->setBlockerProfileID("defaultProfile");

    const auto parsed = parseRecords(recordsOf({rule}));
    ASSERT_EQ(parsed.size(), 1u);
    const auto& read = *parsed[0];
    // The hashed content survives, but the parsed rule becomes imported, takes kProfile in place
    // of "defaultProfile" and gets a new ten-character ID; active 0 is kept.
    EXPECT_TRUE(read.checkSameHash(*rule));
    EXPECT_EQ(read.ruleName(), "Hide banners");
    EXPECT_EQ(read.active(), 0);
    EXPECT_EQ(read.ruleType(), qm::CustomRuleType::imported);
    EXPECT_EQ(read.blockerProfileID(), kProfile);
    ASSERT_TRUE(read.ruleID());
    EXPECT_NE(read.ruleID(), rule->ruleID());
    EXPECT_EQ(read.ruleID()->size(), 10u);
}

TEST(CustomRuleListsTest, SecureRulesNeedSafariServices)
{
    const auto elements = recordsOf({ruleOf(BlockerAction::blockContent, "block"),
                                     ruleOf(BlockerAction::secureWebsites, "secure websites"),
                                     ruleOf(BlockerAction::secureContent, "secure content")});
    // Without safariServices both secure actions are dropped; with it all three are kept in their
    // order.
    const auto without = parseRecords(elements, false);
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(without[0]->ruleName(), "block");
    const auto with = parseRecords(elements, true);
    ASSERT_EQ(with.size(), 3u);
    EXPECT_EQ(with[2]->ruleName(), "secure content");
}

TEST(CustomRuleListsTest, EndsWithFiltersLoseTheAnyQuery)
{
    struct Case {
        std::int64_t filterInfo;
        std::string filter;
        std::string parsed;
    };
    // For filterInfo 3, only a trailing "/?$" is cut to "$": "ads\.example/banner/?$" becomes
    // "ads\.example/banner$" and "/?$" becomes "$". A "/?$" not at the end, and the same filters
    // with info 1 or 2, are kept as written.
    const Case cases[] = {
        {3, "ads\\.example/banner/?$", "ads\\.example/banner$"},   {3, "/?$", "$"},
        {3, "ads\\.example/banner$", "ads\\.example/banner$"},     {3, "ads/?$x", "ads/?$x"},
        {1, "ads\\.example/banner/?$", "ads\\.example/banner/?$"}, {2, "^ads/?$", "^ads/?$"},
    };
    for (const auto& c : cases) {
        auto rule = ruleOf(BlockerAction::blockContent, "r");
        rule->setFilterInfo(static_cast<FilterInfo>(c.filterInfo));
        rule->setFilter(c.filter);
        const auto parsed = parseRecords(recordsOf({rule}));
        ASSERT_EQ(parsed.size(), 1u);
        EXPECT_EQ(parsed[0]->filter(), c.parsed) << c.filterInfo << " " << c.filter;
    }
}

TEST(CustomRuleListsTest, WebsiteRulesOfOneActionFoldIntoTheFirst)
{
    // The second blockWebsites rule folds into the first, at the first's position, so five rules
    // parse to four. Its new entries go in front: "*c.example" is added and the b.example already
    // present is not repeated. Folded rules take an ID from customRuleID of the action and
    // profile, while content rules get separate IDs.
    const auto elements = recordsOf({
        ruleOf(BlockerAction::blockWebsites, "first", "a.example,b.example"),
        ruleOf(BlockerAction::blockContent, "content"),
        ruleOf(BlockerAction::allowWebsites, "allow", "c.example"),
        ruleOf(BlockerAction::blockWebsites, "second", "b.example,*c.example"),
        ruleOf(BlockerAction::blockContent, "content again"),
    });
    const auto parsed = parseRecords(elements);
    ASSERT_EQ(parsed.size(), 4u);
    EXPECT_EQ(parsed[0]->ruleName(), "first");
    EXPECT_EQ(parsed[0]->domains(), "*c.example,a.example,b.example");
    EXPECT_EQ(parsed[0]->ruleID(),
              qm::Generator::customRuleID(BlockerAction::blockWebsites, kProfile));
    EXPECT_EQ(parsed[2]->ruleID(),
              qm::Generator::customRuleID(BlockerAction::allowWebsites, kProfile));
    EXPECT_EQ(parsed[2]->domains(), "c.example");
    EXPECT_EQ(parsed[3]->ruleName(), "content again");
    EXPECT_NE(parsed[1]->ruleID(), parsed[3]->ruleID());
}

// Folding many rules gives what merging them one after the other gives:
// repeats within a rule, entries already there, empty entries, absent lists.
TEST(CustomRuleListsTest, FoldingManyWebsiteRulesIsMergingThemInTurn)
{
    // Entries new to the rule are added in front, repeats within one rule are kept, and absent or
    // empty lists add nothing. After the second list the domains are
    // "c.example,c.example,a.example,b.example", and "d.example,,a.example" then adds "d.example"
    // and the empty entry.
    const std::vector<qm::OptString> lists = {
        "a.example,b.example",  "b.example,c.example,c.example", std::nullopt, "",
        "d.example,,a.example", "*e.example,d.example",          ",",          "f.example"};
    std::vector<CustomRulePtr> rules;
    for (const auto& list : lists) {
        rules.push_back(ruleOf(BlockerAction::secureWebsites, "r", list));
    }
    auto oracle = rules.front()->copy();
    for (std::size_t index = 1; index < rules.size(); ++index) {
        oracle.mergeCustomRuleDomains(*rules[index]);
    }
    const auto parsed = parseRecords(recordsOf(rules));
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0]->domains(), oracle.domains());
    EXPECT_EQ(parsed[0]->domains(),
              "f.example,*e.example,d.example,,c.example,c.example,a.example,b.example");
}

TEST(CustomRuleListsTest, ElementsThatCannotBeReadAreCountedWhenAsked)
{
    auto records = recordsOf({ruleOf(BlockerAction::blockContent, "kept")});
    records.push_back(Bytes{1, 2});
    records.push_back(json::object());
    // With a counter, records skip the two-byte block and the JSON object, and objects skip the
    // one whose url-filter is an array and the byte block; each count ends at 2.
    std::size_t unreadable = 0;
    const auto fromRecords =
        CustomRule::parseCustomRules(records, kProfile, FileOption::customRules, true, &unreadable);
    ASSERT_TRUE(fromRecords);
    EXPECT_EQ(fromRecords->size(), 1u);
    EXPECT_EQ(unreadable, 2u);

    std::vector<CustomRuleFileElement> objects = {
        json::parse(R"({"action": {"type": "block"}, "trigger": {"url-filter": ["b"]}})"),
        json::parse(R"({"action": {"type": "block"}, "trigger": {"url-filter": "a"}})"),
        Bytes{1, 2}};
    unreadable = 0;
    const auto fromObjects = CustomRule::parseCustomRules(
        objects, kProfile, FileOption::contentBlockerList, true, &unreadable);
    ASSERT_TRUE(fromObjects);
    ASSERT_EQ(fromObjects->size(), 1u);
    EXPECT_EQ((*fromObjects)[0]->filter(), "a");
    EXPECT_EQ(unreadable, 2u);
}

TEST(CustomRuleListsTest, UnreadableRecordsGiveNoRule)
{
    auto elements = recordsOf({ruleOf(BlockerAction::blockContent, "kept")});
    const auto whole = std::get<Bytes>(elements[0]);
    // A half record, an empty block and a JSON object, placed before the good record, are skipped
    // without a counter.
    elements.insert(elements.begin(), Bytes(whole.begin(), whole.begin() + whole.size() / 2));
    elements.insert(elements.begin(), Bytes{});
    elements.insert(elements.begin(), json::object());
    const auto parsed = parseRecords(elements);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0]->ruleName(), "kept");
}

std::optional<std::vector<CustomRulePtr>> parseObjects(const char* list)
{
    std::vector<CustomRuleFileElement> elements;
    for (const auto& object : json::parse(list)) {
        elements.emplace_back(object);
    }
    // safariServices is false for every list parsed here.
    return CustomRule::parseCustomRules(elements, kProfile, FileOption::contentBlockerList, false);
}

TEST(CustomRuleListsTest, RuleObjectsBecomeNewCustomRules)
{
    const auto parsed = parseObjects(R"([
        {"action": {"type": "make-https"}, "trigger": {"url-filter": "^http://a\\.example/"}},
        {"action": {"type": "block"}, "trigger": {"url-filter": ".*", "if-domain": ["a.example"]}},
        {"action": {"type": "block"}, "trigger": {"url-filter": ".*", "if-domain": ["b.example"]}},
        {"action": {"type": "notify"}, "trigger": {"url-filter": "x"}}
    ])");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 4u);
    // make-https gives secureContent and block gives blockContent. The unknown "notify" gives raw
    // action 0 rather than failing. if-domain becomes the rule's domains.
    const qm::BlockerAction actions[] = {BlockerAction::secureContent, BlockerAction::blockContent,
                                         BlockerAction::blockContent,
                                         static_cast<BlockerAction>(0)};
    for (std::size_t i = 0; i < parsed->size(); ++i) {
        const auto& rule = *(*parsed)[i];
        EXPECT_EQ(rule.action(), actions[i]) << i;
        EXPECT_EQ(rule.ruleName(), "New Custom Rule") << i;
        EXPECT_EQ(rule.blockerProfileID(), kProfile) << i;
        EXPECT_EQ(rule.regularExpression(), 1) << i;
        ASSERT_TRUE(rule.ruleID()) << i;
        EXPECT_EQ(rule.ruleID()->size(), 10u) << i;
    }
    EXPECT_EQ((*parsed)[2]->domains(), "b.example");
}

TEST(CustomRuleListsTest, OneUnreadableRuleObjectFailsTheList)
{
    // Without a counter, one bad element fails the whole object list: a url-filter given as an
    // array, a rule with no trigger, a bare string, or a byte block.
    EXPECT_FALSE(parseObjects(R"([
        {"action": {"type": "block"}, "trigger": {"url-filter": "a"}},
        {"action": {"type": "block"}, "trigger": {"url-filter": ["b"]}}
    ])"));
    EXPECT_FALSE(parseObjects(R"([{"action": {"type": "block"}}, "block"])"));
    EXPECT_FALSE(CustomRule::parseCustomRules({Bytes{1, 2}}, kProfile,
                                              FileOption::contentBlockerList, true));
}

TEST(CustomRuleListsTest, ExportedRuleObjectsReadBackWithTheirWebsites)
{
    auto rule = ruleOf(BlockerAction::blockWebsites, "sites", "*a.example");
    const auto elements = CustomRule::generateCustomRules({rule}, FileOption::contentBlockerList);
    ASSERT_EQ(elements.size(), 1u);
    // The exported object equals convertToSafariData2's output. It reads back as blockContent on
    // the specified websites, keeping "*a.example".
    EXPECT_EQ(std::get<json>(elements[0]), rule->convertToSafariData2());
    const auto parsed =
        CustomRule::parseCustomRules(elements, kProfile, FileOption::contentBlockerList, true);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ((*parsed)[0]->action(), BlockerAction::blockContent);
    EXPECT_EQ((*parsed)[0]->domainType(), qm::BlockerDomainType::specifiedWebsites);
    EXPECT_EQ((*parsed)[0]->domains(), "*a.example");
}

} // namespace
