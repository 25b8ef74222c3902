/*
 * Exercises SWDataDatabase against a real data file: each test opens a store, writes custom rules
 * and blocker profiles built by the helpers inside inTransaction, then reads them back through the
 * store's getters. Some tests change the file directly with qmtest::runSql (dropping or renaming
 * tables, adding refusing triggers, writing an older schema) to drive the store into rebuild,
 * migration and failure paths. platform::LogCapture collects what the store logs, so tests can
 * compare the database messages against the exact text expected. Methods named InTurn are only
 * called inside store.queue().sync.
 */
#include "storage/SWDataDatabase.h"

#include "StorageTestSupport.h"
#include "platform/Log.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::BlockerAction;
using qm::BlockerProfile;
using qm::BlockerProfilePtr;
using qm::CustomRule;
using qm::CustomRulePtr;
using qm::SWDataDatabase;
using qmtest::databaseMessages;
using qmtest::inTransaction;
using Messages = std::vector<std::string>;

// Gives the file the store opens: "data" inside the ".Data" folder of the documents location.
// Tests use it to run raw SQL or queries beside an open store. It is computed on every call.
fs::path dataFile()
{
    return qm::SWFileHandler(".Data", qm::Location::documents).path() / "data";
}

// Builds a rule with a fixed name "Rule" and filter "ads", so rules differ only in what a test
// sets. The default addDate of 0 lets the stamping test tell whether a date was written, since
// rules passed with the second argument true keep it.
CustomRulePtr makeRule(std::string ruleID, std::string profileID,
                       BlockerAction action = BlockerAction::blockContent, double addDate = 0)
{
    auto rule = std::make_shared<CustomRule>();
    rule->setRuleID(std::move(ruleID));
    rule->setBlockerProfileID(std::move(profileID));
    rule->setRuleName("Rule");
    rule->setAction(action);
    rule->setFilter("ads");
    rule->setAddDate(addDate);
    return rule;
}

// Profile counterpart of makeRule. The name "Profile" and an addDate of 0 are the defaults; the
// listing test passes addDate to control newest-first order.
BlockerProfilePtr makeProfile(std::string profileID, double addDate = 0)
{
    auto profile = std::make_shared<BlockerProfile>();
    profile->setBlockerProfileID(std::move(profileID));
    profile->setName("Profile");
    profile->setAddDate(addDate);
    return profile;
}

// Keeps the rules' order, so an EXPECT_EQ on the result checks both which rules came back and
// their order. A rule without an identifier shows as "<absent>" in a failure message, so it is not
// skipped.
std::vector<std::string> ruleIDs(const std::vector<CustomRulePtr>& rules)
{
    std::vector<std::string> identifiers;
    for (const auto& rule : rules) {
        identifiers.push_back(rule->ruleID().value_or("<absent>"));
    }
    return identifiers;
}

// Same mapping for profiles, also in order and also printing "<absent>" for a missing identifier.
std::vector<std::string> profileIDs(const std::vector<BlockerProfilePtr>& profiles)
{
    std::vector<std::string> identifiers;
    for (const auto& profile : profiles) {
        identifiers.push_back(profile->blockerProfileID().value_or("<absent>"));
    }
    return identifiers;
}

// gtest builds a fresh fixture for each test, so m_home lives exactly as long as one test body.
// The tests expect to start without a data file, as the first test's restored() check shows.
class SWDataDatabaseTest : public testing::Test {
protected:
    qmtest::ScopedHome m_home;
};

// The inner scope destroys the first store before the second opens. A missing file is created from
// the template and reported as restored; the reopened store finds the file and does not.
TEST_F(SWDataDatabaseTest, OpensItsFileFromTheTemplateAndReportsIt)
{
    {
        SWDataDatabase store;
        EXPECT_EQ(store.path(), dataFile());
        EXPECT_EQ(store.queue().label(), "com.kestrelmoor.osx.Quillmere.DataDatabaseQueue");
        EXPECT_TRUE(store.restored());
        EXPECT_EQ(store.getBlockerProfilesCount(), 0);
        EXPECT_TRUE(store.getCustomRules().value().empty());
    }
    SWDataDatabase reopened;
    EXPECT_FALSE(reopened.restored());
}

// A file whose only table is a one-column BlockerProfiles fails the store's check. The store then
// logs the failure first, rebuilds the file, and reports it as restored with no rules.
TEST_F(SWDataDatabaseTest, FileWithoutItsTablesIsRebuiltAndReported)
{
    // The folder has to exist before runSql can create the file, because no store has run yet to
    // create it.
    fs::create_directories(dataFile().parent_path());
    ASSERT_EQ(qmtest::runSql(dataFile(), "CREATE TABLE BlockerProfiles(blockerProfileID TEXT);"),
              std::nullopt);
    platform::LogCapture log;

    SWDataDatabase store;

    // front() requires the check failure to be the first database message logged during the open.
    EXPECT_EQ(databaseMessages(log).front(), "Checking data tables and data failed");
    EXPECT_TRUE(store.restored());
    EXPECT_TRUE(store.getCustomRules().value().empty());
}

