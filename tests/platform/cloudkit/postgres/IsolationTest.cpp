/*
 * Checks against a live PostgreSQL server that two client roles stay apart: for each table in
 * kUserTables, a row made for bob is neither seen nor changed by alice, and catalog queries
 * confirm that the admin owns the tables and that row security is forced on them. Further tests
 * cover the global tables, the planner's statistics view, notification channels and which roles
 * roleRefusal turns away. The fixture helpers are used in a fixed order: makeBobsRow first, then
 * bobsRows captures a baseline text that must be unchanged after alice's attempts.
 */
#include "platform/cloudkit/postgres/PgConnection.h"
#include "platform/cloudkit/postgres/PgSchema.h"
#include "platform/cloudkit/postgres/PgServerSetup.h"
#include "support/PgTwoUsersTest.h"

#include <chrono>
#include <poll.h>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace platform::ck::pg;
using testing::HasSubstr;

// The SQLSTATE the server gives when a role lacks a privilege. Refused statements must carry this
// code, not merely fail, so a syntax or key error cannot pass for a refusal.
constexpr const char* kInsufficientPrivilege = "42501";

// What a client may do with a table.
enum class Access { read, write, writeAndDelete };

// One table holding users' data and how bob's row is made (by the admin,
// naming the owner, when clients may only read it).
struct UserTable {
    // Unqualified name; qualified() adds the schema.
    const char* table;
    // The columns given on insert, never including owner.
    const char* columns;
    // Literals matching columns one for one, pasted into the SQL as they stand.
    const char* values;
    // Decides which of alice's UPDATE and DELETE must be refused outright, and whether bob or the
    // admin inserts bob's row.
    Access access;
};

// Its set of names must equal the set of tables that have an owner column, as the ownership test
// compares them. records appears twice, but the set comparison collapses the repeat.
const UserTable kUserTables[] = {
    {"databases", "container, epoch, change_number, used_bytes", "'c', 1, 5, 10", Access::write},
    {"zones", "container, zone, status, epoch, change_number", "'c', 'z', 1, 1, 5",
     Access::writeAndDelete},
    {"records", "container, zone, name, type, fields, size, change_number, deleted",
     "'c', 'z', 'r', 'T', '{}', 2, 5, false", Access::writeAndDelete},
    // A tombstone: the deletions.
    {"records", "container, zone, name, type, fields, size, change_number, deleted",
     "'c', 'z', 'gone', 'T', '', 0, 6, true", Access::writeAndDelete},
    {"subscriptions", "container, id, content_available, sound_name", "'c', 's', true, ''",
     Access::writeAndDelete},
    {"devices", "container, device, push_token", "'c', 'd', '\\x0102'::bytea",
     Access::writeAndDelete},
    {"pushes", "container, device, subscription", "'c', 'd', 's'", Access::writeAndDelete},
    {"fault_uses", "fault, uses", "1, 1", Access::write},
    {"quota", "container, quota_bytes", "'c', 100", Access::read},
    {"faults", "device, code, scope, target, remaining, after_pages",
     "'d', 7, 'operation', '', -1, 0", Access::read},
};

std::string qualified(const UserTable& table)
{
    return std::string("quillmere.") + table.table;
}

class IsolationTest : public qmtest::PgTwoUsersTest {
protected:
    // Bob's rows of the table as text, read by the admin, who sees every row.
    std::string bobsRows(PgConnection& admin, const UserTable& table)
    {
        // string_agg with ORDER BY turns all of bob's rows into one stable text, and coalesce
        // turns no rows into an empty string. Comparing this text before and after alice's
        // attempts therefore catches any added, removed or altered row.
        const auto rows =
            admin.exec("SELECT coalesce(string_agg(t::text, ';' ORDER BY t::text), '') "
                       "FROM " +
                           qualified(table) + " t WHERE owner = $1",
                       PgParams().text(m_bob.role));
        EXPECT_TRUE(rows.ok()) << admin.errorText(rows);
        // An aggregate without GROUP BY gives exactly one row; any other row count yields an empty
        // text, which the caller's ASSERT_FALSE(before.empty()) rejects.
        return rows.rows() == 1 ? rows.text(0, 0) : "";
    }

    // Makes bob's row: bob himself (the owner by default) or, in a table he
    // may only read, the admin.
    void makeBobsRow(PgConnection& bob, PgConnection& admin, const UserTable& table)
    {
        // For read-only tables bob has no insert privilege, so the admin inserts and must name bob
        // as owner explicitly; for writable tables bob's insert leaves owner out of the column
        // list.
        const auto made =
            table.access == Access::read
                ? admin.exec("INSERT INTO " + qualified(table) + " (owner, " + table.columns +
                                 ") VALUES ($1, " + table.values + ")",
                             PgParams().text(m_bob.role))
                : bob.exec("INSERT INTO " + qualified(table) + " (" + table.columns + ") VALUES (" +
                           table.values + ")");
        ASSERT_TRUE(made.ok()) << table.table << ": " << bob.errorText(made);
    }
};

