// A cloud server that goes away and comes back, the machine's network
// unchanged: the home asks it again after growing pauses and syncs once it
// answers, whether the server went during its run or before its start.

#include "SyncTestSupport.h"
#include "app/sync/CloudState.h"
#include "model/CustomRuleRecord.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/cloudkit/Account.h"
#include "platform/cloudkit/NetworkStatus.h"
#include "platform/cloudkit/postgres/PgConnection.h"
#include "platform/cloudkit/postgres/PostgresBackend.h"
#include "support/PgRelay.h"
#include "support/PgTestCluster.h"
#include "support/Stored.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <set>

#include <gtest/gtest.h>

namespace {

using platform::ck::ErrorCode;
using synctest::Installation;
using synctest::kZone;

// The cloud behind a server that can go away, as the server backend reports
// it: while away the login finds no server and every transaction loses its
// connection. The machine's network switch is never touched.
class AwayServer final : public platform::ck::Backend {
public:
    explicit AwayServer(std::shared_ptr<platform::ck::Backend> backend)
        : m_backend(std::move(backend))
    {
    }

    void setAway(bool away) { m_away = away; }

    std::optional<platform::ck::Error> transact(const Work& work) override
    {
        if (m_away) {
            return platform::ck::Error::make(ErrorCode::networkFailure, "the connection was lost");
        }
        return m_backend->transact(work);
    }

    std::string location() const override { return m_backend->location(); }

    platform::ck::Expected<std::optional<std::string>> serverUser() override
    {
        if (m_away) {
            ++m_questionsWhileAway;
            return platform::ck::Error::make(ErrorCode::networkUnavailable, "no server");
        }
        return m_backend->serverUser();
    }

    // How often the home asked who it is while the server was away.
    int questionsWhileAway() const { return m_questionsWhileAway; }

private:
    const std::shared_ptr<platform::ck::Backend> m_backend;
    std::atomic<bool> m_away = false;
    std::atomic<int> m_questionsWhileAway = 0;
};

// A home with sync on for the user, who set it up before.
std::function<void(qm::AppStateData&)> syncedForUser(const std::string& user)
{
    return [user](qm::AppStateData& data) {
        qm::cloud_state::setStatus(data, qm::SyncStatus::on);
        qm::cloud_state::setSyncSwitch(data, true);
        qm::cloud_state::setUserID(data, user);
    };
}

bool awaitState(const std::function<bool()>& condition)
{
    return platform::mainQueue().pumpUntil(condition, 60);
}

void addHomeRule(Installation& home, const std::string& ruleID)
{
    EXPECT_STORED(home.controller().swDataWrapper().addCustomRulesDetails(
        {synctest::makeRule(ruleID, "p1")}));
}

bool homeHoldsRule(Installation& home, const std::string& ruleID)
{
    const auto rule = home.database().getCustomRule(ruleID);
    return rule && *rule;
}

// Whether the home comes to wait `pause` before it asks the server again.
testing::AssertionResult awaitRecheck(Installation& home, double pause)
{
    const auto& account = home.controller().account();
    if (awaitState([&] { return account.serverRecheckPause() == pause; })) {
        return testing::AssertionSuccess();
    }
    const auto armed = account.serverRecheckPause();
    return testing::AssertionFailure()
           << "the question armed waits " << (armed ? std::to_string(*armed) : "nothing")
           << ", not " << pause;
}

// Runs the passes the home asked for or asks for next.
void runHomePasses(Installation& home, platform::ManualDispatchClock& clock)
{
    ASSERT_TRUE(awaitState([&] { return home.controller().syncQueue().passDelayed(); }));
    ASSERT_TRUE(synctest::drainPasses(home.controller(), clock));
}

// The rules of the cloud's zone, as another device of the user reads them.
std::set<std::string> cloudRules(platform::ck::CloudServer& server,
                                 const platform::ck::Caller& caller)
{
    std::set<std::string> found;
    const auto fetched = server.fetchZoneChanges(caller, {{{kZone}, {}}});
    EXPECT_FALSE(fetched.error);
    for (const auto& zone : fetched.zones) {
        for (const auto& page : zone.pages) {
            for (const auto& change : page.changes) {
                if (const auto* record = std::get_if<platform::ck::Record>(&change);
                    record && record->recordType() == qm::CustomRuleRecord::kRecordType) {
                    found.insert(record->recordID().recordName);
                }
            }
        }
    }
    return found;
}

class ServerReturnTest : public synctest::SyncTest {
protected:
    ServerReturnTest() { EXPECT_FALSE(m_server.modifyZones(otherDevice(), {{{kZone}}}, {}).error); }

