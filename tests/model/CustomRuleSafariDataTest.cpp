/*
 * Checks the two Safari rule-object forms that CustomRule writes and reads. convertToSafariData2
 * writes the top-URL form and convertToSafariData writes the domain-list form, each compared with
 * a JSON fixture built from the golden rule tables. initWithSafariData and initWithSafariData2
 * read an object into a new rule or return nothing. ReadFields, filled by readFields, holds just
 * the fields a read can set, so each case compares a whole read in one assertion. The top-URL
 * reader also turns the website patterns the writer emits back into domain names and website
 * actions.
 */
#include "SafariRuleGolden.h"
#include "model/CustomRule.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using qm::CustomRule;
using qm::OptString;
using qmtest::makeRule;

TEST(CustomRuleSafariDataTest, TopUrlFormOfTheGoldenRules)
{
    // Fixture entries pair with golden rules by position, so both must list rules in the same
    // order. The size check keeps a shorter fixture from passing by running fewer comparisons.
    const auto& rules = qmtest::topUrlGoldenRules();
    const auto fixture = qmtest::readFixture(qmtest::kTopUrlFixture);
    ASSERT_EQ(fixture.size(), rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(makeRule(rules[i].fields).convertToSafariData2(), fixture[i]) << rules[i].name;
    }
}

TEST(CustomRuleSafariDataTest, DomainListFormOfTheGoldenRules)
{
    const auto& rules = qmtest::domainListGoldenRules();
    const auto fixture = qmtest::readFixture(qmtest::kDomainListFixture);
    ASSERT_EQ(fixture.size(), rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(makeRule(rules[i].fields).convertToSafariData(), fixture[i]) << rules[i].name;
    }
}

TEST(CustomRuleSafariDataTest, RuleObjectsTheBrowserDoesNotTake)
{
    // These golden rules write objects that Safari does not accept. The writer must still produce
    // exactly the recorded object, so any change to its output shows up here too.
    for (const auto& rule : qmtest::browserRejectedGoldenRules()) {
        EXPECT_EQ(makeRule(rule.fields).convertToSafariData2(), json::parse(rule.object))
            << rule.name;
    }
}

// What a rule read from a rule object holds.
struct ReadFields {
    // Defaults equal a read of {}: action 0, no strings, case flag 0 and domainType 1, so cases
    // list only the fields they change.
    std::int64_t action = 0;
    OptString selector{};
    OptString filter{};
    std::int64_t filterSensitive = 0;
    OptString resources{};
    OptString loads{};
    std::int64_t domainType = 1;
    OptString domains{};

    // Defaulted member-wise equality lets one EXPECT_EQ compare a whole read.
    friend bool operator==(const ReadFields&, const ReadFields&) = default;
};

// Enum fields go through rawValue so expectations are written as plain integers.
ReadFields readFields(const CustomRule& rule)
{
    return {qm::rawValue(rule.action()),     rule.selector(),  rule.filter(),
            rule.filterSensitive(),          rule.resources(), rule.loads(),
            qm::rawValue(rule.domainType()), rule.domains()};
}

// gtest finds this PrintTo by argument-dependent lookup and uses it when an assertion on
// ReadFields fails. Absent strings print as "(absent)" so they stay distinct from empty ones.
void PrintTo(const ReadFields& f, std::ostream* out)
{
    const auto text = [](const OptString& value) { return value.value_or("(absent)"); };
    *out << "action " << f.action << ", selector " << text(f.selector) << ", filter "
         << text(f.filter) << ", case " << f.filterSensitive << ", resources " << text(f.resources)
         << ", loads " << text(f.loads) << ", domainType " << f.domainType << ", domains "
         << text(f.domains);
}

