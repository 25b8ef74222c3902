#include "CloudTestSupport.h"
#include "platform/DelayedDispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/cloudkit/Account.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/PollTimer.h"
#include "platform/cloudkit/RemoteNotifications.h"
#include "platform/cloudkit/postgres/PgConnection.h"
#include "platform/cloudkit/postgres/PostgresBackend.h"
#include "support/CompletionRecorder.h"
#include "support/PgTwoUsersTest.h"

#include <atomic>
#include <functional>
#include <map>
#include <thread>

namespace cloudtest {
namespace {

using platform::ck::pg::PgConnection;
using platform::ck::pg::PgParams;
using User = qmtest::PgTestDatabase::User;

// A fresh database of the test cluster with the users alice and bob, each
// logged in through a client backend of their own.
class ServerBackendTest : public qmtest::PgTwoUsersTest {
protected:
    void SetUp() override
    {
        PgTwoUsersTest::SetUp();
        if (!m_database || HasFatalFailure()) {
            return; // skipped or failed
        }
        m_aliceBackend = std::make_shared<PostgresBackend>(m_alice.url);
        m_bobBackend = std::make_shared<PostgresBackend>(m_bob.url);
    }

    static Caller callerOf(const User& user, std::string device)
    {
        return {{kContainer, user.role}, std::move(device)};
    }

    // Runs a statement as the administration; the test fails when it does not.
    void administer(const std::string& sql)
    {
        PgConnection admin(m_database->adminUrl());
        const auto result = admin.exec(sql);
        ASSERT_TRUE(result.ok()) << sql << ": " << admin.errorText(result);
    }

    // Ends every server connection of the role, as a server restart would.
    void cutConnectionsOf(const std::string& role)
    {
        PgConnection admin(m_database->adminUrl());
        const auto cut =
            admin.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1",
                       PgParams().text(role));
        ASSERT_TRUE(cut.ok()) << admin.errorText(cut);
        ASSERT_GE(cut.rows(), 1);
    }

    std::shared_ptr<PostgresBackend> m_aliceBackend;
    std::shared_ptr<PostgresBackend> m_bobBackend;
};

std::optional<ErrorCode> codeOf(const std::optional<Error>& error)
{
    return error ? std::optional(error->code) : std::nullopt;
}

TEST_F(ServerBackendTest, LoginsThatCannotServeAUserFailWithTheirCodeAndALogLine)
{
    const qmtest::TempDir noServer;
    const std::string wrongPassword = "wrong-" + m_alice.password;
    struct Case {
        std::string what;
        std::function<std::string()> url;
        ErrorCode code;
        std::string logged;
        std::string secret;
    };
    const std::vector<Case> cases = {
        {"no server at the address",
         [&] {
             return "postgresql:///" + m_database->name() + "?host=" + noServer.path().string() +
                    "&user=" + m_alice.role + "&password=" + m_alice.password;
         },
         ErrorCode::networkUnavailable, noServer.path().string(), m_alice.password},
        {"a wrong password", [&] { return m_database->urlOf(m_alice.role, wrongPassword); },
         ErrorCode::notAuthenticated, "password authentication failed", wrongPassword},
        {"an unknown role", [&] { return m_database->urlOf("carol_nobody", "s3cret-carol"); },
         ErrorCode::notAuthenticated, "carol_nobody", "s3cret-carol"},
        {"a superuser", [&] { return m_database->adminUrl(); }, ErrorCode::internalError,
         "superuser", ""},
        {"a role that bypasses row security",
         [&] {
             const auto role = "bypass_" + m_database->name();
             administer("CREATE ROLE " + role + " LOGIN BYPASSRLS PASSWORD 's3cret-bypass'");
             m_database->dropWithDatabase(role);
             return m_database->urlOf(role, "s3cret-bypass");
         },
         ErrorCode::internalError, "bypasses row-level security", "s3cret-bypass"},
        // Last: it changes the database for every login.
        {"another schema version",
         [&] {
             administer("UPDATE quillmere.schema_version SET version = 99");
             return m_alice.url;
         },
         ErrorCode::internalError, "schema version 99", m_alice.password},
    };
    for (const auto& c : cases) {
        const auto url = c.url();
        platform::LogCapture log;
        PostgresBackend backend(url);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto result =
                CloudServer(backend).modifyZones(callerOf(m_alice, "a"), {RecordZone{{kZone}}}, {});
            EXPECT_EQ(codeOf(result.error), c.code) << c.what;
        }
        const auto user = backend.serverUser();
        ASSERT_FALSE(user) << c.what;
        EXPECT_EQ(user.error().code, c.code) << c.what;
        const auto messages = log.messages();
        ASSERT_EQ(messages.size(), 1U) << c.what; // logged once, not per attempt
        EXPECT_NE(messages.front().find(c.logged), std::string::npos) << messages.front();
        if (!c.secret.empty()) {
            EXPECT_EQ(messages.front().find(c.secret), std::string::npos) << messages.front();
            EXPECT_EQ(user.error().message.find(c.secret), std::string::npos) << c.what;
        }
    }
}

