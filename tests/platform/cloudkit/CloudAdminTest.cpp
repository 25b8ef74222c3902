/*
 * Runs the qm-cloud admin commands in-process and checks their exit codes, output and effects on a
 * cloud folder that belongs only to the test. The environment variable points the commands at that
 * folder, while the fixture opens its own SqliteBackend and CloudServer on the same folder to
 * check what changed. Homes get their network status, account and device identity from files,
 * which the tests read back with the same helpers the client uses. The last test also runs the
 * built program as a subprocess to check that its exit code matches the command's.
 */
#include "platform/cloudkit/admin/CloudAdmin.h"

#include "CloudTestSupport.h"
#include "platform/Bundle.h"
#include "platform/Subprocess.h"
#include "platform/cloudkit/Account.h"
#include "platform/cloudkit/DeviceIdentity.h"
#include "platform/cloudkit/NetworkStatus.h"
#include "platform/cloudkit/SqliteBackend.h"
#include "support/ScopedEnvironment.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace cloudtest {
namespace {

// qm-cloud on a cloud folder of its own, with the application's container
// and a user of the test's choosing.
class CloudAdminTest : public testing::Test {
protected:
    struct Run {
        int code;
        std::string out;
        std::string err;
    };

    // Captures both streams and the exit code of one command, so a test can check all three
    // without a subprocess.
    Run run(std::vector<std::string> arguments)
    {
        std::ostringstream out;
        std::ostringstream err;
        const int code = runCloudAdmin(arguments, out, err);
        return {code, out.str(), err.str()};
    }

    // The JSON the command printed; the command must succeed.
    nlohmann::json json(std::vector<std::string> arguments)
    {
        const auto result = run(std::move(arguments));
        EXPECT_EQ(result.code, kAdminSucceeded) << result.err;
        // Parsing without a callback and with exceptions off turns unparsable output into a
        // discarded value, so a later comparison fails instead of the test throwing.
        return nlohmann::json::parse(result.out, nullptr, false);
    }

    qmtest::TempDir m_cloud;
    qmtest::TempDir m_home;
    // Declared after m_cloud, so the folder exists when the variable is set, and before m_backend,
    // so commands run by the tests find the same folder the fixture opens.
    qmtest::ScopedEnvironment m_cloudVariable{"QUILLMERE_CLOUD_DIR", m_cloud.path().string()};
    SqliteBackend m_backend{m_cloud.path()};
    CloudServer m_server{m_backend};
    // Acts as user alice in the application's container from a fixed device, to seed and inspect
    // data directly at the server.
    const Caller m_alice{{std::string(platform::Bundle::kCloudContainerIdentifier), "alice"}, "d"};
};

TEST_F(CloudAdminTest, FaultsAreAddedListedAndCleared)
{
    // Creates the home's device identity first; --home is resolved to that device, and a home
    // without one fails, as the last add below shows.
    ASSERT_TRUE(deviceIdentity(m_home.path()));
    const auto added = run({"faults", "add", "--code", "7", "--home", m_home.path().string(),
                            "--operation", "modifyRecords", "--scope", "item", "--target", "p1",
                            "--retry-after", "2.5", "--remaining", "3", "--after-pages", "1"});
    ASSERT_EQ(added.code, kAdminSucceeded) << added.err;
    const auto faults = m_server.faults().value();
    ASSERT_EQ(faults.size(), 1U);
    // Printed output is only the new fault's ID followed by a newline; --code 7 is stored as
    // requestRateLimited.
    EXPECT_EQ(std::to_string(faults[0].faultID) + "\n", added.out);
    EXPECT_EQ(faults[0].device, readDeviceIdentity(m_home.path())->deviceID);
    EXPECT_EQ(faults[0].operation, OperationKind::modifyRecords);
    EXPECT_EQ(faults[0].code, ErrorCode::requestRateLimited);
    EXPECT_EQ(faults[0].scope, FaultScope::item);
    EXPECT_EQ(faults[0].target, "p1");
    EXPECT_EQ(faults[0].retryAfterSeconds, 2.5);
    EXPECT_EQ(faults[0].remaining, 3);
    EXPECT_EQ(faults[0].afterPages, 1);

    ASSERT_EQ(run({"faults", "add", "--code", "4", "--scope", "hang", "--device", "all"}).code,
              kAdminSucceeded);
    const auto list = json({"faults", "list"});
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[1]["scope"], "hang");
    EXPECT_EQ(list[1]["device"], "all");
    // A fault added without --operation is listed as applying to all operations.
    EXPECT_EQ(list[1]["operation"], "all");

