/*
 * Exercises a per-profile rule store kept in an SQLite file named "profile_<identifier>_data" in
 * the group container's ".Profiles" folder. Each test builds rules with compiled() and writes them
 * through a SWProfileDatabase. It then checks the result through the store's own queries, through
 * SQL run straight on the file, or through captured log lines. keys() flattens the rules read back
 * into "ruleID/blocker/action/filter" strings, so content and order compare in one matcher. The
 * fixture's ScopedHome gives each test its own home, so files one test makes are absent in the
 * next.
 */
#include "storage/SWProfileDatabase.h"

#include "StorageTestSupport.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <sqlite3.h>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::BlockerAction;
using qm::BlockerDomainType;
using qm::BlockerType;
using qm::OptString;
using qm::SWProfileDatabase;
using qm::SWProfileRule;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

fs::path profilesFolder()
{
    // The group container lookup is dereferenced without a check, so these tests need it to
    // resolve under the scoped home.
    return *platform::groupContainer(platform::Bundle::kGroupIdentifier) / ".Profiles";
}

// Blocker and action are given as raw numbers and cast, matching the numbers keys() prints; every
// field not set here keeps the rule's default.
SWProfileRule compiled(std::string ruleID, int blocker, int action, OptString filter)
{
    SWProfileRule rule;
    rule.setRuleID(std::move(ruleID));
    rule.setBlocker(static_cast<BlockerType>(blocker));
    rule.setAction(static_cast<BlockerAction>(action));
    rule.setFilter(std::move(filter));
    return rule;
}

// "ruleID/blocker/action/filter" of each rule.
std::vector<std::string> keys(const std::vector<SWProfileRule>& rules)
{
    std::vector<std::string> result;
    for (const auto& rule : rules) {
        // An absent filter prints "nil", while an empty one leaves nothing after the last slash.
        // Rules read back from the store come out empty, so "ad/1/1/" below is a row that was
        // stored with no filter.
        result.push_back(rule.ruleID() + "/" + std::to_string(qm::rawValue(rule.blocker())) + "/" +
                         std::to_string(qm::rawValue(rule.action())) + "/" +
                         rule.filter().value_or("nil"));
    }
    return result;
}

class SWProfileDatabaseTest : public testing::Test {
protected:
    qmtest::ScopedHome m_home;
};

TEST_F(SWProfileDatabaseTest, FirstUseCopiesTheTemplate)
{
    // Capture starts before construction so the messages of creating the file are caught; these
    // two lines must be the only ones.
    platform::LogCapture log;
    SWProfileDatabase store("defaultProfile");
    EXPECT_THAT(log.messages(), ElementsAre("Adding profiles database ...",
                                            "Filename: profile_defaultProfile_data"));
    EXPECT_TRUE(fs::is_regular_file(profilesFolder() / "profile_defaultProfile_data"));
    EXPECT_EQ(store.queue().label(), "com.kestrelmoor.osx.Quillmere.ProfileDatabaseQueue");
    EXPECT_EQ(store.getProfileRulesCount(), 0);
}

TEST_F(SWProfileDatabaseTest, AbsentTextsAreStoredAsNullAndReadAsEmpty)
{
    SWProfileDatabase store("1a2b3c4d5e");
    // One rule has every text column set and the other has none, so NULL storage and a full round
    // trip are both checked in one write.
    auto full = compiled("ad", 1, 2, ".*");
    full.setSelector(".ad");
    full.setResources("image,script");
    full.setLoads("third-party");
    full.setDomains("*example.com");
    full.setDomainType(BlockerDomainType::exceptWebsites);
    full.setFilterSensitive(1);
    EXPECT_STORED(store.addProfileRules({full, compiled("ad", 1, 2, std::nullopt)}));

    const auto file = profilesFolder() / "profile_1a2b3c4d5e_data";
    // Exactly one row has all five text columns NULL: the rule added with nothing set. So absent
    // texts are stored as NULL rather than as empty strings.
    EXPECT_EQ(qmtest::queryInteger(file,
                                   "SELECT COUNT(*) FROM ProfileRules WHERE selector IS NULL AND "
                                   "filter IS NULL AND resources IS NULL AND loads IS NULL AND "
                                   "domains IS NULL"),
              1);

    // Both rules were added with action 2, read here as hideContent. rules[0] is the bare rule
    // because rows with a NULL filter come first.
    const auto rules = store.getProfileRulesByAction(BlockerAction::hideContent).value();
    ASSERT_EQ(rules.size(), 2u);
    for (const auto* text : {&rules[0].selector(), &rules[0].filter(), &rules[0].resources(),
                             &rules[0].loads(), &rules[0].domains()}) {
        // Each NULL column comes back as an engaged empty string, not as an absent value.
        EXPECT_EQ(*text, "");
    }
    const auto& read = rules[1];
    EXPECT_EQ(read.ruleID(), "ad");
    EXPECT_EQ(read.blocker(), BlockerType::ads);
    EXPECT_EQ(read.action(), BlockerAction::hideContent);
    EXPECT_EQ(read.selector(), ".ad");
    EXPECT_EQ(read.filter(), ".*");
    EXPECT_EQ(read.resources(), "image,script");
    EXPECT_EQ(read.loads(), "third-party");
    EXPECT_EQ(read.domains(), "*example.com");
    EXPECT_EQ(read.domainType(), BlockerDomainType::exceptWebsites);
    EXPECT_EQ(read.filterSensitive(), 1);
}

