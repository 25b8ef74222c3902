/*
 * Tests the writer that turns a profile's stored rules into the browser's JSON rule list. Rules
 * are stored through the test support helpers and written or built from a SWProfileDatabase. The
 * text is then compared exactly and passed to the browser compiler, whose reply must match the
 * element count. Cases cover the empty-store placeholder, de-duplication by key, the fixed action
 * order, the limit and its dependence on the system version, invalid UTF-8 and an empty profile
 * ID. A seeded run over 3,000 generated rows rebuilds the expected list independently, and a
 * separate test compiles the model's fixtures.
 */
#include "compiler/RuleListWriter.h"

#include "CompilerTestSupport.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/System.h"
#include "storage/SWProfileDatabase.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>
#include <set>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using qm::BlockerAction;
using qm::RuleListWriter;
using qm::SWProfileRule;
using qmtest::makeProfileRule;

constexpr const char* kWrittenProfileID = "p1";
// Exact text expected when there is nothing to list, both for an empty store and for an empty
// profile ID; the list still holds one element.
constexpr const char* kPlaceholderList =
    R"([{"action":{"type":"block"},"trigger":{"url-filter":"ockit.svg"}}])";

class RuleListWriterTest : public testing::Test {
protected:
    // Stores the rules, writes the profile's list and returns the file's text;
    // every list written must be one the browser compiles.
    std::string writeList(const std::vector<SWProfileRule>& rules,
                          std::optional<std::size_t> limit = std::nullopt)
    {
        qmtest::addProfileRules(kWrittenProfileID, rules);
        qm::SWProfileDatabase profileDatabase(kWrittenProfileID);
        // Without a limit the two-argument overload runs, so its own default is what gets
        // exercised.
        const auto error =
            limit ? RuleListWriter::writeBlockerRules(kWrittenProfileID, profileDatabase, *limit)
                  : RuleListWriter::writeBlockerRules(kWrittenProfileID, profileDatabase);
        EXPECT_EQ(error, std::nullopt);
        const auto file = qmtest::ruleListFile(kWrittenProfileID);
        // A missing file reads as "<missing>", which fails to parse and is then reported by the
        // array check.
        const auto text =
            platform::readFileText(file, platform::kMaxRuleListFileSize).value_or("<missing>");
        // Parsing with exceptions off yields a discarded value on bad JSON, so a malformed file
        // fails the is_array check with the text shown instead of aborting the test.
        const auto list = json::parse(text, nullptr, false);
        EXPECT_TRUE(list.is_array()) << text;
        if (list.is_array()) {
            // The compiler must answer "OK" with the same count as the parsed elements; for the
            // placeholder that is "OK 1\n".
            EXPECT_EQ(qmtest::browserCompile(file), "OK " + std::to_string(list.size()) + "\n");
        }
        return text;
    }

    static std::vector<std::string> urlFilters(const std::string& text)
    {
        std::vector<std::string> filters;
        for (const auto& rule : json::parse(text)) {
            filters.push_back(rule["trigger"].value("url-filter", "<none>"));
        }
        return filters;
    }

    // Held for the fixture's lifetime, so it spans every rule stored and file written in one test.
    qmtest::ScopedHome m_home;
};

TEST_F(RuleListWriterTest, EmptyStoreGivesTheOneRulePlaceholder)
{
    EXPECT_EQ(writeList({}), kPlaceholderList);
}

TEST_F(RuleListWriterTest, OneElementPerIdentityKey)
{
    auto adsFamily = makeProfileRule(BlockerAction::blockContent, "ads\\.example");
    adsFamily.setRuleID("ad");
    adsFamily.setBlocker(qm::BlockerType::ads);
    // The copies below differ only in rule ID, blocker type and, for the last, filter sensitivity;
    // the single block element expected shows none of these separates them.
    auto trackingFamily = adsFamily;
    trackingFamily.setRuleID("tr");
    trackingFamily.setBlocker(qm::BlockerType::tracking);
    auto caseSensitive = adsFamily;
    caseSensitive.setRuleID("c0ffee");
    caseSensitive.setBlocker(qm::BlockerType::custom);
    caseSensitive.setFilterSensitive(1);
    // Same filter but a different action with a selector, so it is kept apart and becomes the
    // second element.
    const auto hide = makeProfileRule(BlockerAction::hideContent, "ads\\.example", ".ad");

    const auto list = json::parse(writeList({adsFamily, trackingFamily, caseSensitive, hide}));
    EXPECT_EQ(list, json::parse(R"([
        {"action": {"type": "block"}, "trigger": {"url-filter": "ads\\.example"}},
        {"action": {"type": "css-display-none", "selector": ".ad"},
         "trigger": {"url-filter": "ads\\.example"}}
    ])"));
}

