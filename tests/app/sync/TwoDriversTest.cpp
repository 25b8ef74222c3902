// Two installations in two processes over one cloud, each driven through
// qm-sync-driver: what one side changes reaches the other through a push,
// also across the cloud's failures, on the embedded cloud and on the server.

#include "SyncDriverClient.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/Subprocess.h"
#include "platform/cloudkit/postgres/PgConnection.h"
#include "storage/ProfileRuleListFile.h"
#include "support/PgTestCluster.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// One driver process, and the commands the test sends it; on the server of
// serverUrl when one is given. A driver that does not answer in time or does
// not end cleanly fails the test with what the client saw.
class Driver {
public:
    Driver(const std::filesystem::path& home, const std::filesystem::path& cloud,
           const std::string& serverUrl = {})
        : m_client(QM_SYNC_DRIVER_PROGRAM, home, cloud, serverUrl)
    {
        EXPECT_TRUE(m_client.started());
    }

    ~Driver()
    {
        const bool ended = m_client.finish();
        if (!m_reported) {
            EXPECT_TRUE(ended) << m_client.failure();
        }
    }

    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    json send(const json& command)
    {
        auto answer = m_client.send(command);
        if (!m_client.failure().empty() && !std::exchange(m_reported, true)) {
            ADD_FAILURE() << m_client.failure();
        }
        return answer;
    }

    void ok(const json& command)
    {
        const auto answer = send(command);
        EXPECT_TRUE(answer.contains("ok")) << command.dump() << " -> " << answer.dump();
    }

    void waitIdle() { ok({{"command", "waitIdle"}, {"timeout", 120}}); }
    json dump() { return send({{"command", "dump"}}); }

private:
    qmsync::SyncDriverClient m_client;
    // Whether the client's failure has failed the test already.
    bool m_reported = false;
};

void admin(const std::filesystem::path& cloud, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), QM_CLOUD_ADMIN_PROGRAM);
    // The administration program finds the cloud through the environment.
    setenv("QUILLMERE_CLOUD_DIR", cloud.c_str(), 1);
    const auto result = platform::runSubprocess(arguments);
    ASSERT_TRUE(result.succeeded()) << result.description();
}

// A profile's compiled store and rule list in the home.
std::vector<std::filesystem::path> compiledFiles(const std::filesystem::path& home,
                                                 const std::string& blockerProfileID)
{
    const qmtest::ScopedEnvironment inHome("QUILLMERE_HOME", home.string());
    const auto profiles = platform::groupContainer(platform::Bundle::kGroupIdentifier).value() /
                          qm::kProfilesFolderName;
    return {profiles / qm::profileRulesDatabaseFileName(blockerProfileID),
            profiles / qm::profileRuleListFileName(blockerProfileID)};
}

class TwoDriversTest : public testing::Test {
protected:
    TwoDriversTest()
    {
        std::filesystem::create_directory(cloud());
        std::filesystem::permissions(cloud(), std::filesystem::perms::owner_all);
    }

    std::filesystem::path cloud() const { return m_cloud.path() / "cloud"; }

    // Whether the condition holds within the time.
    static bool eventually(const std::function<bool()>& condition, double seconds = 90)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }

    // Whether both sides hold the same profiles and rules within the time.
    static bool agree(Driver& first, Driver& second)
    {
        return eventually([&] {
            const auto one = first.dump();
            const auto two = second.dump();
            return one["profiles"] == two["profiles"] && one["rules"] == two["rules"];
        });
    }

    // A holds a profile and turns sync on, then B, which receives it.
    static void startInStep(Driver& a, Driver& b)
    {
        a.ok({{"command", "addProfile"}, {"id", "P1"}, {"name", "First"}});
        turnOn(a);
        turnOn(b);
        ASSERT_TRUE(agree(a, b)) << a.dump().dump() << "\n" << b.dump().dump();
    }

    static void turnOn(Driver& driver)
    {
        driver.ok({{"command", "sync"}, {"on", true}});
        driver.waitIdle();
    }

    static void expectSettled(Driver& driver)
    {
        const auto status = driver.dump()["status"].get<int>();
        EXPECT_TRUE(status == 1 || status == 2) << status;
    }

    // The cloud is a fresh database of the test cluster, alice's.
    void useServer()
    {
        m_database = qmtest::openTestDatabase();
        if (!m_database) {
            return;
        }
        const auto alice = m_database->addUser("alice");
        ASSERT_TRUE(alice) << m_database->failure();
        m_serverUrl = alice->url;
    }

    qmtest::TempDir m_cloud;
    qmtest::TempDir m_homeA;
    qmtest::TempDir m_homeB;
    std::unique_ptr<qmtest::PgTestDatabase> m_database;
    // Alice's address on the server; empty on the embedded cloud.
    std::string m_serverUrl;
};

