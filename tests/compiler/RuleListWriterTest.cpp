#include "compiler/RuleListWriter.h"

#include "CompilerTestSupport.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/System.h"
#include "storage/SWProfileDatabase.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using qm::BlockerAction;
using qm::RuleListWriter;
using qm::SWProfileRule;
using qmtest::makeProfileRule;

constexpr const char* kProfileID = "p1";
constexpr const char* kPlaceholderList =
    R"([{"action":{"type":"block"},"trigger":{"url-filter":"ockit.svg"}}])";

class RuleListWriterTest : public testing::Test {
protected:
    // Stores the rules, writes the profile's list and returns the file's text;
    // every list written must be one the browser compiles.
    std::string writeList(const std::vector<SWProfileRule>& rules,
                          std::optional<std::size_t> limit = std::nullopt)
    {
        qmtest::addProfileRules(kProfileID, rules);
        qm::SWProfileDatabase profileDatabase(kProfileID);
        if (limit) {
            RuleListWriter::writeBlockerRules(kProfileID, profileDatabase, *limit);
        } else {
            RuleListWriter::writeBlockerRules(kProfileID, profileDatabase);
        }
        const auto file = qmtest::ruleListFile(kProfileID);
        const auto text = platform::readFileText(file).value_or("<missing>");
        const auto list = json::parse(text, nullptr, false);
        EXPECT_TRUE(list.is_array()) << text;
        if (list.is_array()) {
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
    auto trackingFamily = adsFamily;
    trackingFamily.setRuleID("tr");
    trackingFamily.setBlocker(qm::BlockerType::tracking);
    auto caseSensitive = adsFamily;
    caseSensitive.setRuleID("c0ffee");
    caseSensitive.setBlocker(qm::BlockerType::custom);
    caseSensitive.setFilterSensitive(1);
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
    EXPECT_EQ(urlFilters(writeList(rules, 3)), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RuleListWriterTest, LimitFollowsTheSystemVersion)
{
    const std::pair<platform::OperatingSystemVersion, std::size_t> cases[] = {
        {{10, 15, 7}, 50'000}, {{11, 4, 9}, 50'000},  {{11, 5, 0}, 150'000},
        {{12, 0, 0}, 150'000}, {{14, 0, 0}, 150'000},
    };
    for (const auto& [version, limit] : cases) {
        const platform::ScopedSystemOverride system({.operatingSystemVersion = version});
        EXPECT_EQ(RuleListWriter::blockerRulesLimit(), limit) << version.minorVersion;
    }
}

TEST_F(RuleListWriterTest, InvalidUtf8IsReplacedAndTheListStillWritten)
{
    writeList({makeProfileRule(BlockerAction::blockContent, "older")});
    qm::SWProfileDatabase(kProfileID).removeAllProfileRules();

    const auto text = writeList({makeProfileRule(BlockerAction::hideContent, ".*", "a\xff")});
    EXPECT_EQ(json::parse(text)[0]["action"]["selector"], "a\xEF\xBF\xBD");
}

TEST_F(RuleListWriterTest, EmptyProfileIDIsLoggedAsAFault)
{
    const platform::LogCapture log;
    qm::SWProfileDatabase profileDatabase("");
    RuleListWriter::writeBlockerRules("", profileDatabase);

    EXPECT_TRUE(log.contains("Fault: empty blockerProfileID ...."));
    EXPECT_EQ(platform::readFileText(qmtest::ruleListFile("")), kPlaceholderList);
}

// The golden lists of the model's tests are lists the browser takes.
TEST(RuleListFixturesTest, EveryFixtureCompiles)
{
    int fixtures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QM_MODEL_FIXTURES_DIR)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        ++fixtures;
        const auto list = json::parse(*platform::readFileText(entry.path()));
        EXPECT_EQ(qmtest::browserCompile(entry.path()), "OK " + std::to_string(list.size()) + "\n")
            << entry.path();
    }
    EXPECT_GT(fixtures, 0);
}

} // namespace