    EXPECT_EQ(run({"faults", "clear", "--id", std::to_string(faults[0].faultID)}).code,
              kAdminSucceeded);
    EXPECT_EQ(m_server.faults().value().size(), 1U);
    // Clearing an ID that does not exist fails, while clear with no --id removes every fault.
    EXPECT_EQ(run({"faults", "clear", "--id", "999"}).code, kAdminFailed);
    EXPECT_EQ(run({"faults", "clear"}).code, kAdminSucceeded);
    EXPECT_TRUE(m_server.faults().value().empty());
    EXPECT_EQ(
        run({"faults", "add", "--code", "4", "--home", (m_home.path() / "none").string()}).code,
        kAdminFailed);
}

TEST_F(CloudAdminTest, HomesGoOfflineOnlineAndChangeAccounts)
{
    const auto home = m_home.path().string();
    ASSERT_EQ(run({"offline", "--home", home}).code, kAdminSucceeded);
    EXPECT_FALSE(isNetworkOnline(home));
    ASSERT_EQ(run({"online", "--home", home}).code, kAdminSucceeded);
    EXPECT_TRUE(isNetworkOnline(home));

    ASSERT_EQ(run({"account", "--home", home, "--user", "carol", "--status", "3"}).code,
              kAdminSucceeded);
    EXPECT_EQ(readAccount(home).value(), (Account{AccountStatus::noAccount, "carol"}));
    ASSERT_EQ(run({"account", "--home", home, "--status", "1"}).code, kAdminSucceeded);
    // Without --user, the account names the Unix user.
    EXPECT_EQ(readAccount(home).value(), (Account{AccountStatus::available, unixUserName()}));
}

TEST_F(CloudAdminTest, ZonesAreDeletedOrRemoved)
{
    const struct {
        const char* command;
        ErrorCode then;
    } cases[] = {{"delete", ErrorCode::userDeletedZone}, {"remove", ErrorCode::zoneNotFound}};
    for (const auto& c : cases) {
        // The zone is created again on each round, so each command works on a fresh zone.
        ASSERT_FALSE(m_server.modifyZones(m_alice, {RecordZone{{kZone}}}, {}).error);
        ASSERT_EQ(run({"zone", c.command, "--zone", kZone, "--user", "alice"}).code,
                  kAdminSucceeded)
            << c.command;
        const auto result = m_server.modifyRecords(m_alice, {profileRecord("p1")}, {});
        ASSERT_TRUE(result.error) << c.command;
        // Deletion makes later saves fail with userDeletedZone, while removal makes the zone look
        // as if it never existed.
        EXPECT_EQ(result.saves.front().record.error().code, c.then) << c.command;
    }
    EXPECT_EQ(run({"zone", "remove", "--zone", "Missing", "--user", "alice"}).code, kAdminFailed);
}

TEST_F(CloudAdminTest, TokensExpireQuotasAndLimitsAreSetAndTheCloudIsDumped)
{
    ASSERT_FALSE(m_server.modifyZones(m_alice, {RecordZone{{kZone}}}, {}).error);
    ASSERT_FALSE(m_server.modifyRecords(m_alice, {profileRecord("p1")}, {}).error);
    const auto token = m_server.fetchDatabaseChanges(m_alice, std::nullopt).finalToken;
    ASSERT_EQ(run({"tokens", "expire"}).code, kAdminSucceeded);
    // Expiring invalidates a token handed out before the command.
    EXPECT_EQ(m_server.fetchDatabaseChanges(m_alice, token).error->code,
              ErrorCode::changeTokenExpired);

    ASSERT_EQ(run({"quota", "--user", "alice", "--bytes", "10"}).code, kAdminSucceeded);
    // A 10-byte quota is too small for a profile record; "default" lifts the limit again.
    EXPECT_EQ(m_server.modifyRecords(m_alice, {profileRecord("p2")}, {}).error->code,
              ErrorCode::quotaExceeded);
    ASSERT_EQ(run({"quota", "--user", "alice", "--bytes", "default"}).code, kAdminSucceeded);
    EXPECT_FALSE(m_server.modifyRecords(m_alice, {profileRecord("p2")}, {}).error);

    const auto limits = json({"limits", "--items", "5", "--record-bytes", "1000"});
    EXPECT_EQ(limits["items"], 5);
    EXPECT_EQ(limits["recordBytes"], 1000);
    EXPECT_EQ(m_server.limits().value().maxItemsPerRequest, 5);
    // limits with no options prints the current values, which match what was just set.
    EXPECT_EQ(json({"limits"}), limits);

    const auto dump = json({"dump"});
    ASSERT_EQ(dump["databases"].size(), 1U);
    const auto& database = dump["databases"][0];
    EXPECT_EQ(database["user"], "alice");
    EXPECT_EQ(database["zones"][0]["name"], kZone);
    EXPECT_EQ(database["zones"][0]["records"].size(), 2U);
    // p1 was changed in memory by no test step, so its stored atAds field comes out as the int64
    // written by profileRecord.
    EXPECT_EQ(database["zones"][0]["records"][0]["fields"]["atAds"]["int64"], 1);
}