TEST(CustomRuleSafariDataTest, ReadingRuleObjects)
{
    struct Case {
        const char* object;
        ReadFields fields;
    };
    // The cases trace domainType from the object's shape. No trigger gives 1, and a trigger
    // without any site list gives 3. if-domain gives 1, unless-domain 2, and a top-URL list of
    // plain regular expressions gives 4 with the patterns kept as text. A case flag of 2.7 is cut
    // to 2, and an unknown type such as notify leaves action 0. An empty selector or resource-type
    // list is kept as present but empty.
    const Case cases[] = {
        {R"({"action": {"type": "block-cookies"}, "trigger": {"url-filter": "^https?://a\\.b/"}})",
         {.action = 4, .filter = "^https?://a\\.b/", .domainType = 3}},
        // A top-URL limit is read: website patterns as websites, others as
        // patterns; the action stays the content action.
        {R"({"action": {"type": "block"}, "trigger": {"if-top-url": ["^https?://a/"]}})",
         {.action = 1, .domainType = 4, .domains = "^https?://a/"}},
        {R"({"action": {"type": "block"}, "trigger": {"url-filter": ".*",
             "unless-top-url": ["^[^:]+://+([^:/]+\\.)?a\\.example[:/]"]}})",
         {.action = 1, .filter = ".*", .domainType = 2, .domains = "*a.example"}},
        {R"({"action": {"type": "block"}})", {.action = 1, .domainType = 1}},
        {R"({})", {.domainType = 1}},
        {R"({"action": {"type": "css-display-none", "selector": ".ad"},
             "trigger": {"url-filter": ".*", "url-filter-is-case-sensitive": true}})",
         {.action = 2, .selector = ".ad", .filter = ".*", .filterSensitive = 1, .domainType = 3}},
        {R"({"action": {"type": "ignore-previous-rules"},
             "trigger": {"url-filter": "x", "url-filter-is-case-sensitive": false}})",
         {.action = 6, .filter = "x", .domainType = 3}},
        {R"({"action": {"type": "make-https"}, "trigger": {"url-filter-is-case-sensitive": 2.7}})",
         {.action = 8, .filterSensitive = 2, .domainType = 3}},
        {R"({"action": {"type": "notify", "selector": ""}, "trigger": {}})",
         {.selector = "", .domainType = 3}},
        {R"({"action": {}, "trigger": {"resource-type": ["document", "image"],
             "load-type": ["third-party"], "if-domain": ["*a.example", "b.example"],
             "unless-domain": ["c.example"]}})",
         {.resources = "document,image",
          .loads = "third-party",
          .domainType = 1,
          .domains = "*a.example,b.example"}},
        {R"({"trigger": {"resource-type": [], "unless-domain": ["c.example"]}})",
         {.resources = "", .domainType = 2, .domains = "c.example"}},
    };
    for (const auto& c : cases) {
        const auto rule = CustomRule::initWithSafariData(json::parse(c.object));
        ASSERT_TRUE(rule) << c.object;
        EXPECT_EQ(readFields(*rule), c.fields) << c.object;
        // Whatever the object, the read rule is a regular-expression custom rule that is active,
        // of type created and filtering by contains. It has no identifier, profile or name, so a
        // caller has to assign those.
        EXPECT_EQ(rule->regularExpression(), 1) << c.object;
        EXPECT_EQ(rule->blocker(), qm::BlockerType::custom) << c.object;
        EXPECT_EQ(rule->active(), 1);
        EXPECT_EQ(rule->ruleType(), qm::CustomRuleType::created);
        EXPECT_EQ(rule->filterInfo(), qm::FilterInfo::contains);
        EXPECT_FALSE(rule->ruleID() || rule->blockerProfileID() || rule->ruleName()) << c.object;
    }
}

TEST(CustomRuleSafariDataTest, WrongKindsFailTheRead)
{
    // Each object is either not a JSON object or has one field of the wrong kind, such as null, a
    // string where a list belongs, or a list with a non-string in it. The read then fails as a
    // whole instead of skipping that field. 1e300 fails even though 2.7 is accepted as 2.
    const char* objects[] = {
        R"([])",
        R"("rule")",
        R"({"action": []})",
        R"({"action": null})",
        R"({"trigger": "x"})",
        R"({"action": {"type": 1}})",
        R"({"action": {"type": "block", "selector": null}})",
        R"({"trigger": {"url-filter": 5}})",
        R"({"trigger": {"url-filter-is-case-sensitive": "yes"}})",
        R"({"trigger": {"url-filter-is-case-sensitive": 1e300}})",
        R"({"trigger": {"resource-type": "image"}})",
        R"({"trigger": {"load-type": ["first-party", 1]}})",
        R"({"trigger": {"if-domain": {"a": 1}}})",
        // Checked even where "if-domain" decides the websites.
        R"({"trigger": {"if-domain": ["a"], "unless-domain": [null]}})",
        R"({"trigger": {"unless-top-url": 7}})",
        R"({"trigger": {"if-top-url": ["^a", 1]}})",
    };
    for (const auto* object : objects) {
        EXPECT_FALSE(CustomRule::initWithSafariData(json::parse(object))) << object;
    }
}

TEST(CustomRuleSafariDataTest, DomainListFormReadsBack)
{
    // The rule is written with action 5, but the domain-list form does not bring that action back.
    // The read holds blockContent, so the expectation is switched to it before comparing, and
    // every other field must survive the trip.
    auto rule = makeRule({.action = 5,
                          .filter = "^https?://",
                          .resources = "document,image",
                          .loads = "third-party",
                          .domains = "*a.example,b.example",
                          .domainType = 2,
                          .filterSensitive = 1});
    const auto read = CustomRule::initWithSafariData(rule.convertToSafariData());
    ASSERT_TRUE(read);
    rule.setAction(qm::BlockerAction::blockContent);
    EXPECT_EQ(readFields(*read), readFields(rule));
    EXPECT_EQ(read->regularExpression(), 1);
}

} // namespace

