/*
 * Tests the faults a CloudServer can be told to inject, on every conformance backend. Each test
 * starts with alice's zone, adds faults through add, and checks which operations fail. A fault is
 * matched by device, by operation kind and by scope, and fails a whole operation, one item of a
 * batch or one zone of a fetch, or only marks operations as hung. A fault with a count is removed
 * once used up; one without stays until cleared by id or all at once.
 */
#include "CloudTestSupport.h"

namespace cloudtest {
namespace {

class FaultTest : public CloudTest {
protected:
    // A failed createZone leaves a fatal failure, so gtest skips the test body.
    void SetUp() override { createZone(m_aliceA); }

    // Returns the id the server handed out, or 0 after a recorded failure.
    std::int64_t add(Fault fault)
    {
        const auto added = m_server.addFault(fault);
        EXPECT_TRUE(added);
        return added ? added.value() : 0;
    }

    // The code of a one-record save, or nothing when it was saved.
    std::optional<ErrorCode> saveCode(const Caller& caller, const std::string& name = "p1")
    {
        const auto result = m_server.modifyRecords(caller, {profileRecord(name)}, {});
        // nullopt means the save went through.
        return result.error ? std::optional(result.error->code) : std::nullopt;
    }
};

QM_CLOUD_CONFORMANCE(FaultTest);

// An empty device matches every device and an empty operation every kind, as the tests below show;
// by default the fault hits record saves.
Fault operationFault(ErrorCode code, std::string device = {},
                     std::optional<OperationKind> operation = OperationKind::modifyRecords)
{
    Fault fault;
    fault.device = std::move(device);
    fault.operation = operation;
    fault.code = code;
    return fault;
}

TEST_P(FaultTest, AFaultFailsTheOperationsOfItsDeviceAndKind)
{
    add(operationFault(ErrorCode::serviceUnavailable, "device-a"));
    add(operationFault(ErrorCode::zoneBusy, {}, OperationKind::fetchDatabaseChanges));

    // device-a fails while device-b of the same user saves; the kind-bound fault fails only the
    // database fetch, and zone fetches pass.
    EXPECT_EQ(saveCode(m_aliceA), ErrorCode::serviceUnavailable);
    EXPECT_EQ(saveCode(m_aliceB), std::nullopt);
    EXPECT_EQ(m_server.fetchDatabaseChanges(m_aliceB, std::nullopt).error->code,
              ErrorCode::zoneBusy);
    EXPECT_FALSE(m_server.fetchZoneChanges(m_aliceA, {{{kZone}, std::nullopt}}).error);
}

TEST_P(FaultTest, AFaultCarriesItsRetryAfterAndCountsDown)
{
    auto fault = operationFault(ErrorCode::requestRateLimited, {}, std::nullopt);
    fault.retryAfterSeconds = 30;
    // Two uses: the failed save leaves one, the subscription fetch (another kind) uses the last,
    // and the fault is gone before the third call.
    fault.remaining = 2;
    add(fault);

    const auto first = m_server.modifyRecords(m_aliceA, {profileRecord("p1")}, {});
    ASSERT_TRUE(first.error);
    EXPECT_EQ(first.error->code, ErrorCode::requestRateLimited);
    EXPECT_EQ(first.error->retryAfterSeconds, 30.0);
    EXPECT_EQ(m_server.faults().value().front().remaining, 1);
    EXPECT_EQ(m_server.fetchSubscriptions(m_aliceA).error().code, ErrorCode::requestRateLimited);
    EXPECT_TRUE(m_server.faults().value().empty());
    EXPECT_EQ(saveCode(m_aliceA), std::nullopt);
}

TEST_P(FaultTest, AFaultWithoutCountStaysUntilCleared)
{
    const auto id = add(operationFault(ErrorCode::internalError));
    add(operationFault(ErrorCode::networkFailure, {}, OperationKind::fetchSubscriptions));
    // Without a count the fault fails every attempt.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(saveCode(m_aliceA), ErrorCode::internalError);
    }
    // An id the server never handed out gives unknownItem.
    EXPECT_EQ(m_server.clearFaults(id + 100)->code, ErrorCode::unknownItem);
    ASSERT_FALSE(m_server.clearFaults(id));
    EXPECT_EQ(saveCode(m_aliceA), std::nullopt);
    // Clearing by id removed that fault only; the subscription fault remains until all are cleared
    // with nullopt.
    EXPECT_EQ(m_server.faults().value().size(), 1U);
    ASSERT_FALSE(m_server.clearFaults(std::nullopt));
    EXPECT_TRUE(m_server.faults().value().empty());
}

TEST_P(FaultTest, AnItemFaultFailsTheBatchAroundItsItem)
{
    const auto existing = save(m_aliceA, profileRecord("p1"));
    auto fault = operationFault(ErrorCode::serverRecordChanged);
    fault.scope = FaultScope::item;
    fault.target = "p1";
    add(fault);

    auto changed = existing;
    changed.setObject("atAds", std::int64_t{0});
    // p2 is new and p1 an edit of the saved record; the fault targets p1 by record name.
    const auto result = m_server.modifyRecords(m_aliceA, {profileRecord("p2"), changed}, {});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, ErrorCode::partialFailure);
    const auto* item = result.error->partialErrorForItem({"p1", kZone});
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->code, ErrorCode::serverRecordChanged);
    // The server record still has the saved change tag, so the edit did not land.
    ASSERT_TRUE(item->serverRecord);
    EXPECT_EQ(item->serverRecord->recordChangeTag(), existing.recordChangeTag());
    // p2 has no fault of its own but fails with the batch.
    EXPECT_EQ(result.error->partialErrorForItem({"p2", kZone})->code,
              ErrorCode::batchRequestFailed);
}

TEST_P(FaultTest, AZoneFaultFailsThatZoneInFetches)
{
    createZone(m_aliceA, "Other");
    auto fault = operationFault(ErrorCode::zoneBusy, {}, OperationKind::fetchRecordZoneChanges);
    fault.scope = FaultScope::zone;
    fault.target = kZone;
    add(fault);

    // Both zones are fetched in one call; only the targeted one fails.
    const auto result =
        m_server.fetchZoneChanges(m_aliceA, {{{kZone}, std::nullopt}, {{"Other"}, std::nullopt}});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, ErrorCode::partialFailure);
    EXPECT_EQ(result.error->partialErrorForZone({kZone})->code, ErrorCode::zoneBusy);
    EXPECT_EQ(result.error->partialErrorForZone({"Other"}), nullptr);
}

TEST_P(FaultTest, AHangHoldsItsOperationsUntilCleared)
{
    auto fault = operationFault(ErrorCode::internalError, "device-a");
    fault.scope = FaultScope::hang;
    const auto id = add(fault);
    // The hang applies only to device-a and only to record saves.
    EXPECT_TRUE(m_server.isHung(m_aliceA, OperationKind::modifyRecords).value());
    EXPECT_FALSE(m_server.isHung(m_aliceB, OperationKind::modifyRecords).value());
    EXPECT_FALSE(m_server.isHung(m_aliceA, OperationKind::fetchDatabaseChanges).value());
    // A hang is no failure of the operation itself.
    EXPECT_EQ(saveCode(m_aliceA), std::nullopt);
    // Clearing the fault ends the hang.
    ASSERT_FALSE(m_server.clearFaults(id));
    EXPECT_FALSE(m_server.isHung(m_aliceA, OperationKind::modifyRecords).value());
}

} // namespace
} // namespace cloudtest