enum class Cloud { embedded, server };

class TwoDriversOnEachCloudTest : public TwoDriversTest, public testing::WithParamInterface<Cloud> {
protected:
    void SetUp() override
    {
        if (GetParam() == Cloud::server) {
            ASSERT_NO_FATAL_FAILURE(useServer());
        }
    }
};

std::string cloudName(const testing::TestParamInfo<Cloud>& paramInfo)
{
    return paramInfo.param == Cloud::embedded ? "Embedded" : "Server";
}

// One instantiation per cloud, so that each cloud's tests run in a batch of
// their own, beside the other's.
INSTANTIATE_TEST_SUITE_P(Embedded, TwoDriversOnEachCloudTest, testing::Values(Cloud::embedded),
                         cloudName);
INSTANTIATE_TEST_SUITE_P(Server, TwoDriversOnEachCloudTest, testing::Values(Cloud::server),
                         cloudName);

TEST_P(TwoDriversOnEachCloudTest, TheSecondSideReceivesTheFirstsDataAndEditsTravelBothWaysByPush)
{
    Driver a(m_homeA.path(), cloud(), m_serverUrl);
    Driver b(m_homeB.path(), cloud(), m_serverUrl);

    a.ok({{"command", "addProfile"}, {"id", "P1"}, {"name", "First"}});
    a.ok({{"command", "addRule"}, {"id", "R1"}, {"profile", "P1"}, {"name", "one"}});
    a.ok({{"command", "sync"}, {"on", true}});
    a.waitIdle();
    b.ok({{"command", "sync"}, {"on", true}});
    b.waitIdle();
    ASSERT_TRUE(agree(a, b)) << a.dump().dump() << "\n" << b.dump().dump();
    EXPECT_TRUE(b.dump()["profiles"].contains("defaultProfile"));

    // Edits on either side reach the other through a push alone.
    b.ok({{"command", "editRule"}, {"id", "R1"}, {"name", "one, edited"}});
    b.ok({{"command", "addProfile"}, {"id", "P2"}, {"name", "Second"}});
    ASSERT_TRUE(agree(a, b));
    a.ok({{"command", "deleteProfile"}, {"id", "P2"}});
    a.ok({{"command", "deleteRule"}, {"id", "R1"}});
    ASSERT_TRUE(agree(a, b));
    EXPECT_FALSE(b.dump()["profiles"].contains("P2"));
    EXPECT_TRUE(a.dump()["profiles"].contains("defaultProfile"));
    expectSettled(a);
    expectSettled(b);
}