namespace {

// The top-URL form reads back to a rule that writes the same object: every
// golden rule, whatever its action, lists and websites.
TEST(CustomRuleSafariDataTest, TheTopUrlFormReadsBackToTheSameRuleObject)
{
    for (const auto& golden : qmtest::topUrlGoldenRules()) {
        // Comparing the rewritten object instead of fields lets the reader choose any rule that
        // writes the same JSON. ASSERT_TRUE ends the test on a failed read before it is
        // dereferenced.
        const auto written = makeRule(golden.fields).convertToSafariData2();
        const auto read = CustomRule::initWithSafariData2(written);
        ASSERT_TRUE(read) << golden.name;
        EXPECT_EQ(read->convertToSafariData2(), written) << golden.name;
    }
}

TEST(CustomRuleSafariDataTest, ReadingTheTopUrlForm)
{
    struct Case {
        const char* object;
        ReadFields fields;
    };
    // Website patterns are recognised only in the exact shape the writer emits: ^[^:]+://+, an
    // optional ([^:/]+\.)? for a leading-star name, the host with escaped dots, then [:/]. An
    // unescaped dot, or any other shape in the list, keeps every entry as a pattern (domainType 4
    // or 5). The website action comes back only for if-top-url with url-filter ".*" and nothing
    // else. unless-top-url still gives domain names but keeps action 1, and a selector keeps 6.
    const Case cases[] = {
        // Website lists come back as the rule of their action.
        {R"({"action": {"type": "block"}, "trigger": {"url-filter": ".*",
             "if-top-url": ["^[^:]+://+([^:/]+\\.)?a\\.example[:/]", "^[^:]+://+b\\.example[:/]"]}})",
         {.action = 5, .filter = ".*", .domainType = 1, .domains = "*a.example,b.example"}},
        {R"({"action": {"type": "ignore-previous-rules"}, "trigger": {"url-filter": ".*",
             "if-top-url": ["^[^:]+://+a\\.example[:/]"]}})",
         {.action = 3, .filter = ".*", .domainType = 1, .domains = "a.example"}},
        {R"({"action": {"type": "make-https"}, "trigger": {"url-filter": ".*",
             "url-filter-is-case-sensitive": true, "if-top-url": ["^[^:]+://+a\\.example[:/]"]}})",
         {.action = 7,
          .filter = ".*",
          .filterSensitive = 1,
          .domainType = 1,
          .domains = "a.example"}},
        // Any other condition keeps the content action.
        {R"({"action": {"type": "block"}, "trigger": {"url-filter": ".*",
             "resource-type": ["image"], "if-top-url": ["^[^:]+://+a\\.example[:/]"]}})",
         {.action = 1,
          .filter = ".*",
          .resources = "image",
          .domainType = 1,
          .domains = "a.example"}},
        {R"({"action": {"type": "block"}, "trigger": {"url-filter": "ads",
             "if-top-url": ["^[^:]+://+a\\.example[:/]"]}})",
         {.action = 1, .filter = "ads", .domainType = 1, .domains = "a.example"}},
        {R"({"action": {"type": "block"}, "trigger": {"url-filter": ".*",
             "unless-top-url": ["^[^:]+://+a\\.example[:/]"]}})",
         {.action = 1, .filter = ".*", .domainType = 2, .domains = "a.example"}},
        {R"({"action": {"type": "ignore-previous-rules", "selector": ".x"},
             "trigger": {"url-filter": ".*", "if-top-url": ["^[^:]+://+a\\.example[:/]"]}})",
         {.action = 6, .selector = ".x", .filter = ".*", .domainType = 1, .domains = "a.example"}},
        // One pattern of another shape keeps them all as patterns.
        {R"({"action": {"type": "block-cookies"}, "trigger": {"url-filter": "x",
             "unless-top-url": ["^[^:]+://+a\\.example[:/]", "^https?://b/"]}})",
         {.action = 4,
          .filter = "x",
          .domainType = 5,
          .domains = "^[^:]+://+a\\.example[:/],^https?://b/"}},
        {R"({"action": {"type": "block"}, "trigger": {"url-filter": ".*",
             "if-top-url": ["^[^:]+://+a.example[:/]"]}})",
         {.action = 1, .filter = ".*", .domainType = 4, .domains = "^[^:]+://+a.example[:/]"}},
        // The domain-list form decides where it is given.
        {R"({"action": {"type": "block"}, "trigger": {"url-filter": ".*",
             "if-domain": ["c.example"], "if-top-url": ["^[^:]+://+a\\.example[:/]"]}})",
         {.action = 5, .filter = ".*", .domainType = 1, .domains = "c.example"}},
        {R"({"action": {"type": "block"}, "trigger": {"url-filter": ".*", "if-top-url": []}})",
         {.action = 1, .filter = ".*", .domainType = 3}},
    };
    // if-domain decides the sites over if-top-url and still restores action 5; an empty if-top-url
    // list counts as no site list, giving domainType 3.
    for (const auto& c : cases) {
        const auto rule = CustomRule::initWithSafariData2(json::parse(c.object));
        ASSERT_TRUE(rule) << c.object;
        EXPECT_EQ(readFields(*rule), c.fields) << c.object;
    }
    // The top-URL reader rejects the same wrong kinds as the first: a string in place of a list, a
    // non-string in a list, a numeric filter, and a top level that is not an object.
    for (const auto* object :
         {R"({"trigger": {"if-top-url": "^a"}})", R"({"trigger": {"unless-top-url": ["^a", 1]}})",
          R"({"trigger": {"url-filter": 5}})", R"([])"}) {
        EXPECT_FALSE(CustomRule::initWithSafariData2(json::parse(object))) << object;
    }
}

} // namespace
