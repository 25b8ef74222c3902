#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::ck::pg {

// The server's schema: everything lives in the schema "quillmere" of one
// database, made by `qm-cloud server init` as the admin role, which owns
// every table. Clients never create tables; they name them qualified
// ("quillmere.records"), so no search_path can redirect them.
//
// Users are login roles (`qm-cloud server add-user`); the cloud user is
// current_user. Every table holding a user's data has a column
//     owner name NOT NULL DEFAULT current_user
// and row-level security, enabled and forced, with the policy
//     USING (owner = current_user) WITH CHECK (owner = current_user)
// so a client inserts without naming the owner and sees, changes and deletes
// only its own rows. The admin role has a second policy over every row.
// Tables (key first; the data of the embedded store's tables of the same
// names, bar the user column):
//   schema_version (version)                          read: the client checks it
//   databases (owner, container) epoch, change_number, used_bytes
//                                                     read, insert, update
//   quota (owner, container) quota_bytes              read only
//   zones (owner, container, zone) status, epoch, change_number
//   records (owner, container, zone, name) type, fields, size, change_number,
//           deleted (tombstones are the deletions)
//   subscriptions (owner, container, id) content_available, sound_name
//   devices (owner, container, device) push_token bytea
//   pushes (owner, container, device, subscription)
//                                                     read, insert, update, delete
//   faults (id) owner (null: every role), device, operation, code, scope,
//           target, retry_after, remaining, after_pages
//                                                     read only
//   fault_uses (owner, fault) uses                    read, insert, update: a
//           client counts its uses of a fault here; a fault with a count
//           (remaining >= 0) is spent for the role once uses >= remaining
//   limits (id = 1) items, request_bytes, record_bytes, default_quota_bytes
//                                                     read only; global
//
// Change numbers: each operation is one transaction (READ COMMITTED). One
// that writes first makes and locks the database's row, which holds its
// change counter (kMakeDatabase, kLockDatabase), then reads and writes;
// so change numbers follow commit order. Quota, limits and faults are read
// only: a client that tries to write them gets an error.
//
// Pushes: rows in pushes, plus kNotifyPush in the same transaction, which
// sends NOTIFY on the role's channel with an EMPTY payload (any role may
// LISTEN on any channel: the doorbell carries nothing). The listening
// connection asks kPushChannelQuery for the channel's name and LISTENs on
// it quoted with PQescapeIdentifier.
//
// Before its first operation a client checks the schema version
// (checkSchemaVersion) and its role (roleRefusal), both in PgServerSetup.h.

inline constexpr int kSchemaVersion = 2;

// Makes the database's row when it has none, then locks it; $1: the owner
// (a client: its own role), $2: the container. Two statements: run
// kMakeDatabase, then kLockDatabase (which answers epoch, change_number,
// used_bytes).
inline constexpr const char* kMakeDatabase =
    "INSERT INTO quillmere.databases (owner, container, epoch, change_number, used_bytes) "
    "VALUES ($1, $2, 1, 0, 0) ON CONFLICT DO NOTHING";
inline constexpr const char* kLockDatabase =
    "SELECT epoch, change_number, used_bytes FROM quillmere.databases "
    "WHERE owner = $1 AND container = $2 FOR UPDATE";

// The channel of the current role's pushes: one row, one text.
inline constexpr const char* kPushChannelQuery =
    "SELECT 'quillmere_push_' || md5(current_user::text)";
// The doorbell: NOTIFY on the channel of the role $1 (a client: its own;
// the administration rings a user's), payload empty.
inline constexpr const char* kNotifyPush =
    "SELECT pg_notify('quillmere_push_' || md5($1::text), '')";

// Makes the schema: fixed text, run by the admin role in one transaction.
const std::string& schemaScript();
// Brings a schema of version 1 (whose index of changes also served look-ups
// by key) to this version, the same way.
const std::string& upgradeFromVersion1Script();

// The grants a client role gets; the role as PQescapeIdentifier quoted it.
std::vector<std::string> clientGrantStatements(std::string_view quotedRole);

} // namespace platform::ck::pg