TEST_F(IsolationTest, AliceNeitherSeesNorChangesBobsRowsOfAnyUserTable)
{
    PgConnection admin(m_database->adminUrl());
    PgConnection bob(m_bob.url);
    PgConnection alice(m_alice.url);
    ASSERT_TRUE(admin.ok() && bob.ok() && alice.ok()) << alice.errorMessage();

    // Rows are not removed between tables, so on the second records entry before holds both of
    // bob's records rows; only equality with the later reading matters.
    for (const auto& table : kUserTables) {
        SCOPED_TRACE(table.table);
        makeBobsRow(bob, admin, table);
        const auto before = bobsRows(admin, table);
        ASSERT_FALSE(before.empty());
        const auto bobParam = PgParams().text(m_bob.role);

        // Row security hides bob's row rather than refusing the select, so the query succeeds and
        // must count zero.
        const auto seen = alice.exec("SELECT count(*) FROM " + qualified(table), {});
        ASSERT_TRUE(seen.ok()) << alice.errorText(seen);
        EXPECT_EQ(seen.integer(0, 0), 0);

        // Setting owner to itself alters nothing; the statement only shows whether alice's UPDATE
        // can reach bob's row at all.
        const auto updated = alice.exec(
            "UPDATE " + qualified(table) + " SET owner = owner WHERE owner = $1", bobParam);
        const auto deleted =
            alice.exec("DELETE FROM " + qualified(table) + " WHERE owner = $1", bobParam);
        // An insert naming bob as owner; expected to be refused in every table, including those
        // alice may write.
        const auto inserted = alice.exec("INSERT INTO " + qualified(table) + " (owner, " +
                                             table.columns + ") VALUES ($1, " + table.values + ")",
                                         bobParam);
        // Without an update grant the statement is refused; with one it runs, but row security
        // leaves it zero matching rows.
        if (table.access == Access::read) {
            EXPECT_EQ(updated.sqlState(), kInsufficientPrivilege);
        } else {
            ASSERT_TRUE(updated.ok()) << alice.errorText(updated);
            EXPECT_EQ(updated.affectedRows(), 0);
        }
        // Only writeAndDelete tables grant DELETE; in the other tables even a delete that would
        // match nothing is refused.
        if (table.access == Access::writeAndDelete) {
            ASSERT_TRUE(deleted.ok()) << alice.errorText(deleted);
            EXPECT_EQ(deleted.affectedRows(), 0);
        } else {
            EXPECT_EQ(deleted.sqlState(), kInsufficientPrivilege);
        }
        // Refused before any key is compared, so not even a clash tells of bob's row.
        EXPECT_EQ(inserted.sqlState(), kInsufficientPrivilege) << alice.errorText(inserted);

        // Checked only where alice may insert. The admin removes her row afterwards, because in
        // write-only tables her own DELETE would be refused.
        if (table.access != Access::read) {
            // Her own row cannot be handed to bob.
            const auto own = alice.exec("INSERT INTO " + qualified(table) + " (" + table.columns +
                                        ") VALUES (" + table.values + ")");
            ASSERT_TRUE(own.ok()) << alice.errorText(own);
            const auto handed = alice.exec("UPDATE " + qualified(table) +
                                               " SET owner = $1 WHERE owner = current_user",
                                           bobParam);
            // Her row is visible to her, so the update matches it; the refusal comes from the row
            // check on the new owner value.
            EXPECT_EQ(handed.sqlState(), kInsufficientPrivilege);
            ASSERT_TRUE(admin
                            .exec("DELETE FROM " + qualified(table) + " WHERE owner = $1",
                                  PgParams().text(m_alice.role))
                            .ok());
        }
        // Bob's rows must read exactly as before alice's attempts, including the updates that
        // matched nothing.
        EXPECT_EQ(bobsRows(admin, table), before);
    }
}

