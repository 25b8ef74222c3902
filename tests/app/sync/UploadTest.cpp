// The upload of a pass: the batch built from the journal and what reaches the cloud.

#include "SyncTestSupport.h"
#include "app/sync/UploadBatch.h"
#include "support/CompletionRecorder.h"

#include <gtest/gtest.h>

namespace {

using platform::ck::Error;
using platform::ck::ErrorCode;
using platform::ck::Fault;
using platform::ck::OperationKind;
using platform::ck::Record;
using platform::ck::RecordID;
using qm::SyncRecordOperation;

constexpr const char* kZone = "DataZone";
constexpr auto kOther = static_cast<SyncRecordOperation>(3);

qm::BlockerProfileRecordPtr profileRow(const std::string& identifier, SyncRecordOperation operation)
{
    auto row = std::make_shared<qm::BlockerProfileRecord>(*synctest::makeProfile(identifier),
                                                          operation);
    row->recordID = identifier;
    return row;
}

qm::CustomRuleRecordPtr ruleRow(const std::string& identifier, SyncRecordOperation operation)
{
    auto row =
        std::make_shared<qm::CustomRuleRecord>(*synctest::makeRule(identifier, "p1"), operation);
    row->recordID = identifier;
    return row;
}

std::vector<std::string> namesOf(const std::vector<Record>& records)
{
    std::vector<std::string> names;
    for (const auto& record : records) {
        names.push_back(record.recordType() + ":" + record.recordID().recordName);
    }
    return names;
}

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
    row->recordField = std::make_shared<qm::RecordField>(qm::RecordField::initWithRecord(server));

    const auto batch = qm::buildUploadBatch({}, {row, ruleRow("r2", SyncRecordOperation::save)},
                                            kZone);

    ASSERT_EQ(batch.recordsToSave.size(), 2U);
    EXPECT_EQ(batch.recordsToSave[0].recordChangeTag(), "tag-7");
    EXPECT_EQ(batch.recordsToSave[1].recordChangeTag(), std::nullopt);
}

// An installation with sync on over a cloud that holds its zone.
class UploadTest : public synctest::SyncTest {
protected:
    UploadTest()
    {
        m_installation.setSyncSwitch(true);
        EXPECT_FALSE(m_server.modifyZones(m_installation.caller(), {{{kZone}}}, {}).error);
    }

    using Upload = qmtest::CompletionRecorder<const std::vector<Record>&,
                                              const std::vector<RecordID>&,
                                              const std::optional<Error>&>;

    // One upload, waited for.
    Upload::Arguments upload(const qm::SyncPassPtr& pass)
    {
        Upload recorder;
        m_installation.controller().syncLocalData(pass, recorder.handler());
        EXPECT_TRUE(recorder.waitForCall());
        return recorder.arguments();
    }

    void journalRules(int count)
    {
        std::vector<qm::CustomRulePtr> rules;
        for (int index = 0; index < count; ++index) {
            rules.push_back(synctest::makeRule("r" + std::to_string(index), "p1"));
        }
        m_installation.controller().dataWrapper().addCustomRuleRecordsDetails(
            rules, SyncRecordOperation::save, true);
    }

    synctest::Installation m_installation{m_backend};
};

TEST_F(UploadTest, AnEmptyJournalCompletesWithoutAskingTheCloud)
{
    Fault fault;
    fault.operation = OperationKind::modifyRecords;
    fault.code = ErrorCode::internalError;
    addFault(fault);
    const auto pass = std::make_shared<qm::SyncPassContext>();

    const auto [saved, deleted, error] = upload(pass);

    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(error, std::nullopt);
    EXPECT_TRUE(pass->uploadedCustomRuleIDs.empty());
}

TEST_F(UploadTest, ABatchTakesTheNewestRowsUpToTheBatchSizeAndMarksThem)
{
    journalRules(400);
    const auto pass = std::make_shared<qm::SyncPassContext>();

    const auto [saved, deleted, error] = upload(pass);

    ASSERT_EQ(error, std::nullopt);
    ASSERT_EQ(saved.size(), 352U);
    EXPECT_EQ(pass->uploadedCustomRuleIDs.size(), 352U);
    std::int64_t marked = 0;
    for (const auto& row : m_installation.journal().getCustomRuleRecords(-1)) {
        marked += row->processing;
    }
    EXPECT_EQ(marked, 352);
    const auto fetched = m_server.fetchZoneChanges(m_installation.caller(), {{{kZone}, {}}});
    ASSERT_FALSE(fetched.error);
    std::size_t onServer = 0;
    for (const auto& page : fetched.zones.front().pages) {
        onServer += page.changes.size();
    }
    EXPECT_EQ(onServer, 352U);
}

} // namespace