TEST_F(SWProfileDatabaseTest, QueriesSelectAndOrderTheirRows)
{
    SWProfileDatabase store("defaultProfile");
    // Fourteen rules over blockers 1 to 6 and actions 1, 2 and 6, added out of filter order so the
    // queries' sorting is visible.
    EXPECT_STORED(store.addProfileRules({
        compiled("ad", 1, 1, "b"),
        compiled("ad", 1, 6, "a"),
        compiled("ad", 1, 1, std::nullopt),
        compiled("ad", 1, 1, "a"),
        compiled("ad", 1, 2, ".*"),
        compiled("tr", 2, 1, "t"),
        compiled("tr", 2, 6, "t"),
        compiled("sm", 3, 1, "s"),
        compiled("sm", 3, 6, "s"),
        compiled("sm", 3, 2, ".*"),
        compiled("bn", 6, 1, "n"),
        compiled("bn", 6, 2, ".*"),
        compiled("f00d", 4, 1, "c"),
        compiled("wr_images", 5, 1, ".*"),
    }));
    // Capture starts after the writes, so only the reads below must stay silent.
    platform::LogCapture log;

    EXPECT_EQ(store.getProfileRulesCount(), 14);
    // These are the action 1 rows of every blocker. The NULL filter comes first, then rows go by
    // filter bytes: ".*" precedes "a" because '.' sorts before letters, then "a", "b", "c", "n",
    // "s", "t".
    EXPECT_THAT(keys(store.getProfileRulesByAction(BlockerAction::blockContent).value()),
                ElementsAre("ad/1/1/", "wr_images/5/1/.*", "ad/1/1/a", "ad/1/1/b", "f00d/4/1/c",
                            "bn/6/1/n", "sm/3/1/s", "tr/2/1/t"));
    // Narrowed to blocker 4, which has one rule with action 1.
    EXPECT_THAT(keys(store.getProfileRulesByActionBlocker(BlockerAction::blockContent,
                                                          BlockerType::custom)),
                ElementsAre("f00d/4/1/c"));

    // As expected here, group 1 is blocker 1 with actions 1 and 6 and group 2 is blocker 1 with
    // action 2. Groups 3 to 7 are blockers 2, 3 and 6 split the same way, and blockers 4 and 5
    // belong to no group. Within a group, rows go by action, then by filter.
    const std::vector<std::vector<std::string>> groups = {
        {"ad/1/1/", "ad/1/1/a", "ad/1/1/b", "ad/1/6/a"},
        {"ad/1/2/.*"},
        {"tr/2/1/t", "tr/2/6/t"},
        {"sm/3/1/s", "sm/3/6/s"},
        {"sm/3/2/.*"},
        {"bn/6/1/n"},
        {"bn/6/2/.*"},
    };
    for (int group = 1; group <= 7; ++group) {
        EXPECT_THAT(keys(store.getProfileRulesByGroup(group)),
                    ElementsAreArray(groups[static_cast<std::size_t>(group - 1)]))
            << group;
    }
    // Numbers outside 1 to 7 give an empty list rather than an error or a log line.
    EXPECT_THAT(store.getProfileRulesByGroup(0), IsEmpty());
    EXPECT_THAT(store.getProfileRulesByGroup(8), IsEmpty());
    EXPECT_THAT(log.messages(), IsEmpty());
}