TEST_F(RuleListWriterTest, RulesAreWalkedByActionWhateverTheirStoredOrder)
{
    std::vector<SWProfileRule> rules;
    // Stored in reverse, actions 9 down to 0; the output order 5, 1, 4, 2, 3, 6, 7, 8 is the
    // writer's own walk, and actions 0 and 9 produce no element. Only action 2 is given a
    // selector.
    for (const int action : {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}) {
        rules.push_back(makeProfileRule(static_cast<BlockerAction>(action),
                                        "action-" + std::to_string(action),
                                        action == 2 ? qm::OptString(".x") : std::nullopt));
    }
    EXPECT_EQ(urlFilters(writeList(rules)),
              (std::vector<std::string>{"action-5", "action-1", "action-4", "action-2", "action-3",
                                        "action-6", "action-7", "action-8"}));
}

TEST_F(RuleListWriterTest, RulesPastTheLimitAreDropped)
{
    const auto rule = [](BlockerAction action, const char* filter) {
        return makeProfileRule(action, filter);
    };
    auto dropped = rule(BlockerAction::blockContent, "d");
    auto droppedAgain = dropped;
    droppedAgain.setRuleID("again");
    const std::vector<SWProfileRule> rules{
        rule(BlockerAction::secureContent, "h"),
        rule(BlockerAction::blockContent, "c"),
        dropped,
        rule(BlockerAction::blockContent, "b"),
        rule(BlockerAction::blockWebsites, "a"),
        droppedAgain,
    };
    // The walk puts blockWebsites "a" first, then blockContent, where "b" precedes "c" though
    // stored after it; the limit of 3 cuts "d", its copy under another rule ID, and secureContent
    // "h".
    EXPECT_EQ(urlFilters(writeList(rules, 3)), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RuleListWriterTest, LimitFollowsTheSystemVersion)
{
    // Versions below 11.5 get 50,000 and 11.5 onward 150,000; 11.4.9 and 11.5.0 sit on either side
    // of that boundary.
    const std::pair<platform::OperatingSystemVersion, std::size_t> cases[] = {
        {{10, 15, 7}, 50'000}, {{11, 4, 9}, 50'000},  {{11, 5, 0}, 150'000},
        {{12, 0, 0}, 150'000}, {{14, 0, 0}, 150'000},
    };
    for (const auto& [version, limit] : cases) {
        // The override lives for one loop pass, so each case reads the limit under its own
        // version.
        const platform::ScopedSystemOverride system({.operatingSystemVersion = version});
        EXPECT_EQ(RuleListWriter::blockerRulesLimit(), limit) << version.minorVersion;
    }
}

TEST_F(RuleListWriterTest, InvalidUtf8IsReplacedAndTheListStillWritten)
{
    // The first write leaves a file from other rows; removing them makes the next write's only row
    // the invalid one, so index 0 below is that row and the older file must have been replaced.
    writeList({makeProfileRule(BlockerAction::blockContent, "older")});
    EXPECT_STORED(qm::SWProfileDatabase(kWrittenProfileID).removeAllProfileRules());

    const auto text = writeList({makeProfileRule(BlockerAction::hideContent, ".*", "a\xff")});
    // The lone 0xFF byte is not valid UTF-8 and comes out as the three-byte encoding of U+FFFD,
    // the replacement character.
    EXPECT_EQ(json::parse(text)[0]["action"]["selector"], "a\xEF\xBF\xBD");
}

TEST_F(RuleListWriterTest, EmptyProfileIDIsLoggedAsAFault)
{
    const platform::LogCapture log;
    qm::SWProfileDatabase profileDatabase("");
    // An empty profile ID is not returned as an error; it is only logged, and the placeholder is
    // still written for that ID.
    EXPECT_EQ(RuleListWriter::writeBlockerRules("", profileDatabase), std::nullopt);

    EXPECT_TRUE(log.contains("Fault: empty blockerProfileID ...."));
    EXPECT_EQ(platform::readFileText(qmtest::ruleListFile(""), platform::kMaxRuleListFileSize),
              kPlaceholderList);
}

// Rows of every kind drawn from a table of field values, with many ties on
// the filter, repeated keys and text that needs escaping, converting or
// replacing: the list is, byte for byte, what the rows' own tree form gives
// through the JSON library when walked and de-duplicated the same way.
TEST_F(RuleListWriterTest, ListIsTheTreeFormOfTheFirstRowOfEachKey)
{
    const std::vector<qm::OptString> selectors = {std::nullopt, "", ".ad", "a\"b", "x\xff"};
    // Literals are split where letters after a hex escape would otherwise be read as more hex
    // digits; others carry a quote, a backslash, a control byte or a lone 0xFF so escaping and
    // replacement are exercised.
    const std::vector<qm::OptString> filters = {std::nullopt,
                                                ".*",
                                                "ads",
                                                "b\xC3\xBC"
                                                "cher",
                                                "a\\b\x01",
                                                ""};
    const std::vector<qm::OptString> lists = {std::nullopt, "", "script,,image", "third-party"};
    const std::vector<qm::OptString> websites = {std::nullopt,
                                                 "",
                                                 "*a.example,b.example",
                                                 ",x.example",
                                                 "b\xC3\xBC"
                                                 "cher.example",
                                                 "*a+b(c).example",
                                                 "^https://a\\.example/"};
    std::vector<SWProfileRule> rules;
    std::uint32_t seed = 7;
    // A linear congruential generator with a fixed seed, so every run builds the same rows; the
    // low 8 bits are dropped before the modulus. First call with size 3: seed becomes 3429651764,
    // shifted 13397077, giving rule ID "r1".
    const auto pick = [&](std::size_t size) {
        seed = seed * 1'103'515'245u + 12'345u;
        return (seed >> 8) % size;
    };
    for (int i = 0; i < 3'000; ++i) {
        SWProfileRule rule;
        rule.setRuleID("r" + std::to_string(pick(3)));
        // Values 0 to 9 include the two actions the writer leaves out.
        rule.setAction(static_cast<BlockerAction>(pick(10)));
        rule.setSelector(selectors[pick(selectors.size())]);
        rule.setFilter(filters[pick(filters.size())]);
        rule.setResources(lists[pick(lists.size())]);
        rule.setLoads(lists[pick(lists.size())]);
        rule.setDomainType(static_cast<qm::BlockerDomainType>(pick(7)));
        rule.setDomains(websites[pick(websites.size())]);
        rule.setFilterSensitive(static_cast<std::int64_t>(pick(3)));
        rules.push_back(std::move(rule));
    }
    qmtest::addProfileRules(kWrittenProfileID, rules);
    qm::SWProfileDatabase profileDatabase(kWrittenProfileID);

    // 150,000 exceeds the 3,000 rows so nothing is cut, while 40 is far below the distinct keys
    // asserted below, so truncation is checked.
    for (const std::size_t limit : {std::size_t{150'000}, std::size_t{40}}) {
        json expected = json::array();
        std::set<std::string> keys;
        // Same order as the writer's walk shown in the ordering test.
        for (const int action : {5, 1, 4, 2, 3, 6, 7, 8}) {
            const auto stored =
                profileDatabase.getProfileRulesByAction(static_cast<BlockerAction>(action)).value();
            for (const auto& rule : stored) {
                // Keys are recorded even past the limit and across actions, so a key seen under an
                // earlier action suppresses later rows, and keys.size() counts every distinct key.
                if (keys.insert(rule.computeHash()).second && expected.size() < limit) {
                    expected.push_back(rule.convertToSafariData2());
                }
            }
        }
        // More than 300 distinct keys ensures the limit of 40 really truncates.
        ASSERT_GT(keys.size(), 300u);
        const auto list = RuleListWriter::makeRuleList(profileDatabase, limit);
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ(list->count, expected.size());
        // Compact output, non-ASCII left unescaped and invalid UTF-8 replaced rather than
        // throwing; the writer's text must match this byte for byte.
        EXPECT_EQ(list->text, expected.dump(-1, ' ', false, json::error_handler_t::replace));
    }
}

// The golden lists of the model's tests are lists the browser takes.
TEST(RuleListFixturesTest, EveryFixtureCompiles)
{
    int fixtures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QM_MODEL_FIXTURES_DIR)) {
        // Only .json files count; anything else in the folder is skipped.
        if (entry.path().extension() != ".json") {
            continue;
        }
        ++fixtures;
        const auto list =
            json::parse(*platform::readFileText(entry.path(), platform::kMaxRuleListFileSize));
        EXPECT_EQ(qmtest::browserCompile(entry.path()), "OK " + std::to_string(list.size()) + "\n")
            << entry.path();
    }
    // Keeps a wrong or empty folder from letting the loop pass without checking anything.
    EXPECT_GT(fixtures, 0);
}

} // namespace
