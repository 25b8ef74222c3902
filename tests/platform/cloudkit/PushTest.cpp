#include "CloudTestSupport.h"

namespace cloudtest {
namespace {

class PushTest : public CloudTest {
protected:
    void SetUp() override
    {
        createZone(m_aliceA);
        createZone(m_bob);
        const std::vector<std::uint8_t> token(32, 7);
        for (const auto* caller : {&m_aliceA, &m_aliceB, &m_bob}) {
            ASSERT_FALSE(m_server.registerDevice(*caller, token));
        }
    }

    void subscribe(const Caller& caller, const std::string& subscriptionID)
    {
        const auto result =
            m_server.modifySubscriptions(caller, {Subscription{subscriptionID, {true, ""}}}, {});
        ASSERT_FALSE(result.error);
    }

    std::vector<std::string> take(const Caller& caller)
    {
        const auto pushes = m_server.takePushes(caller);
        EXPECT_TRUE(pushes);
        return pushes ? pushes.value() : std::vector<std::string>{};
    }
};

QM_CLOUD_CONFORMANCE(PushTest);

using Names = std::vector<std::string>;

TEST_P(PushTest, AChangePushesOncePerSubscriptionToTheUsersOtherDevices)
{
    subscribe(m_aliceA, "databaseChanges-a");
    subscribe(m_aliceB, "databaseChanges-b");
    save(m_aliceA, profileRecord("p1"));
    save(m_aliceA, profileRecord("p2"));

    EXPECT_EQ(take(m_aliceB), (Names{"databaseChanges-a", "databaseChanges-b"}));
    EXPECT_TRUE(take(m_aliceB).empty());
    EXPECT_TRUE(take(m_aliceA).empty());
    EXPECT_TRUE(take(m_bob).empty());

    ASSERT_FALSE(m_server.modifyRecords(m_aliceB, {}, {RecordID{"p1", kZone}}).error);
    EXPECT_EQ(take(m_aliceA), (Names{"databaseChanges-a", "databaseChanges-b"}));
}

TEST_P(PushTest, NothingPushesWithoutAChangeOrASubscription)
{
    save(m_aliceA, profileRecord("p1"));
    ASSERT_FALSE(m_server.modifyRecords(m_aliceA, {}, {RecordID{"p1", kZone}}).error);
    EXPECT_TRUE(take(m_aliceB).empty());

    subscribe(m_aliceA, "databaseChanges-a");
    EXPECT_TRUE(take(m_aliceB).empty());
    // Deleted again: its tombstone stays as it is.
    const auto unchanged = m_server.modifyRecords(m_aliceA, {}, {RecordID{"p1", kZone}});
    EXPECT_FALSE(unchanged.error);
    createZone(m_aliceA);
    EXPECT_TRUE(take(m_aliceB).empty());

    ASSERT_FALSE(m_server.modifySubscriptions(m_aliceA, {}, {"databaseChanges-a", "gone"}).error);
    save(m_aliceA, profileRecord("p2"));
    EXPECT_TRUE(take(m_aliceB).empty());
}

TEST_P(PushTest, AnUnregisteredDeviceGetsNoPushes)
{
    subscribe(m_aliceA, "databaseChanges-a");
    save(m_aliceA, profileRecord("p1"));
    ASSERT_FALSE(m_server.unregisterDevice(m_aliceB));
    EXPECT_TRUE(take(m_aliceB).empty());
    save(m_aliceA, profileRecord("p2"));
    EXPECT_TRUE(take(m_aliceB).empty());
}

TEST_P(PushTest, ZoneChangesOfTheAdministrationPushToEveryDevice)
{
    subscribe(m_aliceA, "databaseChanges-a");
    ASSERT_FALSE(m_server.deleteZoneByUser(m_aliceA.scope, kZone));
    EXPECT_EQ(take(m_aliceA), (Names{"databaseChanges-a"}));
    EXPECT_EQ(take(m_aliceB), (Names{"databaseChanges-a"}));
}

TEST_P(PushTest, SubscriptionsAreSavedFetchedAndDeleted)
{
    subscribe(m_aliceA, "s1");
    subscribe(m_aliceA, "s2");
    const auto fetched = m_server.fetchSubscriptions(m_aliceB);
    ASSERT_TRUE(fetched);
    ASSERT_EQ(fetched.value().size(), 2U);
    EXPECT_EQ(fetched.value()[0], (Subscription{"s1", {true, ""}}));
    EXPECT_TRUE(m_server.fetchSubscriptions(m_bob).value().empty());

    const auto bad = m_server.modifySubscriptions(m_aliceA, {Subscription{"", {}}}, {"s1"});
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->code, ErrorCode::partialFailure);
    EXPECT_EQ(bad.error->partialErrorsBySubscriptionID.size(), 1U);
    EXPECT_EQ(m_server.fetchSubscriptions(m_aliceA).value().size(), 1U);
}

} // namespace
} // namespace cloudtest
