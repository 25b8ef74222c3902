/*
 * Checks how the cloud server treats zones that are missing, deleted by the user, removed, or
 * deleted by a program, for every backend the conformance fixture runs. Two helpers reduce server
 * answers to error codes so each test compares codes. saveCode covers a single-record save, and
 * fetchCodes covers a zone fetch, where it also checks that the operation and zone errors agree.
 * Each test builds its zone state through the fixture's callers and then checks saves, deletes,
 * fetches and tokens against it.
 */
#include "CloudTestSupport.h"

namespace cloudtest {
namespace {

using ZoneRulesTest = CloudTest;

QM_CLOUD_CONFORMANCE(ZoneRulesTest);

// The code of the record's save, or nothing when it was saved.
std::optional<ErrorCode> saveCode(CloudServer& server, const Caller& caller, const Record& record)
{
    const auto result = server.modifyRecords(caller, {record}, {});
    if (!result.error) {
        return std::nullopt;
    }
    // With no save entries the operation's own code is returned; otherwise the code comes from the
    // first save's record error.
    return result.saves.empty() ? result.error->code : result.saves.front().record.error().code;
}

// The zone's own error in a fetch and the operation's code around it.
std::pair<std::optional<ErrorCode>, std::optional<ErrorCode>>
fetchCodes(CloudServer& server, const Caller& caller,
           const std::optional<ServerChangeToken>& token = std::nullopt)
{
    // A missing token fetches the zone from its start; a given token continues from that point.
    const auto result = server.fetchZoneChanges(caller, {{{kZone}, token}});
    // A zone-level error is looked up only when the operation failed.
    const auto* zoneError = result.error ? result.error->partialErrorForZone({kZone}) : nullptr;
    EXPECT_EQ(result.zones.size(), 1U);
    // When the zone failed, its entry must carry that same error and no final token.
    if (!result.zones.empty() && zoneError) {
        EXPECT_EQ(result.zones.front().error, *zoneError);
        EXPECT_FALSE(result.zones.front().finalToken);
    }
    // The operation code comes first and the zone code second, so callers that only check the zone
    // use .second.
    return {result.error ? std::optional(result.error->code) : std::nullopt,
            zoneError ? std::optional(zoneError->code) : std::nullopt};
}

TEST_P(ZoneRulesTest, AMissingZoneFailsItsItemsAndFetchesWith26)
{
    EXPECT_EQ(saveCode(m_server, m_aliceA, profileRecord("p1")), ErrorCode::zoneNotFound);
    const auto [operation, zone] = fetchCodes(m_server, m_aliceA);
    EXPECT_EQ(operation, ErrorCode::partialFailure);
    EXPECT_EQ(zone, ErrorCode::zoneNotFound);

    // Deleting a zone that never existed fails per zone, not for the whole request.
    const auto deleteMissing = m_server.modifyZones(m_aliceA, {}, {RecordZoneID{kZone}});
    ASSERT_TRUE(deleteMissing.error);
    EXPECT_EQ(deleteMissing.error->partialErrorForZone({kZone})->code, ErrorCode::zoneNotFound);
}

TEST_P(ZoneRulesTest, SavingALiveZoneKeepsItsRecords)
{
    createZone(m_aliceA);
    save(m_aliceA, profileRecord("p1"));
    createZone(m_aliceB);
    // Creating an existing zone again, here through m_aliceB, leaves p1 in place.
    EXPECT_EQ(changeNames(fetchZone(m_aliceA)), (std::vector<std::string>{"p1"}));
}

TEST_P(ZoneRulesTest, AZoneTheUserDeletedFailsWith28UntilItIsSavedAgain)
{
    createZone(m_aliceA);
    save(m_aliceA, profileRecord("p1"));
    // The token is taken before the deletion so that it can be shown to expire once the zone is
    // recreated.
    const auto oldToken = fetchZone(m_aliceA).finalToken;
    // A false result means the deletion succeeded.
    ASSERT_FALSE(m_server.deleteZoneByUser(m_aliceA.scope, kZone));

    EXPECT_EQ(saveCode(m_server, m_aliceA, profileRecord("p2")), ErrorCode::userDeletedZone);
    const auto deleteResult = m_server.modifyRecords(m_aliceA, {}, {RecordID{"p1", kZone}});
    ASSERT_TRUE(deleteResult.error);
    EXPECT_EQ(deleteResult.error->partialErrorForItem({"p1", kZone})->code,
              ErrorCode::userDeletedZone);
    const auto [operation, zone] = fetchCodes(m_server, m_aliceA);
    EXPECT_EQ(operation, ErrorCode::partialFailure);
    EXPECT_EQ(zone, ErrorCode::userDeletedZone);
    // The database's change feed reports the zone as deleted.
    const auto databaseChanges = m_server.fetchDatabaseChanges(m_aliceA, std::nullopt);
    ASSERT_EQ(databaseChanges.pages.size(), 1U);
    ASSERT_EQ(databaseChanges.pages.front().zones.size(), 1U);
    EXPECT_TRUE(databaseChanges.pages.front().zones.front().deleted);

    // Saved again: live, empty, and the old zone token belongs to another epoch.
    createZone(m_aliceA);
    EXPECT_TRUE(changeNames(fetchZone(m_aliceA)).empty());
    EXPECT_EQ(fetchCodes(m_server, m_aliceA, oldToken).second, ErrorCode::changeTokenExpired);
    EXPECT_EQ(saveCode(m_server, m_aliceA, profileRecord("p2")), std::nullopt);
    // A user deletion of an unknown zone reports zoneNotFound.
    EXPECT_EQ(m_server.deleteZoneByUser(m_aliceA.scope, "Nowhere")->code, ErrorCode::zoneNotFound);
}

TEST_P(ZoneRulesTest, ARemovedZoneFailsWith26AndComesBackEmpty)
{
    createZone(m_aliceA);
    save(m_aliceA, profileRecord("p1"));
    ASSERT_FALSE(m_server.removeZone(m_aliceA.scope, kZone));
    EXPECT_EQ(saveCode(m_server, m_aliceA, profileRecord("p2")), ErrorCode::zoneNotFound);
    EXPECT_EQ(fetchCodes(m_server, m_aliceA).second, ErrorCode::zoneNotFound);
    // A second removal finds no zone.
    EXPECT_EQ(m_server.removeZone(m_aliceA.scope, kZone)->code, ErrorCode::zoneNotFound);

    createZone(m_aliceA);
    EXPECT_TRUE(changeNames(fetchZone(m_aliceA)).empty());
}

TEST_P(ZoneRulesTest, AProgramDeletesAZoneWithItsRecords)
{
    createZone(m_aliceA);
    createZone(m_aliceA, "Other");
    save(m_aliceA, profileRecord("p1"));
    // A delete-only request with no zones saved.
    const auto result = m_server.modifyZones(m_aliceA, {}, {RecordZoneID{kZone}});
    EXPECT_FALSE(result.error);
    EXPECT_EQ(saveCode(m_server, m_aliceA, profileRecord("p1")), ErrorCode::zoneNotFound);
    // The other zone and its saves are unaffected.
    EXPECT_EQ(saveCode(m_server, m_aliceA, profileRecord("p1", "Other")), std::nullopt);
}

} // namespace
} // namespace cloudtest