TEST_F(IsolationTest, TheAdminOwnsEveryTableAndEachWithUsersDataHasForcedRowSecurity)
{
    PgConnection admin(m_database->adminUrl());
    // Lists every ordinary table (relkind 'r') in the schema with its row-security flags, whether
    // the current (admin) role owns it, and whether it has an owner column.
    const auto tables = admin.exec(
        "SELECT c.relname, c.relrowsecurity, c.relforcerowsecurity, "
        "pg_get_userbyid(c.relowner) = current_user, "
        "EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attname = 'owner') "
        "FROM pg_class c WHERE c.relnamespace = 'quillmere'::regnamespace AND c.relkind = 'r' "
        "ORDER BY c.relname");
    ASSERT_TRUE(tables.ok()) << admin.errorText(tables);
    std::set<std::string> secured;
    for (int row = 0; row < tables.rows(); ++row) {
        const auto name = tables.text(row, 0);
        EXPECT_TRUE(tables.boolean(row, 3)) << name;
        const bool holdsUsersData = tables.boolean(row, 4);
        // Row security must be both enabled and forced exactly on the tables with an owner column.
        // Forcing also applies the policies to the table's owner; tables without that column must
        // have neither flag.
        EXPECT_EQ(tables.boolean(row, 1), holdsUsersData) << name;
        EXPECT_EQ(tables.boolean(row, 2), holdsUsersData) << name;
        if (holdsUsersData) {
            secured.insert(name);
        }
    }
    std::set<std::string> userTables;
    for (const auto& table : kUserTables) {
        userTables.insert(table.table);
    }
    // Any table with an owner column that is missing from kUserTables, or any listed table without
    // one, makes the sets differ.
    EXPECT_EQ(secured, userTables);
}

TEST_F(IsolationTest, AliceOnlyReadsTheGlobalTablesAndCannotUndoTheRowSecurity)
{
    PgConnection alice(m_alice.url);
    ASSERT_TRUE(alice.ok()) << alice.errorMessage();
    // limits and schema_version hold no per-user rows and must be readable by any client.
    EXPECT_TRUE(alice.exec("SELECT * FROM quillmere.limits").ok());
    EXPECT_TRUE(alice.exec("SELECT * FROM quillmere.schema_version").ok());
    // Each statement must fail with a privilege error, not a syntax or constraint error. faults
    // may be read (see kUserTables) but not inserted into, and alice may not weaken row security,
    // create tables or truncate.
    const char* refused[] = {
        "INSERT INTO quillmere.limits VALUES (1, 1, 1, 1, 1)",
        "UPDATE quillmere.limits SET items = 1",
        "DELETE FROM quillmere.limits",
        "UPDATE quillmere.schema_version SET version = 2",
        ("INSERT INTO quillmere.faults (device, code, scope, target, remaining, after_pages) "
         "VALUES ('d', 7, 'hang', '', -1, 0)"),
        "ALTER TABLE quillmere.records DISABLE ROW LEVEL SECURITY",
        "ALTER TABLE quillmere.records NO FORCE ROW LEVEL SECURITY",
        "DROP POLICY own_rows ON quillmere.records",
        "CREATE TABLE quillmere.mine (x integer)",
        "TRUNCATE quillmere.records",
    };
    for (const char* statement : refused) {
        const auto result = alice.exec(statement);
        EXPECT_FALSE(result.ok()) << statement;
        EXPECT_EQ(result.sqlState(), kInsufficientPrivilege) << statement;
    }
    // quotedIdentifier returns an optional; the quoted name keeps SET ROLE from being read as
    // anything else.
    const auto bobsRole = alice.quotedIdentifier(m_bob.role);
    ASSERT_TRUE(bobsRole);
    // Alice is not a member of bob's role, so she cannot take it on.
    EXPECT_EQ(alice.exec("SET ROLE " + *bobsRole).sqlState(), kInsufficientPrivilege);
}

TEST_F(IsolationTest, TheServersStatisticsShowAliceNothingOfBobsValues)
{
    PgConnection admin(m_database->adminUrl());
    PgConnection bob(m_bob.url);
    PgConnection alice(m_alice.url);
    // Fifty distinct rows give ANALYZE values to gather into statistics.
    for (int index = 0; index < 50; ++index) {
        ASSERT_TRUE(bob.exec("INSERT INTO quillmere.records (container, zone, name, type, fields, "
                             "size, change_number, deleted) VALUES ('c', 'z', $1, 'T', "
                             "'bobs-secret-field', 1, $2, false)",
                             PgParams().text("r" + std::to_string(index)).integer(index))
                        .ok());
    }
    ASSERT_TRUE(admin.exec("ANALYZE quillmere.records").ok());
    const auto adminSees = admin.exec(
        "SELECT count(*) FROM pg_stats WHERE schemaname = 'quillmere' AND tablename = 'records'");
    // Proves that statistics exist for records, so alice's zero below means they are hidden from
    // her, not absent.
    ASSERT_GT(adminSees.integer(0, 0), 0);
    const auto aliceSees =
        alice.exec("SELECT count(*) FROM pg_stats WHERE schemaname = 'quillmere'");
    ASSERT_TRUE(aliceSees.ok()) << alice.errorText(aliceSees);
    EXPECT_EQ(aliceSees.integer(0, 0), 0);
}