TEST_F(TwoDriversTest, NoChangeIsLostAcrossTheCloudsFailures)
{
    Driver a(m_homeA.path(), cloud());
    Driver b(m_homeB.path(), cloud());
    ASSERT_NO_FATAL_FAILURE(startInStep(a, b));

    struct CloudFault {
        const char* name;
        std::vector<std::string> inject;
        std::vector<std::string> clear;
    };
    const CloudFault faults[] = {
        {"offline, then online",
         {"offline", "--home", m_homeA.path().string()},
         {"online", "--home", m_homeA.path().string()}},
        {"rate limit with retry-after",
         {"faults", "add", "--code", "7", "--retry-after", "3", "--remaining", "1"},
         {}},
        {"zone busy, then an offline/online toggle",
         {"faults", "add", "--code", "23", "--remaining", "1"},
         {}},
        {"quota, then raised", {"quota", "--bytes", "1"}, {"quota", "--bytes", "default"}},
        {"token expiry", {"tokens", "expire"}, {}},
    };
    int index = 0;
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        ++index;
        admin(cloud(), fault.inject);
        a.ok({{"command", "addRule"},
              {"id", "F" + std::to_string(index)},
              {"profile", "P1"},
              {"name", fault.name}});
        b.ok({{"command", "addRule"},
              {"id", "G" + std::to_string(index)},
              {"profile", "P1"},
              {"name", fault.name}});
        // Each side's passes meet the fault and end.
        a.waitIdle();
        b.waitIdle();
        if (!fault.clear.empty()) {
            admin(cloud(), fault.clear);
        }
        if (std::string(fault.name).starts_with("zone busy")) {
            // Off and on again at once: each side's monitor still hears both.
            for (const auto& state : {"offline", "online"}) {
                admin(cloud(), {state, "--home", m_homeA.path().string()});
                admin(cloud(), {state, "--home", m_homeB.path().string()});
            }
        }
        // A later edit on each side carries whatever a failed pass left.
        a.ok(
            {{"command", "editProfile"}, {"id", "P1"}, {"name", "First " + std::to_string(index)}});
        b.ok({{"command", "addRule"},
              {"id", "H" + std::to_string(index)},
              {"profile", "P1"},
              {"name", fault.name}});
        ASSERT_TRUE(agree(a, b)) << a.dump().dump() << "\n" << b.dump().dump();
        const auto rules = a.dump()["rules"];
        EXPECT_TRUE(rules.contains("F" + std::to_string(index)));
        EXPECT_TRUE(rules.contains("G" + std::to_string(index)));
        expectSettled(a);
        expectSettled(b);
    }
}

// A suite of its own, so that its batch runs apart from the longer ones.
class TwoDriversRestartTest : public TwoDriversTest {};

// A turn-on whose process is killed before its first pass ends goes on at
// the next start: sync ends on, and the home holds the cloud's data.
TEST_F(TwoDriversRestartTest, ATurnOnKilledInItsFirstPassCompletesAfterTheRestart)
{
    Driver a(m_homeA.path(), cloud());
    a.ok({{"command", "addProfile"}, {"id", "P1"}, {"name", "First"}});
    a.ok({{"command", "addRule"}, {"id", "R1"}, {"profile", "P1"}, {"name", "one"}});
    turnOn(a);

    // B's first pass cannot fetch, so it cannot end before the kill (A's
    // fetches wait too, until the fault is cleared).
    admin(cloud(), {"faults", "add", "--code", "4", "--operation", "fetchDatabaseChanges",
                    "--scope", "hang"});
    {
        qmsync::SyncDriverClient killed(QM_SYNC_DRIVER_PROGRAM, m_homeB.path(), cloud());
        ASSERT_TRUE(killed.started());
        ASSERT_TRUE(killed.send({{"command", "sync"}, {"on", true}}).contains("ok"));
        // The whole store is journalled: the first pass is asked for.
        ASSERT_TRUE(eventually([&] {
            const auto dump = killed.send({{"command", "dump"}});
            return dump["status"] == 3 && dump["journal"]["profiles"].is_number() &&
                   dump["journal"]["profiles"].get<int>() > 0;
        }));
        ASSERT_EQ(kill(killed.pid(), SIGKILL), 0);
        EXPECT_FALSE(killed.finish());
    }
    admin(cloud(), {"faults", "clear"});

    Driver b(m_homeB.path(), cloud());
    EXPECT_TRUE(eventually([&] {
        const auto dump = b.dump();
        return dump["status"] == 2 && dump["preference"] == 1;
    })) << b.dump().dump();
    ASSERT_TRUE(agree(a, b)) << a.dump().dump() << "\n" << b.dump().dump();
    EXPECT_TRUE(b.dump()["rules"].contains("R1"));
}

