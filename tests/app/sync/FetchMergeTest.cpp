// Fetch and merge against the cloud, with a second installation of the same
// user making the other side's changes.

#include "SyncTestSupport.h"
#include "model/DateUtilities.h"
#include "platform/Log.h"
#include "support/NotificationRecorder.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"

#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

namespace {

using platform::ck::Error;
using platform::ck::ErrorCode;
using platform::ck::Fault;
using platform::ck::FaultScope;
using platform::ck::OperationKind;
using platform::ck::Record;
using qm::BlockerAction;
using qm::SyncRecordOperation;

using synctest::kZone;

// Two installations share one backend with sync switched on, and the local one creates the zone
// that both write into.
class FetchMergeTest : public synctest::SyncTest {
protected:
    FetchMergeTest()
    {
        for (auto* installation : {&m_local, &m_other}) {
            installation->setSyncSwitch(true);
        }
        EXPECT_FALSE(m_server.modifyZones(m_local.caller(), {{{kZone}}}, {}).error);
    }

    qm::CloudController& local() { return m_local.controller(); }
    qm::CloudController& other() { return m_other.controller(); }

    // Records saved straight into the cloud, as another installation would.
    void saveOnServer(const std::vector<qm::CustomRulePtr>& rules)
    {
        std::vector<Record> records;
        for (const auto& rule : rules) {
            records.push_back(
                *qm::CustomRuleRecord(*rule, SyncRecordOperation::save).convertToRecord(kZone));
        }
        // Records are saved with the other installation's caller, so they reach the server without
        // passing through the local journal.
        ASSERT_FALSE(m_server.modifyRecords(m_other.caller(), records, {}).error);
    }

    // The zone's current record of the name.
    std::optional<Record> serverRecord(const std::string& recordName)
    {
        // Reads the zone from the beginning with no token and keeps the last matching record in
        // page order, so the latest version wins.
        const auto fetched = m_server.fetchZoneChanges(m_local.caller(), {{{kZone}, {}}});
        std::optional<Record> found;
        for (const auto& page : fetched.zones.front().pages) {
            for (const auto& change : page.changes) {
                if (const auto* record = std::get_if<Record>(&change);
                    record && record->recordID().recordName == recordName) {
                    found = *record;
                }
            }
        }
        return found;
    }

    static qm::CustomRulePtr rule(const std::string& ruleID, BlockerAction action,
                                  const std::string& domains)
    {
        // Every rule built here belongs to profile p1.
        auto made = synctest::makeRule(ruleID, "p1");
        made->setAction(action);
        made->setDomains(domains);
        return made;
    }

    // A website rule "w" and another rule "o", synced to both installations,
    // edited by the other one first, then by this one: the upload of this
    // one's edits, rejected.
    synctest::UploadResult rivalEditsRejected()
    {
        // Local adds both rules and uploads them, and the other installation fetches them. The
        // other then edits and uploads first, so local's later edits of its older copies are
        // rejected.
        EXPECT_STORED(local().swDataWrapper().addCustomRulesDetails(
            {rule("w", BlockerAction::blockWebsites, "shared.example"),
             rule("o", BlockerAction::blockContent, "")}));
        EXPECT_EQ(synctest::runPass(local()).error, std::nullopt);
        EXPECT_EQ(synctest::syncChanges(other(), synctest::newPass()), std::nullopt);
        EXPECT_STORED(other().swDataWrapper().updateCustomRulesDetails(
            {rule("w", BlockerAction::blockWebsites, "b.example,shared.example"),
             rule("o", BlockerAction::blockContent, "other.example")}));
        EXPECT_EQ(synctest::runPass(other()).error, std::nullopt);
        EXPECT_STORED(local().swDataWrapper().updateCustomRulesDetails(
            {rule("w", BlockerAction::blockWebsites, "a.example,shared.example"),
             rule("o", BlockerAction::blockContent, "local.example")}));
        // upload rather than runPass, so no resolution runs and the rejection comes back to the
        // caller.
        auto rejected = synctest::upload(local(), synctest::newPass());
        EXPECT_TRUE(rejected.error);
        return rejected;
    }

