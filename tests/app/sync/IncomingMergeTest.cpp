// The merge of fetched records against the local stores and the journal.

#include "app/sync/IncomingMerge.h"

#include "SyncTestSupport.h"
#include "platform/Log.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include <gtest/gtest.h>

namespace {

// Counts captured log messages that start with "Sync skipped". The tests use it to check that each
// unusable record or name logs exactly one such line and that nothing else does.
std::size_t skippedLines(const platform::LogCapture& log)
{
    const auto messages = log.messages();
    return static_cast<std::size_t>(
        std::count_if(messages.begin(), messages.end(), [](const std::string& message) {
            return message.starts_with("Sync skipped");
        }));
}

using platform::ck::Record;
using qm::BlockerAction;
using qm::SyncRecordOperation;

using synctest::kZone;
// This is the mod date of every local copy the tests build. Server dates are set relative to it,
// so newer, equal and older always mean relative to this value.
constexpr double kLocalDate = 1000;

enum class Kind { profile, websiteRule, otherRule };
enum class ServerDate { newer, equal, older };
// Names the outcome classes that landingOf can tell apart for a merge of a single record.
// mergedServerWithLocalWebsites is recognised only by the union of the domain lists that the first
// test uses.
enum class Landing { none, added, updated, mergedLocal, mergedServerWithLocalWebsites };

// Places a server record one unit after, at, or one unit before the local copy. For example, newer
// gives 1001, equal gives 1000 and older gives 999.
double serverDate(ServerDate date)
{
    switch (date) {
    case ServerDate::newer:
        return kLocalDate + 1;
    case ServerDate::equal:
        return kLocalDate;
    case ServerDate::older:
        return kLocalDate - 1;
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}

// Builds a profile with the given name and mod date, then converts it as a save into a record of
// the test zone. The dereference expects the conversion to yield a value.
Record profileRecord(const std::string& identifier, const std::string& name, double modDate)
{
    auto profile = synctest::makeProfile(identifier);
    profile->setName(name);
    profile->setModDate(modDate);
    return *qm::BlockerProfileRecord(*profile, SyncRecordOperation::save).convertToRecord(kZone);
}

// Every rule belongs to profile "p1", so rules made here never need a profile of their own in the
// stores.
qm::CustomRulePtr rule(const std::string& identifier, BlockerAction action, const std::string& name,
                       const std::string& domains, double modDate)
{
    auto made = synctest::makeRule(identifier, "p1");
    made->setAction(action);
    made->setRuleName(name);
    made->setDomains(domains);
    made->setModDate(modDate);
    return made;
}

Record ruleRecord(const qm::CustomRule& rule)
{
    return *qm::CustomRuleRecord(rule, SyncRecordOperation::save).convertToRecord(kZone);
}

// Adds the records to the incoming set in the order given. The ordering test relies on this order.
qm::IncomingRecords decoded(const std::vector<Record>& records)
{
    qm::IncomingRecords incoming;
    for (const auto& record : records) {
        incoming.add(record);
    }
    return incoming;
}

// Local stores and journal held in maps.
struct Stores {
    // Each map uses std::less<> so it can be searched with any string-like key without building a
    // std::string. The keys are the identifiers the look-ups are asked for.
    std::map<std::string, qm::BlockerProfilePtr, std::less<>> profiles;
    std::map<std::string, qm::CustomRulePtr, std::less<>> rules;
    std::map<std::string, qm::BlockerProfileRecordPtr, std::less<>> profileRows;
    std::map<std::string, qm::CustomRuleRecordPtr, std::less<>> ruleRows;

    qm::MergeLookups lookups() const
    {
        // Builds one look-up per map. Each look-up returns the items found for the requested
        // identifiers in request order and silently leaves out unknown identifiers.
        const auto findAll = [](const auto& map) {
            // The look-up holds a reference to the map, so the Stores object must outlive the
            // look-ups. A temporary such as Stores{} in a call argument lives until the end of
            // that full expression, which covers the merge call.
            return [&map](const std::vector<std::string>& identifiers) {
                std::vector<typename std::decay_t<decltype(map)>::mapped_type> found;
                for (const auto& identifier : identifiers) {
                    if (const auto item = map.find(identifier); item != map.end()) {
                        found.push_back(item->second);
                    }
                }
                // Always engaged, even when nothing was found. An empty vector therefore means
                // "none stored", and a test must replace a look-up to model a store that cannot be
                // read.
                return std::optional(found);
            };
        };
        return {findAll(profiles), findAll(rules), findAll(profileRows), findAll(ruleRows)};
    }
};

// Where the one record of the merge landed.
Landing landingOf(const qm::IncomingChanges& changes)
{
    const auto& details = changes.details;
    // Additions are checked first, then updates, then merges. This gives one landing even if a
    // merge filled more than one list, though each test here merges only one record.
    if (!details.addedBlockerProfiles.empty() || !details.addedCustomRules.empty()) {
        return Landing::added;
    }
    if (!details.updatedBlockerProfiles.empty() || !details.updatedCustomRules.empty()) {
        return Landing::updated;
    }
    if (!details.mergedBlockerProfiles.empty()) {
        // A merged profile counts as mergedLocal only if it kept the local name. Any other merged
        // profile maps to none, so a wrong merge fails the expectation.
        return details.mergedBlockerProfiles.front()->name() == "local" ? Landing::mergedLocal
                                                                        : Landing::none;
    }
    if (!details.mergedCustomRules.empty()) {
        const auto& merged = *details.mergedCustomRules.front();
        if (merged.ruleName() == "local") {
            return Landing::mergedLocal;
        }
        // The local rule lists a.example,b.example and the server rule lists b.example,c.example.
        // Only a merge that joins both lists without repeating b.example gives this string.
        return merged.domains() == "a.example,b.example,c.example"
                   ? Landing::mergedServerWithLocalWebsites
                   : Landing::none;
    }
    return Landing::none;
}

TEST(IncomingMergeTest, EachRecordLandsInTheListItsLocalCopyJournalDateAndPassCallFor)
{
    // Each row holds for every combination of the values it lists.
    struct Row {
        std::vector<bool> localExists;
        std::vector<bool> journalRow;
        std::vector<ServerDate> dates;
        std::vector<bool> conflict;
        std::vector<Kind> kinds;
        Landing landing;
    };
    const std::vector<bool> both{false, true};
    const std::vector<ServerDate> anyDate{ServerDate::newer, ServerDate::equal, ServerDate::older};
    const std::vector<ServerDate> notNewer{ServerDate::equal, ServerDate::older};
    const std::vector<Kind> anyKind{Kind::profile, Kind::websiteRule, Kind::otherRule};
    // The rows split all 72 combinations between them: 18+18+12+12+6+4+2. No combination is
    // covered by two rows, and the final count check confirms this.
    const Row rows[] = {
        {{false}, {false}, anyDate, both, anyKind, Landing::added},
        // A local deletion waits in the journal.
        {{false}, {true}, anyDate, both, anyKind, Landing::none},
        {{true}, both, {ServerDate::newer}, both, anyKind, Landing::updated},
        {{true}, {false}, notNewer, both, anyKind, Landing::none},
        {{true}, {true}, notNewer, {false}, anyKind, Landing::none},
        {{true}, {true}, notNewer, {true}, {Kind::profile, Kind::otherRule}, Landing::mergedLocal},
        {{true},
         {true},
         notNewer,
         {true},
         {Kind::websiteRule},
         Landing::mergedServerWithLocalWebsites},
    };
    // Counts the combinations actually run, so that a row with a missing or extra value shows up
    // as a wrong total.
    int combinations = 0;
    for (const auto& row : rows) {
        for (const bool localExists : row.localExists) {
            for (const bool journalRow : row.journalRow) {
                for (const auto date : row.dates) {
                    for (const bool conflict : row.conflict) {
                        for (const auto kind : row.kinds) {
                            SCOPED_TRACE(testing::Message()
                                         << "local " << localExists << ", row " << journalRow
                                         << ", date " << static_cast<int>(date) << ", conflict "
                                         << conflict << ", kind " << static_cast<int>(kind));
                            ++combinations;
                            // Fresh stores are built for every combination, so no local copy or
                            // journal row leaks from one case into the next.
                            Stores stores;
                            // The record starts as a profile. The rule kinds replace it with a
                            // rule record carrying the same server date.
                            Record record = profileRecord("p1", "server", serverDate(date));
                            if (kind == Kind::profile) {
                                if (localExists) {
                                    auto local = synctest::makeProfile("p1");
                                    local->setName("local");
                                    local->setModDate(kLocalDate);
                                    stores.profiles["p1"] = local;
                                }
                                if (journalRow) {
                                    // The journal row's profile uses the default name and date
                                    // from the support helper. Only its presence matters for the
                                    // landing.
                                    stores.profileRows["p1"] =
                                        std::make_shared<qm::BlockerProfileRecord>(
                                            *synctest::makeProfile("p1"),
                                            SyncRecordOperation::save);
                                }
                            } else {
                                // The kind decides only the rule action. That action is what
                                // separates a merge that keeps the local name from one that keeps
                                // the server rule but joins the website lists.
                                const auto action = kind == Kind::websiteRule
                                                        ? BlockerAction::blockWebsites
                                                        : BlockerAction::blockContent;
                                record = ruleRecord(*rule("r1", action, "server",
                                                          "b.example,c.example", serverDate(date)));
                                // The local rule is built even when it is not stored, because the
                                // journal row copies it whenever journalRow is set.
                                const auto local =
                                    rule("r1", action, "local", "a.example,b.example", kLocalDate);
                                if (localExists) {
                                    stores.rules["r1"] = local;
                                }
                                if (journalRow) {
                                    stores.ruleRows["r1"] = std::make_shared<qm::CustomRuleRecord>(
                                        *local, SyncRecordOperation::save);
                                }
                            }
                            // Runs with no deletions, so each landing comes from the single record
                            // alone. The .value() call assumes the look-ups can read, which these
                            // maps always can.
                            const auto changes =
                                qm::mergeIncomingChanges(decoded({record}), {}, {},
                                                         conflict ? qm::MergeMode::conflict
                                                                  : qm::MergeMode::ordinary,
                                                         stores.lookups())
                                    .value();
                            EXPECT_EQ(landingOf(changes), row.landing);
                            // Whatever the landing, the merge reports exactly one entry of record
                            // fields for the one incoming record.
                            EXPECT_EQ(changes.recordFields.size(), 1U);
                        }
                    }
                }
            }
        }
    }
    // Every combination of the five dimensions, once.
    EXPECT_EQ(combinations, 2 * 2 * 3 * 2 * 3);
}

TEST(IncomingMergeTest, AnUpdateMakesAJournalRowStaleUnlessItsCopyIsNewer)
{
    struct Case {
        const char* name;
        double rowCopyDate;
        bool stale;
    };
    // The server record is dated 1005 and the local rule 1000, so each case is an update. A row
    // copy dated 1000 or 1005 becomes stale; only the copy dated 1010 is kept.
    const Case cases[] = {
        {"older copy", kLocalDate, true},
        {"copy as new as the server's", kLocalDate + 5, true},
        {"newer copy", kLocalDate + 9, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Stores stores;
        stores.rules["r1"] = rule("r1", BlockerAction::blockContent, "local", "", kLocalDate);
        stores.ruleRows["r1"] = std::make_shared<qm::CustomRuleRecord>(
            *rule("r1", BlockerAction::blockContent, "row", "", testCase.rowCopyDate),
            SyncRecordOperation::save);
        const auto record =
            ruleRecord(*rule("r1", BlockerAction::blockContent, "server", "", kLocalDate + 5));

        const auto changes = qm::mergeIncomingChanges(decoded({record}), {}, {},
                                                      qm::MergeMode::ordinary, stores.lookups())
                                 .value();

        // The update must happen first; only then does the staleness of the journal row mean
        // anything.
        ASSERT_EQ(changes.details.updatedCustomRules.size(), 1U);
        EXPECT_EQ(changes.staleRuleRows.size(), testCase.stale ? 1U : 0U);
    }
}

TEST(IncomingMergeTest, RecordsAndDeletionsWithUnusableIdentifiersAreSkippedAndLogged)
{
    // Takes the record by value and overwrites a single field, so every case starts from an
    // otherwise valid record.
    const auto renamed = [](Record record, const char* key, const std::string& value) {
        record.setObject(key, value);
        return record;
    };
    const auto good = rule("r1", BlockerAction::blockContent, "n", "", 1);
    struct Case {
        const char* name;
        Record record;
    };
    // Each case corrupts exactly one identifier field. The field becomes a path, a value with a
    // space, a search operator, empty, or a value different from the identifier the record was
    // made from.
    const Case cases[] = {
        {"path", renamed(ruleRecord(*good), "ruleID", "../x")},
        {"space", renamed(ruleRecord(*good), "ruleID", "a b")},
        {"search operator", renamed(ruleRecord(*good), "ruleID", "x OR y")},
        {"empty", renamed(ruleRecord(*good), "ruleID", "")},
        {"another record's name", renamed(ruleRecord(*good), "ruleID", "r2")},
        {"rule of an unusable profile", renamed(ruleRecord(*good), "blockerProfileID", "../p")},
        {"profile of another record's name",
         renamed(profileRecord("p1", "n", 1), "blockerProfileID", "p2")},
        {"profile path", renamed(profileRecord("p1", "n", 1), "blockerProfileID", "../p1")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const platform::LogCapture log;
        const Stores stores;
        // A valid rule record goes through alongside each bad one. This shows that skipping drops
        // only the unusable record and still lets the rest of the batch merge.
        const auto other = ruleRecord(*rule("r7", BlockerAction::blockContent, "n", "", 1));

        const auto changes = qm::mergeIncomingChanges(decoded({testCase.record, other}), {}, {},
                                                      qm::MergeMode::ordinary, stores.lookups())
                                 .value();

        ASSERT_EQ(changes.details.addedCustomRules.size(), 1U);
        EXPECT_EQ(changes.details.addedCustomRules.front()->ruleID(), "r7");
        EXPECT_TRUE(changes.details.addedBlockerProfiles.empty());
        ASSERT_EQ(changes.recordFields.size(), 1U);
        EXPECT_EQ(changes.recordFields.front()->recordID, "r7");
        // Exactly one skip line per bad record; the valid record adds no line.
        EXPECT_EQ(skippedLines(log), 1U);
    }
}

TEST(IncomingMergeTest, DeletionsKeepTheDefaultProfileAndSkipUnusableNames)
{
    const platform::LogCapture log;
    // Of the profile names, "p1" is kept, "defaultProfile" is dropped silently, and "../p2" is
    // skipped with a log line. Of the rule names, only "r1" survives. Together that makes four log
    // lines: one for "../p2" and three for the rejected rule names.
    const auto changes = qm::mergeIncomingChanges({}, {"p1", "defaultProfile", "../p2"},
                                                  {"r1", "x* OR *", "", "a b"},
                                                  qm::MergeMode::ordinary, Stores{}.lookups())
                             .value();

    EXPECT_EQ(changes.details.deletedBlockerProfileIDs, std::vector<std::string>{"p1"});
    EXPECT_EQ(changes.details.deletedCustomRuleIDs, std::vector<std::string>{"r1"});
    EXPECT_EQ(skippedLines(log), 4U);
}

// A deletion of no known type (the zone never held the record) is the
// local item of its name, whatever its kind; a name held by neither kind
// deletes nothing, and an unreadable store gives nothing.
TEST(IncomingMergeTest, DeletionsWithoutATypeAreSortedByTheLocalItemsTheyName)
{
    Stores stores;
    stores.profiles["p1"] = synctest::makeProfile("p1");
    stores.rules["r1"] = rule("r1", BlockerAction::blockContent, "local", "", kLocalDate);

    // "gone" names no local item of either kind, so it lands in neither list. The output keeps
    // only the names that a store actually holds.
    const auto sorted = qm::sortUntypedDeletions({"r1", "gone", "p1"}, stores.lookups()).value();

    EXPECT_EQ(sorted.blockerProfileIDs, std::vector<std::string>{"p1"});
    EXPECT_EQ(sorted.ruleIDs, std::vector<std::string>{"r1"});
    auto unreadable = stores.lookups();
    // Only the rule look-up is made unreadable. The whole sort still fails, rather than returning
    // the profiles it could read.
    unreadable.localRules = [](const std::vector<std::string>&) { return std::nullopt; };
    EXPECT_FALSE(qm::sortUntypedDeletions({"r1"}, unreadable));
}

TEST(IncomingMergeTest, ManyRecordsAreEachSortedAgainstTheirOwnLocalItemInOrder)
{
    // More records than the stores are read for at once.
    constexpr int kRecords = 2'500;
    Stores stores;
    std::vector<Record> records;
    // Every third identifier has a local copy: r0, r3, and so on up to r2499. That makes 834
    // updates, which is (2500+2)/3, and 1666 additions.
    for (int index = 0; index < kRecords; ++index) {
        const auto identifier = "r" + std::to_string(index);
        if (index % 3 == 0) {
            stores.rules[identifier] =
                rule(identifier, BlockerAction::blockContent, "local", "", kLocalDate);
        }
        records.push_back(ruleRecord(
            *rule(identifier, BlockerAction::blockContent, "server", "", kLocalDate + 5)));
    }

    // The server copies are dated 1005 against local copies at 1000, so each record with a local
    // copy is an update and never a merge or a skip.
    const auto changes = qm::mergeIncomingChanges(decoded(records), {}, {}, qm::MergeMode::ordinary,
                                                  stores.lookups())
                             .value();

    const auto& details = changes.details;
    ASSERT_EQ(details.updatedCustomRules.size(), static_cast<std::size_t>((kRecords + 2) / 3));
    ASSERT_EQ(details.addedCustomRules.size(), kRecords - details.updatedCustomRules.size());
    // The updates must come back in the order of the incoming records, not grouped by any batching
    // of the look-ups.
    for (std::size_t index = 0; index < details.updatedCustomRules.size(); ++index) {
        EXPECT_EQ(details.updatedCustomRules[index]->ruleID(), "r" + std::to_string(index * 3));
    }
    ASSERT_EQ(changes.recordFields.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(changes.recordFields.back()->recordID, "r" + std::to_string(kRecords - 1));
}

// Each look-up that cannot read its store leaves the merge and the
// resolution with nothing: its items are never taken for none.
TEST(IncomingMergeTest, ALookUpThatCannotReadLeavesTheMergeAndTheResolutionWithNothing)
{
    using Failing = std::function<void(qm::MergeLookups&)>;
    // Turns a pointer to a MergeLookups member into a step that replaces that one look-up with one
    // that always reports an unreadable store.
    const auto failing = [](auto member) -> Failing {
        return [member](qm::MergeLookups& lookups) {
            lookups.*member = [](const std::vector<std::string>&) { return std::nullopt; };
        };
    };
    struct Case {
        const char* name;
        Failing fail;
    };
    const Case cases[] = {
        {"local profiles", failing(&qm::MergeLookups::localProfiles)},
        {"local rules", failing(&qm::MergeLookups::localRules)},
        {"profile rows", failing(&qm::MergeLookups::profileRows)},
        {"rule rows", failing(&qm::MergeLookups::ruleRows)},
    };
    Stores stores;
    stores.profiles["p1"] = synctest::makeProfile("p1");
    stores.rules["r1"] = rule("r1", BlockerAction::blockContent, "local", "", kLocalDate);
    stores.ruleRows["r1"] =
        std::make_shared<qm::CustomRuleRecord>(*stores.rules["r1"], SyncRecordOperation::save);
    // The records cover a newer update of p1, a new p2, a newer update of r1 that has a journal
    // row, and a new r2. Together with the deletions p3 and r3, every look-up is consulted.
    const std::vector<Record> records = {
        profileRecord("p1", "server", kLocalDate + 1), profileRecord("p2", "server", kLocalDate),
        ruleRecord(*rule("r1", BlockerAction::blockContent, "server", "", kLocalDate + 1)),
        ruleRecord(*rule("r2", BlockerAction::blockContent, "server", "", kLocalDate))};
    // A baseline with every look-up working must succeed. This way each failure below can come
    // only from the one look-up that was replaced.
    ASSERT_TRUE(qm::mergeIncomingChanges(decoded(records), {"p3"}, {"r3"}, qm::MergeMode::conflict,
                                         stores.lookups()));
    ASSERT_TRUE(qm::resolveConflicts(records, stores.lookups()));

    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto lookups = stores.lookups();
        // Only the chosen member is replaced; the other three still read the same maps.
        testCase.fail(lookups);

        EXPECT_FALSE(qm::mergeIncomingChanges(decoded(records), {"p3"}, {"r3"},
                                              qm::MergeMode::conflict, lookups));
        EXPECT_FALSE(qm::resolveConflicts(records, lookups));
    }
}

} // namespace