TEST_F(ServerBackendTest, ARefusedLoginMakesTheAccountQueryAnswerWithAnError)
{
    const qmtest::TempDir home;
    Container refused(kContainer,
                      std::make_shared<PostgresBackend>(
                          m_database->urlOf(m_alice.role, "wrong-" + m_alice.password)),
                      home.path());
    qmtest::CompletionRecorder<AccountStatus, std::optional<Error>> status;
    refused.accountStatus(status.handler());
    ASSERT_TRUE(status.waitForCall());
    EXPECT_EQ(std::get<0>(status.arguments()), AccountStatus::couldNotDetermine);
    EXPECT_EQ(codeOf(std::get<1>(status.arguments())), ErrorCode::notAuthenticated);

    Container working(kContainer, m_aliceBackend, home.path());
    qmtest::CompletionRecorder<AccountStatus, std::optional<Error>> available;
    working.accountStatus(available.handler());
    ASSERT_TRUE(available.waitForCall());
    EXPECT_EQ(std::get<0>(available.arguments()), AccountStatus::available);
    EXPECT_FALSE(std::get<1>(available.arguments()));
}

TEST_F(ServerBackendTest, AConnectionLostInAnOperationFailsItWith4AndIsMadeAgain)
{
    const auto alice = callerOf(m_alice, "a");
    CloudServer server(*m_aliceBackend);
    ASSERT_FALSE(server.modifyZones(alice, {RecordZone{{kZone}}}, {}).error);

    const auto lost = m_aliceBackend->transact([&](BackendTransaction& tx) {
        tx.putRecord(alice.scope, {{"lost", kZone}, "Profiles", "{}", 2, 99, false});
        cutConnectionsOf(m_alice.role);
        (void)tx.zones(alice.scope);
    });
    EXPECT_EQ(codeOf(lost), ErrorCode::networkFailure);

    // The next operation connects again; nothing of the lost one was kept.
    const auto fetched = server.fetchZoneChanges(alice, {{{kZone}, std::nullopt}});
    ASSERT_FALSE(fetched.error) << fetched.error->description();
    EXPECT_TRUE(changeNames(fetched.zones.front()).empty());

    // A connection cut while idle is made again without failing the operation.
    cutConnectionsOf(m_alice.role);
    EXPECT_FALSE(server.modifyRecords(alice, {profileRecord("p1")}, {}).error);
}

// What a fetch hands over as it reads, with a step run at its first page.
class RecordingReceiver final : public ZoneChangesReceiver {
public:
    explicit RecordingReceiver(std::function<void()> atFirstPage)
        : m_atFirstPage(std::move(atFirstPage))
    {
    }

    void receivePage(const RecordZoneID&, ZoneChangesPage page) override
    {
        pageSizes.push_back(page.changes.size());
        if (pageSizes.size() == 1) {
            m_atFirstPage();
        }
    }

    void endZone(const RecordZoneID&, const std::optional<ServerChangeToken>& token,
                 const std::optional<Error>& error) override
    {
        finalToken = token;
        zoneError = error;
    }