// A file of an earlier version keeps its rows and gets the table of changes
// left unjournalled, which then keeps each item once.
TEST_F(SWDataDatabaseTest, AnEarlierFileGetsTheUnjournalledTableAndKeepsItsRows)
{
    {
        SWDataDatabase store;
        inTransaction(store,
                      [&] { EXPECT_STORED(store.addBlockerProfiles({makeProfile("p1")}, true)); });
    }
    // The table is dropped only after the first store has closed, so the reopened store must add
    // it again on open.
    ASSERT_EQ(qmtest::runSql(dataFile(), "DROP TABLE UnjournalledChanges"), std::nullopt);

    SWDataDatabase reopened;
    // Losing only this table does not count as a restore: the profile row survives, as the count
    // of 1 shows.
    EXPECT_FALSE(reopened.restored());
    EXPECT_EQ(reopened.getBlockerProfilesCount(), 1);
    // Trace: adding p1 with r1 and r2, then p1 with r1 again, then removing r2 leaves p1 once and
    // r1 once. A repeated add keeps one entry, and a removal with no profiles touches only the
    // rule list.
    const SWDataDatabase::UnjournalledChanges changes{{"p1"}, {"r1", "r2"}};
    inTransaction(reopened, [&] {
        EXPECT_STORED(reopened.addUnjournalledChanges(changes));
        EXPECT_STORED(reopened.addUnjournalledChanges({{"p1"}, {"r1"}}));
        EXPECT_STORED(reopened.removeUnjournalledChanges({{}, {"r2"}}));
    });
    // The InTurn read runs on the store's own queue through sync, which also returns its optional
    // result.
    const auto marked =
        reopened.queue().sync([&] { return reopened.getUnjournalledChangesInTurn(); });
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->blockerProfileIDs, std::vector<std::string>{"p1"});
    EXPECT_EQ(marked->ruleIDs, std::vector<std::string>{"r1"});
}

// Each case holds a written value and the expected reading. Absent selector, filter, resources,
// loads and filterDomain read back as nullopt. Absent domains, ruleName and blockerProfileID read
// back as empty strings. An empty selector stays empty rather than becoming absent.
TEST_F(SWDataDatabaseTest, CustomRuleFieldsRoundTripWithTheirNullReadings)
{
    const std::vector<qmtest::RuleTextCase> cases = {
        {"selector absent", &CustomRule::setSelector, &CustomRule::selector, {}, {}},
        {"selector empty", &CustomRule::setSelector, &CustomRule::selector, "", ""},
        {"filter absent", &CustomRule::setFilter, &CustomRule::filter, {}, {}},
        {"resources absent", &CustomRule::setResources, &CustomRule::resources, {}, {}},
        {"loads absent", &CustomRule::setLoads, &CustomRule::loads, {}, {}},
        {"filterDomain absent", &CustomRule::setFilterDomain, &CustomRule::filterDomain, {}, {}},
        {"domains absent", &CustomRule::setDomains, &CustomRule::domains, {}, ""},
        {"domains set", &CustomRule::setDomains, &CustomRule::domains, "*a.com,b.org",
         "*a.com,b.org"},
        {"ruleName absent", &CustomRule::setRuleName, &CustomRule::ruleName, {}, ""},
        {"blockerProfileID absent",
         &CustomRule::setBlockerProfileID,
         &CustomRule::blockerProfileID,
         {},
         ""},
    };
    SWDataDatabase store;
    // Each case uses its own rule identifier (r0, r1, ...), so rows written by earlier cases in
    // the same store never collide with the one being read.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.name);
        auto rule = makeRule("r" + std::to_string(index), "p");
        // std::invoke calls the member-function pointer from the case on the rule object, so one
        // loop covers every field.
        std::invoke(c.set, *rule, c.written);
        inTransaction(store, [&] { EXPECT_STORED(store.addCustomRules({rule}, true)); });

        // The identifier dereferenced here is the one makeRule set, so it is present.
        const auto read = store.getCustomRule(*rule->ruleID()).value();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::invoke(c.get, *read), c.expected);
    }
}