    synctest::Installation m_local{m_backend};
    synctest::Installation m_other{m_backend};
};

// The server and then the other installation, which made the rejected
// change's rival, end with both sides' websites.
TEST_F(FetchMergeTest, AResolvedConflictLeavesTheWebsiteUnionAndTheLocalRuleOnBothSides)
{
    const auto rejected = rivalEditsRejected();
    ASSERT_TRUE(rejected.error);
    // The other side's date for "o" is kept, to show that the resolved upload writes a later one.
    const double otherDate = *serverRecord("o")->doubleForKey("modData");
    EXPECT_TRUE(local().runner().resolveSyncConflict(rejected.error));
    ASSERT_EQ(synctest::runPass(local()).error, std::nullopt);

    // The website rule takes the union of both sides, sorted: "a.example" from local, "b.example"
    // from the other, and "shared.example" from both. Rule "o" takes local's value, and the
    // journal is left empty.
    EXPECT_EQ(serverRecord("w")->stringForKey("domains"), "a.example,b.example,shared.example");
    EXPECT_EQ(serverRecord("o")->stringForKey("domains"), "local.example");
    EXPECT_GT(*serverRecord("o")->doubleForKey("modData"), otherDate);
    EXPECT_EQ(m_local.journalCount(), 0);

    // The other installation then fetches the resolved records and ends with the same values and
    // an empty journal.
    ASSERT_EQ(synctest::syncChanges(other(), synctest::newPass()), std::nullopt);
    const auto received = m_other.database().getCustomRule("w").value();
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->domains(), "a.example,b.example,shared.example");
    EXPECT_EQ(m_other.database().getCustomRule("o").value()->domains(), "local.example");
    EXPECT_EQ(m_other.journalCount(), 0);
}

// A resolution that cannot read the local rules writes nothing of itself
// and says so; once they can be read it resolves as ever.
TEST_F(FetchMergeTest, AResolutionThatCannotReadTheLocalRulesWritesNothing)
{
    const auto rejected = rivalEditsRejected();
    ASSERT_TRUE(rejected.error);
    // A rule's stored state is its domains plus the journal field's data, so both the store and
    // the journal are compared.
    const auto stored = [&](const char* ruleID) {
        const auto field = m_local.journal().getRecordField(ruleID).value();
        return std::make_pair(m_local.database().getCustomRule(ruleID).value()->domains(),
                              field ? field->data : std::nullopt);
    };
    const auto websiteRule = stored("w");
    const auto otherRule = stored("o");

    {
        // The resolution's first read of the profile store is the local rules'.
        const qmtest::ScopedStoreFault injected(m_local.database().fileName(),
                                                qmtest::FileOperation::read, 1, SQLITE_IOERR_READ);
        EXPECT_FALSE(local().runner().resolveSyncConflict(rejected.error));
        // struck() confirms the injected read failure was actually hit, so the false return above
        // comes from it.
        EXPECT_TRUE(injected.struck());
    }
    EXPECT_EQ(stored("w"), websiteRule);
    EXPECT_EQ(stored("o"), otherRule);

    // With the fault gone, the same error resolves: "w" gets the union, and "o"'s journal data
    // changes.
    EXPECT_TRUE(local().runner().resolveSyncConflict(rejected.error));
    EXPECT_EQ(stored("w").first, "a.example,b.example,shared.example");
    EXPECT_NE(stored("o").second, otherRule.second);
}