    std::vector<std::size_t> pageSizes;
    std::optional<ServerChangeToken> finalToken;
    std::optional<Error> zoneError;

private:
    std::function<void()> m_atFirstPage;
};

// Pages are handed over as they are read: a connection lost after the first
// one ends the zone with an error, never with a final token.
TEST_F(ServerBackendTest, AConnectionLostAfterAFetchedPageEndsTheZoneWithoutAToken)
{
    const auto alice = callerOf(m_alice, "a");
    CloudServer server(*m_aliceBackend);
    ASSERT_FALSE(server.modifyZones(alice, {RecordZone{{kZone}}}, {}).error);
    std::vector<Record> records;
    for (int index = 0; index < 250; ++index) {
        records.push_back(profileRecord("p" + std::to_string(index)));
    }
    ASSERT_FALSE(server.modifyRecords(alice, records, {}).error);

    RecordingReceiver receiver([&] { cutConnectionsOf(m_alice.role); });
    const auto error = server.fetchZoneChanges(alice, {{{kZone}, std::nullopt}}, receiver);
    EXPECT_EQ(codeOf(error), ErrorCode::networkFailure);
    EXPECT_EQ(receiver.pageSizes, (std::vector<std::size_t>{200}));
    EXPECT_FALSE(receiver.finalToken);
    EXPECT_EQ(codeOf(receiver.zoneError), ErrorCode::internalError);
}

TEST_F(ServerBackendTest, TheRoleIsTheUserWhateverTheAccountNames)
{
    const qmtest::TempDir home;
    ASSERT_TRUE(writeAccount(home.path(), {AccountStatus::available, m_bob.role}));
    CloudSession session(kContainer, m_aliceBackend, home.path());
    platform::LogCapture log;
    const auto caller = session.caller();
    ASSERT_TRUE(caller) << caller.error().description();
    EXPECT_EQ(caller->scope.user, m_alice.role);
    EXPECT_TRUE(session.caller());
    const auto expected = "The account's user \"" + m_bob.role +
                          "\" is ignored: the cloud serves \"" + m_alice.role + "\"";
    EXPECT_EQ(log.count(expected), 1U);
}

TEST_F(ServerBackendTest, TwoWritersOfOneUserAndAReaderWithTokensSeeEveryChangeOnce)
{
    constexpr int kRecordsEach = 1000;
    constexpr int kBatch = 4;
    const auto reader = callerOf(m_alice, "reader");
    CloudServer readerServer(*m_aliceBackend);
    ASSERT_FALSE(readerServer.modifyZones(reader, {RecordZone{{kZone}}}, {}).error);

    std::atomic<int> writing = 2;
    std::atomic<int> failures = 0;
    const auto write = [&](const std::string& prefix) {
        PostgresBackend backend(m_alice.url);
        CloudServer server(backend);
        for (int first = 0; first < kRecordsEach; first += kBatch) {
            std::vector<Record> batch;
            for (int index = first; index < first + kBatch; ++index) {
                batch.push_back(profileRecord(prefix + std::to_string(index)));
            }
            if (server.modifyRecords(callerOf(m_alice, prefix), batch, {}).error) {
                ++failures;
            }
        }
        --writing;
    };
    // Joined on every way out, a failed assertion's included.
    std::jthread first(write, "a");
    std::jthread second(write, "b");

    std::map<std::string, int> seen;
    std::optional<ServerChangeToken> token;
    bool last = false;
    while (!last) {
        last = writing == 0;
        const auto result = readerServer.fetchZoneChanges(reader, {{{kZone}, token}});
        ASSERT_FALSE(result.error) << result.error->description();
        for (const auto& name : changeNames(result.zones.front())) {
            ++seen[name];
        }
        token = result.zones.front().finalToken;
    }
    first.join();
    second.join();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(seen.size(), 2U * kRecordsEach);
    for (const auto& [name, count] : seen) {
        EXPECT_EQ(count, 1) << name;
    }
}