// Waits up to the time for notifications on the connection.
std::vector<PgNotification> awaitNotifications(PgConnection& connection,
                                               std::chrono::milliseconds wait)
{
    // Each round waits on the socket for at most 50 ms, then takes the connection's notifications.
    // The loop stops at the first non-empty batch or at the deadline, so an empty result means
    // nothing arrived in time; the result of poll itself is not checked.
    const auto end = std::chrono::steady_clock::now() + wait;
    std::vector<PgNotification> received;
    while (received.empty() && std::chrono::steady_clock::now() < end) {
        pollfd socket{connection.socket(), POLLIN, 0};
        poll(&socket, 1, 50);
        received = connection.notifications();
    }
    return received;
}

TEST_F(IsolationTest, AliceListeningOnBobsChannelHearsOnlyEmptyDoorbells)
{
    PgConnection bob(m_bob.url);
    PgConnection alice(m_alice.url);
    ASSERT_TRUE(bob.ok() && alice.ok());
    const auto bobsChannel = bob.exec(kPushChannelQuery);
    const auto alicesChannel = alice.exec(kPushChannelQuery);
    ASSERT_TRUE(bobsChannel.ok() && alicesChannel.ok());
    // Each role gets its own channel from kPushChannelQuery.
    EXPECT_NE(bobsChannel.text(0, 0), alicesChannel.text(0, 0));
    const auto channel = alice.quotedIdentifier(bobsChannel.text(0, 0));
    // Alice may LISTEN on any channel name, bob's included; the test checks what she can learn
    // there.
    ASSERT_TRUE(channel && alice.exec("LISTEN " + *channel).ok());

    // Bob's push to his other device: its row and the doorbell in one transaction.
    ASSERT_TRUE(bob.exec("BEGIN").ok());
    ASSERT_TRUE(bob.exec("INSERT INTO quillmere.pushes (container, device, subscription) "
                         "VALUES ('c', 'device-of-bob', 'secret-subscription')")
                    .ok());
    ASSERT_TRUE(bob.exec(kNotifyPush, PgParams().text(m_bob.role)).ok());
    ASSERT_TRUE(bob.exec("COMMIT").ok());

    const auto heard = awaitNotifications(alice, std::chrono::seconds(10));
    // Exactly one notification, and its empty payload carries nothing of bob's push.
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_EQ(heard[0].channel, bobsChannel.text(0, 0));
    EXPECT_EQ(heard[0].payload, "");
    // The doorbell opens nothing: bob's push stays out of her sight.
    EXPECT_EQ(alice.exec("SELECT count(*) FROM quillmere.pushes").integer(0, 0), 0);
}

TEST_F(IsolationTest, PrivilegedRolesAreRefusedAndAliceIsNot)
{
    PgConnection admin(m_database->adminUrl());
    // The database name in each role name keeps roles apart between test databases.
    const std::string suffix = "_" + m_database->name();
    const std::string password = qmtest::randomPassword();
    const auto literal = admin.quotedLiteral(password);
    ASSERT_TRUE(literal);
    // Each case is a role name, the CREATE ROLE attributes and the text roleRefusal's reason must
    // contain.
    const struct {
        std::string role;
        std::string made;
        std::string reason;
    } cases[] = {
        {"super" + suffix, "LOGIN SUPERUSER", "superuser"},
        {"bypass" + suffix, "LOGIN BYPASSRLS", "bypasses row-level security"},
        {"member" + suffix, "LOGIN NOINHERIT IN ROLE " + std::string("super") + suffix,
         "superuser"},
        {"bypassing_member" + suffix, "LOGIN IN ROLE bypass" + suffix,
         "bypasses row-level security"},
    };
    for (const auto& c : cases) {
        m_database->dropWithDatabase(c.role);
        ASSERT_TRUE(
            admin.exec("CREATE ROLE " + c.role + " " + c.made + " PASSWORD " + *literal).ok())
            << c.role;
        PgConnection connection(m_database->urlOf(c.role, password));
        ASSERT_TRUE(connection.ok()) << c.role << ": " << connection.errorMessage();
        // value_or("accepted") turns an accepted role (nullopt) into a text that fails the
        // HasSubstr match.
        EXPECT_THAT(roleRefusal(connection).value_or("accepted"), HasSubstr(c.reason)) << c.role;
    }
    // The admin connection itself is refused as a superuser.
    EXPECT_THAT(roleRefusal(admin).value_or("accepted"), HasSubstr("superuser"));
    PgConnection alice(m_alice.url);
    // An ordinary client role is accepted.
    EXPECT_EQ(roleRefusal(alice), std::nullopt);
}

} // namespace