TEST_F(SWDataDatabaseTest, EveryFieldKeepsItsColumn)
{
    // Every field gets a value different from the defaults, so a value landing in the wrong column
    // would show up on read-back.
    auto rule = makeRule("r1", "p1", BlockerAction::allowContent, 11.5);
    rule->setBlocker(qm::BlockerType::custom);
    rule->setSelector(".banner");
    rule->setResources("script,image");
    rule->setLoads("third-party");
    rule->setDomainType(qm::BlockerDomainType::exceptWebsites);
    rule->setFilterSensitive(1);
    rule->setModDate(12.25);
    rule->setRegularExpression(1);
    rule->setRuleType(qm::CustomRuleType::imported);
    rule->setActive(0);
    rule->setFilterDomain("example.com");
    rule->setFilterInfo(qm::FilterInfo::endsWith);
    rule->setDomains("*a.com");
    auto profile = makeProfile("p1", 3.5);
    profile->setAtAds(1);
    profile->setAtAdHide(2);
    profile->setWrSVGs(3);
    profile->setSmMediaHide(4);
    profile->setActive(1);
    profile->setModDate(4.5);
    profile->setSmBanner(5);
    profile->setSmBannerHide(6);
    SWDataDatabase store;

    inTransaction(store, [&] {
        EXPECT_STORED(store.addCustomRules({rule}, true));
        EXPECT_STORED(store.addBlockerProfiles({profile}, true));
    });

    const auto readRule = store.getCustomRule("r1").value();
    ASSERT_NE(readRule, nullptr);
    // isEqual compares the whole rule; the lines after it also check identifier and both dates
    // explicitly, as separate expectations.
    EXPECT_TRUE(readRule->isEqual(*rule));
    EXPECT_EQ(readRule->ruleID(), "r1");
    EXPECT_EQ(readRule->addDate(), 11.5);
    EXPECT_EQ(readRule->modDate(), 12.25);
    const auto readProfile = store.getBlockerProfile("p1").value();
    ASSERT_NE(readProfile, nullptr);
    EXPECT_EQ(readProfile->description(), profile->description());
    EXPECT_EQ(readProfile->addDate(), 3.5);
    EXPECT_EQ(readProfile->modDate(), 4.5);
    EXPECT_EQ(readProfile->smBanner(), 5);
    EXPECT_EQ(readProfile->smBannerHide(), 6);
    // Reads the file directly rather than through the store, proving the stored columns
    // themselves: endsWith lands as integer 3 in filterInfo, and the two domain strings land in
    // their own columns.
    EXPECT_EQ(qmtest::queryInteger(dataFile(),
                                   "SELECT COUNT(*) FROM CustomRules WHERE filterInfo=3 AND "
                                   "domains='*a.com' AND filterDomain='example.com'"),
              1);
}

TEST_F(SWDataDatabaseTest, UpdatesWriteEveryFieldByIdentifier)
{
    SWDataDatabase store;
    auto rule = makeRule("r1", "p1");
    auto other = makeRule("r2", "p1");
    auto profile = makeProfile("p1");
    inTransaction(store, [&] {
        EXPECT_STORED(store.addCustomRules({rule, other}, true));
        EXPECT_STORED(store.addBlockerProfiles({profile}, true));
    });
    // Only r1 changes; r2 stays as added, to show an update touches only its own identifier's row.
    rule->setFilterDomain("a.com");
    rule->setDomains("b.com");
    rule->setFilterInfo(qm::FilterInfo::startsWith);
    // Clearing the selector must clear the stored column too, which shows an update writes every
    // field, not only those that are set.
    rule->setSelector(std::nullopt);
    profile->setName("Renamed");
    profile->setSmBanner(1);

    inTransaction(store, [&] {
        EXPECT_STORED(store.updateCustomRules({rule}, true));
        EXPECT_STORED(store.updateBlockerProfiles({profile}, true));
    });

    const auto read = store.getCustomRule("r1").value();
    EXPECT_EQ(read->filterDomain(), "a.com");
    EXPECT_EQ(read->domains(), "b.com");
    EXPECT_EQ(read->filterInfo(), qm::FilterInfo::startsWith);
    EXPECT_EQ(read->selector(), std::nullopt);
    // r2 was never given domains, and an absent value reads back as empty.
    EXPECT_EQ(store.getCustomRule("r2").value()->domains(), "");
    EXPECT_EQ(store.getBlockerProfile("p1").value()->name(), "Renamed");
    EXPECT_EQ(store.getBlockerProfile("p1").value()->smBanner(), 1);
}