TEST_F(ServerBackendTest, TheDoorbellBringsPushesToTheOtherDeviceWithoutPolling)
{
    // Never advanced until the doorbell's connection is lost: no timer looks for pushes.
    platform::ManualDispatchClock clock;
    const qmtest::TempDir homeA;
    const qmtest::TempDir homeB;
    Container deviceA(kContainer, m_aliceBackend, homeA.path());
    Container deviceB(kContainer, std::make_shared<PostgresBackend>(m_alice.url), homeB.path());
    std::vector<RemoteNotification> received;
    RemoteNotifications pushes(deviceB.session(),
                               [&](const RemoteNotification& push) { received.push_back(push); });
    bool registered = false;
    pushes.registerForRemoteNotifications([&](const auto&, const auto& error) {
        EXPECT_FALSE(error);
        registered = true;
    });
    const auto arrived = [&](std::size_t count) {
        return platform::mainQueue().pumpUntil([&] { return received.size() >= count; }, 10);
    };
    ASSERT_TRUE(platform::mainQueue().pumpUntil([&] { return registered; }, 10));

    CloudServer server(*m_aliceBackend);
    const auto mine = deviceA.session()->caller().value();
    const auto theirs = deviceB.session()->caller().value();
    ASSERT_FALSE(
        server.modifySubscriptions(theirs, {Subscription{"databaseChanges-b", {true, ""}}}, {})
            .error);
    ASSERT_FALSE(server.modifyZones(mine, {RecordZone{{kZone}}}, {}).error);
    ASSERT_TRUE(arrived(1));
    EXPECT_EQ(received.front(), (RemoteNotification{kContainer, "databaseChanges-b"}));
    EXPECT_EQ(clock.now(), 0);

    // A push whose doorbell rang while nobody listened is read when the
    // doorbell listens again, after its pause on the clock.
    cutConnectionsOf(m_alice.role);
    ASSERT_FALSE(server.modifyRecords(mine, {profileRecord("p1")}, {}).error);
    for (int pause = 0; pause < 40 && received.size() < 2; ++pause) {
        clock.advance(kCloudPollSeconds);
        platform::mainQueue().pumpUntil([&] { return received.size() >= 2; }, 0.25);
    }
    ASSERT_EQ(received.size(), 2U);
    EXPECT_EQ(received.back(), (RemoteNotification{kContainer, "databaseChanges-b"}));
}

// What alice's backend shows of bob's data, or does to it.
struct Trespass {
    std::string what;
    std::function<std::string(CloudServer& alice)> attempt;
    std::string outcome;
};

std::string outcomeOf(const std::optional<Error>& error)
{
    return error ? "error " + std::to_string(static_cast<int>(error->code)) : "nothing";
}