// One read for several actions gives each action's rows as its own query
// does: NULL filters first, then by the filter's bytes (a zero byte
// included), rows of one filter in their stored order, and only rows whose
// action is stored as that very number.
TEST_F(SWProfileDatabaseTest, VisitingSeveralActionsGivesEachActionsQueryOrder)
{
    // Eight filter values are each given to ten rules with actions 0 to 9 via i % 10, so every
    // action number has one row per filter value. The list repeats "a" and "b" and includes an
    // empty string and one escaped byte, to test byte order and ties.
    const std::vector<OptString> filters = {std::nullopt, "b", "a", "", "a", "\xff", "ab", "b"};
    std::vector<SWProfileRule> rules;
    for (int i = 0; i < 80; ++i) {
        auto rule = compiled("r", 1, i % 10, filters[static_cast<std::size_t>(i / 10)]);
        // A distinct selector per rule makes the stored order among equal filters visible.
        rule.setSelector("s" + std::to_string(i));
        rules.push_back(std::move(rule));
    }
    SWProfileDatabase store("defaultProfile");
    // These rows go in before the store's own writes. One is an action 1 row whose filter holds a
    // zero byte; the others have an action stored as a real, a numeric text and a word, to check
    // how the action column is matched.
    ASSERT_EQ(qmtest::runSql(profilesFolder() / "profile_defaultProfile_data",
                             "INSERT INTO ProfileRules (action, selector, filter) VALUES "
                             "(1, 'zero', CAST(X'610062' AS TEXT)), (1.5, 'real', 'a'), "
                             "('2', 'text', 'a'), ('x', 'word', 'a');"),
              std::nullopt);
    EXPECT_STORED(store.addProfileRules(rules));

    const std::vector<BlockerAction> actions = {
        BlockerAction::allowContent, BlockerAction::hideContent, BlockerAction::blockContent};
    // The expected list is the per-action queries joined in the same order as the actions passed
    // to the visitor.
    std::vector<std::string> expected;
    for (const auto action : actions) {
        const auto stored = store.getProfileRulesByAction(action).value();
        for (const auto& rule : stored) {
            expected.push_back(std::to_string(qm::rawValue(action)) + "/" +
                               rule.selector().value_or("nil") + "/" +
                               rule.filter().value_or("nil"));
        }
    }
    std::vector<std::string> visited;
    ASSERT_TRUE(store.visitProfileRulesByActions(actions, [&](const qm::ProfileRuleView& rule) {
        visited.push_back(std::to_string(qm::rawValue(rule.action)) + "/" +
                          std::string(rule.selector.value_or("nil")) + "/" +
                          std::string(rule.filter.value_or("nil")));
    }));
    EXPECT_EQ(visited, expected);
    // The test expects the zero-byte row to read back with filter "a", and the text '2' row to
    // count as action 2.
    EXPECT_THAT(visited, testing::Contains("1/zero/a"));
    EXPECT_THAT(visited, testing::Contains("2/text/a"));
    // Three actions times eight filter values gives 24 rows, plus the zero-byte row and the text
    // '2' row; the real and word rows match none of the three actions.
    EXPECT_EQ(visited.size(), 3u * 8u + 2u);
}

TEST_F(SWProfileDatabaseTest, UpdateRewritesEveryRowOfTheRuleID)
{
    SWProfileDatabase store("defaultProfile");
    // Two rows share the ruleID "f00d" and differ only in filter.
    EXPECT_STORED(store.addProfileRules(
        {compiled("f00d", 4, 1, "a"), compiled("f00d", 4, 1, "b"), compiled("beef", 4, 1, "c")}));

    auto changed = compiled("f00d", 4, 2, "z");
    changed.setSelector(".z");
    // Both "f00d" rows take the new action, filter and selector, while "none" matches no row and
    // adds nothing, so the count stays 3.
    EXPECT_STORED(store.updateProfileRules({changed, compiled("none", 4, 1, "n")}));

    EXPECT_THAT(keys(store.getProfileRulesByAction(BlockerAction::hideContent).value()),
                ElementsAre("f00d/4/2/z", "f00d/4/2/z"));
    EXPECT_THAT(keys(store.getProfileRulesByAction(BlockerAction::blockContent).value()),
                ElementsAre("beef/4/1/c"));
    EXPECT_EQ(store.getProfileRulesCount(), 3);
}