TEST_F(SWDataDatabaseTest, LocalChangesAreStampedInTheCallersObjects)
{
    SWDataDatabase store;
    auto profile = makeProfile("p1");
    auto rule = makeRule("r1", "p1");
    auto fromCloud = makeRule("r2", "p1");
    {
        // While the clock is in scope, successive stamps read 1, 2, 3, 4 in call order, as the
        // expectations below show. Closing its scope ends it, and the second clock starts again at
        // 1.
        qmtest::SteppingClock clock;
        inTransaction(store, [&] {
            EXPECT_STORED(store.addBlockerProfiles({profile}, false));
            EXPECT_STORED(store.addCustomRules({rule}, false));
            EXPECT_STORED(store.addCustomRules({fromCloud}, true));
        });
    }
    // A profile takes addDate first, a rule modDate first.
    EXPECT_EQ(profile->addDate(), 1);
    // false marks a local change, which gets stamped; fromCloud was passed true and keeps both
    // zero dates.
    EXPECT_EQ(profile->modDate(), 2);
    EXPECT_EQ(rule->modDate(), 3);
    EXPECT_EQ(rule->addDate(), 4);
    EXPECT_EQ(fromCloud->addDate(), 0);
    EXPECT_EQ(fromCloud->modDate(), 0);
    // The stamp written into the caller's object is also the value stored in the row.
    EXPECT_EQ(store.getCustomRule("r1").value()->addDate(), 4);
    EXPECT_EQ(store.getCustomRule("r2").value()->addDate(), 0);

    {
        // A new clock, so the update stamps again start at 1.
        qmtest::SteppingClock clock;
        inTransaction(store, [&] {
            EXPECT_STORED(store.updateBlockerProfiles({profile}, false));
            EXPECT_STORED(store.updateCustomRules({rule}, false));
        });
    }
    EXPECT_EQ(profile->addDate(), 1);
    // An update stamps only modDate. The profile's modDate goes from 2 to 1 under the new clock,
    // while addDate keeps its first value.
    EXPECT_EQ(profile->modDate(), 1);
    EXPECT_EQ(rule->addDate(), 4);
    EXPECT_EQ(rule->modDate(), 2);
    const auto read = store.getBlockerProfile("p1").value();
    EXPECT_EQ(read->addDate(), 1);
    EXPECT_EQ(read->modDate(), 1);
}