TEST_F(FetchMergeTest, TheThirdConflictPassInARowGivesAProfileTheServersVersion)
{
    // The other side saves "Theirs" first, so local's "Ours" for the same ID is rejected.
    auto theirs = synctest::makeProfile("p1");
    theirs->setName("Theirs");
    EXPECT_STORED(other().swDataWrapper().addBlockerProfilesDetails({theirs}));
    ASSERT_EQ(synctest::runPass(other()).error, std::nullopt);
    const auto server = *serverRecord("p1");
    auto ours = synctest::makeProfile("p1");
    ours->setName("Ours");
    EXPECT_STORED(local().swDataWrapper().addBlockerProfilesDetails({ours}));
    const auto rejected = synctest::upload(local(), synctest::newPass());
    ASSERT_TRUE(rejected.error);

    // Each pass in conflict mode raises the counter by one. Passes 1 and 2 keep "Ours", and pass 3
    // takes the server's version.
    for (int conflictPass = 1; conflictPass <= 3; ++conflictPass) {
        SCOPED_TRACE(conflictPass);
        const auto pass = synctest::newPass();
        pass->mode = qm::MergeMode::conflict;
        pass->conflictError = rejected.error;
        EXPECT_EQ(synctest::syncChanges(local(), pass), std::nullopt);
        EXPECT_EQ(local().runner().conflictCounter(), conflictPass);
        EXPECT_EQ(m_local.database().getBlockerProfile("p1").value()->name(),
                  conflictPass < 3 ? "Ours" : "Theirs");
    }

    const auto stored = m_local.database().getBlockerProfile("p1").value();
    // The profile takes the server's date and the journal field takes the server's change tag. The
    // profile's journal row remains, so the next pass uploads without rejection and the server
    // keeps "Theirs".
    EXPECT_EQ(stored->modDate(), server.doubleForKey("modDate"));
    const auto field = m_local.journal().getRecordField("p1").value();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->recordFromArchive()->recordChangeTag(), server.recordChangeTag());
    EXPECT_NE(m_local.journal().getBlockerProfileRecord("p1").value(), nullptr);
    EXPECT_EQ(synctest::runPass(local()).error, std::nullopt);
    EXPECT_EQ(serverRecord("p1")->stringForKey("name"), "Theirs");
}

TEST_F(FetchMergeTest, AZoneFailureWrappedInAPartialFailureIsClassedByItsOwnCode)
{
    struct Case {
        ErrorCode zoneCode;
        qm::CloudError cloudError;
    };
    const Case cases[] = {
        {ErrorCode::changeTokenExpired, qm::CloudError::CloudErrorTokenExpired},
        {ErrorCode::userDeletedZone, qm::CloudError::CloudErrorUserDeletedZone},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.zoneCode));
        // Earlier faults are cleared first, so each case sees only its own zone fault.
        ASSERT_FALSE(m_server.clearFaults(std::nullopt));
        Fault fault;
        fault.operation = OperationKind::fetchRecordZoneChanges;
        fault.code = testCase.zoneCode;
        // Scoped to the zone, the failure arrives wrapped inside the fetch's error, as the test
        // name describes.
        fault.scope = FaultScope::zone;
        fault.target = kZone;
        addFault(fault);

        const auto error = synctest::syncChanges(local(), synctest::newPass());

        ASSERT_TRUE(error);
        EXPECT_EQ(local().account().classifyAndRaiseFlags(*error), testCase.cloudError);
    }
}

TEST_F(FetchMergeTest, ChangesBeforeAZoneFailureAreMergedAndTheErrorReturned)
{
    std::vector<qm::CustomRulePtr> rules;
    // 250 rules are saved so that the first page, of kPageSize records, can be merged before the
    // fault, set after one page, stops the fetch.
    for (int index = 0; index < 250; ++index) {
        rules.push_back(synctest::makeRule("r" + std::to_string(index), "p1"));
    }
    saveOnServer(rules);
    Fault fault;
    fault.operation = OperationKind::fetchRecordZoneChanges;
    fault.code = ErrorCode::networkFailure;
    fault.scope = FaultScope::zone;
    fault.target = kZone;
    fault.afterPages = 1;
    addFault(fault);
    const qmtest::NotificationRecorder recorder({"syncRules"});

    const auto error = synctest::syncChanges(local(), synctest::newPass());

    EXPECT_TRUE(error);
    EXPECT_EQ(m_local.database().getCustomRules("p1").value().size(),
              platform::ck::CloudServer::kPageSize);
    // One "syncRules" post from the local controller announces the page that was merged.
    EXPECT_EQ(synctest::namesFrom(recorder, &local()), std::vector<std::string>{"syncRules"});
}

