#include "platform/cloudkit/postgres/PgSchema.h"

#include <array>

namespace platform::ck::pg {
namespace {

constexpr const char* kTables = R"sql(
-- No role may plant functions or operators in a schema that clients search
-- (a warning only when the admin does not own it).
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
CREATE SCHEMA quillmere;
CREATE TABLE quillmere.schema_version (version integer NOT NULL);
CREATE TABLE quillmere.databases (
    owner name NOT NULL DEFAULT current_user, container text NOT NULL,
    epoch bigint NOT NULL, change_number bigint NOT NULL, used_bytes bigint NOT NULL,
    PRIMARY KEY (owner, container));
CREATE TABLE quillmere.quota (
    owner name NOT NULL DEFAULT current_user, container text NOT NULL,
    quota_bytes bigint NOT NULL,
    PRIMARY KEY (owner, container));
CREATE TABLE quillmere.zones (
    owner name NOT NULL DEFAULT current_user, container text NOT NULL, zone text NOT NULL,
    status bigint NOT NULL, epoch bigint NOT NULL, change_number bigint NOT NULL,
    PRIMARY KEY (owner, container, zone));
CREATE INDEX zones_by_change ON quillmere.zones (owner, container, change_number);
CREATE TABLE quillmere.records (
    owner name NOT NULL DEFAULT current_user, container text NOT NULL, zone text NOT NULL,
    name text NOT NULL, type text NOT NULL, fields text NOT NULL, size bigint NOT NULL,
    change_number bigint NOT NULL, deleted boolean NOT NULL,
    PRIMARY KEY (owner, container, zone, name));
CREATE TABLE quillmere.subscriptions (
    owner name NOT NULL DEFAULT current_user, container text NOT NULL, id text NOT NULL,
    content_available boolean NOT NULL, sound_name text NOT NULL,
    PRIMARY KEY (owner, container, id));
CREATE TABLE quillmere.devices (
    owner name NOT NULL DEFAULT current_user, container text NOT NULL, device text NOT NULL,
    push_token bytea NOT NULL,
    PRIMARY KEY (owner, container, device));
CREATE TABLE quillmere.pushes (
    owner name NOT NULL DEFAULT current_user, container text NOT NULL, device text NOT NULL,
    subscription text NOT NULL,
    PRIMARY KEY (owner, container, device, subscription));
CREATE TABLE quillmere.faults (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, owner name,
    device text NOT NULL, operation text, code bigint NOT NULL, scope text NOT NULL,
    target text NOT NULL, retry_after double precision, remaining bigint NOT NULL,
    after_pages bigint NOT NULL);
CREATE TABLE quillmere.fault_uses (
    owner name NOT NULL DEFAULT current_user, fault bigint NOT NULL, uses bigint NOT NULL,
    PRIMARY KEY (owner, fault));
CREATE TABLE quillmere.limits (
    id integer PRIMARY KEY CHECK (id = 1), items bigint NOT NULL,
    request_bytes bigint NOT NULL, record_bytes bigint NOT NULL,
    default_quota_bytes bigint NOT NULL);
)sql";

// For the fetch of changes only: change numbers start at 1, and the fetch is
// planned with its values (PgConnection), so the planner sees it within the
// predicate. A look-up by key cannot prove it and probes the primary key even
// before the table has statistics, when both indexes look alike to the planner.
constexpr const char* kRecordsByChange =
    "CREATE INDEX records_by_change ON quillmere.records (owner, container, zone, change_number) "
    "WHERE change_number > 0;\n";

// The tables holding a user's data, each under row-level security.
constexpr std::array kUserTables = {"databases", "quota",  "zones",  "records",   "subscriptions",
                                    "devices",   "pushes", "faults", "fault_uses"};

// What a client may do with each table; nothing with the others.
struct Grant {
    const char* privileges;
    const char* table;
};
constexpr std::array kClientGrants = {
    Grant{"SELECT", "schema_version"},
    Grant{"SELECT, INSERT, UPDATE", "databases"},
    Grant{"SELECT", "quota"},
    Grant{"SELECT, INSERT, UPDATE, DELETE", "zones"},
    Grant{"SELECT, INSERT, UPDATE, DELETE", "records"},
    Grant{"SELECT, INSERT, UPDATE, DELETE", "subscriptions"},
    Grant{"SELECT, INSERT, UPDATE, DELETE", "devices"},
    Grant{"SELECT, INSERT, UPDATE, DELETE", "pushes"},
    Grant{"SELECT", "faults"},
    Grant{"SELECT, INSERT, UPDATE", "fault_uses"},
    Grant{"SELECT", "limits"},
};

std::string rowSecurity(const std::string& table)
{
    const std::string qualified = std::string("quillmere.") + table;
    // Faults without an owner apply to every role.
    const std::string visible =
        table == "faults" ? "owner IS NULL OR owner = current_user" : "owner = current_user";
    return "ALTER TABLE " + qualified + " ENABLE ROW LEVEL SECURITY;\n" + "ALTER TABLE " +
           qualified + " FORCE ROW LEVEL SECURITY;\n" + "CREATE POLICY own_rows ON " + qualified +
           " USING (" + visible + ") WITH CHECK (owner = current_user);\n" +
           "CREATE POLICY administration ON " + qualified +
           " TO CURRENT_USER USING (true) WITH CHECK (true);\n";
}

} // namespace

const std::string& schemaScript()
{
    static const std::string script = [] {
        std::string text = std::string(kTables) + kRecordsByChange +
                           "INSERT INTO quillmere.schema_version VALUES (" +
                           std::to_string(kSchemaVersion) + ");\n";
        for (const auto* table : kUserTables) {
            text += rowSecurity(table);
        }
        return text;
    }();
    return script;
}

const std::string& upgradeFromVersion1Script()
{
    static const std::string script =
        std::string("DROP INDEX quillmere.records_by_change;\n") + kRecordsByChange +
        "UPDATE quillmere.schema_version SET version = " + std::to_string(kSchemaVersion) + ";\n";
    return script;
}

std::vector<std::string> clientGrantStatements(std::string_view quotedRole)
{
    std::vector<std::string> statements{"GRANT USAGE ON SCHEMA quillmere TO " +
                                        std::string(quotedRole)};
    for (const auto& grant : kClientGrants) {
        statements.push_back(std::string("GRANT ") + grant.privileges + " ON quillmere." +
                             grant.table + " TO " + std::string(quotedRole));
    }
    return statements;
}

} // namespace platform::ck::pg
