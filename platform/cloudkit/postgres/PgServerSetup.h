#pragma once

#include "platform/cloudkit/postgres/PgConnection.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::ck::pg {

// What a setup step did, or why it failed.
struct [[nodiscard]] PgSetupResult {
    bool ok = false;
    std::string message;
};

// Makes the schema (PgSchema.h) as the connection's role, which then owns
// it. Nothing changes when the same version exists already; version 1 is
// upgraded in place; another version is an error.
PgSetupResult initSchema(PgConnection& admin);

// The problem with the database's schema, for a client before its first
// operation: none, another version, or none made. Nothing when it matches.
[[nodiscard]] std::optional<std::string> checkSchemaVersion(PgConnection& connection);

// A name add-user takes: 1 to 63 characters of a-z, 0-9 and "_", starting
// with a letter or "_", and not "pg_…" (reserved by the server).
bool isValidRoleName(std::string_view name);

// Makes a login role with the password (only its SCRAM verifier is sent)
// and the client's grants: NOINHERIT NOSUPERUSER NOBYPASSRLS, no other
// powers. An error when the name is not valid, the role exists or the
// schema does not match.
PgSetupResult addUser(PgConnection& admin, std::string_view name, std::string_view password);

// Why the connection's role must not be used by a client: it is or may
// become a superuser, a role that bypasses row-level security or the owner
// of the tables (each of which sees every user's rows). Nothing when it may
// be used; a query that fails is a reason too.
[[nodiscard]] std::optional<std::string> roleRefusal(PgConnection& connection);

} // namespace platform::ck::pg