TEST_F(SWProfileDatabaseTest, RemovingATripleKeepsTheFamilysOtherActions)
{
    SWProfileDatabase store("defaultProfile");
    EXPECT_STORED(store.addProfileRules(
        {compiled("ad", 1, 1, "a"), compiled("ad", 1, 1, "b"), compiled("ad", 1, 6, "a"),
         compiled("ad", 1, 2, ".*"), compiled("f00d", 4, 1, "a"), compiled("beef", 4, 2, ".*")}));

    // Only the rows with blocker 1, action 1 and ruleID "ad" go, both filters of them; the action
    // 6 and action 2 rows of "ad" stay.
    EXPECT_STORED(store.removeProfileRules(BlockerType::ads, BlockerAction::blockContent, "ad"));
    EXPECT_THAT(keys(store.getProfileRulesByGroup(1)), ElementsAre("ad/1/6/a"));
    EXPECT_THAT(keys(store.getProfileRulesByGroup(2)), ElementsAre("ad/1/2/.*"));

    // Rules given with no filter still remove rows. The "f00d" action 1 row goes, while the test
    // expects "beef" to keep its row, which has action 2 where the rule names action 1. Six rows
    // minus 2 minus 1 leaves 3.
    EXPECT_STORED(store.removeProfileRulesCustom(
        {compiled("f00d", 4, 1, std::nullopt), compiled("beef", 4, 1, std::nullopt)}));
    EXPECT_THAT(
        keys(store.getProfileRulesByActionBlocker(BlockerAction::hideContent, BlockerType::custom)),
        ElementsAre("beef/4/2/.*"));
    EXPECT_EQ(store.getProfileRulesCount(), 3);

    EXPECT_STORED(store.removeAllProfileRules());
    EXPECT_EQ(store.getProfileRulesCount(), 0);
}

TEST_F(SWProfileDatabaseTest, ReplacingAllRulesLeavesExactlyTheNewOnes)
{
    SWProfileDatabase store("defaultProfile");
    EXPECT_STORED(
        store.addProfileRules({compiled("ad", 1, 1, "old"), compiled("tr", 2, 1, "old")}));
    // Replacement drops both old rules whatever their blocker.
    EXPECT_STORED(store.replaceAllProfileRules({compiled("bn", 6, 2, "new")}));
    EXPECT_THAT(keys(store.getProfileRulesByAction(BlockerAction::hideContent).value()),
                ElementsAre("bn/6/2/new"));
    EXPECT_EQ(store.getProfileRulesCount(), 1);

    EXPECT_STORED(store.replaceAllProfileRules({}));
    EXPECT_EQ(store.getProfileRulesCount(), 0);
}

// A reader sees the old rows or the new ones, never a store between them.
TEST_F(SWProfileDatabaseTest, ReplacingAllRulesCommitsOnce)
{
    SWProfileDatabase store("defaultProfile");
    EXPECT_STORED(
        store.addProfileRules({compiled("ad", 1, 1, "old"), compiled("tr", 2, 1, "old")}));
    int commits = 0;
    // The hook is installed after the setup writes, so only the replacement's commits are counted;
    // one commit means the delete and the inserts share one transaction.
    sqlite3_commit_hook(
        store.connection(),
        [](void* count) {
            ++*static_cast<int*>(count);
            return 0; // let the commit go on
        },
        &commits);

    EXPECT_STORED(
        store.replaceAllProfileRules({compiled("bn", 6, 2, "new"), compiled("sm", 3, 1, "new")}));

    // The hook holds the address of the local counter, so it is removed while that counter is
    // still alive.
    sqlite3_commit_hook(store.connection(), nullptr, nullptr);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(store.getProfileRulesCount(), 2);
}

TEST_F(SWProfileDatabaseTest, ReplacingAllRulesInsertsNothingWhenTheOldOnesStay)
{
    SWProfileDatabase store("defaultProfile");
    EXPECT_STORED(store.addProfileRules({compiled("ad", 1, 1, "old")}));
    // A trigger aborting every delete on the table makes the replacement's delete step fail.
    ASSERT_EQ(qmtest::runSql(profilesFolder() / "profile_defaultProfile_data",
                             "CREATE TRIGGER keep BEFORE DELETE ON ProfileRules "
                             "BEGIN SELECT RAISE(ABORT, 'kept'); END"),
              std::nullopt);
    platform::LogCapture log;
    // The abort surfaces as StoreError::constraint, and the new rule is not left behind: only the
    // old row remains.
    EXPECT_EQ(store.replaceAllProfileRules({compiled("bn", 6, 2, "new")}).error(),
              qm::make_error_code(qm::StoreError::constraint));
    EXPECT_THAT(keys(store.getProfileRulesByAction(BlockerAction::blockContent).value()),
                ElementsAre("ad/1/1/old"));
    EXPECT_EQ(store.getProfileRulesCount(), 1);
    EXPECT_FALSE(log.messages().empty());
}