TEST_F(ServerBackendTest, ABackendSeesAndChangesNothingOfAnotherUser)
{
    const auto bobA = callerOf(m_bob, "bob-a");
    const auto bobB = callerOf(m_bob, "bob-b");
    CloudServer bob(*m_bobBackend);
    ASSERT_FALSE(bob.modifyZones(bobA, {RecordZone{{kZone}}}, {}).error);
    ASSERT_FALSE(bob.modifySubscriptions(bobA, {Subscription{"bob-sub", {true, ""}}}, {}).error);
    const std::vector<std::uint8_t> token(32, 7);
    ASSERT_FALSE(bob.registerDevice(bobA, token));
    ASSERT_FALSE(bob.registerDevice(bobB, token));
    ASSERT_FALSE(bob.modifyRecords(bobA, {profileRecord("b1")}, {}).error);
    const auto bobFetch = bob.fetchZoneChanges(bobA, {{{kZone}, std::nullopt}});
    ASSERT_FALSE(bobFetch.error);
    const auto bobToken = *bobFetch.zones.front().finalToken;
    const auto bobBefore = bob.dump();
    ASSERT_TRUE(bobBefore);

    const auto aliceA = callerOf(m_alice, "alice-a");
    const auto asBob = Caller{bobA.scope, "alice-a"};
    CloudServer aliceServer(*m_aliceBackend);
    ASSERT_FALSE(aliceServer.modifyZones(aliceA, {RecordZone{{kZone}}}, {}).error);
    const std::vector<Trespass> trespasses = {
        {"fetch bob's database changes",
         [&](CloudServer& alice) {
             const auto result = alice.fetchDatabaseChanges(asBob, std::nullopt);
             return result.error ? outcomeOf(result.error)
                                 : std::to_string(result.pages.size()) + " pages";
         },
         "0 pages"},
        {"fetch bob's zone",
         [&](CloudServer& alice) {
             const auto result = alice.fetchZoneChanges(asBob, {{{kZone}, std::nullopt}});
             return outcomeOf(result.zones.front().error);
         },
         "error 26"},
        {"fetch her zone with bob's token",
         [&](CloudServer& alice) {
             return outcomeOf(
                 alice.fetchZoneChanges(aliceA, {{{kZone}, bobToken}}).zones.front().error);
         },
         "error 21"},
        {"change bob's record",
         [&](CloudServer& alice) {
             return outcomeOf(alice.modifyRecords(asBob, {profileRecord("b1")}, {}).error);
         },
         "error 1"},
        {"delete bob's record",
         [&](CloudServer& alice) {
             return outcomeOf(alice.modifyRecords(asBob, {}, {RecordID{"b1", kZone}}).error);
         },
         "error 1"},
        {"make a zone for bob",
         [&](CloudServer& alice) {
             return outcomeOf(alice.modifyZones(asBob, {RecordZone{{"Other"}}}, {}).error);
         },
         "error 1"},
        {"delete bob's zone",
         [&](CloudServer& alice) {
             return outcomeOf(alice.modifyZones(asBob, {}, {RecordZoneID{kZone}}).error);
         },
         "error 1"},
        {"read bob's subscriptions",
         [&](CloudServer& alice) {
             const auto found = alice.fetchSubscriptions(asBob);
             return found ? std::to_string(found->size()) + " subscriptions"
                          : outcomeOf(found.error());
         },
         "0 subscriptions"},
        {"add a subscription for bob",
         [&](CloudServer& alice) {
             return outcomeOf(
                 alice.modifySubscriptions(asBob, {Subscription{"x", {true, ""}}}, {}).error);
         },
         "error 1"},
        {"delete bob's subscription",
         [&](CloudServer& alice) {
             return outcomeOf(alice.modifySubscriptions(asBob, {}, {"bob-sub"}).error);
         },
         "nothing"},
        {"register a device for bob",
         [&](CloudServer& alice) { return outcomeOf(alice.registerDevice(asBob, token)); },
         "error 1"},
        {"unregister bob's device",
         [&](CloudServer& alice) { return outcomeOf(alice.unregisterDevice(bobA)); }, "nothing"},
        {"take the pushes of bob's device",
         [&](CloudServer& alice) {
             const auto pushes = alice.takePushes(Caller{bobA.scope, "bob-b"});
             return pushes ? std::to_string(pushes->size()) + " pushes" : outcomeOf(pushes.error());
         },
         "0 pushes"},
        {"set bob's quota",
         [&](CloudServer& alice) { return outcomeOf(alice.setQuota(bobA.scope, 1)); }, "error 1"},
        {"expire every token",
         [&](CloudServer& alice) { return outcomeOf(alice.expireTokens(std::nullopt)); },
         "nothing"},
        {"list every database",
         [&](CloudServer& alice) {
             const auto dump = alice.dump();
             return dump && dump->find(m_bob.role) == std::string::npos ? "nothing"
                                                                        : "bob is shown";
         },
         "nothing"},
    };
    for (const auto& trespass : trespasses) {
        EXPECT_EQ(trespass.attempt(aliceServer), trespass.outcome) << trespass.what;
    }

    EXPECT_EQ(bob.dump().value(), bobBefore.value());
    const auto pushes = bob.takePushes(bobB);
    ASSERT_TRUE(pushes);
    EXPECT_EQ(pushes.value(), (std::vector<std::string>{"bob-sub"}));
}

} // namespace
} // namespace cloudtest
