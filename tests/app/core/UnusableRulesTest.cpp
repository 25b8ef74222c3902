/*
 * Tests turnOffUnusableRules, which sets active to 0 on usable-looking rules it cannot use and
 * returns them in input order. It catches rules with a type it does not know and rules with a
 * field longer than kMaxRuleFieldLength without asking anyone. It sends the remaining active rules
 * to a RuleChecker in a single run. FakeBrowser plays the checker, and syntaxCheckedFirst wraps
 * one so that rules syntaxVouchesForRule accepts skip it. The table of rule texts is also fed to
 * the real browserRuleChecker. addedAlone and rulesTurnedOffMessage pick and describe the rules to
 * tell the user about.
 */
#include "app/core/UnusableRules.h"

#include "model/ContentRuleSyntax.h"

#include <gtest/gtest.h>

namespace {

using qm::CustomRulePtr;
using Names = std::vector<std::string>;
using Checks = std::vector<std::optional<std::string>>;

// Every rule is blockContent with the given filter, so only the filter decides what the fake
// browser answers.
CustomRulePtr namedRule(const std::string& name, const std::string& filter, bool active = true)
{
    auto made = std::make_shared<qm::CustomRule>();
    made->setAction(qm::BlockerAction::blockContent);
    made->setRuleName(name);
    made->setFilter(filter);
    made->setActive(active ? 1 : 0);
    return made;
}

// A rule without a name shows as an empty string.
Names namesOf(const std::vector<CustomRulePtr>& rules)
{
    Names names;
    for (const auto& each : rules) {
        names.push_back(each->ruleName().value_or(""));
    }
    return names;
}

// Refuses every rule whose text holds "refused"; counts its runs and rules.
struct FakeBrowser {
    // Calls of the checker: a single call covers all rules sent in one pass.
    int runs = 0;
    // Total rule texts received over all runs.
    std::size_t judged = 0;
    // When false, every run answers std::nullopt, as a checker with no browser to ask.
    bool answers = true;