TEST_F(CloudAdminTest, BadArgumentsShowTheUsageAndChangeNothing)
{
    const auto home = m_home.path().string();
    // Each case is expected to give the usage error, including combinations that are valid on
    // their own but not together, such as --device with --home, item scope without --target, or
    // --target without item scope.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"nonsense"},
        {"faults"},
        {"faults", "add"},
        {"faults", "add", "--code"},
        {"faults", "add", "--code", "0"},
        {"faults", "add", "--code", "seven"},
        {"faults", "add", "--code", "7", "--code", "8"},
        {"faults", "add", "--code", "7", "--operation", "modifyEverything"},
        {"faults", "add", "--code", "7", "--scope", "everything"},
        {"faults", "add", "--code", "7", "--scope", "item"},
        {"faults", "add", "--code", "7", "--target", "p1"},
        {"faults", "add", "--code", "7", "--remaining", "0"},
        {"faults", "add", "--code", "7", "--retry-after", "-1"},
        {"faults", "add", "--code", "7", "--after-pages", "x"},
        {"faults", "add", "--code", "7", "--device", "d", "--home", home},
        {"faults", "add", "--code", "7", "stray"},
        {"faults", "clear", "--id", "0"},
        {"faults", "list", "--all", "yes"},
        {"offline"},
        {"online", "--home", ""},
        {"zone", "delete"},
        {"zone", "delete", "--zone", kZone, "--everyone", "yes"},
        {"tokens"},
        {"quota", "--user", "alice"},
        {"quota", "--bytes", "-5"},
        {"limits", "--items", "0"},
        {"dump", "extra"},
        {"account", "--home", home},
        {"account", "--home", home, "--status", "5"},
        {"account", "--status", "1"},
    };
    const auto before = m_server.dump().value();
    for (const auto& arguments : cases) {
        std::string what;
        for (const auto& argument : arguments) {
            what += argument + " ";
        }
        const auto result = run(arguments);
        EXPECT_EQ(result.code, kAdminUsage) << what;
        EXPECT_NE(result.err.find("usage: qm-cloud"), std::string::npos) << what;
        EXPECT_TRUE(result.out.empty()) << what;
    }
    // No bad call changed the cloud or wrote anything into the home, including the cases that name
    // that home.
    EXPECT_EQ(m_server.dump().value(), before);
    EXPECT_TRUE(std::filesystem::is_empty(m_home.path()));
}

TEST_F(CloudAdminTest, TheProgramExitsWithTheCommandsCode)
{
    // Run with no arguments, the program exits normally with the usage code instead of crashing.
    const auto usage = platform::runSubprocess({QM_CLOUD_ADMIN_PROGRAM});
    EXPECT_EQ(usage.end, platform::SubprocessEnd::exited);
    EXPECT_EQ(usage.code, kAdminUsage);
    const auto dump = platform::runSubprocess({QM_CLOUD_ADMIN_PROGRAM, "dump"});
    ASSERT_TRUE(dump.succeeded()) << dump.description();
    EXPECT_TRUE(nlohmann::json::parse(dump.output, nullptr, false).is_object());
}

} // namespace
} // namespace cloudtest