// Suites of their own, so that their batches run beside TwoDriversTest: each
// test mostly waits for the cloud and the other side.
class TwoDriversZoneTest : public TwoDriversTest {};
class TwoDriversOutageTest : public TwoDriversTest {
protected:
    // A batch large enough to keep A's pass busy when the server goes; an
    // edit after it meets the stopped server in any case.
    static void stopServerUnderAPass(Driver& a, qmtest::PgTestCluster& cluster)
    {
        a.ok({{"command", "addRules"}, {"profile", "P1"}, {"prefix", "S"}, {"count", 500}});
        ASSERT_TRUE(cluster.stopServer());
        a.ok({{"command", "addRule"}, {"id", "T1"}, {"profile", "P1"}, {"name", "while stopped"}});
        EXPECT_TRUE(eventually([&] { return a.dump()["networkFailure"] == true; }))
            << a.dump().dump();
    }
};

TEST_F(TwoDriversZoneTest, AZoneTheUserDeletedTurnsSyncOffOnBothSidesUntilTurnedOnAgain)
{
    Driver a(m_homeA.path(), cloud());
    Driver b(m_homeB.path(), cloud());
    ASSERT_NO_FATAL_FAILURE(startInStep(a, b));

    admin(cloud(), {"zone", "delete", "--zone", "DataZone"});
    a.ok({{"command", "addRule"}, {"id", "Z1"}, {"profile", "P1"}, {"name", "after the delete"}});
    b.ok({{"command", "addRule"}, {"id", "Z2"}, {"profile", "P1"}, {"name", "after the delete"}});
    // Each side's next upload turns its sync off; its data stays.
    for (auto* driver : {&a, &b}) {
        EXPECT_TRUE(eventually([&] {
            const auto dump = driver->dump();
            return dump["status"] == 1 && dump["preference"] == 0;
        })) << driver->dump().dump();
    }
    EXPECT_TRUE(a.dump()["rules"].contains("Z1"));
    EXPECT_TRUE(b.dump()["rules"].contains("Z2"));

    turnOn(a);
    turnOn(b);
    ASSERT_TRUE(agree(a, b)) << a.dump().dump() << "\n" << b.dump().dump();
    const auto rules = a.dump()["rules"];
    EXPECT_TRUE(rules.contains("Z1"));
    EXPECT_TRUE(rules.contains("Z2"));
    expectSettled(a);
    expectSettled(b);
}

TEST_P(TwoDriversOnEachCloudTest, AProfileDeletedOnOneSideTakesItsCompiledFilesOnTheOther)
{
    Driver a(m_homeA.path(), cloud(), m_serverUrl);
    Driver b(m_homeB.path(), cloud(), m_serverUrl);
    ASSERT_NO_FATAL_FAILURE(startInStep(a, b));
    const auto files = compiledFiles(m_homeB.path(), "P1");
    // A rule from A has B compile the profile.
    a.ok({{"command", "addRule"}, {"id", "R1"}, {"profile", "P1"}, {"name", "one"}});
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(files.front()); }));

    a.ok({{"command", "deleteProfile"}, {"id", "P1"}});
    ASSERT_TRUE(agree(a, b));
    EXPECT_FALSE(b.dump()["profiles"].contains("P1"));
    for (const auto& file : files) {
        EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(file); })) << file;
    }
    expectSettled(b);
}

class TwoDriversOnServerTest : public TwoDriversTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(useServer()); }

    static void expectNone(const json& dump, const std::vector<std::string>& profiles,
                           const std::vector<std::string>& rules)
    {
        for (const auto& id : profiles) {
            EXPECT_FALSE(dump["profiles"].contains(id)) << id << " in " << dump.dump();
        }
        for (const auto& id : rules) {
            EXPECT_FALSE(dump["rules"].contains(id)) << id << " in " << dump.dump();
        }
    }
};