TEST_F(SWDataDatabaseTest, FailingElementDoesNotStopItsBatch)
{
    SWDataDatabase store;
    // The trigger aborts the insert of any rule named "refused", making the database itself refuse
    // one element of a batch.
    ASSERT_EQ(qmtest::runSql(dataFile(), "CREATE TRIGGER refuse BEFORE INSERT ON CustomRules "
                                         "WHEN NEW.ruleName='refused' "
                                         "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;"),
              std::nullopt);
    // Each case pairs a way to spoil one rule with the message it logs and the error the whole
    // batch should return.
    struct Case {
        const char* fault;
        std::function<void(CustomRule&)> spoil;
        const char* message;
        // What the batch reports: a refused element is left out, not a failure.
        std::optional<qm::StoreError> reported;
    };
    const std::vector<Case> cases = {
        {"database refuses", [](CustomRule& r) { r.setRuleName("refused"); },
         "Database data error: refused by test", qm::StoreError::constraint},
        {"integer beyond 32 bits",
         [](CustomRule& r) { r.setActive(std::numeric_limits<std::int32_t>::max() + 1LL); },
         "Database data error: integer out of range", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string prefix = c.fault;
        auto bad = makeRule(prefix + "-bad", "p");
        c.spoil(*bad);
        // A capture per case, so the comparison below sees only this case's messages.
        platform::LogCapture log;

        inTransaction(store, [&] {
            // The spoiled rule sits between two good ones, so rows written both before and after
            // the failure are checked.
            const auto written = store.addCustomRules(
                {makeRule(prefix + "-before", "p"), bad, makeRule(prefix + "-after", "p")}, true);
            // An empty std::optional is compared against a default std::error_code, which is what
            // the batch returns when it reports no error.
            EXPECT_EQ(written.error(),
                      c.reported ? qm::make_error_code(*c.reported) : std::error_code());
        });

        EXPECT_EQ(databaseMessages(log), Messages{c.message});
        EXPECT_NE(store.getCustomRule(prefix + "-before").value(), nullptr);
        EXPECT_EQ(store.getCustomRule(prefix + "-bad").value(), nullptr);
        EXPECT_NE(store.getCustomRule(prefix + "-after").value(), nullptr);
    }
}

TEST_F(SWDataDatabaseTest, ListsComeNewestFirstWithCountsAndPages)
{
    SWDataDatabase store;
    inTransaction(store, [&] {
        // addDate values 1, 3, 2, 4 are given out of order, so newest-first order must come from
        // sorting. "elsewhere" belongs to another profile.
        EXPECT_STORED(
            store.addCustomRules({makeRule("old", "p1", BlockerAction::blockContent, 1),
                                  makeRule("new", "p1", BlockerAction::hideContent, 3),
                                  makeRule("mid", "p1", BlockerAction::blockContent, 2),
                                  makeRule("elsewhere", "p2", BlockerAction::blockContent, 4)},
                                 true));
        EXPECT_STORED(store.addBlockerProfiles(
            {makeProfile("p1", 1), makeProfile("p3", 3), makeProfile("p2", 2)}, true));
    });
    auto inactive = store.getCustomRule("mid").value();
    inactive->setActive(0);
    // Only mid is made inactive; the other rules never had active set and still count as active
    // below.
    inTransaction(store, [&] { EXPECT_STORED(store.updateCustomRules({inactive}, true)); });

    // Newest first by addDate: elsewhere 4, new 3, mid 2, old 1.
    EXPECT_EQ(ruleIDs(store.getCustomRules().value()),
              (std::vector<std::string>{"elsewhere", "new", "mid", "old"}));
    EXPECT_EQ(ruleIDs(store.getCustomRules("p1").value()),
              (std::vector<std::string>{"new", "mid", "old"}));
    // Limit 2 with offset 1 skips "new" (the newest of p1) and returns mid and old. This paged
    // overload returns the vector itself, not an optional.
    EXPECT_EQ(ruleIDs(store.getCustomRules("p1", 2, 1)), (std::vector<std::string>{"mid", "old"}));
    // An offset of 5 is past p1's three rules, so the page is empty.
    EXPECT_TRUE(store.getCustomRules("p1", 2, 5).empty());
    // "new" is a hideContent rule, so filtering by blockContent leaves mid and old, still newest
    // first.
    EXPECT_EQ(ruleIDs(store.getCustomRulesByType("p1", BlockerAction::blockContent).value()),
              (std::vector<std::string>{"mid", "old"}));
    EXPECT_EQ(store.getCustomRulesCount("p1"), 3);
    EXPECT_EQ(store.getCustomRulesCount("nobody"), 0);
    EXPECT_EQ(store.getCustomRulesCountByAction("p1", BlockerAction::hideContent), 1);
    // Three p1 rules minus the inactive "mid" gives 2.
    EXPECT_EQ(store.getCustomRulesCountActive("p1"), 2);
    EXPECT_EQ(profileIDs(store.getBlockerProfiles().value()),
              (std::vector<std::string>{"p3", "p2", "p1"}));
    EXPECT_EQ(profileIDs(store.getBlockerProfilesWithLimit(100, 0)),
              (std::vector<std::string>{"p3", "p2", "p1"}));
    // Limit 1 with offset 1 skips the newest profile p3 and returns p2.
    EXPECT_EQ(profileIDs(store.getBlockerProfilesWithLimit(1, 1)),
              (std::vector<std::string>{"p2"}));
    // An offset equal to the count gives an empty page.
    EXPECT_TRUE(store.getBlockerProfilesWithLimit(10, 3).empty());
    EXPECT_EQ(store.getBlockerProfilesCount(), 3);
    EXPECT_EQ(store.getCustomRule("missing").value(), nullptr);
    EXPECT_EQ(store.getCustomRule("").value(), nullptr);
    // Results follow the order of the identifiers given, not addDate, and an unknown identifier is
    // simply skipped.
    EXPECT_EQ(ruleIDs(store.getCustomRulesWithIDs({"old", "missing", "elsewhere", "new"}).value()),
              (std::vector<std::string>{"old", "elsewhere", "new"}));
    // Whole rules, read as the other queries read them.
    EXPECT_EQ(store.getCustomRulesWithIDs({"old"}).value().front()->blockerProfileID(),
              store.getCustomRule("old").value()->blockerProfileID());
    EXPECT_EQ(store.getCustomRulesWithIDs({"old"}).value().front()->ruleName(),
              store.getCustomRule("old").value()->ruleName());
    // An empty identifier list gives an empty result rather than nullopt.
    EXPECT_TRUE(store.getCustomRulesWithIDs({}).value().empty());
    EXPECT_EQ(store.getBlockerProfile("missing").value(), nullptr);
}

// Few identifiers are read one by one, many picked from the profile's rules:
// either way the rules getCustomRulesWithIDs gives, in the identifiers'
// order (two rows of one identifier in their stored order), each once,
// without other profiles' rules.
TEST_F(SWDataDatabaseTest, AProfilesRulesWithIDsAreThoseOfAllProfilesThatAreItsOwn)
{
    SWDataDatabase store;
    std::vector<CustomRulePtr> rules;
    for (const auto& [ruleID, profileID] :
         std::vector<std::pair<std::string, std::string>>{{"shared", "p2"},
                                                          {"a", "p1"},
                                                          {"twice", "p1"},
                                                          {"b", "p1"},
                                                          {"shared", "p1"},
                                                          {"c", "p1"},
                                                          {"twice", "p1"},
                                                          {"d", "p1"},
                                                          {"e", "p1"},
                                                          {"f", "p1"},
                                                          {"g", "p1"},
                                                          {"x", "p3"},
                                                          {"y", "p3"}}) {
        rules.push_back(makeRule(ruleID, profileID));
        // Row names record each rule's position (row 1 to row 13), so the two rows both named
        // "twice" (rows 3 and 7) and the two "shared" rows can be told apart.
        rules.back()->setRuleName("row " + std::to_string(rules.size()));
    }
    inTransaction(store, [&] { EXPECT_STORED(store.addCustomRules(rules, true)); });
    // Formats each rule as identifier/name/profile, so a wrong row, a wrong profile or a wrong
    // order all show up in a comparison.
    const auto rows = [](const std::vector<CustomRulePtr>& found) {
        std::vector<std::string> names;
        for (const auto& rule : found) {
            names.push_back(*rule->ruleID() + "/" + rule->ruleName().value_or("") + "/" +
                            rule->blockerProfileID().value_or(""));
        }
        return names;
    };
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"twice"},
        {"shared", "missing"},
        {"g", "shared", "twice", "a"},
        {"f", "e", "d", "c", "b", "a", "twice", "shared", "g", "missing"},
        {"a", "twice", "b", "shared", "c", "d", "e", "f", "g"},
        // The start of the profile's own order, picked: fewer identifiers than rules.
        {"a", "twice", "b"},
        {"a", "twice", "b", "shared", "c"},
    };
    // The loop variable hides the ruleIDs helper inside this loop. The expected result is the
    // all-profiles lookup with every rule not owned by p1 removed.
    for (const auto& ruleIDs : cases) {
        auto expected = store.getCustomRulesWithIDs(ruleIDs).value();
        std::erase_if(expected,
                      [](const CustomRulePtr& rule) { return rule->blockerProfileID() != "p1"; });
        EXPECT_EQ(rows(store.getProfileCustomRulesWithIDs("p1", ruleIDs)), rows(expected))
            << testing::PrintToString(ruleIDs);
    }
    // Both stored rows of one identifier are returned, in their stored order.
    EXPECT_EQ(rows(store.getProfileCustomRulesWithIDs("p1", {"twice"})),
              (std::vector<std::string>{"twice/row 3/p1", "twice/row 7/p1"}));
    // p2 owns only row 1 of "shared"; "a" belongs to p1 and is left out.
    EXPECT_EQ(rows(store.getProfileCustomRulesWithIDs("p2", {"a", "shared"})),
              (std::vector<std::string>{"shared/row 1/p2"}));
    // An identifier given again adds nothing; all of a profile's rules in
    // their own order or in another.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> once = {
        {{"twice", "a", "twice", "a"}, {"twice/row 3/p1", "twice/row 7/p1", "a/row 2/p1"}},
        {{"x", "y"}, {"x/row 12/p3", "y/row 13/p3"}},
        {{"x", "y", "x"}, {"x/row 12/p3", "y/row 13/p3"}},
        {{"y", "x"}, {"y/row 13/p3", "x/row 12/p3"}},
        {{"y", "x", "y"}, {"y/row 13/p3", "x/row 12/p3"}},
    };
    for (const auto& [ruleIDs, expected] : once) {
        // The profile to query is taken from the suffix of the first expected row.
        const auto profileID = expected.front().ends_with("p1") ? "p1" : "p3";
        EXPECT_EQ(rows(store.getProfileCustomRulesWithIDs(profileID, ruleIDs)), expected)
            << testing::PrintToString(ruleIDs);
    }
}