    qm::RuleChecker checker()
    {
        // Answers one entry per text, in the same order. std::nullopt accepts the rule; a string
        // is the refusal reason.
        return [this](const std::vector<std::string>& rules) -> std::optional<Checks> {
            ++runs;
            judged += rules.size();
            if (!answers) {
                return std::nullopt;
            }
            Checks checks;
            for (const auto& text : rules) {
                checks.push_back(text.find("refused") != std::string::npos
                                     ? std::optional<std::string>("Invalid regex")
                                     : std::nullopt);
            }
            return checks;
        };
    }
};

TEST(UnusableRulesTest, UnknownTypesAndRefusedRulesAreTurnedOffAfterOneRun)
{
    auto typed = namedRule("Typed", "ads");
    // The quoted "x" is a load type the code does not know, so "Typed" is turned off before the
    // browser is asked.
    typed->setLoads("third-party,\"x\"");
    const std::vector<CustomRulePtr> rules = {
        namedRule("Refused first", "refused-1"), namedRule("Good", "ads"), typed,
        namedRule("Off and refused", "refused-2", false), namedRule("Refused last", "refused-3")};
    FakeBrowser browser;

    const auto turnedOff = qm::turnOffUnusableRules(rules, browser.checker());

    EXPECT_EQ(namesOf(turnedOff), (Names{"Refused first", "Typed", "Refused last"}));
    EXPECT_EQ(browser.runs, 1);
    // Only "Refused first", "Good" and "Refused last" are sent: 3 texts in 1 run.
    EXPECT_EQ(browser.judged, 3u) << "neither the disabled rule nor the unknown type";
    for (const auto& each : rules) {
        // "Off and refused" ends at 0 as it started, but it is missing from the returned list
        // because it was never turned off here.
        EXPECT_EQ(each->active(), each->ruleName() == "Good" ? 1 : 0) << *each->ruleName();
    }
}

TEST(UnusableRulesTest, WithoutTheBrowsersJudgementOnlyUnknownTypesAreTurnedOff)
{
    const struct {
        const char* name;
        qm::RuleChecker check;
    } cases[] = {
        {"no answer", [](const std::vector<std::string>&) { return std::optional<Checks>(); }},
        {"too few answers",
         [](const std::vector<std::string>&) { return std::optional<Checks>(Checks{"refused"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto typed = namedRule("Typed", "ads");
        // This type list makes "Typed" unusable without the browser, so it is turned off whatever
        // the checker says.
        typed->setResources("image,video");
        const std::vector<CustomRulePtr> rules = {namedRule("Refused", "refused"), typed,
                                                  namedRule("Good", "ads")};
        EXPECT_EQ(namesOf(qm::turnOffUnusableRules(rules, c.check)), Names{"Typed"});
        EXPECT_EQ(rules[0]->active(), 1);
    }

    FakeBrowser browser;
    EXPECT_TRUE(
        qm::turnOffUnusableRules({namedRule("Off", "refused", false)}, browser.checker()).empty());
    // A batch with nothing active left to judge makes no checker call at all.
    EXPECT_EQ(browser.runs, 0) << "nothing to judge, no run";
}

TEST(UnusableRulesTest, OnlyRulesTheSyntaxCheckCannotVouchForGoToTheBrowser)
{
    // "ads" and "refused" pass the syntax check and are accepted without the browser. The "|" in
    // the other two sends them to the browser, which refuses only "refused|x". That gives judged =
    // 2 and one turned off.
    const std::vector<CustomRulePtr> rules = {
        namedRule("Plain", "ads"), namedRule("Refused", "refused|x"),
        namedRule("Doubtful", "ads|x"),
        // The fake would refuse it; vouched for, it never reaches the browser.
        namedRule("Vouched", "refused")};
    FakeBrowser browser;

    const auto turnedOff =
        qm::turnOffUnusableRules(rules, qm::syntaxCheckedFirst(browser.checker()));

    EXPECT_EQ(namesOf(turnedOff), (Names{"Refused"}));
    EXPECT_EQ(browser.runs, 1);
    EXPECT_EQ(browser.judged, 2u);

    FakeBrowser idle;
    EXPECT_TRUE(qm::turnOffUnusableRules({namedRule("Plain", "ads")},
                                         qm::syntaxCheckedFirst(idle.checker()))
                    .empty());
    EXPECT_EQ(idle.runs, 0) << "every rule vouched for, no run";

    FakeBrowser silent;
    silent.answers = false;
    // "{}" is not vouched for, so it reaches the checker, and the checker's std::nullopt comes
    // back unchanged.
    EXPECT_EQ(qm::syntaxCheckedFirst(silent.checker())({"{}"}), std::nullopt);
}

// A filter, selector or website far beyond any real rule's never reaches the
// browser: WebKit works on such a rule for minutes and gigabytes.
TEST(UnusableRulesTest, RulesWithOverlongFieldsAreTurnedOffWithoutTheBrowser)
{
    // A field exactly at the bound is kept and sent to the browser. One character more is turned
    // off without it, as is a filter of 4 << 20 = 4194304 characters.
    const auto longest = std::string(qm::kMaxRuleFieldLength, 'a');
    const auto beyond = longest + "a";
    const auto hideRule = [](const std::string& name, const std::string& selector) {
        // The filter ".*" keeps the hide rule's filter short, so only its selector is measured.
        auto made = namedRule(name, ".*");
        made->setAction(qm::BlockerAction::hideContent);
        made->setSelector(selector);
        return made;
    };
    const auto websiteRule = [](const std::string& name, const std::string& website) {
        auto made = namedRule(name, "ads");
        // The domains field is kMaxRuleFieldLength + 12 characters long, yet "Longest website" is
        // kept, because the bound applies to each website, not the whole field.
        made->setDomains("example.com," + website);
        made->setDomainType(qm::BlockerDomainType::specifiedPatterns);
        return made;
    };
    const std::vector<CustomRulePtr> rules = {
        namedRule("Longest filter", longest),
        namedRule("Long filter", beyond),
        namedRule("Megabytes", std::string(std::size_t{4} << 20, 'a')),
        hideRule("Longest selector", longest),
        hideRule("Long selector", beyond),
        websiteRule("Longest website", longest),
        websiteRule("Long website", beyond),
    };
    FakeBrowser browser;

    const auto turnedOff = qm::turnOffUnusableRules(rules, browser.checker());

    EXPECT_EQ(namesOf(turnedOff),
              (Names{"Long filter", "Megabytes", "Long selector", "Long website"}));
    // The three "Longest" rules are the only ones sent.
    EXPECT_EQ(browser.judged, 3u) << "only the rules within the bound";
    for (const auto& each : rules) {
        EXPECT_EQ(each->active(), each->ruleName()->starts_with("Longest") ? 1 : 0)
            << *each->ruleName();
    }
    // The message names the rules in turned-off order.
    const auto message = qm::rulesTurnedOffMessage(turnedOff);
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("Long filter, Megabytes, Long selector, Long website"),
              std::string::npos)
        << *message;
}

// In the table, each text is one rule judged alone. Vouched texts use only block,
// css-display-none, block-cookies and make-https with simple patterns. Regex features such as \d,
// {2}, \b, alternation or lookahead are not vouched, nor are mixed domain and top-URL conditions,
// uppercase or empty if-domain lists, and unknown members. Wrong value types and extra text around
// the object fail too. Surrounding whitespace and escaped characters are accepted. For a repeated
// key, only its last value is judged.
struct SyntaxCase {
    const char* rule;
    bool vouched;
};

// Rules and whether our syntax check vouches for them without the browser.
const SyntaxCase kSyntaxCases[] = {
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ads\\.example"}})j", true},
    {R"j({"action":{"selector":".ad, #banner","type":"css-display-none"},"trigger":{"if-domain":["*example.com","news.example.org"],"url-filter":".*"}})j",
     true},
    {R"j({"action":{"type":"block-cookies"},"trigger":{"load-type":["third-party"],"resource-type":["image","script"],"url-filter":"^https?://[a-z]+","url-filter-is-case-sensitive":true}})j",
     true},
    {R"j({"action":{"type":"make-https"},"trigger":{"unless-domain":["example.com"],"url-filter":"^http:"}})j",
     true},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"^https?://(www\\.)?example\\.com/ads/.*\\.js$"}})j",
     true},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"[0-9]+x[0-9]+[a-][\\]][a^](a)*b"}})j",
     true},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"a\\?b\\\\"}})j", true},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"\\d+"}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"a{2}"}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ad\\b"}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ads|tracker"}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"(?=ads)"}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"if-domain":["example.com"]}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"if-top-url":["^https?://([^/]+\\.)?example\\.com[:/]"],"url-filter":"ads"}})j",
     true},
    {R"j({"action":{"type":"block"},"trigger":{"unless-top-url":["a|b"],"url-filter":"ads"}})j",
     false},
    {R"j({"action":{"type":"block"},"trigger":{"if-domain":["example.com"],"if-top-url":["^https:"],"url-filter":"ads"}})j",
     false},
    {R"j({"action":{"type":"block"},"trigger":{"if-domain":["example.com"],"unless-domain":["example.org"],"url-filter":"ads"}})j",
     false},
    {R"j({"action":{"type":"block"},"trigger":{"if-domain":["Example.com"],"url-filter":"ads"}})j",
     false},
    {R"j({"action":{"type":"block"},"trigger":{"if-domain":[],"url-filter":"ads"}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"resource-type":["fetch"],"url-filter":"ads"}})j",
     false},
    {R"j({"action":{"type":"notify"},"trigger":{"url-filter":"ads"}})j", false},
    {R"j({"action":{"selector":".ad","type":"block"},"trigger":{"url-filter":"ads"}})j", false},
    {R"j({"action":{"type":"css-display-none"},"trigger":{"url-filter":"ads"}})j", false},
    {R"j({"action":{"selector":"a:hover","type":"css-display-none"},"trigger":{"url-filter":"ads"}})j",
     false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ads"},"id":1})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ads"})j", false},
    // A repeated key: its last value counts, and once.
    {R"j({"action":{"type":"notify","type":"block"},"trigger":{"url-filter":"ads"}})j", true},
    {R"j({"action":{"type":"block","type":"notify"},"trigger":{"url-filter":"ads"}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ads|x","url-filter":"ads"}})j", true},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ads","url-filter":"ads|x"}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"if-domain":["Example.com"],"if-domain":["example.com"],"url-filter":"ads"}})j",
     true},
    {R"j({"action":{"type":"notify"},"trigger":{"url-filter":"ads"},"action":{"type":"block"}})j",
     true},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ads"},"action":{"type":"notify"}})j",
     false},
    {R"j({"action":{"type":{"id":1},"type":"block"},"trigger":{"url-filter":"ads"}})j", true},
    {R"j({"action":{"type":"block"},"trigger":{"if-domain":[[{"a":[1]}]],"if-domain":["example.com"],"url-filter":"ads"}})j",
     true},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ads"},"trigger":[]})j", false},
    {R"j({"action":{"type":"block","id":1},"trigger":{"url-filter":"ads"},"action":{"type":"block"}})j",
     true},
    // Objects, arrays, numbers and null where a string or a list is expected.
    {R"j({"action":{"type":{"type":"block"}},"trigger":{"url-filter":"ads"}})j", false},
    {R"j({"action":{"type":["block"]},"trigger":{"url-filter":"ads"}})j", false},
    {R"j({"action":{"type":null},"trigger":{"url-filter":"ads"}})j", false},
    {R"j({"action":{"selector":[".ad"],"type":"css-display-none"},"trigger":{"url-filter":".*"}})j",
     false},
    {R"j({"action":[{"type":"block"}],"trigger":{"url-filter":"ads"}})j", false},
    {R"j({"action":"block","trigger":{"url-filter":"ads"}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":{"url-filter":"ads"}}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":["ads"]}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":1}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ads","url-filter-is-case-sensitive":"true"}})j",
     false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ads","url-filter-is-case-sensitive":null}})j",
     false},
    {R"j({"action":{"type":"block"},"trigger":{"if-domain":"example.com","url-filter":"ads"}})j",
     false},
    {R"j({"action":{"type":"block"},"trigger":{"if-domain":[["example.com"]],"url-filter":"ads"}})j",
     false},
    {R"j({"action":{"type":"block"},"trigger":{"if-domain":["example.com",{"if-domain":"x"}],"url-filter":"ads"}})j",
     false},
    {R"j({"action":{"type":"block"},"trigger":{"resource-type":["image",null],"url-filter":"ads"}})j",
     false},
    {R"j({"action":{"type":"block"},"trigger":{"if-domain":[1.5],"url-filter":"ads"}})j", false},
    // Empty objects, members that the browser does not know, other texts.
    {R"j({"action":{},"trigger":{"url-filter":"ads"}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{}})j", false},
    {R"j({"action":{"type":"block","id":1},"trigger":{"url-filter":"ads"}})j", false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ads","url-filter\u0000":"x"}})j",
     false},
    {R"j([{"action":{"type":"block"},"trigger":{"url-filter":"ads"}}])j", false},
    {R"j("{\"action\":{\"type\":\"block\"},\"trigger\":{\"url-filter\":\"ads\"}}")j", false},
    {"", false},
    {"null", false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ads"}} x)j", false},
    {R"j({"action":{"type":"block"},"trigger":{"url-filter":"ads"}}{})j", false},
    {" {\"action\":{\"type\":\"block\"},\"trigger\":{\"url-filter\":\"ads\"}}\n", true},
    // Escaped characters in keys and values.
    {R"j({"action":{"type":"block"},"trigger":{"url\u002dfilter":"ads"}})j", true},
    {R"j({"\u0061ction":{"type":"bl\u006fck"},"trigger":{"url-filter":"ads"}})j", true},
};