TEST_F(FetchMergeTest, WithoutAChangedZoneSyncRulesHasNoDeletionKeysAndTheJournalIsCleaned)
{
    EXPECT_STORED(local().swDataWrapper().addCustomRulesDetails({synctest::makeRule("r1", "p1")}));
    const auto pass = synctest::newPass();
    // activity set on the pass is expected to come back in the posted details.
    pass->activity = true;
    ASSERT_EQ(synctest::upload(local(), pass).error, std::nullopt);
    // The pass holds the database's latest token, so no zone reports a change.
    pass->currentDatabaseToken =
        m_server.fetchDatabaseChanges(m_local.caller(), std::nullopt).finalToken;
    const qmtest::NotificationRecorder recorder({"syncRules"});

    EXPECT_EQ(synctest::syncChanges(local(), pass), std::nullopt);

    const auto posted = recorder.last("syncRules");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->userInfo.find("deletedBlockerProfileIDs"), nullptr);
    EXPECT_EQ(posted->userInfo.find("deletedCustomRuleIDs"), nullptr);
    const auto info = qm::SWCloudSync::fromUserInfo(posted->userInfo);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->addedCustomRules.empty());
    EXPECT_TRUE(info->updatedCustomRules.empty());
    EXPECT_TRUE(info->activity);
    EXPECT_EQ(m_local.journalCount(), 0);
}

// Synced rules are judged as pasted and imported ones: those the browser
// refuses are stored turned off and named in "syncRules"; the others, and a
// rule that arrives off, are stored as they came.
TEST_F(FetchMergeTest, ArrivedRulesTheBrowserRefusesAreStoredTurnedOffAndNamed)
{
    int runs = 0;
    // The checker returns one result per rule text, a message for any text containing "refused"
    // and nothing otherwise, and counts its calls.
    const qm::RuleChecker refusing = [&runs](const std::vector<std::string>& rules) {
        ++runs;
        std::vector<std::optional<std::string>> checks;
        for (const auto& text : rules) {
            checks.push_back(text.find("refused") != std::string::npos
                                 ? std::optional<std::string>("Invalid regex")
                                 : std::nullopt);
        }
        return std::optional(checks);
    };
    // This third installation judges arriving rules with the checker above.
    synctest::Installation judged(m_backend, {}, refusing);
    const auto refusedRule = [](const std::string& ruleID) {
        auto made = synctest::makeRule(ruleID, "p1");
        made->setFilter("refused\\b");
        return made;
    };
    auto off = refusedRule("off");
    // "off" arrives already inactive, so although it is refused it is stored as it came and not
    // listed in turnedOffCustomRuleIDs.
    off->setActive(0);
    saveOnServer({synctest::makeRule("good", "p1"), refusedRule("bad"), off});
    const qmtest::NotificationRecorder recorder({"syncRules"});
    const auto activeOf = [&](const std::string& ruleID) {
        const auto stored = judged.database().getCustomRule(ruleID).value();
        // -1 marks a rule that was not stored.
        return stored ? stored->active() : -1;
    };

    ASSERT_EQ(synctest::syncChanges(judged.controller(), synctest::newPass()), std::nullopt);
    EXPECT_EQ(runs, 1) << "one judgement for the batch";
    EXPECT_EQ(activeOf("good"), 1);
    EXPECT_EQ(activeOf("bad"), 0);
    EXPECT_EQ(activeOf("off"), 0);
    auto info = qm::SWCloudSync::fromUserInfo(recorder.last("syncRules")->userInfo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->turnedOffCustomRuleIDs, std::vector<std::string>{"bad"});

    // An update that the browser refuses turns the stored rule off too.
    auto updated = *serverRecord("good");
    // The server copy of "good" gets a refused filter and a modData 100 seconds ahead, so the
    // fetched update wins.
    updated.setObject("filter", std::string("refused\\b"));
    updated.setObject("modData", qm::currentTimestamp() + 100);
    ASSERT_FALSE(m_server.modifyRecords(m_other.caller(), {updated}, {}).error);
    ASSERT_EQ(synctest::syncChanges(judged.controller(), synctest::newPass()), std::nullopt);
    EXPECT_EQ(activeOf("good"), 0);
    info = qm::SWCloudSync::fromUserInfo(recorder.last("syncRules")->userInfo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->turnedOffCustomRuleIDs, std::vector<std::string>{"good"});
}

TEST_F(FetchMergeTest, AnUpdateFromTheServerDropsTheStaleJournalRowBehindIt)
{
    EXPECT_STORED(local().swDataWrapper().addCustomRulesDetails({synctest::makeRule("r1", "p1")}));
    auto newer = synctest::makeRule("r1", "p1");
    newer->setRuleName("Newer on the server");
    // Dated 100 seconds ahead, the server's copy is newer than the local row already journalled.
    newer->setModDate(qm::currentTimestamp() + 100);
    saveOnServer({newer});

    EXPECT_EQ(synctest::syncChanges(local(), synctest::newPass()), std::nullopt);

    EXPECT_EQ(m_local.database().getCustomRule("r1").value()->ruleName(), "Newer on the server");
    // The journal row for r1 goes once the newer server version replaces the rule.
    EXPECT_EQ(m_local.journal().getCustomRuleRecord("r1").value(), nullptr);
}