TEST_F(SWDataDatabaseTest, RemovalsTouchOnlyTheirTable)
{
    SWDataDatabase store;
    inTransaction(store, [&] {
        EXPECT_STORED(store.addBlockerProfiles({makeProfile("p1"), makeProfile("p2")}, true));
        EXPECT_STORED(store.addCustomRules({makeRule("r1", "p1"), makeRule("r2", "p1")}, true));
    });
    platform::LogCapture log;

    inTransaction(store, [&] {
        // An unknown identifier in a removal list is ignored without error or message.
        EXPECT_STORED(store.removeBlockerProfiles({"p1", "missing"}));
        EXPECT_STORED(store.removeCustomRules({"r2"}));
        // Empty lists, and an update of a row that was never added, all succeed and write nothing.
        EXPECT_STORED(store.removeCustomRules({}));
        EXPECT_STORED(store.addCustomRules({}, false));
        EXPECT_STORED(store.updateCustomRules({makeRule("never-added", "p1")}, false));
    });

    // Removing profile p1 left its rule r1 in place; only r2 went, by its own removal.
    EXPECT_EQ(profileIDs(store.getBlockerProfiles().value()), (std::vector<std::string>{"p2"}));
    EXPECT_EQ(ruleIDs(store.getCustomRules().value()), (std::vector<std::string>{"r1"}));
    // None of these calls logged anything.
    EXPECT_TRUE(databaseMessages(log).empty());
}

