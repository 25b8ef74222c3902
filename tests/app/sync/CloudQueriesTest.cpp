// The controller's queries of every record of a type, and its public database.

#include "SyncTestSupport.h"
#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"
#include "support/CompletionRecorder.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using platform::ck::Error;
using platform::ck::ErrorCode;
using platform::ck::Record;
using qm::SyncRecordOperation;

using synctest::kZone;

// Before each test, the constructor creates kZone on the server and saves two profiles and one
// rule straight into it with the installation's caller, so the records exist without the
// controller ever having uploaded them.
class CloudQueriesTest : public synctest::SyncTest {
protected:
    CloudQueriesTest()
    {
        // The zone is created first and the records saved into it second; each step expects no
        // error.
        EXPECT_FALSE(m_server.modifyZones(m_installation.caller(), {{{kZone}}}, {}).error);
        const std::vector<Record> records = {
            *qm::BlockerProfileRecord(*synctest::makeProfile("p1"), SyncRecordOperation::save)
                 .convertToRecord(kZone),
            *qm::BlockerProfileRecord(*synctest::makeProfile("p2"), SyncRecordOperation::save)
                 .convertToRecord(kZone),
            *qm::CustomRuleRecord(*synctest::makeRule("r1", "p1"), SyncRecordOperation::save)
                 .convertToRecord(kZone),
        };
        EXPECT_FALSE(m_server.modifyRecords(m_installation.caller(), records, {}).error);
    }

    // The names of the records the query of the type finds, sorted.
    std::vector<std::string> queriedNames(std::string_view recordType)
    {
        // The recorder captures the handler's arguments; waitForCall must succeed before they are
        // read.
        qmtest::CompletionRecorder<std::vector<Record>, std::optional<Error>> done;
        m_installation.controller().operations().queryRecords(recordType, done.handler());
        EXPECT_TRUE(done.waitForCall());
        const auto [records, error] = done.arguments();
        EXPECT_FALSE(error);
        std::vector<std::string> names;
        for (const auto& record : records) {
            names.push_back(record.recordID().recordName);
        }
        // Sorting makes the comparison independent of the order in which the query returns
        // records.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The installation is built on m_backend from the base fixture, which also holds the server
    // the constructor wrote to.
    synctest::Installation m_installation{m_backend};
};

TEST_F(CloudQueriesTest, AQueryFindsEveryRecordOfItsType)
{
    EXPECT_EQ(queriedNames(qm::BlockerProfileRecord::kRecordType),
              (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(queriedNames(qm::CustomRuleRecord::kRecordType), std::vector<std::string>{"r1"});
}

TEST_F(CloudQueriesTest, RemoveDataQueriesBothTypesChangesNothingAndAnswersOnce)
{
    qmtest::CompletionRecorder<std::optional<Error>> done;
    m_installation.controller().removeData(done.handler());
    // ASSERT rather than EXPECT: without a call there are no arguments to read.
    ASSERT_TRUE(done.waitForCall());

    // Success shows up as no error. A second completion would raise callCount above 1, and the
    // queries below confirm that all three records are still there.
    EXPECT_FALSE(std::get<0>(done.arguments()));
    EXPECT_EQ(done.callCount(), 1);
    EXPECT_EQ(queriedNames(qm::BlockerProfileRecord::kRecordType),
              (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(queriedNames(qm::CustomRuleRecord::kRecordType), std::vector<std::string>{"r1"});
}

TEST_F(CloudQueriesTest, RemoveDataReportsAFailedFirstQueryOnceWithItsError)
{
    // The fault fails the next fetchRecordZoneChanges with serviceUnavailable, and remaining = 1
    // limits it to one occurrence; removeData's first query runs into it.
    platform::ck::Fault fault;
    fault.operation = platform::ck::OperationKind::fetchRecordZoneChanges;
    fault.code = ErrorCode::serviceUnavailable;
    fault.remaining = 1;
    addFault(fault);

    qmtest::CompletionRecorder<std::optional<Error>> done;
    m_installation.controller().removeData(done.handler());
    ASSERT_TRUE(done.waitForCall());

    const auto error = std::get<0>(done.arguments());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::serviceUnavailable);
    // The completion runs once, carrying the fault's code, and is not called again for the second
    // query.
    EXPECT_EQ(done.callCount(), 1);
}

TEST_F(CloudQueriesTest, ThePublicDatabaseIsKeptApartFromThePrivateOne)
{
    // The operations object holds a separate database handle whose scope is the public one.
    EXPECT_EQ(m_installation.controller().operations().publicDatabase().databaseScope(),
              platform::ck::DatabaseScope::publicScope);
}

} // namespace