TEST_F(FetchMergeTest, ADeletionNamedLikeASearchRemovesNoOtherRule)
{
    EXPECT_STORED(local().swDataWrapper().addCustomRulesDetails(
        {synctest::makeRule("r1", "p1"), synctest::makeRule("r2", "p1")}));
    // A rule whose ID reads like a search expression is saved and then deleted on the server, so
    // the fetch delivers a deletion under that name.
    auto odd = synctest::makeRule("x* OR *", "p1");
    saveOnServer({odd, synctest::makeRule("r3", "p1")});
    ASSERT_FALSE(m_server.modifyRecords(m_other.caller(), {}, {{"x* OR *", kZone}}).error);
    const platform::LogCapture log;

    EXPECT_EQ(synctest::syncChanges(local(), synctest::newPass()), std::nullopt);

    // Local r1 and r2 plus the fetched r3 all remain, in both the search and profile stores, and
    // the deletion is only logged as skipped.
    EXPECT_EQ(m_local.searchDatabase().getCustomRulesSearch("p1").size(), 3U);
    EXPECT_EQ(m_local.database().getCustomRules("p1").value().size(), 3U);
    EXPECT_TRUE(
        log.contains("Sync skipped the rule deletion \"x* OR *\": not a usable identifier"));
}

TEST_F(FetchMergeTest, TheActiveRulesAreThoseBeforeTheMergeAndOtherZonesStartFromTheBeginning)
{
    // p1 is made the active profile before its rule is stored and uploaded.
    m_local.appState().update([](qm::AppStateData& data) { data.activeProfileID = "p1"; });
    EXPECT_STORED(local().swDataWrapper().addBlockerProfilesDetails({synctest::makeProfile("p1")}));
    EXPECT_STORED(local().swDataWrapper().addCustomRulesDetails({synctest::makeRule("r1", "p1")}));
    ASSERT_EQ(synctest::runPass(local()).error, std::nullopt);
    const auto pass = synctest::newPass();
    // The pass starts kZone from the token taken after local's upload, so only the later deletion
    // of r1 is fetched there, while the new OtherZone is read from its beginning.
    pass->currentDataZoneToken =
        m_server.fetchZoneChanges(m_local.caller(), {{{kZone}, {}}}).zones.front().finalToken;
    // The other side deletes r1 and writes r2 into a zone of its own.
    ASSERT_FALSE(m_server.modifyRecords(m_other.caller(), {}, {{"r1", kZone}}).error);
    ASSERT_FALSE(m_server.modifyZones(m_other.caller(), {{{"OtherZone"}}}, {}).error);
    ASSERT_FALSE(m_server
                     .modifyRecords(m_other.caller(),
                                    {*qm::CustomRuleRecord(*synctest::makeRule("r2", "p1"),
                                                           SyncRecordOperation::save)
                                          .convertToRecord("OtherZone")},
                                    {})
                     .error);
    const qmtest::NotificationRecorder recorder({"syncRules"});

    EXPECT_EQ(synctest::syncChanges(local(), pass), std::nullopt);

    const auto posted = recorder.last("syncRules");
    ASSERT_TRUE(posted);
    const auto info = qm::SWCloudSync::fromUserInfo(posted->userInfo);
    ASSERT_TRUE(info);
    // The active rules are listed as they were before the merge, so r1 appears there even though
    // the same post deletes it.
    EXPECT_EQ(info->activeCustomRuleIDs, std::vector<std::string>{"r1"});
    EXPECT_EQ(info->deletedCustomRuleIDs, std::vector<std::string>{"r1"});
    ASSERT_EQ(info->addedCustomRules.size(), 1U);
    EXPECT_EQ(info->addedCustomRules.front()->ruleID(), "r2");
    EXPECT_EQ(m_local.database().getCustomRule("r1").value(), nullptr);
}

} // namespace
