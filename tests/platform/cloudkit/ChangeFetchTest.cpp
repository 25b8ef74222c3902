#include "CloudTestSupport.h"
#include "platform/cloudkit/ChangeTokenCodec.h"

namespace cloudtest {
namespace {

class ChangeFetchTest : public CloudTest {
protected:
    void SetUp() override { createZone(m_aliceA); }

    // Saves records "<prefix>0" … in batches of 200.
    void saveMany(const std::string& prefix, int count)
    {
        for (int first = 0; first < count; first += 200) {
            std::vector<Record> records;
            for (int index = first; index < std::min(count, first + 200); ++index) {
                records.push_back(profileRecord(prefix + std::to_string(index)));
            }
            save(m_aliceA, records);
        }
    }

    ServerChangeToken databaseToken()
    {
        const auto result = m_server.fetchDatabaseChanges(m_aliceA, std::nullopt);
        EXPECT_FALSE(result.error);
        return result.finalToken.value_or(ServerChangeToken{});
    }
};

QM_CLOUD_CONFORMANCE(ChangeFetchTest);

std::vector<std::string> zoneNames(const DatabaseChangesResult& result)
{
    std::vector<std::string> names;
    for (const auto& page : result.pages) {
        for (const auto& zone : page.zones) {
            names.push_back((zone.deleted ? "-" : "") + zone.zoneID.zoneName);
        }
    }
    return names;
}

TEST_P(ChangeFetchTest, DatabaseChangesNameTheZonesChangedSinceTheToken)
{
    createZone(m_aliceA, "Other");
    const auto first = m_server.fetchDatabaseChanges(m_aliceA, std::nullopt);
    EXPECT_FALSE(first.error);
    EXPECT_EQ(zoneNames(first), (std::vector<std::string>{kZone, "Other"}));
    ASSERT_TRUE(first.finalToken);

    const auto nothing = m_server.fetchDatabaseChanges(m_aliceA, first.finalToken);
    EXPECT_TRUE(zoneNames(nothing).empty());
    EXPECT_EQ(nothing.finalToken, first.finalToken);

    save(m_aliceA, profileRecord("p1", "Other"));
    ASSERT_FALSE(m_server.modifyZones(m_aliceA, {}, {RecordZoneID{kZone}}).error);
    const auto later = m_server.fetchDatabaseChanges(m_aliceA, first.finalToken);
    EXPECT_EQ(zoneNames(later), (std::vector<std::string>{"Other", std::string("-") + kZone}));
}

TEST_P(ChangeFetchTest, ZoneChangesComeInChangeOrderWithDeletionsAndTheirTypes)
{
    auto a = save(m_aliceA, profileRecord("a"));
    save(m_aliceA, profileRecord("b"));
    Record rule("CustomRules", RecordID{"c", kZone});
    save(m_aliceA, rule);
    const auto middle = fetchZone(m_aliceA).finalToken;
    ASSERT_FALSE(
        m_server.modifyRecords(m_aliceA, {}, {RecordID{"b", kZone}, RecordID{"c", kZone}}).error);
    a.setObject("atAds", std::int64_t{0});
    save(m_aliceA, a);

    const auto all = fetchZone(m_aliceA);
    EXPECT_EQ(changeNames(all), (std::vector<std::string>{"-b", "-c", "a"}));
    const auto& deletion = std::get<RecordDeletion>(all.pages.front().changes[1]);
    EXPECT_EQ(deletion.recordType, "CustomRules");
    EXPECT_EQ(changeNames(fetchZone(m_aliceA, middle)),
              (std::vector<std::string>{"-b", "-c", "a"}));
    EXPECT_TRUE(changeNames(fetchZone(m_aliceA, all.finalToken)).empty());
}

TEST_P(ChangeFetchTest, ZoneChangesComeInPagesOf200EachWithItsToken)
{
    saveMany("r", 450);
    const auto all = fetchZone(m_aliceA);
    ASSERT_EQ(all.pages.size(), 3U);
    EXPECT_EQ(all.pages[0].changes.size(), 200U);
    EXPECT_EQ(all.pages[1].changes.size(), 200U);
    EXPECT_EQ(all.pages[2].changes.size(), 50U);
    EXPECT_TRUE(all.pages[0].moreComing);
    EXPECT_FALSE(all.pages[2].moreComing);
    EXPECT_EQ(changeNames(all).size(), 450U);

    // A page's token resumes right after it.
    const auto rest = fetchZone(m_aliceA, all.pages[0].token);
    ASSERT_FALSE(rest.pages.empty());
    EXPECT_EQ(changeNames(rest).front(), "r200");
    EXPECT_EQ(changeNames(rest).size(), 250U);
}

TEST_P(ChangeFetchTest, TokensOfAnotherKindScopeZoneOrEpochExpire)
{
    createZone(m_aliceA, "Other");
    createZone(m_bob);
    save(m_aliceA, profileRecord("p1"));
    const auto zoneToken = fetchZone(m_aliceA).finalToken;
    const auto otherZoneToken = fetchZone(m_aliceA, std::nullopt, "Other").finalToken;
    const auto bobsToken = fetchZone(m_bob).finalToken;
    const auto dbToken = databaseToken();
    ASSERT_TRUE(zoneToken && otherZoneToken && bobsToken);
    auto future = decodeChangeToken(*zoneToken).value();
    future.changeNumber += 1000;

    const struct {
        const char* what;
        ServerChangeToken token;
    } zoneCases[] = {
        {"database token", dbToken},
        {"another zone's", *otherZoneToken},
        {"another user's", *bobsToken},
        {"ahead of the database", encodeChangeToken(future)},
        {"garbage", ServerChangeToken{{'x', 'y'}}},
    };
    for (const auto& c : zoneCases) {
        const auto result = m_server.fetchZoneChanges(m_aliceA, {{{kZone}, c.token}});
        ASSERT_TRUE(result.error) << c.what;
        EXPECT_EQ(result.error->code, ErrorCode::partialFailure) << c.what;
        ASSERT_NE(result.error->partialErrorForZone({kZone}), nullptr) << c.what;
        EXPECT_EQ(result.error->partialErrorForZone({kZone})->code, ErrorCode::changeTokenExpired)
            << c.what;
    }
    for (const auto& token : {*zoneToken, *bobsToken}) {
        const auto result = m_server.fetchDatabaseChanges(m_aliceA, token);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, ErrorCode::changeTokenExpired);
        EXPECT_FALSE(result.finalToken);
    }

