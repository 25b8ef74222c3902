// The upload of a pass: the batch built from the journal and what reaches the cloud.

#include "SyncTestSupport.h"
#include "app/sync/UploadBatch.h"
#include "platform/Log.h"
#include "support/NotificationRecorder.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"

#include <algorithm>
#include <variant>

#include <gtest/gtest.h>

namespace {

using platform::ck::Error;
using platform::ck::ErrorCode;
using platform::ck::Fault;
using platform::ck::OperationKind;
using platform::ck::Record;
using platform::ck::RecordID;
using qm::SyncRecordOperation;

using synctest::kZone;
// Tests the upload half of a sync pass in two ways. First, buildUploadBatch is run on hand-made
// journal rows. Second, a fixture installation fills its journal through ordinary edits and sends
// it to a fake cloud with injected faults. The fixture's helpers read back what the zone holds and
// count syncPending posts. Each test checks the journal rows, their processing marks and failure
// counts, and the batch size the runner keeps after errors. kOther is an operation value that the
// batch treats as neither save nor delete_, so rows carrying it send nothing.
constexpr auto kOther = static_cast<SyncRecordOperation>(3);

// Builds a journal row for a fresh profile with the given operation. recordID is set to the
// identifier, so an empty identifier gives a row without an identifier.
qm::BlockerProfileRecordPtr profileRow(const std::string& identifier, SyncRecordOperation operation)
{
    auto row =
        std::make_shared<qm::BlockerProfileRecord>(*synctest::makeProfile(identifier), operation);
    row->recordID = identifier;
    return row;
}

// Works like profileRow, but for a rule; every rule built here belongs to p1.
qm::CustomRuleRecordPtr ruleRow(const std::string& identifier, SyncRecordOperation operation)
{
    auto row =
        std::make_shared<qm::CustomRuleRecord>(*synctest::makeRule(identifier, "p1"), operation);
    row->recordID = identifier;
    return row;
}

// Formats each record as "type:name", so one comparison checks both the list a record went to and
// its type.
std::vector<std::string> namesOf(const std::vector<Record>& records)
{
    std::vector<std::string> names;
    for (const auto& record : records) {
        names.push_back(record.recordType() + ":" + record.recordID().recordName);
    }
    return names;
}

// Deleted IDs carry no type, so only the name is kept.
std::vector<std::string> namesOf(const std::vector<RecordID>& recordIDs)
{
    std::vector<std::string> names;
    for (const auto& recordID : recordIDs) {
        names.push_back(recordID.recordName);
    }
    return names;
}

TEST(UploadBatchTest, SavesAndDeletionsGoToTheirListsProfilesFirstAndUnbuildableRowsSendNothing)
{
    struct Case {
        const char* name;
        std::vector<qm::BlockerProfileRecordPtr> profiles;
        std::vector<qm::CustomRuleRecordPtr> rules;
        std::vector<std::string> saved;
        std::vector<std::string> deleted;
    };
    // Profiles p2 then p1 keep that order in the output, which shows the batch follows journal
    // order instead of sorting. In the kOther case, the r2 deletion is still sent alongside the
    // rows that send nothing.
    const Case cases[] = {
        {"nothing", {}, {}, {}, {}},
        {"profiles before rules, each in journal order",
         {profileRow("p2", SyncRecordOperation::save), profileRow("p1", SyncRecordOperation::save)},
         {ruleRow("r1", SyncRecordOperation::save)},
         {"Profiles:p2", "Profiles:p1", "CustomRules:r1"},
         {}},
        {"deletions by identifier",
         {profileRow("p1", SyncRecordOperation::delete_)},
         {ruleRow("r1", SyncRecordOperation::delete_), ruleRow("r2", SyncRecordOperation::save)},
         {"CustomRules:r2"},
         {"p1", "r1"}},
        {"another operation sends nothing",
         {profileRow("p1", kOther)},
         {ruleRow("r1", kOther), ruleRow("r2", SyncRecordOperation::delete_)},
         {},
         {"r2"}},
        {"a row without identifier sends nothing",
         {profileRow("", SyncRecordOperation::save)},
         {ruleRow("", SyncRecordOperation::delete_)},
         {},
         {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The zone is checked on every saved record because each row is built into a record of
        // kZone.
        const auto batch = qm::buildUploadBatch(testCase.profiles, testCase.rules, kZone);
        EXPECT_EQ(namesOf(batch.recordsToSave), testCase.saved);
        EXPECT_EQ(namesOf(batch.recordIDsToDelete), testCase.deleted);
        EXPECT_EQ(batch.empty(), testCase.saved.empty() && testCase.deleted.empty());
        for (const auto& record : batch.recordsToSave) {
            EXPECT_EQ(record.recordID().zoneName, kZone);
        }
    }
}

TEST(UploadBatchTest, AStoredServerVersionIsWhatTheSaveUpdates)
{
    Record server("CustomRules", RecordID{"r1", kZone});
    server.setRecordChangeTag("tag-7");
    auto row = ruleRow("r1", SyncRecordOperation::save);
    // r1's row holds the server's system fields, carrying change tag "tag-7". Its save carries
    // that tag, while r2, with nothing stored, goes out without a tag, in the same order as the
    // rows.
    row->recordField = std::make_shared<qm::RecordField>(qm::RecordField::initWithRecord(server));

    const auto batch =
        qm::buildUploadBatch({}, {row, ruleRow("r2", SyncRecordOperation::save)}, kZone);

    ASSERT_EQ(batch.recordsToSave.size(), 2U);
    EXPECT_EQ(batch.recordsToSave[0].recordChangeTag(), "tag-7");
    EXPECT_EQ(batch.recordsToSave[1].recordChangeTag(), std::nullopt);
}

// An installation with sync on over a cloud that holds its zone.
class UploadTest : public synctest::SyncTest {
protected:
    // Each test starts with sync on and the zone already made, so its first upload reaches an
    // existing zone.
    UploadTest()
    {
        m_installation.setSyncSwitch(true);
        EXPECT_FALSE(m_server.modifyZones(m_installation.caller(), {{{kZone}}}, {}).error);
    }

    qm::CloudController& controller() { return m_installation.controller(); }

    // Rules r<first>..r<first+count-1> of p1, saved and journalled as a user's edit.
    void addRules(int first, int count)
    {
        std::vector<qm::CustomRulePtr> rules;
        // For first 3 and count 2, this loop makes r3 and r4.
        for (int index = first; index < first + count; ++index) {
            rules.push_back(synctest::makeRule("r" + std::to_string(index), "p1"));
        }
        EXPECT_STORED(controller().swDataWrapper().addCustomRulesDetails(rules));
    }

    // The record names the zone holds, by type.
    std::vector<std::string> serverNames(const std::string& recordType)
    {
        // No token is given, so the whole zone is read every time and the names cover every record
        // saved so far. Sorting makes the result independent of the server's order.
        const auto fetched = m_server.fetchZoneChanges(m_installation.caller(), {{{kZone}, {}}});
        EXPECT_FALSE(fetched.error);
        std::vector<std::string> names;
        for (const auto& page : fetched.zones.front().pages) {
            for (const auto& change : page.changes) {
                if (const auto* record = std::get_if<Record>(&change);
                    record && record->recordType() == recordType) {
                    names.push_back(record->recordID().recordName);
                }
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::size_t pendingPosts(const qmtest::NotificationRecorder& recorder)
    {
        const auto names = synctest::namesFrom(recorder, &controller());
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), "syncPending"));
    }

    synctest::Installation m_installation{m_backend};
};

// Journal rows or system fields that cannot be read are never taken for
// none: the upload sends nothing and fails, the rows stay unmarked, and the
// next upload sends them.
TEST_F(UploadTest, AJournalThatCannotBeReadSendsNothingAndFails)
{
    struct Case {
        const char* name;
        // The journal's reads: the profile rows, the rule rows, then each
        // rule row's system fields.
        int failedRead;
        int firstRule;
    };
    // The case "the rows" fails read 1, which is the profile rows. The other case fails read 3,
    // the system fields of the first rule row. Each case uses its own rule names (r1, r2, then r3,
    // r4), so a successful retry adds exactly two new names to the server.
    const Case cases[] = {{"the rows", 1, 1}, {"a row's system fields", 3, 3}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case starts from an empty journal, so the row count below sees only this case's two
        // rows.
        EXPECT_STORED(controller().swDataWrapper().removeAllDetails());
        addRules(testCase.firstRule, 2);
        const auto sentBefore = serverNames("CustomRules");

        synctest::UploadResult result;
        const auto pass = synctest::newPass();
        {
            // The fault exists only inside this block, so the retry below reads normally. struck()
            // confirms that the chosen read was actually reached.
            const qmtest::ScopedStoreFault injected(m_installation.journal().fileName(),
                                                    qmtest::FileOperation::read,
                                                    testCase.failedRead, SQLITE_IOERR_READ);
            result = synctest::upload(controller(), pass);
            EXPECT_TRUE(injected.struck());
        }

        ASSERT_TRUE(result.error);
        // A read failure is classed as a local failure of the pass, not as a cloud error.
        EXPECT_EQ(pass->outcome, qm::CloudError::CloudErrorLocalFailure);
        EXPECT_TRUE(result.recordsToSave.empty());
        EXPECT_EQ(serverNames("CustomRules"), sentBefore);
        const auto rows = m_installation.journal().getCustomRuleRecords(-1).value();
        ASSERT_EQ(rows.size(), 2U);
        // The processing marks sum to zero, so the failed upload marked neither row.
        EXPECT_EQ(rows[0]->processing + rows[1]->processing, 0);

        // The retry sends both rows, giving sentBefore plus two.
        result = synctest::upload(controller(), synctest::newPass());
        EXPECT_EQ(result.error, std::nullopt);
        EXPECT_EQ(serverNames("CustomRules").size(), sentBefore.size() + 2);
    }
}

TEST_F(UploadTest, AnEmptyJournalCompletesWithoutAskingTheCloud)
{
    Fault fault;
    fault.operation = OperationKind::modifyRecords;
    fault.code = ErrorCode::internalError;
    // The armed fault would make any modifyRecords call fail with internalError. The error-free
    // result therefore shows that an empty journal never calls it.
    addFault(fault);
    const auto pass = synctest::newPass();

    const auto result = synctest::upload(controller(), pass);

    EXPECT_TRUE(result.recordsToSave.empty());
    EXPECT_TRUE(result.recordIDsToDelete.empty());
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_TRUE(pass->uploadedCustomRuleIDs.empty());
}

TEST_F(UploadTest, ARowWithoutIdentifierIsRemovedWhenRead)
{
    addRules(1, 1);
    auto& journal = m_installation.journal();
    // The two rows without an identifier are written straight into the journal on its queue, in
    // one transaction, next to r1's row.
    journal.queue().sync([&] {
        EXPECT_STORED(journal.beginTransaction());
        EXPECT_STORED(journal.addCustomRuleRecords({ruleRow("", SyncRecordOperation::save)}));
        EXPECT_STORED(
            journal.addBlockerProfileRecords({profileRow("", SyncRecordOperation::delete_)}));
        EXPECT_STORED(journal.commitTransaction());
    });
    // The three rows are r1's row plus the two rows without an identifier.
    ASSERT_EQ(m_installation.journalCount(), 3);

    const auto result = synctest::upload(controller(), synctest::newPass());

    EXPECT_EQ(namesOf(result.recordsToSave), std::vector<std::string>{"CustomRules:r1"});
    // Reading removes the two rows without an identifier. r1's row stays, because this upload
    // alone does not remove the rows it sent.
    EXPECT_EQ(m_installation.journalCount(), 1);
}

TEST_F(UploadTest, ALargeJournalGoesInBatchesEachCleanUpAskingForTheNext)
{
    // 400 rules meet a starting batch size of 352. The first pass sends 352 and leaves 48; the
    // second pass sends the remaining 48.
    addRules(0, 400);
    const qmtest::NotificationRecorder recorder({"syncPending"});

    const auto first = synctest::runPass(controller());

    ASSERT_EQ(first.error, std::nullopt);
    EXPECT_EQ(first.recordsToSave.size(), 352U);
    EXPECT_EQ(m_installation.journalCount(), 48);
    // The first pass leaves rows behind and posts syncPending once. The count is still 1 after the
    // second pass, which empties the journal and posts nothing.
    EXPECT_EQ(pendingPosts(recorder), 1U);

    const auto second = synctest::runPass(controller());

    ASSERT_EQ(second.error, std::nullopt);
    EXPECT_EQ(second.recordsToSave.size(), 48U);
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_EQ(pendingPosts(recorder), 1U);
    EXPECT_EQ(serverNames("CustomRules").size(), 400U);
}

TEST_F(UploadTest, ARuleEditedDuringItsUploadStaysJournalledAndGoesNext)
{
    addRules(1, 2);
    const auto pass = synctest::newPass();
    // This upload reads r1 and r2. The edit below then rewrites r1's row while the pass is still
    // open.
    ASSERT_EQ(synctest::upload(controller(), pass).error, std::nullopt);
    auto edited = synctest::makeRule("r1", "p1");
    edited->setRuleName("Edited during the upload");
    EXPECT_STORED(controller().swDataWrapper().updateCustomRulesDetails({edited}));

    // The pass's cleanup removes r2's row, which was sent unchanged. It keeps r1's row with its
    // mark cleared, because the edit came after the upload read it.
    EXPECT_EQ(synctest::syncChanges(controller(), pass), std::nullopt);

    const auto row = m_installation.journal().getCustomRuleRecord("r1").value();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->processing, 0);
    EXPECT_EQ(m_installation.journal().getCustomRuleRecord("r2").value(), nullptr);
    const auto next = synctest::upload(controller(), synctest::newPass());
    ASSERT_EQ(next.recordsToSave.size(), 1U);
    EXPECT_EQ(next.recordsToSave.front().stringForKey("ruleName"), "Edited during the upload");
    EXPECT_EQ(next.error, std::nullopt);
}

TEST_F(UploadTest, ARowMarkedByAFailedPassSurvivesAPassThatDidNotSendIt)
{
    // Batches of one row, so that a newer row pushes the older one out.
    Error limits = Error::make(ErrorCode::partialFailure);
    // Nine limit items halve 352 down to 1: 176, 88, 44, 22, 11, 5, 2, 1, and one halving more.
    for (int halving = 0; halving < 9; ++halving) {
        limits.partialErrorsByItemID.push_back(
            {{"x" + std::to_string(halving), kZone}, Error::make(ErrorCode::limitExceeded)});
    }
    EXPECT_TRUE(controller().runner().resolveSyncConflict(limits));
    ASSERT_EQ(controller().runner().batchSize(), 1);
    addRules(1, 1);
    Fault fault;
    fault.operation = OperationKind::modifyRecords;
    fault.code = ErrorCode::networkFailure;
    fault.remaining = 1;
    addFault(fault);
    // The network fault strikes once, so this pass fails and leaves r1's row marked with
    // processing 1.
    ASSERT_NE(synctest::runPass(controller()).error, std::nullopt);
    ASSERT_EQ(m_installation.journal().getCustomRuleRecord("r1").value()->processing, 1);
    addRules(2, 1);

    // With a batch of one, the newer r2 is taken, while r1 stays marked and journalled. The pass
    // after this one sends r1.
    const auto next = synctest::runPass(controller());

    ASSERT_EQ(next.error, std::nullopt);
    ASSERT_EQ(next.recordsToSave.size(), 1U);
    EXPECT_EQ(next.recordsToSave.front().recordID().recordName, "r2");
    EXPECT_NE(m_installation.journal().getCustomRuleRecord("r1").value(), nullptr);
    EXPECT_EQ(synctest::runPass(controller()).recordsToSave.size(), 1U);
    EXPECT_EQ(serverNames("CustomRules"), (std::vector<std::string>{"r1", "r2"}));
}

TEST_F(UploadTest, LimitItemsHalveTheBatchSizeDownToOne)
{
    const auto limitItems = [](int count) {
        Error error = Error::make(ErrorCode::partialFailure);
        for (int item = 0; item < count; ++item) {
            error.partialErrorsByItemID.push_back(
                {{"r" + std::to_string(item), kZone}, Error::make(ErrorCode::limitExceeded)});
        }
        return error;
    };
    // The runner starts at 352. Three limit items halve it three times, to 44. Twenty more take it
    // through 22, 11, 5 and 2 down to 1, where it stays.
    EXPECT_EQ(controller().runner().batchSize(), 352);

    EXPECT_TRUE(controller().runner().resolveSyncConflict(limitItems(3)));
    EXPECT_EQ(controller().runner().batchSize(), 44);

    EXPECT_TRUE(controller().runner().resolveSyncConflict(limitItems(20)));
    EXPECT_EQ(controller().runner().batchSize(), 1);
}

TEST_F(UploadTest, EachDeletedZoneItemPostsSyncStop)
{
    const qmtest::NotificationRecorder recorder({"syncStop"});
    Error error = Error::make(ErrorCode::partialFailure);
    for (const char* name : {"r1", "r2"}) {
        error.partialErrorsByItemID.push_back(
            {{name, kZone}, Error::make(ErrorCode::userDeletedZone)});
    }
    // A batchRequestFailed item posts nothing, so the two syncStop posts come only from the two
    // userDeletedZone items.
    error.partialErrorsByItemID.push_back(
        {{"r3", kZone}, Error::make(ErrorCode::batchRequestFailed)});

    EXPECT_TRUE(controller().runner().resolveSyncConflict(error));

    EXPECT_EQ(synctest::namesFrom(recorder, &controller()),
              (std::vector<std::string>{"syncStop", "syncStop"}));
}

TEST_F(UploadTest, OnlyARejectedChangeBringsTheServersVersion)
{
    // Another installation of the user made r1 first.
    synctest::Installation other(m_backend);
    // The other installation's pass puts r1 in the zone first, so this installation's save of r1
    // meets an existing record.
    other.setSyncSwitch(true);
    EXPECT_STORED(
        other.controller().swDataWrapper().addCustomRulesDetails({synctest::makeRule("r1", "p1")}));
    ASSERT_EQ(synctest::runPass(other.controller()).error, std::nullopt);
    addRules(1, 2);

    const auto result = synctest::upload(controller(), synctest::newPass());

    ASSERT_TRUE(result.error);
    EXPECT_EQ(controller().account().classifyUploadAndRaiseFlags(*result.error),
              qm::CloudError::CloudErrorConflict);
    // Resolving the conflict stores the server's system fields for the rejected r1 only. r2 was
    // not rejected and gets none.
    EXPECT_TRUE(controller().runner().resolveSyncConflict(result.error));
    EXPECT_NE(m_installation.journal().getRecordField("r1").value(), nullptr);
    EXPECT_EQ(m_installation.journal().getRecordField("r2").value(), nullptr);
    // Both rows wait; with the server's version known, they now pass.
    EXPECT_EQ(synctest::runPass(controller()).error, std::nullopt);
    EXPECT_EQ(m_installation.journalCount(), 0);
}

TEST_F(UploadTest, ARecordRefusedEveryTimeIsDroppedAfterFivePassesAndTheRestGoes)
{
    Fault fault;
    fault.operation = OperationKind::modifyRecords;
    fault.code = ErrorCode::invalidArguments;
    fault.scope = platform::ck::FaultScope::item;
    fault.target = "r2";
    // The item fault refuses r2 with invalidArguments on every modifyRecords call.
    addFault(fault);
    addRules(1, 3);
    const platform::LogCapture log;

    // Each of the kFailureLimit passes fails and is classed as a conflict. After the last of them,
    // r2's row is gone from the journal.
    for (int pass = 1; pass <= qm::SyncPassRunner::kFailureLimit; ++pass) {
        SCOPED_TRACE(pass);
        const auto result = synctest::runPass(controller());
        ASSERT_TRUE(result.error);
        EXPECT_EQ(controller().account().classifyUploadAndRaiseFlags(*result.error),
                  qm::CloudError::CloudErrorConflict);
    }
    EXPECT_EQ(m_installation.journal().getCustomRuleRecord("r2").value(), nullptr);
    const qmtest::NotificationRecorder recorder({"syncPending"});

    // Without r2, the pass goes through. The zone holds r1 and r3, the journal is empty and no
    // syncPending is posted. The local r2 rule remains, so p1 still has three rules.
    const auto last = synctest::runPass(controller());

    EXPECT_EQ(last.error, std::nullopt);
    EXPECT_EQ(serverNames("CustomRules"), (std::vector<std::string>{"r1", "r3"}));
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_EQ(pendingPosts(recorder), 0U);
    EXPECT_EQ(m_installation.database().getCustomRules("p1").value().size(), 3U);
    EXPECT_TRUE(log.contains(
        "Sync dropped the journal row of \"r2\" after 5 refused uploads; the local item is kept"));
}

// A record the zone does not know although this home holds its system
// fields (the zone was made again since) is refused as unknown: it is sent
// again as a new record, and the refusal never counts towards its drop.
TEST_F(UploadTest, ARecordUnknownToAZoneMadeAgainGoesUpAsNewAndIsNeverCounted)
{
    addRules(1, 1);
    // The first pass saves r1 and stores its system fields. The zone is then removed and made
    // again, so those fields refer to a record the new zone lacks.
    ASSERT_EQ(synctest::runPass(controller()).error, std::nullopt);
    ASSERT_NE(m_installation.journal().getRecordField("r1").value(), nullptr);
    ASSERT_FALSE(m_server.removeZone(m_installation.caller().scope, kZone));
    ASSERT_FALSE(m_server.modifyZones(m_installation.caller(), {{{kZone}}}, {}).error);
    auto edited = m_installation.database().getCustomRule("r1").value();
    edited->setRuleName("Edited");
    EXPECT_STORED(controller().swDataWrapper().updateCustomRulesDetails({edited}));

    const auto refused = synctest::upload(controller(), synctest::newPass());

    ASSERT_TRUE(refused.error);
    ASSERT_EQ(refused.error->partialErrorsByItemID.size(), 1U);
    EXPECT_EQ(refused.error->partialErrorsByItemID[0].error.code, ErrorCode::unknownItem);
    // The unknownItem refusal leaves the failure count at 0 and drops the stored system fields.
    // The next upload therefore sends r1 as a new record and succeeds.
    EXPECT_EQ(m_installation.journal().getCustomRuleRecord("r1").value()->failures, 0);
    EXPECT_EQ(m_installation.journal().getRecordField("r1").value(), nullptr);
    EXPECT_EQ(synctest::upload(controller(), synctest::newPass()).error, std::nullopt);
    EXPECT_EQ(serverNames("CustomRules"), std::vector<std::string>{"r1"});
}

TEST_F(UploadTest, AQuotaRefusalIsItsOwnClassAndKeepsTheRows)
{
    Fault fault;
    fault.operation = OperationKind::modifyRecords;
    fault.code = ErrorCode::quotaExceeded;
    fault.scope = platform::ck::FaultScope::item;
    fault.target = "r1";
    // The item fault refuses r1 with quotaExceeded.
    addFault(fault);
    addRules(1, 2);

    const auto result = synctest::runPass(controller());

    ASSERT_TRUE(result.error);
    EXPECT_EQ(controller().account().classifyUploadAndRaiseFlags(*result.error),
              qm::CloudError::CloudErrorQuotaLimit);
    // Both rows stay journalled and r1's failure count stays 0, so a quota refusal does not move
    // r1 toward being dropped.
    EXPECT_EQ(m_installation.journalCount(), 2);
    EXPECT_EQ(m_installation.journal().getCustomRuleRecord("r1").value()->failures, 0);
}

} // namespace
