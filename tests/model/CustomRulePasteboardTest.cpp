/*
 * Round-trips custom rules through the pasteboard encoding. customRulesPasteboardData turns a list
 * of rules into one binary property list. customRulesFromPasteboardData reads rules back from any
 * bytes: an array whose items are single-rule archives. The reader keeps order and drops any item
 * it cannot turn into a valid rule. It returns nothing for a payload that is not such an array or
 * holds too many items. Helpers build rules with distinctive fields and assemble payloads by hand
 * to drive the reader past each check.
 */
#include "model/CustomRulePasteboard.h"

#include "model/BlockerProfile.h"
#include "platform/KeyedArchive.h"
#include "platform/Log.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using platform::PlistArray;
using platform::PlistData;
using platform::PlistValue;
using qm::BlockerAction;
using qm::CustomRule;
using qm::CustomRulePtr;

// The name feeds both ruleName and the ID, so results can be checked by name alone.
CustomRulePtr rule(const std::string& name, BlockerAction action = BlockerAction::blockContent,
                   std::string filter = "ads")
{
    auto made = std::make_shared<CustomRule>();
    made->setRuleID("id-" + name);
    made->setBlockerProfileID("defaultProfile");
    made->setRuleName(name);
    made->setAction(action);
    made->setFilter(std::move(filter));
    made->setDomains("a.example,*b.example");
    return made;
}

// One rule's archive in the form the writer stores in each array item.
PlistData pasteboardArchiveOf(const CustomRule& rule)
{
    return *rule.pasteboardPropertyListForType(CustomRule::kPasteboardType);
}

PlistData payloadOf(PlistArray items)
{
    return *PlistValue(std::move(items)).toBinary();
}

std::vector<std::string> namesOf(const std::vector<CustomRulePtr>& rules)
{
    std::vector<std::string> names;
    for (const auto& each : rules) {
        names.push_back(each->ruleName().value_or("?"));
    }
    return names;
}

TEST(CustomRulePasteboardTest, RulesComeBackInOrderWithEveryField)
{
    const std::vector<CustomRulePtr> copied{rule("one"), rule("two", BlockerAction::blockWebsites)};
    copied[1]->setActive(0);
    const auto payload = qm::customRulesPasteboardData(copied);
    ASSERT_TRUE(payload);

    const auto pasted = qm::customRulesFromPasteboardData(*payload);
    ASSERT_EQ(pasted.size(), 2u);
    for (std::size_t i = 0; i < pasted.size(); ++i) {
        // ruleID is checked apart from isEqual. The second rule differs in action and active flag,
        // so defaults alone cannot pass.
        EXPECT_TRUE(pasted[i]->isEqual(*copied[i])) << i;
        EXPECT_EQ(pasted[i]->ruleID(), copied[i]->ruleID());
    }
}

TEST(CustomRulePasteboardTest, AtMost999RulesAreCopied)
{
    // 999 is the limit: the writer takes 999 and returns nothing for 1,000, and the reader keeps
    // all 999.
    std::vector<CustomRulePtr> rules(999, rule("same"));
    const auto full = qm::customRulesPasteboardData(rules);
    ASSERT_TRUE(full);
    EXPECT_EQ(qm::customRulesFromPasteboardData(*full).size(), 999u);
    rules.push_back(rule("one too many"));
    EXPECT_FALSE(qm::customRulesPasteboardData(rules));
}

TEST(CustomRulePasteboardTest, HostilePayloadsPasteNothingOfTheirs)
{
    // good, a valid rule, follows each bad item, so a case also shows that one bad item costs only
    // itself.
    const auto good = pasteboardArchiveOf(*rule("good"));
    auto unknownAction = rule("unknown action");
    unknownAction->setAction(static_cast<BlockerAction>(9));
    auto noAction = rule("no action");
    noAction->setAction(static_cast<BlockerAction>(0));
    const auto profile = *platform::KeyedArchiver::archivedData(qm::BlockerProfile());
    const auto twoInOne =
        *PlistValue(PlistArray{platform::KeyedArchiver::archivedValue(*rule("a")),
                               platform::KeyedArchiver::archivedValue(*rule("b"))})
             .toBinary();
    // 1,000 valid items are refused as a whole.
    PlistArray tooMany(1'000, PlistValue(good));
    // Small items: the count alone refuses them.
    PlistArray hundredThousand(100'000, PlistValue(PlistData{0}));

    const struct {
        const char* what;
        PlistData payload;
        std::vector<std::string> names;
    } cases[] = {
        {"garbage", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'}, {}},
        {"empty", {}, {}},
        {"a dictionary, not an array",
         *PlistValue(platform::PlistDictionary{{"x", 1}}).toBinary(),
         {}},
        {"one bare archive, not in an array", good, {}},
        {"an item of another class", payloadOf({PlistValue(profile), PlistValue(good)}), {"good"}},
        {"two rules in one item", payloadOf({PlistValue(twoInOne), PlistValue(good)}), {"good"}},
        {"an item that is no data", payloadOf({PlistValue("text"), PlistValue(good)}), {"good"}},
        {"garbage data in an item",
         payloadOf({PlistValue(PlistData{1, 2, 3}), PlistValue(good)}),
         {"good"}},
        {"actions outside 1-8",
         payloadOf({PlistValue(pasteboardArchiveOf(*unknownAction)),
                    PlistValue(pasteboardArchiveOf(*noAction)), PlistValue(good)}),
         {"good"}},
        {"1,000 items", payloadOf(std::move(tooMany)), {}},
        {"100,000 items", payloadOf(std::move(hundredThousand)), {}},
    };
    // A malformed container or too many items yield no rules at all.
    for (const auto& c : cases) {
        EXPECT_EQ(namesOf(qm::customRulesFromPasteboardData(c.payload)), c.names) << c.what;
    }
}

TEST(CustomRulePasteboardTest, AFilterThatDoesNotCompileIsLeftOutAndLogged)
{
    platform::LogCapture log;
    // Of these filters only "ad(s", with its unbalanced parenthesis, fails to compile as a regular
    // expression.
    const auto payload = *qm::customRulesPasteboardData(
        {rule("broken", BlockerAction::blockContent, "ad(s"),
         rule("any URL", BlockerAction::blockWebsites, ".*"),
         rule("pattern", BlockerAction::hideContent, "^https?://ads\\.")});
    EXPECT_EQ(namesOf(qm::customRulesFromPasteboardData(payload)),
              (std::vector<std::string>{"any URL", "pattern"}));
    // The check only looks for a log message containing "does not compile".
    bool logged = false;
    for (const auto& entry : log.entries()) {
        logged = logged || entry.message.find("does not compile") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

} // namespace
