// A server of the test's own stopped at once (as a crash or `pg_ctl stop -m
// immediate` does) and started again: the client finds it unreachable, and
// uses it again once it is back, its push registration included.

#include "CloudTestSupport.h"
#include "platform/DelayedDispatch.h"
#include "platform/MainQueue.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/RemoteNotifications.h"
#include "platform/cloudkit/postgres/PostgresBackend.h"
#include "support/CompletionRecorder.h"
#include "support/PgTestCluster.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace cloudtest {
namespace {

TEST(ServerBackendRestartTest, AStoppedServerIsUnreachableAndOnceStartedServesAndRegistersAgain)
{
    const auto own = qmtest::startOwnTestServer();
    if (!own) {
        return;
    }
    platform::ManualDispatchClock clock;
    const qmtest::TempDir homeA;
    const qmtest::TempDir homeB;
    Container deviceA(kContainer, std::make_shared<PostgresBackend>(own->alice.url), homeA.path());
    Container deviceB(kContainer, std::make_shared<PostgresBackend>(own->alice.url), homeB.path());
    auto& server = deviceA.session()->server();
    const auto mine = deviceA.session()->caller().value();
    const auto theirs = deviceB.session()->caller().value();
    ASSERT_FALSE(server.modifyZones(mine, {RecordZone{{kZone}}}, {}).error);

    // The connection the stop closed, then the server that is not there.
    ASSERT_TRUE(own->cluster->stopServer());
    for (const char* attempt : {"on the closed connection", "on a new one"}) {
        const auto result = server.modifyRecords(mine, {profileRecord("p1")}, {});
        ASSERT_TRUE(result.error) << attempt;
        EXPECT_TRUE(result.error->unreachable()) << attempt << ": " << result.error->description();
    }
    // A device registering meanwhile waits for the server.
    std::vector<RemoteNotification> received;
    RemoteNotifications pushes(deviceB.session(),
                               [&](const RemoteNotification& push) { received.push_back(push); });
    qmtest::CompletionRecorder<std::optional<std::vector<std::uint8_t>>, std::optional<Error>>
        registered;
    const auto waiting = clock.waitingCount();
    pushes.registerForRemoteNotifications(registered.handler());
    ASSERT_TRUE(
        platform::mainQueue().pumpUntil([&] { return clock.waitingCount() > waiting; }, 60));
    EXPECT_EQ(registered.callCount(), 0);

    ASSERT_TRUE(own->cluster->startServer());
    clock.advance(1);
    // The completion comes on the main queue.
    ASSERT_TRUE(platform::mainQueue().pumpUntil([&] { return registered.callCount() > 0; }, 60));
    const auto [token, error] = registered.arguments();
    EXPECT_FALSE(error);
    EXPECT_TRUE(token);
    EXPECT_FALSE(server.modifyRecords(mine, {profileRecord("p1")}, {}).error);
    // The device hears of the other's changes through its doorbell.
    ASSERT_FALSE(
        server.modifySubscriptions(theirs, {Subscription{"databaseChanges-b", {true, ""}}}, {})
            .error);
    ASSERT_FALSE(server.modifyRecords(mine, {profileRecord("p2")}, {}).error);
    EXPECT_TRUE(platform::mainQueue().pumpUntil([&] { return !received.empty(); }, 60));
}

} // namespace
} // namespace cloudtest