TEST_F(SWDataDatabaseTest, ActiveProfileAndNamesAreLookedUp)
{
    SWDataDatabase store;
    // An empty store has no active profile and no names.
    EXPECT_EQ(store.getActiveBlockerProfile(), nullptr);
    EXPECT_FALSE(store.checkBlockerProfileNameExists("Work"));

    auto work = makeProfile("p1");
    work->setName("Work");
    auto home = makeProfile("p2");
    home->setName("Bob's Home");
    home->setActive(1);
    inTransaction(store, [&] { EXPECT_STORED(store.addBlockerProfiles({work, home}, true)); });

    const auto active = store.getActiveBlockerProfile();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->blockerProfileID(), "p2");
    // Names match without regard to case but otherwise exactly: a prefix or a trailing space does
    // not match. Text with quotes and SQL keywords is compared as a literal name and finds
    // nothing, while the apostrophe in the second name matches.
    const std::pair<const char*, bool> names[] = {
        {"Work", true}, {"wORK", true},   {"Bob's Home", true}, {"BOB'S HOME", true},
        {"Wor", false}, {"Work ", false}, {"", false},          {"' OR 1=1 --", false},
    };
    for (const auto& [name, exists] : names) {
        EXPECT_EQ(store.checkBlockerProfileNameExists(name), exists) << name;
    }

    // Once active is cleared, no profile is active, and the lookup gives nullptr again.
    home->setActive(0);
    inTransaction(store, [&] { EXPECT_STORED(store.updateBlockerProfiles({home}, true)); });
    EXPECT_EQ(store.getActiveBlockerProfile(), nullptr);
}

TEST_F(SWDataDatabaseTest, OneProfileOrTheRulesOfProfilesAreRemoved)
{
    SWDataDatabase store;
    inTransaction(store, [&] {
        EXPECT_STORED(store.addBlockerProfiles(
            {makeProfile("p1"), makeProfile("p2"), makeProfile("p3")}, true));
        EXPECT_STORED(store.addCustomRules({makeRule("r1", "p1"), makeRule("r2", "p1"),
                                            makeRule("r3", "p2"), makeRule("r4", "p3")},
                                           true));
    });
    platform::LogCapture log;

    inTransaction(store, [&] {
        // Removing one profile leaves its rules behind, as the count of 2 for p1 shows; an unknown
        // identifier is no error.
        EXPECT_STORED(store.removeBlockerProfile("p1"));
        EXPECT_STORED(store.removeBlockerProfile("missing"));
    });
    EXPECT_EQ(profileIDs(store.getBlockerProfiles().value()),
              (std::vector<std::string>{"p2", "p3"}));
    EXPECT_EQ(store.getCustomRulesCount("p1"), 2);

    inTransaction(store, [&] {
        // Rules are removed for every listed profile, skipping unknown ones; profiles themselves
        // stay untouched.
        EXPECT_STORED(store.removeCustomRulesByBlockerProfileIDs({"p1", "missing", "p3"}));
        EXPECT_STORED(store.removeCustomRulesByBlockerProfileIDs({}));
    });
    EXPECT_EQ(ruleIDs(store.getCustomRules().value()), (std::vector<std::string>{"r3"}));
    EXPECT_EQ(profileIDs(store.getBlockerProfiles().value()),
              (std::vector<std::string>{"p2", "p3"}));
    EXPECT_TRUE(databaseMessages(log).empty());
}

TEST_F(SWDataDatabaseTest, RefusedRemovalIsLoggedAndTheOthersGoOn)
{
    SWDataDatabase store;
    inTransaction(store, [&] {
        EXPECT_STORED(store.addBlockerProfiles({makeProfile("kept")}, true));
        EXPECT_STORED(store.addCustomRules(
            {makeRule("r1", "p1"), makeRule("r2", "kept"), makeRule("r3", "p3")}, true));
    });
    // The first trigger refuses every profile delete; the second refuses deleting rules whose
    // profile is "kept".
    ASSERT_EQ(qmtest::runSql(dataFile(), "CREATE TRIGGER keep BEFORE DELETE ON BlockerProfiles "
                                         "BEGIN SELECT RAISE(ABORT, 'kept by test'); END;"
                                         "CREATE TRIGGER keepRule BEFORE DELETE ON CustomRules "
                                         "WHEN OLD.blockerProfileID='kept' "
                                         "BEGIN SELECT RAISE(ABORT, 'kept by test'); END;"),
              std::nullopt);
    platform::LogCapture log;

    inTransaction(store, [&] {
        // A single refused removal reports failure through ok().
        EXPECT_FALSE(store.removeBlockerProfile("kept").ok());
        // The batch removal returns a constraint error, yet removes the rules of p1 and p3 around
        // the refused one, leaving only r2.
        EXPECT_EQ(store.removeCustomRulesByBlockerProfileIDs({"p1", "kept", "p3"}).error(),
                  qm::make_error_code(qm::StoreError::constraint));
    });
    // One message for each refused deletion, with the trigger's text.
    EXPECT_EQ(databaseMessages(log),
              (Messages{"Database data error: kept by test", "Database data error: kept by test"}));
    EXPECT_NE(store.getBlockerProfile("kept").value(), nullptr);
    EXPECT_EQ(ruleIDs(store.getCustomRules().value()), (std::vector<std::string>{"r2"}));
}