TEST(UnusableRulesTest, TheSyntaxCheckVouchesOnlyForRulesOfTheBrowsersSubset)
{
    for (const auto& each : kSyntaxCases) {
        // Only the syntax check runs here; no browser is involved.
        EXPECT_EQ(qm::syntaxVouchesForRule(each.rule), each.vouched) << each.rule;
    }
}

// What the syntax check vouches for never reaches the browser: WebKit must
// take every such rule, or a refused rule would be stored turned on.
TEST(UnusableRulesTest, TheBrowserTakesEveryRuleTheSyntaxCheckVouchesFor)
{
    std::vector<std::string> vouched;
    for (const auto& each : kSyntaxCases) {
        if (each.vouched) {
            vouched.emplace_back(each.rule);
        }
    }
    // This needs a real browser: the ASSERT stops the test if the checker answers std::nullopt.
    const auto checks = qm::browserRuleChecker()(vouched);
    ASSERT_TRUE(checks) << "no browser to ask";
    ASSERT_EQ(checks->size(), vouched.size());
    for (std::size_t index = 0; index < vouched.size(); ++index) {
        // Every vouched text must come back accepted at its own index, or a rule that skipped the
        // browser would be stored turned on.
        EXPECT_EQ((*checks)[index], std::nullopt) << vouched[index];
    }
}