TEST_F(TwoDriversOnServerTest, AnotherRolesDataNeverMixesAndItsAddressOnAHomeSwitchesSyncOff)
{
    const auto bob = m_database->addUser("bob");
    ASSERT_TRUE(bob) << m_database->failure();
    qmtest::TempDir homeC;
    Driver c(homeC.path(), cloud(), bob->url);
    c.ok({{"command", "addProfile"}, {"id", "PB"}, {"name", "Bob's"}});
    c.ok({{"command", "addRule"}, {"id", "RB"}, {"profile", "PB"}, {"name", "bob's"}});
    turnOn(c);
    {
        Driver a(m_homeA.path(), cloud(), m_serverUrl);
        Driver b(m_homeB.path(), cloud(), m_serverUrl);
        ASSERT_NO_FATAL_FAILURE(startInStep(a, b));
        a.ok({{"command", "addRule"}, {"id", "R1"}, {"profile", "P1"}, {"name", "alice's"}});
        c.ok({{"command", "editRule"}, {"id", "RB"}, {"name", "bob's, edited"}});
        ASSERT_TRUE(agree(a, b));
        c.waitIdle();
        for (auto* driver : {&a, &b}) {
            expectNone(driver->dump(), {"PB"}, {"RB"});
            expectSettled(*driver);
        }
    }

    {
        // A again with its own login: the same account, sync stays on.
        Driver same(m_homeA.path(), cloud(), m_serverUrl);
        same.waitIdle();
        const auto dump = same.dump();
        EXPECT_EQ(dump["status"], 2) << dump.dump();
        EXPECT_EQ(dump["accountChanges"], 0) << dump.dump();
    }
    // A again, logged in as bob: another account, so sync goes off and A's
    // data stays A's.
    Driver a(m_homeA.path(), cloud(), bob->url);
    EXPECT_TRUE(eventually([&] {
        const auto dump = a.dump();
        return dump["accountChanges"] == 1 && dump["status"] == 1 && dump["preference"] == 0;
    })) << a.dump().dump();
    a.waitIdle();
    const auto dump = a.dump();
    EXPECT_TRUE(dump["rules"].contains("R1"));
    expectNone(dump, {"PB"}, {"RB"});
    c.waitIdle();
    const auto bobs = c.dump();
    EXPECT_EQ(bobs["rules"]["RB"]["name"], "bob's, edited");
    expectNone(bobs, {"P1"}, {"R1"});
    expectSettled(c);
}

// The cloud is a cluster of the test's own, which it stops and starts again.
TEST_F(TwoDriversOutageTest, AServerStoppedDuringAPassIsANetworkFailureAndBothSidesMeetOnceItIsBack)
{
    const auto own = qmtest::startOwnTestServer();
    if (!own) {
        return;
    }
    Driver a(m_homeA.path(), cloud(), own->alice.url);
    Driver b(m_homeB.path(), cloud(), own->alice.url);
    ASSERT_NO_FATAL_FAILURE(startInStep(a, b));

    ASSERT_NO_FATAL_FAILURE(stopServerUnderAPass(a, *own->cluster));
    a.waitIdle();
    const auto stopped = a.dump();
    expectSettled(a);
    EXPECT_GT(stopped["journal"]["rules"].get<std::int64_t>(), 0) << stopped.dump();

    ASSERT_TRUE(own->cluster->startServer());
    for (const auto& state : {"offline", "online"}) {
        admin(cloud(), {state, "--home", m_homeA.path().string()});
        admin(cloud(), {state, "--home", m_homeB.path().string()});
    }
    ASSERT_TRUE(agree(a, b)) << a.dump().dump() << "\n" << b.dump().dump();
    const auto rules = b.dump()["rules"];
    EXPECT_TRUE(rules.contains("S0"));
    EXPECT_TRUE(rules.contains("S499"));
    EXPECT_TRUE(rules.contains("T1"));
    EXPECT_TRUE(eventually([&] { return a.dump()["journal"]["rules"] == 0; })) << a.dump().dump();
    expectSettled(a);
    expectSettled(b);
}