TEST_F(SWDataDatabaseTest, ReadsGiveNothingWhenTheirTableCannotBeRead)
{
    SWDataDatabase store;
    inTransaction(store, [&] {
        EXPECT_STORED(
            store.addBlockerProfiles({makeProfile("first"), makeProfile("second")}, true));
        EXPECT_STORED(store.addCustomRules({makeRule("r1", "first")}, true));
    });
    // Reads succeed before the rename, so the nullopt results afterwards come from the missing
    // tables.
    ASSERT_EQ(store.getBlockerProfiles().value().size(), 2U);
    ASSERT_NE(store.getBlockerProfile("first").value(), nullptr);
    EXPECT_EQ(store.getBlockerProfile("missing").value(), nullptr);
    ASSERT_EQ(store.getCustomRules().value().size(), 1U);

    // Renaming both tables makes every read of them fail while the file and connection stay
    // usable.
    ASSERT_EQ(qmtest::runSql(dataFile(), "ALTER TABLE BlockerProfiles RENAME TO GoneProfiles;"
                                         "ALTER TABLE CustomRules RENAME TO GoneRules;"),
              std::nullopt);
    platform::LogCapture log;
    // A read that fails gives nullopt, never an empty list or nullptr, so callers can tell a
    // failure from no data.
    EXPECT_EQ(store.getBlockerProfiles(), std::nullopt);
    EXPECT_EQ(store.getBlockerProfile("first"), std::nullopt);
    EXPECT_EQ(store.queue().sync([&] { return store.getBlockerProfileInTurn("first"); }),
              std::nullopt);
    EXPECT_EQ(store.getCustomRules(), std::nullopt);
    EXPECT_EQ(store.getCustomRules("first"), std::nullopt);
    EXPECT_EQ(store.queue().sync([&] { return store.getCustomRuleIDsInTurn("first"); }),
              std::nullopt);
    EXPECT_FALSE(databaseMessages(log).empty());
}

TEST_F(SWDataDatabaseTest, MigrationAddsTheBannerColumnsOnce)
{
    fs::create_directories(dataFile().parent_path());
    // Sixteen-column BlockerProfiles without the two banner columns, plus a minimal CustomRules.
    // The old row is still readable after open, so this file is not rebuilt.
    ASSERT_EQ(qmtest::runSql(dataFile(),
                             "CREATE TABLE BlockerProfiles (blockerProfileID TEXT, name TEXT, "
                             "atAds INTEGER, atTracking INTEGER, atAdHide INTEGER, wrSVGs INTEGER, "
                             "wrImages INTEGER, wrMedia INTEGER, wrScripts INTEGER, "
                             "wrStylesheets INTEGER, smMedia INTEGER, smMediaHide INTEGER, "
                             "active INTEGER, type INTEGER, addDate REAL, modDate REAL);"
                             "CREATE TABLE CustomRules (ruleID TEXT);"
                             "INSERT INTO BlockerProfiles VALUES "
                             "('old', 'Old', 1,1,1,1,1,1,1,1,1,1,1,1, 5.0, 6.0);"),
              std::nullopt);
    SWDataDatabase store;
    // Before migration the banner fields read as 0, because their columns do not exist yet.
    const auto beforeMigration = store.getBlockerProfile("old").value();
    ASSERT_NE(beforeMigration, nullptr);
    EXPECT_EQ(beforeMigration->smBanner(), 0);
    EXPECT_EQ(beforeMigration->smBannerHide(), 0);
    platform::LogCapture log;

    // Running the migration twice must succeed both times and add the columns only once.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_STORED(store.processMigration());

        // 16 original columns plus the two banner columns give 18.
        EXPECT_EQ(qmtest::queryInteger(dataFile(),
                                       "SELECT COUNT(*) FROM pragma_table_info('BlockerProfiles')"),
                  18);
        const auto profile = store.getBlockerProfile("old").value();
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->name(), "Old");
        // The migration keeps the existing row's values.
        EXPECT_EQ(profile->modDate(), 6.0);
        EXPECT_EQ(profile->smBanner(), 0);
        EXPECT_EQ(profile->smBannerHide(), 0);
    }
    // No messages, so the second run did not fail on columns that were already there.
    EXPECT_TRUE(databaseMessages(log).empty());
    auto banner = makeProfile("new");
    banner->setSmBannerHide(1);
    // After migration a new banner value is written to and read from its own column.
    inTransaction(store, [&] { EXPECT_STORED(store.addBlockerProfiles({banner}, true)); });
    EXPECT_EQ(store.getBlockerProfile("new").value()->smBannerHide(), 1);
}

} // namespace