TEST(UnusableRulesTest, OnlyRulesAddedAloneCountAmongTheTurnedOff)
{
    const auto first = namedRule("First", "ads");
    const auto merged = namedRule("Merged", "ads");
    const auto last = namedRule("Last", "ads");
    // Only rules of the first list that also appear in the second are kept, in the first list's
    // order. "Merged" is missing from the second and "Other" from the first, so neither is named.
    EXPECT_EQ(
        namesOf(qm::addedAlone({first, merged, last}, {last, namedRule("Other", "ads"), first})),
        (Names{"First", "Last"}));
}

TEST(UnusableRulesTest, TheAlertNamesTheFirstTenRules)
{
    // An empty list gives no message, and one rule gets the singular wording.
    EXPECT_EQ(qm::rulesTurnedOffMessage({}), std::nullopt);
    EXPECT_EQ(qm::rulesTurnedOffMessage({namedRule("One", "ads")}),
              "One rule the browser can't use was added turned off: One");
    std::vector<CustomRulePtr> many;
    for (int index = 1; index <= 11; ++index) {
        many.push_back(namedRule("R" + std::to_string(index), "ads"));
    }
    // Exactly ten rules are all named, with no ellipsis.
    EXPECT_EQ(qm::rulesTurnedOffMessage({many.begin(), many.begin() + 10}),
              "10 rules the browser can't use were added turned off: "
              "R1, R2, R3, R4, R5, R6, R7, R8, R9, R10");
    // With eleven rules, the count shows 11 but only R1 to R10 are named, followed by "…".
    EXPECT_EQ(qm::rulesTurnedOffMessage(many),
              "11 rules the browser can't use were added turned off: "
              "R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, …");
}

} // namespace
