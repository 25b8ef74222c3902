/*
 * Exercises the admin program's server commands against a test database: init makes or upgrades
 * the schema and refuses an unknown version, while add-user makes an unprivileged login role whose
 * password comes from standard input. Other tests check that error text never carries a password.
 * Most tests call runCloudAdmin in process through run(), which wires string streams in as the
 * program's standard streams; one test spawns the built program through runWithInput to use a real
 * standard input. The results are then inspected through the admin() connection,
 * checkSchemaVersion and roleRefusal.
 */
#include "platform/cloudkit/admin/CloudAdmin.h"
#include "platform/cloudkit/postgres/PgConnection.h"
#include "platform/cloudkit/postgres/PgServerSetup.h"
#include "support/PgTestCluster.h"

#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

extern char** environ;

namespace {

using namespace platform::ck;
using namespace platform::ck::pg;
using testing::HasSubstr;
using testing::Not;

// Runs the program with the input on its standard input (a pipe); its exit
// status, or -1.
int runWithInput(const std::vector<std::string>& command, const std::string& input)
{
    // The child reads from ends[0] as its standard input; ends[1] is closed in the child so that
    // it sees end of input once the parent closes its copy.
    int ends[2];
    if (pipe(ends) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    std::vector<char*> arguments;
    for (const auto& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent keeps only the write end.
    close(ends[0]);
    // All input goes in one write; a short write counts as failure.
    const bool written = spawned == 0 && write(ends[1], input.data(), input.size()) ==
                                             static_cast<ssize_t>(input.size());
    close(ends[1]);
    int status = 0;
    // waitpid still runs when the write failed, so the child is reaped before -1 is returned.
    if (spawned != 0 || waitpid(child, &status, 0) != child || !written) {
        return -1;
    }
    // A child ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ServerSetupTest : public testing::Test {
protected:
    struct Run {
        int code;
        std::string out;
        std::string err;
    };

    void SetUp() override { m_database = qmtest::openTestDatabase(); }

    Run run(const std::vector<std::string>& arguments, const std::string& input = "")
    {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        // The exit code, standard output and error output are taken from the in-process call, with
        // input as its standard input.
        const int code = runCloudAdmin(arguments, in, out, err);
        return {code, out.str(), err.str()};
    }

    Run addUser(const std::string& name, const std::string& input)
    {
        m_database->dropWithDatabase(name);
        return run({"server", "add-user", name, "--url", m_database->adminUrl()}, input);
    }

    PgConnection admin() { return PgConnection(m_database->adminUrl()); }

    std::unique_ptr<qmtest::PgTestDatabase> m_database;
};

TEST_F(ServerSetupTest, InitMakesTheSchemaOnceAndRefusesAnotherVersion)
{
    auto connection = admin();
    // With the schema gone, checkSchemaVersion must point to running init.
    ASSERT_TRUE(connection.execScript("DROP SCHEMA quillmere CASCADE").ok());
    EXPECT_THAT(checkSchemaVersion(connection).value_or(""), HasSubstr("qm-cloud server init"));

    const auto made = run({"server", "init", "--url", m_database->adminUrl()});
    EXPECT_EQ(made.code, kAdminSucceeded) << made.err;
    EXPECT_THAT(made.out, HasSubstr("made the schema"));
    EXPECT_EQ(checkSchemaVersion(connection), std::nullopt);

    const auto again = run({"server", "init", "--url", m_database->adminUrl()});
    EXPECT_EQ(again.code, kAdminSucceeded) << again.err;
    EXPECT_THAT(again.out, HasSubstr("is present"));

    // An unknown version; init must fail and leave it as it is, as the next checks show.
    ASSERT_TRUE(connection.execScript("UPDATE quillmere.schema_version SET version = 99").ok());
    const auto other = run({"server", "init", "--url", m_database->adminUrl()});
    EXPECT_EQ(other.code, kAdminFailed);
    EXPECT_THAT(other.err, HasSubstr("schema version 99"));
    EXPECT_THAT(checkSchemaVersion(connection).value_or(""), HasSubstr("schema version 99"));
    // Nor are users added to a schema of another version.
    EXPECT_EQ(addUser("carol", "secret\n").code, kAdminFailed);
}

// The plan of the look-up of one record by its key, as text.
std::string keyLookUpPlan(PgConnection& connection)
{
    const auto plan =
        connection.exec("EXPLAIN SELECT fields FROM quillmere.records WHERE owner = 'alice' AND "
                        "container = 'c' AND zone = 'DataZone' AND name = 'r5'");
    // Joins the EXPLAIN lines with newlines; a failed query gives an empty text, which then fails
    // the match for records_pkey.
    std::string text;
    for (int row = 0; plan.ok() && row < plan.rows(); ++row) {
        text += plan.text(row, 0) + "\n";
    }
    return text;
}

// Before the table has statistics (a fresh server), both of its indexes
// looked alike to the planner, and a look-up by key could scan the whole
// zone through the index of changes.
TEST_F(ServerSetupTest, ALookUpByKeyTakesThePrimaryKeyBeforeTheTableHasStatistics)
{
    auto connection = admin();
    // 2000 rows are added with no ANALYZE, so the planner has no statistics for the table.
    const auto filled = connection.execScript(
        "INSERT INTO quillmere.records (owner, container, zone, name, type, fields, size, "
        "change_number, deleted) SELECT 'alice', 'c', 'DataZone', 'r' || n, 'CustomRule', "
        "repeat('x', 300), 300, n, false FROM generate_series(1, 2000) AS n");
    ASSERT_TRUE(filled.ok()) << connection.errorText(filled);
    const auto plan = keyLookUpPlan(connection);
    EXPECT_THAT(plan, HasSubstr("records_pkey"));
    EXPECT_THAT(plan, Not(HasSubstr("records_by_change")));
}

TEST_F(ServerSetupTest, InitUpgradesASchemaOfVersion1)
{
    auto connection = admin();
    // Rebuilds records_by_change without its partial condition and marks the schema as version 1,
    // so that init must restore the condition.
    ASSERT_TRUE(connection
                    .execScript("DROP INDEX quillmere.records_by_change; CREATE INDEX "
                                "records_by_change ON quillmere.records (owner, container, zone, "
                                "change_number); UPDATE quillmere.schema_version SET version = 1")
                    .ok());
    EXPECT_THAT(checkSchemaVersion(connection).value_or(""), HasSubstr("schema version 1"));

    const auto upgraded = run({"server", "init", "--url", m_database->adminUrl()});
    EXPECT_EQ(upgraded.code, kAdminSucceeded) << upgraded.err;
    EXPECT_THAT(upgraded.out, HasSubstr("upgraded the schema from version 1"));
    EXPECT_EQ(checkSchemaVersion(connection), std::nullopt);
    const auto index =
        connection.exec("SELECT indexdef FROM pg_indexes WHERE indexname = 'records_by_change'");
    ASSERT_TRUE(index.ok() && index.rows() == 1) << connection.errorText(index);
    EXPECT_THAT(index.text(0, 0), HasSubstr("WHERE (change_number > 0)"));
}

TEST_F(ServerSetupTest, AddUserMakesAnUnprivilegedLoginWithThePasswordOfTheStandardInput)
{
    const std::string role = "carol_" + m_database->name();
    const auto added = addUser(role, "pass word\n");
    ASSERT_EQ(added.code, kAdminSucceeded) << added.err;

    PgConnection carol(m_database->urlOf(role, "pass word"));
    ASSERT_TRUE(carol.ok()) << carol.errorMessage();
    EXPECT_EQ(roleRefusal(carol), std::nullopt);
    EXPECT_EQ(checkSchemaVersion(carol), std::nullopt);
    // A password that is only a prefix of the one given is rejected.
    EXPECT_FALSE(PgConnection(m_database->urlOf(role, "pass")).ok());

    auto connection = admin();
    const auto attributes = connection.exec(
        "SELECT rolcanlogin, rolinherit, rolsuper, rolbypassrls, rolcreatedb, rolcreaterole, "
        "rolreplication, rolpassword LIKE 'SCRAM-SHA-256$%' FROM pg_authid WHERE rolname = $1",
        PgParams().text(role));
    ASSERT_EQ(attributes.rows(), 1);
    // In column order: can log in, does not inherit, is no superuser, does not bypass row
    // security, cannot create databases, cannot create roles, cannot replicate, and the password
    // is stored as a SCRAM-SHA-256 hash.
    const std::vector<bool> expected = {true, false, false, false, false, false, false, true};
    for (int column = 0; column < static_cast<int>(expected.size()); ++column) {
        EXPECT_EQ(attributes.boolean(0, column), expected[column]) << "column " << column;
    }

    // A second add-user of the same name fails and leaves the first password in force.
    const auto twice = addUser(role, "other\n");
    EXPECT_EQ(twice.code, kAdminFailed);
    EXPECT_THAT(twice.err, HasSubstr("exists already"));
    EXPECT_TRUE(PgConnection(m_database->urlOf(role, "pass word")).ok());
}

TEST_F(ServerSetupTest, TheProgramReadsThePasswordFromItsStandardInput)
{
    const std::string role = "frank_" + m_database->name();
    m_database->dropWithDatabase(role);
    ASSERT_EQ(runWithInput({QM_CLOUD_ADMIN_PROGRAM, "server", "add-user", role, "--url",
                            m_database->adminUrl()},
                           "typed secret\n"),
              kAdminSucceeded);
    PgConnection frank(m_database->urlOf(role, "typed secret"));
    EXPECT_TRUE(frank.ok()) << frank.errorMessage();
}

TEST_F(ServerSetupTest, AddUserRefusesBadNamesAndMissingPasswordsAndMakesNoRole)
{
    const std::string valid = "dave_" + m_database->name();
    const struct {
        std::string name;
        std::string input;
    } cases[] = {
        {"Dave", "pw\n"},    {"dave;drop", "pw\n"},          {"dave\"x", "pw\n"}, {"1dave", "pw\n"},
        {"pg_dave", "pw\n"}, {std::string(64, 'd'), "pw\n"}, {valid, ""},         {valid, "\n"},
    };
    auto connection = admin();
    for (const auto& c : cases) {
        const auto result = addUser(c.name, c.input);
        EXPECT_EQ(result.code, kAdminFailed) << c.name;
        const auto found =
            connection.exec("SELECT 1 FROM pg_roles WHERE rolname = $1", PgParams().text(c.name));
        // A refused name or password leaves no role behind.
        EXPECT_EQ(found.rows(), 0) << c.name;
    }
    // The password is never an argument.
    const auto argument =
        run({"server", "add-user", valid, "--url", m_database->adminUrl(), "--password", "pw"});
    // Both a password flag and a missing --url are usage errors rather than failures.
    EXPECT_EQ(argument.code, kAdminUsage);
    EXPECT_EQ(run({"server", "init"}).code, kAdminUsage);
}

TEST_F(ServerSetupTest, ConnectionMessagesNeverCarryThePassword)
{
    // A wrong password for the admin, as libpq reports it.
    const std::string secret = "Wr0ngSecret";
    auto url = m_database->adminUrl();
    // Replaces the text between the first ':' at or after offset 13 and the '@' (the URL's
    // password) with the wrong secret.
    url.replace(url.find(':', 13) + 1, url.find('@') - url.find(':', 13) - 1, secret);
    PgConnection refused(url);
    ASSERT_FALSE(refused.ok());
    EXPECT_THAT(refused.errorMessage(), HasSubstr("password authentication failed"));
    const auto init = run({"server", "init", "--url", url});
    EXPECT_EQ(init.code, kAdminFailed);
    EXPECT_THAT(init.err, HasSubstr("password authentication failed"));
    EXPECT_THAT(init.err, Not(HasSubstr(secret)));

    // URLs libpq refuses or whose password is spelt in other forms.
    const struct {
        std::string url;
        std::string password;
    } cases[] = {
        {"postgresql://u:S3cr%65t@/db?host=/nowhere&port=notaport", "S3cret"},
        {"postgresql://u:S3cr%65t@/db?host=/nowhere&port=notaport", "S3cr%65t"},
        {"postgresql://u@/db?password=S3cret&port=notaport", "S3cret"},
        {"postgresql://u:S3cret@/db?host=/nowhere&bogus=1", "S3cret"},
    };
    for (const auto& c : cases) {
        PgConnection connection(c.url);
        EXPECT_FALSE(connection.ok()) << c.url;
        EXPECT_THAT(connection.errorMessage(), Not(HasSubstr(c.password))) << c.url;
        // The dump command's error output must not carry the password either.
        EXPECT_THAT(run({"dump", "--url", c.url}).err, Not(HasSubstr(c.password))) << c.url;
    }
}

TEST_F(ServerSetupTest, AnAdminWhoIsNoSuperuserOwnsTheTablesSeesEveryRowAndIsNoClient)
{
    auto superuser = admin();
    const std::string owner = "owner_" + m_database->name();
    const std::string password = qmtest::randomPassword();
    m_database->dropWithDatabase(owner);
    ASSERT_TRUE(superuser.execScript("DROP SCHEMA quillmere CASCADE").ok());
    // A login role that is no superuser: CREATEROLE lets it add users, and CREATE on the database
    // lets init make the schema.
    ASSERT_TRUE(superuser
                    .exec("CREATE ROLE " + owner + " LOGIN CREATEROLE PASSWORD " +
                          *superuser.quotedLiteral(password))
                    .ok());
    ASSERT_TRUE(
        superuser.exec("GRANT CREATE ON DATABASE " + m_database->name() + " TO " + owner).ok());
    const auto ownerUrl = m_database->urlOf(owner, password);
    ASSERT_EQ(run({"server", "init", "--url", ownerUrl}).code, kAdminSucceeded);
    const std::string role = "erin_" + m_database->name();
    m_database->dropWithDatabase(role);
    ASSERT_EQ(run({"server", "add-user", role, "--url", ownerUrl}, "pw\n").code, kAdminSucceeded);

    PgConnection erin(m_database->urlOf(role, "pw"));
    ASSERT_TRUE(erin.exec("INSERT INTO quillmere.zones (container, zone, status, epoch, "
                          "change_number) VALUES ('c', 'z', 1, 1, 1)")
                    .ok());
    PgConnection tablesOwner(ownerUrl);
    const auto seen = tablesOwner.exec("SELECT owner FROM quillmere.zones");
    ASSERT_EQ(seen.rows(), 1) << tablesOwner.errorText(seen);
    // The row erin inserted without naming an owner is recorded with her role as owner, and the
    // tables' owner sees it.
    EXPECT_EQ(seen.text(0, 0), role);
    // The tables' owner is refused as a client, with a reason that mentions owning.
    EXPECT_THAT(roleRefusal(tablesOwner).value_or("accepted"), HasSubstr("owns"));
    EXPECT_EQ(roleRefusal(erin), std::nullopt);
}

} // namespace