// The machine's network never changes here: the server's own return is what
// both homes notice, the one that ran through the stop and the one started
// while the server was stopped, which also hears of the other's edits again.
TEST_F(TwoDriversOutageTest, AServerStartedAgainIsUsedAgainByARunningHomeAndOneStartedMeanwhile)
{
    const auto own = qmtest::startOwnTestServer();
    if (!own) {
        return;
    }
    Driver a(m_homeA.path(), cloud(), own->alice.url);
    {
        Driver b(m_homeB.path(), cloud(), own->alice.url);
        ASSERT_NO_FATAL_FAILURE(startInStep(a, b));
    }

    ASSERT_NO_FATAL_FAILURE(stopServerUnderAPass(a, *own->cluster));
    Driver b(m_homeB.path(), cloud(), own->alice.url);
    b.ok({{"command", "addRule"}, {"id", "B1"}, {"profile", "P1"}, {"name", "started meanwhile"}});

    ASSERT_TRUE(own->cluster->startServer());
    ASSERT_TRUE(agree(a, b)) << a.dump().dump() << "\n" << b.dump().dump();
    for (const char* ruleID : {"S0", "S499", "T1", "B1"}) {
        EXPECT_TRUE(a.dump()["rules"].contains(ruleID)) << ruleID;
    }
    // Each side's next edit reaches the other through a push.
    a.ok({{"command", "addRule"}, {"id", "A2"}, {"profile", "P1"}, {"name", "after"}});
    EXPECT_TRUE(eventually([&] { return b.dump()["rules"].contains("A2"); })) << b.dump().dump();
    b.ok({{"command", "addRule"}, {"id", "B2"}, {"profile", "P1"}, {"name", "after"}});
    EXPECT_TRUE(eventually([&] { return a.dump()["rules"].contains("B2"); })) << a.dump().dump();
    for (auto* driver : {&a, &b}) {
        EXPECT_TRUE(eventually([&] {
            const auto dump = driver->dump();
            return dump["journal"]["rules"] == 0 && dump["networkFailure"] == false;
        })) << driver->dump().dump();
        expectSettled(*driver);
    }
}

TEST_F(TwoDriversOutageTest,
       OnAServerThatTurnsEveryoneAwayAPassKeepsItsJournalUntilTheNetworkReturns)
{
    const auto database = qmtest::openTestDatabase();
    if (!database) {
        return; // skipped or failed
    }
    const auto alice = database->addUser("alice");
    ASSERT_TRUE(alice) << database->failure();
    std::string failure;
    auto* cluster = qmtest::testCluster(failure);
    ASSERT_TRUE(cluster) << failure;
    // Outside the test's database, which it closes.
    platform::ck::pg::PgConnection server(cluster->adminUrl());
    const auto administer = [&](const std::string& sql) {
        const auto result = server.exec(sql);
        ASSERT_TRUE(result.ok()) << sql << ": " << server.errorText(result);
    };
    Driver a(m_homeA.path(), cloud(), alice->url);
    Driver b(m_homeB.path(), cloud(), alice->url);
    ASSERT_NO_FATAL_FAILURE(startInStep(a, b));

    // As if the server went away: no login is let in, every connection is cut.
    administer("ALTER DATABASE " + database->name() + " ALLOW_CONNECTIONS false");
    administer("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" +
               alice->role + "'");
    a.ok({{"command", "addRule"}, {"id", "R1"}, {"profile", "P1"}, {"name", "while away"}});
    a.waitIdle();
    expectSettled(a);
    EXPECT_EQ(a.dump()["journal"]["rules"], 1) << a.dump().dump();
    EXPECT_FALSE(b.dump()["rules"].contains("R1"));

    // Back, and the network switch tells the first side so.
    administer("ALTER DATABASE " + database->name() + " ALLOW_CONNECTIONS true");
    admin(cloud(), {"offline", "--home", m_homeA.path().string()});
    admin(cloud(), {"online", "--home", m_homeA.path().string()});
    ASSERT_TRUE(agree(a, b)) << a.dump().dump() << "\n" << b.dump().dump();
    EXPECT_TRUE(b.dump()["rules"].contains("R1"));
    a.waitIdle();
    EXPECT_EQ(a.dump()["journal"]["rules"], 0);
    expectSettled(a);
    expectSettled(b);
}

} // namespace