TEST_F(SWProfileDatabaseTest, EmptyBatchesWriteNothing)
{
    SWProfileDatabase store("defaultProfile");
    // Capture starts after construction, so only the empty calls below must report success and log
    // nothing.
    platform::LogCapture log;
    EXPECT_STORED(store.addProfileRules({}));
    EXPECT_STORED(store.updateProfileRules({}));
    EXPECT_STORED(store.removeProfileRulesCustom({}));
    EXPECT_EQ(store.getProfileRulesCount(), 0);
    EXPECT_THAT(log.messages(), IsEmpty());
}

TEST_F(SWProfileDatabaseTest, StoresOfOneProfileSeeEachOthersRows)
{
    // Two stores on one identifier open the same file, so each sees the other's writes at once.
    SWProfileDatabase first("defaultProfile");
    SWProfileDatabase second("defaultProfile");
    EXPECT_STORED(first.addProfileRules({compiled("ad", 1, 1, "a")}));
    EXPECT_EQ(second.getProfileRulesCount(), 1);
    EXPECT_STORED(second.removeAllProfileRules());
    EXPECT_EQ(first.getProfileRulesCount(), 0);

    // A different identifier gets its own file, untouched by writes to "defaultProfile".
    SWProfileDatabase other("1a2b3c4d5e");
    EXPECT_STORED(first.addProfileRules({compiled("ad", 1, 1, "a")}));
    EXPECT_EQ(other.getProfileRulesCount(), 0);
}

// Two first uses of a new profile on two threads both find no file; the
// later template must not take the place of the one the earlier has open.
TEST_F(SWProfileDatabaseTest, ATemplatePlacedAgainLeavesTheOpenStoreWritable)
{
    SWProfileDatabase first("1a2b3c4d5e");
    EXPECT_STORED(first.addProfileRules({compiled("ad", 1, 1, "a")}));
    SWProfileDatabase second("1a2b3c4d5e");
    // The template is placed again for an identifier whose file the first store already holds
    // open, as a second first use would do.
    second.addDatabase();

    EXPECT_STORED(first.addProfileRules({compiled("ad", 1, 1, "b")}));
    // A freshly opened store counts both rows, so the second placement did not take the file away
    // from the first store.
    EXPECT_EQ(SWProfileDatabase("1a2b3c4d5e").getProfileRulesCount(), 2);
}

TEST_F(SWProfileDatabaseTest, IdentifiersThatCannotNameAFileAreRefused)
{
    // Each of these is refused: an empty identifier, path separators, a space, a dot, non-ASCII
    // bytes and a trailing newline.
    for (const std::string identifier : {"", "../data", "a/b", "a b", "profile.x",
                                         "b\xc3\xbc"
                                         "cher",
                                         "x_data\n"}) {
        platform::LogCapture log;
        SWProfileDatabase store(identifier);
        EXPECT_TRUE(log.contains("Profile database refused: invalid profile identifier"))
            << identifier;
        // A refused store reports closed on writes, counts zero, and reads an engaged empty list
        // rather than nothing.
        EXPECT_EQ(store.addProfileRules({compiled("ad", 1, 1, "a")}).error(),
                  qm::make_error_code(qm::StoreError::closed));
        EXPECT_EQ(store.getProfileRulesCount(), 0);
        EXPECT_THAT(store.getProfileRulesByAction(BlockerAction::blockContent),
                    testing::Optional(IsEmpty()));
    }
    // No refusal creates the profiles folder.
    EXPECT_FALSE(fs::exists(profilesFolder()));
}

TEST_F(SWProfileDatabaseTest, FileWithoutTheTableGetsTheTemplate)
{
    // A file holding only an unrelated table stands where the template would go.
    fs::create_directories(profilesFolder());
    const auto file = profilesFolder() / "profile_defaultProfile_data";
    ASSERT_EQ(qmtest::runSql(file, "CREATE TABLE Other(x INTEGER);"), std::nullopt);
    platform::LogCapture log;
    SWProfileDatabase store("defaultProfile");
    // The failed check is logged, and afterwards writes and counts work on the store.
    EXPECT_TRUE(log.contains("Checking profile_defaultProfile_data tables and data failed"));
    EXPECT_STORED(store.addProfileRules({compiled("ad", 1, 1, "a")}));
    EXPECT_EQ(store.getProfileRulesCount(), 1);
}

} // namespace