    // Another device of the same user.
    static platform::ck::Caller otherDevice()
    {
        return {{std::string(platform::Bundle::kCloudContainerIdentifier),
                 platform::ck::unixUserName()},
                "other-device"};
    }

    const std::shared_ptr<AwayServer> m_away = std::make_shared<AwayServer>(m_backend);
};

TEST_F(ServerReturnTest, APassThatFoundTheServerAwayRunsAgainOnceItAnswersWithTheNetworkUnchanged)
{
    Installation home(m_away, syncedForUser(platform::ck::unixUserName()));
    auto& controller = home.controller();
    controller.checkStatusNotification();
    runHomePasses(home, m_clock);

    m_away->setAway(true);
    addHomeRule(home, "r1");
    runHomePasses(home, m_clock);
    ASSERT_TRUE(controller.networkFailure());
    // Asked again while away, each time after a longer pause; an edit
    // meanwhile waits in the journal.
    for (const double pause : {1.0, 2.0}) {
        ASSERT_TRUE(awaitRecheck(home, pause));
        m_clock.advance(pause);
    }
    ASSERT_TRUE(awaitRecheck(home, 4));
    addHomeRule(home, "r2");
    EXPECT_TRUE(controller.syncIdle()) << "no pass while the server is away";
    m_away->setAway(false);
    m_clock.advance(4);

    runHomePasses(home, m_clock);
    EXPECT_FALSE(controller.networkFailure());
    EXPECT_EQ(home.journalCount(), 0);
    EXPECT_EQ(cloudRules(m_server, otherDevice()), (std::set<std::string>{"r1", "r2"}));
    EXPECT_FALSE(std::filesystem::exists(platform::ck::networkFile(home.home())));

    // Once a pass went well, the next outage starts with the first pause.
    m_away->setAway(true);
    addHomeRule(home, "r3");
    runHomePasses(home, m_clock);
    EXPECT_TRUE(controller.networkFailure());
    EXPECT_TRUE(awaitRecheck(home, 1));
}

// A server away for long is asked again at most every thirty seconds, and
// used again at the next question once it answers.
TEST_F(ServerReturnTest, AServerAwayForLongIsAskedAgainEveryThirtySecondsAtMost)
{
    Installation home(m_away, syncedForUser(platform::ck::unixUserName()));
    auto& controller = home.controller();
    controller.checkStatusNotification();
    runHomePasses(home, m_clock);

    m_away->setAway(true);
    addHomeRule(home, "r1");
    runHomePasses(home, m_clock);
    ASSERT_TRUE(controller.networkFailure());
    for (const double pause : {1.0, 2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) {
        ASSERT_TRUE(awaitRecheck(home, pause));
        const int asked = m_away->questionsWhileAway();
        m_clock.advance(pause);
        // Asked, so the question seen next is a new one.
        ASSERT_TRUE(awaitState([&] { return m_away->questionsWhileAway() > asked; }));
    }
    ASSERT_TRUE(awaitRecheck(home, 30));
    m_away->setAway(false);
    m_clock.advance(30);

    runHomePasses(home, m_clock);
    EXPECT_FALSE(controller.networkFailure());
    EXPECT_EQ(cloudRules(m_server, otherDevice()), (std::set<std::string>{"r1"}));
}

TEST_F(ServerReturnTest, AHomeStartedWhileTheServerWasAwaySyncsBothWaysOnceItAnswers)
{
    ASSERT_FALSE(m_server
                     .modifyRecords(otherDevice(),
                                    {*qm::CustomRuleRecord(*synctest::makeRule("theirs", "p1"),
                                                           qm::SyncRecordOperation::save)
                                          .convertToRecord(kZone)},
                                    {})
                     .error);
    m_away->setAway(true);
    Installation home(m_away, syncedForUser(platform::ck::unixUserName()));
    auto& controller = home.controller();
    const qmtest::NotificationRecorder recorder({synctest::kSyncPending});

    // The start's account check cannot fetch the user; an edit's pass fails.
    controller.checkStatusNotification();
    ASSERT_TRUE(awaitRecheck(home, 1));
    EXPECT_FALSE(controller.account().syncInitialized());
    EXPECT_EQ(recorder.count(synctest::kSyncPending), 0U);
    addHomeRule(home, "mine");
    // The clock's move through the pass's delay also asks the server again.
    runHomePasses(home, m_clock);
    EXPECT_TRUE(controller.networkFailure());
    ASSERT_TRUE(awaitRecheck(home, 2));

    m_away->setAway(false);
    m_clock.advance(2);
    runHomePasses(home, m_clock);
    EXPECT_TRUE(controller.account().syncInitialized());
    EXPECT_FALSE(controller.networkFailure());
    EXPECT_TRUE(homeHoldsRule(home, "theirs"));
    EXPECT_EQ(home.journalCount(), 0);
    EXPECT_EQ(cloudRules(m_server, otherDevice()), (std::set<std::string>{"mine", "theirs"}));
}

// Both cases on a real server of the test's own, stopped and started again
// (other tests share the program's cluster).
class ServerRestartTest : public testing::Test {
protected:
    // Moves the clock through the home's questions to the server until one
    // finds it answering.
    void awaitAnswer(Installation& home)
    {
        auto& account = home.controller().account();
        const auto answered = [&] {
            return !account.networkFailure() && account.syncInitialized();
        };
        while (!answered()) {
            std::optional<double> pause;
            ASSERT_TRUE(awaitState([&] {
                pause = account.serverRecheckPause();
                return answered() || pause;
            }));
            if (pause) {
                m_clock.advance(*pause);
                ASSERT_TRUE(awaitState(
                    [&] { return answered() || account.serverRecheckPause() != pause; }));
            }
        }
    }

    // Runs the home's passes, asking it to fetch whenever it is idle (as the
    // other home's pushes would), until the condition holds.
    bool syncUntil(Installation& home, const std::function<bool()>& condition)
    {
        return awaitState([&] {
            if (!synctest::drainPasses(home.controller(), m_clock) || condition()) {
                return condition();
            }
            home.controller().pendingSyncNotification({{"fetch", true}});
            return false;
        });
    }

    platform::ManualDispatchClock m_clock;
};

TEST_F(ServerRestartTest, AStoppedServerIsUsedAgainOnceItStartsByAHomeThatRanAndOneStartedMeanwhile)
{
    const auto own = qmtest::startOwnTestServer();
    if (!own) {
        return;
    }
    const auto server = [&] {
        return std::make_shared<platform::ck::PostgresBackend>(own->alice.url);
    };
    const auto holdsAll = [](Installation& home, std::initializer_list<const char*> ruleIDs) {
        return home.journalCount() == 0 && std::ranges::all_of(ruleIDs, [&](const char* ruleID) {
                   return homeHoldsRule(home, ruleID);
               });
    };

    Installation first(server(), syncedForUser(own->alice.role));
    const auto zoneServer = server();
    platform::ck::CloudServer cloud(*zoneServer);
    ASSERT_FALSE(cloud.modifyZones(first.caller(), {{{kZone}}}, {}).error);
    first.controller().checkStatusNotification();
    addHomeRule(first, "before");
    ASSERT_TRUE(syncUntil(first, [&] { return holdsAll(first, {"before"}); }));

    ASSERT_TRUE(own->cluster->stopServer());
    addHomeRule(first, "during");
    runHomePasses(first, m_clock);
    EXPECT_TRUE(first.controller().networkFailure());
    // Asked while the server is stopped, and asked again later.
    ASSERT_TRUE(awaitRecheck(first, 1));
    m_clock.advance(1);
    ASSERT_TRUE(awaitRecheck(first, 2));
    // The second home starts while the server is stopped; its edit's pass fails.
    Installation second(server(), syncedForUser(own->alice.role));
    second.controller().checkStatusNotification();
    ASSERT_TRUE(
        awaitState([&] { return second.controller().account().serverRecheckPause().has_value(); }));
    addHomeRule(second, "meanwhile");
    runHomePasses(second, m_clock);
    EXPECT_TRUE(second.controller().networkFailure());

    ASSERT_TRUE(own->cluster->startServer());
    ASSERT_NO_FATAL_FAILURE(awaitAnswer(first));
    ASSERT_TRUE(syncUntil(first, [&] { return holdsAll(first, {"before", "during"}); }));
    ASSERT_NO_FATAL_FAILURE(awaitAnswer(second));
    EXPECT_TRUE(syncUntil(second, [&] {
        return holdsAll(second, {"before", "during", "meanwhile"});
    }));
    EXPECT_TRUE(syncUntil(first, [&] {
        return holdsAll(first, {"before", "during", "meanwhile"});
    }));
}

// A home whose connection is cut while its start checks the server (the
// role, the schema's version, the user it logs in as) asks again, and its
// edit reaches the other home soon after the server answers: whether the
// server ended the connection or stopped and started again.
TEST_F(ServerRestartTest, AConnectionCutDuringTheStartsChecksIsMadeAgainAndSyncs)
{
    const auto own = qmtest::startOwnTestServer();
    if (!own) {
        return;
    }
    enum class Cut { endedByTheServer, serverRestarted };
    struct Case {
        const char* check;
        const char* statement;
        Cut cut;
    };
    const Case cases[] = {
        {"the role", "pg_has_role(current_user, r.oid", Cut::endedByTheServer},
        {"the schema version", "SELECT version FROM quillmere.schema_version",
         Cut::endedByTheServer},
        {"the user", "SELECT current_user::text", Cut::endedByTheServer},
        {"the role", "pg_has_role(current_user, r.oid", Cut::serverRestarted},
        {"the schema version", "SELECT version FROM quillmere.schema_version",
         Cut::serverRestarted},
        {"the user", "SELECT current_user::text", Cut::serverRestarted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.check) + (c.cut == Cut::endedByTheServer
                                                 ? ", ended by the server"
                                                 : ", the server restarted"));
        qmtest::PgTestDatabase database(*own->cluster);
        const auto alice = database.addUser("alice");
        ASSERT_TRUE(alice) << database.failure();
        qmtest::PgRelay relay(own->cluster->folder());
        ASSERT_TRUE(relay.ready());
        const auto direct = std::make_shared<platform::ck::PostgresBackend>(alice->url);
        Installation other(direct, syncedForUser(alice->role));
        ASSERT_FALSE(
            platform::ck::CloudServer(*direct).modifyZones(other.caller(), {{{kZone}}}, {}).error);
        other.controller().checkStatusNotification();
        ASSERT_TRUE(
            syncUntil(other, [&] { return other.controller().account().syncInitialized(); }));

        // The home's start holds at the check, which the cut then fails.
        relay.holdStatement(c.statement);
        Installation home(
            std::make_shared<platform::ck::PostgresBackend>(relay.relayed(alice->url)),
            syncedForUser(alice->role));
        addHomeRule(home, "edit");
        home.controller().checkStatusNotification();
        const auto process = relay.awaitHeld();
        ASSERT_TRUE(process) << "the check never came";
        if (c.cut == Cut::endedByTheServer) {
            platform::ck::pg::PgConnection admin(own->cluster->adminUrl());
            const auto ended = admin.exec("SELECT pg_terminate_backend($1)",
                                          platform::ck::pg::PgParams().integer(*process));
            ASSERT_TRUE(ended.ok()) << admin.errorText(ended);
        } else {
            ASSERT_TRUE(own->cluster->stopServer());
            // It finds the server away, and asks again later.
            ASSERT_TRUE(awaitState(
                [&] { return home.controller().account().serverRecheckPause().has_value(); }));
            ASSERT_TRUE(own->cluster->startServer());
        }
        const double answering = m_clock.now();

        ASSERT_NO_FATAL_FAILURE(awaitAnswer(home));
        ASSERT_TRUE(syncUntil(home, [&] { return home.journalCount() == 0; }));
        ASSERT_TRUE(syncUntil(other, [&] { return homeHoldsRule(other, "edit"); }));
        // The first question after the cut, one pass and the other home's fetch.
        EXPECT_LE(m_clock.now() - answering, 35);
        EXPECT_EQ(home.controller().status(), qm::SyncStatus::on);
    }
}

} // namespace