    // Expiry: every token of the scope goes, fresh fetches work.
    EXPECT_FALSE(m_server.fetchZoneChanges(m_aliceA, {{{kZone}, zoneToken}}).error);
    ASSERT_FALSE(m_server.expireTokens(m_aliceA.scope));
    EXPECT_EQ(m_server.fetchDatabaseChanges(m_aliceA, dbToken).error->code,
              ErrorCode::changeTokenExpired);
    EXPECT_EQ(m_server.fetchZoneChanges(m_aliceA, {{{kZone}, zoneToken}})
                  .error->partialErrorForZone({kZone})
                  ->code,
              ErrorCode::changeTokenExpired);
    EXPECT_EQ(changeNames(fetchZone(m_aliceA)), (std::vector<std::string>{"p1"}));
    EXPECT_FALSE(m_server.fetchZoneChanges(m_bob, {{{kZone}, bobsToken}}).error);
}

TEST_P(ChangeFetchTest, OneFailingZoneLeavesTheOthersFetched)
{
    save(m_aliceA, profileRecord("p1"));
    const auto result =
        m_server.fetchZoneChanges(m_aliceA, {{{"Missing"}, std::nullopt}, {{kZone}, std::nullopt}});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, ErrorCode::partialFailure);
    EXPECT_EQ(result.error->partialErrorsByZoneID.size(), 1U);
    ASSERT_EQ(result.zones.size(), 2U);
    EXPECT_EQ(result.zones[0].error->code, ErrorCode::zoneNotFound);
    EXPECT_FALSE(result.zones[1].error);
    EXPECT_EQ(changeNames(result.zones[1]), (std::vector<std::string>{"p1"}));
    EXPECT_TRUE(result.zones[1].finalToken);
}

TEST_P(ChangeFetchTest, AFetchFailingAfterOnePageDeliversThatPageAndItsToken)
{
    saveMany("r", 250);
    Fault fault;
    fault.operation = OperationKind::fetchRecordZoneChanges;
    fault.code = ErrorCode::networkFailure;
    fault.afterPages = 1;
    fault.remaining = 1;
    ASSERT_TRUE(m_server.addFault(fault));

    const auto failed = m_server.fetchZoneChanges(m_aliceA, {{{kZone}, std::nullopt}});
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, ErrorCode::networkFailure);
    ASSERT_EQ(failed.zones.size(), 1U);
    ASSERT_EQ(failed.zones[0].pages.size(), 1U);
    EXPECT_EQ(failed.zones[0].pages[0].changes.size(), 200U);
    EXPECT_EQ(failed.zones[0].error->code, ErrorCode::networkFailure);
    EXPECT_FALSE(failed.zones[0].finalToken);

    const auto rest = fetchZone(m_aliceA, failed.zones[0].pages[0].token);
    EXPECT_EQ(changeNames(rest).size(), 50U);
    EXPECT_EQ(changeNames(rest).front(), "r200");
}

TEST_P(ChangeFetchTest, AReaderWithTokensSeesEveryChangeOnce)
{
    std::optional<ServerChangeToken> token;
    std::map<std::string, int> seen;
    for (int round = 0; round < 5; ++round) {
        saveMany("round" + std::to_string(round) + "-", 60);
        const auto outcome = fetchZone(m_aliceA, token);
        for (const auto& name : changeNames(outcome)) {
            ++seen[name];
        }
        token = outcome.finalToken;
    }
    EXPECT_EQ(seen.size(), 300U);
    for (const auto& [name, count] : seen) {
        EXPECT_EQ(count, 1) << name;
    }
}

} // namespace
} // namespace cloudtest
