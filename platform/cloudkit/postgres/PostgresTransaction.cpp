/*
 * Carries out each backend primitive as one prepared SQL statement on the connection's open
 * transaction. Every scoped statement takes the user and container as $1 and $2, with its other
 * values as further parameters. Each method builds its statement text and parameters and hands
 * them to run. Results come back through a row-reader lambda that fills a local value, which the
 * method returns afterwards. run keeps the first failure in m_failure and skips every later
 * statement, so reads then return their empty or default values and writes do nothing. Client
 * access changes fault handling: putFault, and removeFaults of one fault, only count a use for the
 * current role.
 */
#include "platform/cloudkit/postgres/PostgresTransaction.h"

#include "platform/cloudkit/postgres/PgSchema.h"

#include <limits>
#include <utility>

namespace platform::ck {
namespace {

using pg::PgParams;
using pg::PgResult;

// Clamps a size_t row limit to the largest int64 for the bigint LIMIT parameter. For example,
// SIZE_MAX becomes INT64_MAX, so an effectively unlimited request stays unlimited rather than
// being cast out of range.
std::int64_t rowLimit(std::size_t limit)
{
    return limit > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(limit);
}

// $1 the user, $2 the container: the first parameters of every scoped statement.
PgParams scopeParams(const Scope& scope)
{
    PgParams params;
    params.text(scope.user).text(scope.container);
    return params;
}

// Reads one row of kZoneColumns by position: 0 the zone name, 1 the status stored as an integer, 2
// the epoch, 3 the change number. The order of kZoneColumns must stay in step with these indexes.
ZoneState zoneRow(const PgResult& result, int row)
{
    return ZoneState{result.text(row, 0), static_cast<ZoneStatus>(result.integer(row, 1)),
                     result.integer(row, 2), result.integer(row, 3)};
}

// Reads columns 0 to 4 of kRecordColumns (type, fields, size, change number, deleted). The caller
// supplies the RecordID, because the name and zone in columns 5 and 6 are either read by the
// caller or already known to it.
StoredRecord recordRow(const PgResult& result, int row, RecordID recordID)
{
    return StoredRecord{std::move(recordID),    result.text(row, 0),    result.text(row, 1),
                        result.integer(row, 2), result.integer(row, 3), result.boolean(row, 4)};
}

// NULL for a fault of every operation.
std::optional<std::string> operationColumn(const Fault& fault)
{
    return fault.operation ? std::optional<std::string>(operationName(*fault.operation))
                           : std::nullopt;
}

// Appends the eight fault values as device, operation, code, scope, target, retry_after, remaining
// and after_pages. This matches $1 to $8 of both the INSERT in addFault and the UPDATE in
// putFault, which adds the id as $9. The same params object is returned for chaining.
PgParams& faultValues(PgParams& params, const Fault& fault)
{
    return params.text(fault.device)
        .optionalText(operationColumn(fault))
        .integer(static_cast<std::int64_t>(fault.code))
        .text(faultScopeName(fault.scope))
        .text(fault.target)
        .optionalReal(fault.retryAfterSeconds)
        .integer(fault.remaining)
        .integer(fault.afterPages);
}

// Shared SELECT prefixes that end in a space, so a WHERE clause can follow directly. kScope refers
// to $1 and $2 exactly as scopeParams sets them.
constexpr const char* kZoneColumns =
    "SELECT zone, status, epoch, change_number FROM quillmere.zones ";
constexpr const char* kRecordColumns =
    "SELECT type, fields, size, change_number, deleted, name, zone FROM quillmere.records ";
constexpr const char* kScope = "owner = $1 AND container = $2";

} // namespace

bool PostgresTransaction::run(std::string_view sql, const PgParams& params, const RowReader& reader)
{
    // Skipped after a failure so that m_failure keeps the first error. PostgreSQL would reject
    // further statements of the aborted transaction anyway.
    if (failed()) {
        return false;
    }
    const auto result = m_connection.execPrepared(std::string(sql), params);
    if (!result.ok()) {
        // Prefers the result's own error text and falls back to the connection's message when that
        // text is empty. The failing SQL is appended in quotes so the logged failure names the
        // statement.
        auto message = m_connection.errorText(result);
        if (message.empty()) {
            message = m_connection.errorMessage();
        }
        m_failure = message + " in \"" + std::string(sql) + "\"";
        return false;
    }
    // A null reader reads no rows; statements that only write pass none.
    for (int row = 0; reader && row < result.rows(); ++row) {
        reader(result, row);
    }
    return true;
}

// Runs the two scoped statements from PgSchema.h in this order. If the first fails, run skips the
// second.
void PostgresTransaction::lockDatabase(const Scope& scope)
{
    run(pg::kMakeDatabase, scopeParams(scope));
    run(pg::kLockDatabase, scopeParams(scope));
}

std::vector<Scope> PostgresTransaction::scopes()
{
    std::vector<Scope> scopes;
    // Every user and container pair that has a database, zone, subscription or device row. UNION
    // removes duplicates, so a pair present in several tables appears once, sorted by container
    // and then owner.
    run("SELECT container, owner::text FROM quillmere.databases "
        "UNION SELECT container, owner::text FROM quillmere.zones "
        "UNION SELECT container, owner::text FROM quillmere.subscriptions "
        "UNION SELECT container, owner::text FROM quillmere.devices ORDER BY 1, 2",
        {}, [&](const PgResult& result, int row) {
            scopes.push_back({result.text(row, 0), result.text(row, 1)});
        });
    return scopes;
}

DatabaseState PostgresTransaction::database(const Scope& scope)
{
    DatabaseState state;
    // The one-row wanted subquery guarantees exactly one result row, even when the scope has no
    // database or quota row. The LEFT JOINs then yield NULLs, and the reader keeps DatabaseState's
    // defaults for a NULL epoch (no database row) or a NULL quota.
    run("SELECT d.epoch, d.change_number, d.used_bytes, q.quota_bytes "
        "FROM (SELECT $1::name AS owner, $2::text AS container) AS wanted "
        "LEFT JOIN quillmere.databases AS d USING (owner, container) "
        "LEFT JOIN quillmere.quota AS q USING (owner, container)",
        scopeParams(scope), [&](const PgResult& result, int row) {
            if (!result.isNull(row, 0)) {
                state.epoch = result.integer(row, 0);
                state.changeNumber = result.integer(row, 1);
                state.usedBytes = result.integer(row, 2);
            }
            if (!result.isNull(row, 3)) {
                state.quotaBytes = result.integer(row, 3);
            }
        });
    return state;
}

void PostgresTransaction::putDatabase(const Scope& scope, const DatabaseState& state)
{
    run("INSERT INTO quillmere.databases (owner, container, epoch, change_number, used_bytes) "
        "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (owner, container) DO UPDATE SET "
        "epoch = EXCLUDED.epoch, change_number = EXCLUDED.change_number, "
        "used_bytes = EXCLUDED.used_bytes",
        scopeParams(scope)
            .integer(state.epoch)
            .integer(state.changeNumber)
            .integer(state.usedBytes));
    // The quota is the administration's: written only when it changes.
    if (database(scope).quotaBytes == state.quotaBytes) {
        // Reached when the stored quota, read back after the upsert above, already equals the
        // requested one.
        return;
    }
    // A set quota is upserted. A cleared quota (nullopt) deletes the quota row, which database()
    // then reports as no quota.
    if (state.quotaBytes) {
        run("INSERT INTO quillmere.quota (owner, container, quota_bytes) VALUES ($1, $2, $3) "
            "ON CONFLICT (owner, container) DO UPDATE SET quota_bytes = EXCLUDED.quota_bytes",
            scopeParams(scope).integer(*state.quotaBytes));
    } else {
        run(std::string("DELETE FROM quillmere.quota WHERE ") + kScope, scopeParams(scope));
    }
}

std::optional<ZoneState> PostgresTransaction::zone(const Scope& scope, std::string_view zoneName)
{
    std::optional<ZoneState> zone;
    // The unique key used by putZone's ON CONFLICT allows at most one matching row; when there is
    // none, the result stays nullopt.
    run(std::string(kZoneColumns) + "WHERE " + kScope + " AND zone = $3",
        scopeParams(scope).text(zoneName),
        [&](const PgResult& result, int row) { zone = zoneRow(result, row); });
    return zone;
}

std::vector<ZoneState> PostgresTransaction::zones(const Scope& scope)
{
    std::vector<ZoneState> zones;
    run(std::string(kZoneColumns) + "WHERE " + kScope + " ORDER BY zone", scopeParams(scope),
        [&](const PgResult& result, int row) { zones.push_back(zoneRow(result, row)); });
    return zones;
}

std::vector<ZoneState> PostgresTransaction::zonesChangedAfter(const Scope& scope,
                                                              std::int64_t changeNumber,
                                                              std::size_t limit)
{
    std::vector<ZoneState> zones;
    // Selects changes strictly greater than changeNumber, in ascending order, so a caller can page
    // by passing the last change number it saw. For example, with zone changes 4, 6, 7 and 9,
    // after=5 and limit=2 yields 6 and 7, and then after=7 yields 9.
    run(std::string(kZoneColumns) + "WHERE " + kScope +
            " AND change_number > $3 ORDER BY change_number LIMIT $4",
        scopeParams(scope).integer(changeNumber).integer(rowLimit(limit)),
        [&](const PgResult& result, int row) { zones.push_back(zoneRow(result, row)); });
    return zones;
}

void PostgresTransaction::putZone(const Scope& scope, const ZoneState& zone)
{
    run("INSERT INTO quillmere.zones (owner, container, zone, status, epoch, change_number) "
        "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (owner, container, zone) DO UPDATE SET "
        "status = EXCLUDED.status, epoch = EXCLUDED.epoch, change_number = EXCLUDED.change_number",
        scopeParams(scope)
            .text(zone.zoneName)
            .integer(static_cast<std::int64_t>(zone.status))
            .integer(zone.epoch)
            .integer(zone.changeNumber));
}

std::int64_t PostgresTransaction::purgeZoneRecords(const Scope& scope, std::string_view zoneName)
{
    std::int64_t bytes = 0;
    // Deletes every record of the zone in one statement. It returns the summed size of the purged
    // records that were not marked deleted. COALESCE makes that 0 when the zone had no records or
    // only deleted ones, so the reader always sees one row.
    run(std::string("WITH purged AS (DELETE FROM quillmere.records WHERE ") + kScope +
            " AND zone = $3 RETURNING size, deleted) "
            "SELECT COALESCE(SUM(size) FILTER (WHERE NOT deleted), 0) FROM purged",
        scopeParams(scope).text(zoneName),
        [&](const PgResult& result, int row) { bytes = result.integer(row, 0); });
    return bytes;
}

std::optional<StoredRecord> PostgresTransaction::record(const Scope& scope,
                                                        const RecordID& recordID)
{
    // records() always returns a vector the size of its input, even after a failure, so front()
    // exists. It is nullopt when the record is absent or the transaction has failed.
    return std::move(records(scope, {recordID}).front());
}

std::vector<std::optional<StoredRecord>>
PostgresTransaction::records(const Scope& scope, const std::vector<RecordID>& recordIDs)
{
    // One slot per requested ID, in request order. A slot stays nullopt when its key has no row,
    // and an empty request runs no statement at all.
    std::vector<std::optional<StoredRecord>> found(recordIDs.size());
    if (recordIDs.empty()) {
        return found;
    }
    std::vector<std::string_view> zones;
    std::vector<std::string_view> names;
    for (const auto& recordID : recordIDs) {
        zones.push_back(recordID.zoneName);
        names.push_back(recordID.recordName);
    }
    // One probe of the primary key per asked key, whatever the table's
    // statistics say: the limited lateral subquery cannot be turned into a
    // join that scans the zone, and the index of changes cannot serve it.
    run(std::string("SELECT r.*, k.position FROM unnest($3::text[], $4::text[]) "
                    "WITH ORDINALITY AS k(zone, name, position) CROSS JOIN LATERAL (") +
            kRecordColumns + "WHERE " + kScope +
            " AND zone = k.zone AND name = k.name LIMIT 1) AS r",
        scopeParams(scope).textArray(zones).textArray(names), [&](const PgResult& result, int row) {
            // The key's place in the list, counted from 1.
            const auto position = result.integer(row, 7) - 1;
            // r.* supplies columns 0 to 6 in kRecordColumns order, so position is column 7,
            // counted from 1 by WITH ORDINALITY. The second requested key arrives as 2 and lands
            // in found[1]. A key asked twice gets its own row and slot each time. The RecordID is
            // built from the row's name and zone.
            if (position >= 0 && std::cmp_less(position, found.size())) {
                found[static_cast<std::size_t>(position)] =
                    recordRow(result, row, RecordID{result.text(row, 5), result.text(row, 6)});
            }
        });
    return found;
}

std::vector<StoredRecord> PostgresTransaction::recordsChangedAfter(const Scope& scope,
                                                                   std::string_view zoneName,
                                                                   std::int64_t changeNumber,
                                                                   std::size_t limit)
{
    std::vector<StoredRecord> records;
    // Same paging rule as zonesChangedAfter, but within one zone. The zone comes from the
    // argument, since every row matches it.
    run(std::string(kRecordColumns) + "WHERE " + kScope +
            " AND zone = $3 AND change_number > $4 ORDER BY change_number LIMIT $5",
        scopeParams(scope).text(zoneName).integer(changeNumber).integer(rowLimit(limit)),
        [&](const PgResult& result, int row) {
            records.push_back(
                recordRow(result, row, RecordID{result.text(row, 5), std::string(zoneName)}));
        });
    return records;
}

void PostgresTransaction::putRecord(const Scope& scope, const StoredRecord& record)
{
    // Goes through the batched upsert with a one-element list.
    putRecords(scope, {record});
}

void PostgresTransaction::putRecords(const Scope& scope, const std::vector<StoredRecord>& records)
{
    // An empty batch runs no statement.
    if (records.empty()) {
        return;
    }
    std::vector<std::string_view> zones;
    std::vector<std::string_view> names;
    std::vector<std::string_view> types;
    std::vector<std::string_view> fields;
    std::vector<std::int64_t> sizes;
    std::vector<std::int64_t> changeNumbers;
    std::vector<bool> deleted;
    // Splits the records into parallel column arrays, one entry per record. unnest in the
    // statement zips them back into rows by index, so all seven arrays must have the same length.
    // Two records with the same zone and name in one call make PostgreSQL reject the ON CONFLICT
    // DO UPDATE, which fails the transaction.
    for (const auto& record : records) {
        zones.push_back(record.recordID.zoneName);
        names.push_back(record.recordID.recordName);
        types.push_back(record.recordType);
        fields.push_back(record.fields);
        sizes.push_back(record.size);
        changeNumbers.push_back(record.changeNumber);
        deleted.push_back(record.deleted);
    }
    // $1::name and $2::text prefix each unnested row with the scope. On conflict, the upsert
    // replaces every stored column of the existing record.
    run("INSERT INTO quillmere.records "
        "(owner, container, zone, name, type, fields, size, change_number, deleted) "
        "SELECT $1::name, $2::text, * FROM unnest($3::text[], $4::text[], $5::text[], "
        "$6::text[], $7::bigint[], $8::bigint[], $9::boolean[]) "
        "ON CONFLICT (owner, container, zone, name) DO UPDATE SET type = EXCLUDED.type, "
        "fields = EXCLUDED.fields, size = EXCLUDED.size, "
        "change_number = EXCLUDED.change_number, deleted = EXCLUDED.deleted",
        scopeParams(scope)
            .textArray(zones)
            .textArray(names)
            .textArray(types)
            .textArray(fields)
            .integerArray(sizes)
            .integerArray(changeNumbers)
            .booleanArray(deleted));
}

std::vector<Subscription> PostgresTransaction::subscriptions(const Scope& scope)
{
    std::vector<Subscription> subscriptions;
    run(std::string("SELECT id, content_available, sound_name FROM quillmere.subscriptions "
                    "WHERE ") +
            kScope + " ORDER BY id",
        scopeParams(scope), [&](const PgResult& result, int row) {
            // Column 0 is the subscription id; content_available and sound_name together form its
            // notification info.
            subscriptions.push_back(
                {result.text(row, 0), {result.boolean(row, 1), result.text(row, 2)}});
        });
    return subscriptions;
}

void PostgresTransaction::putSubscription(const Scope& scope, const Subscription& subscription)
{
    run("INSERT INTO quillmere.subscriptions (owner, container, id, content_available, "
        "sound_name) VALUES ($1, $2, $3, $4, $5) ON CONFLICT (owner, container, id) DO UPDATE "
        "SET content_available = EXCLUDED.content_available, sound_name = EXCLUDED.sound_name",
        scopeParams(scope)
            .text(subscription.subscriptionID)
            .boolean(subscription.notificationInfo.shouldSendContentAvailable)
            .text(subscription.notificationInfo.soundName));
}

void PostgresTransaction::removeSubscription(const Scope& scope, std::string_view subscriptionID)
{
    run(std::string("DELETE FROM quillmere.subscriptions WHERE ") + kScope + " AND id = $3",
        scopeParams(scope).text(subscriptionID));
}

std::vector<std::string> PostgresTransaction::devices(const Scope& scope)
{
    std::vector<std::string> devices;
    run(std::string("SELECT device FROM quillmere.devices WHERE ") + kScope + " ORDER BY device",
        scopeParams(scope),
        [&](const PgResult& result, int row) { devices.push_back(result.text(row, 0)); });
    return devices;
}

void PostgresTransaction::putDevice(const Scope& scope, std::string_view deviceID,
                                    std::span<const std::uint8_t> pushToken)
{
    // A device already registered keeps its row, and only its push token is replaced.
    run("INSERT INTO quillmere.devices (owner, container, device, push_token) "
        "VALUES ($1, $2, $3, $4) ON CONFLICT (owner, container, device) DO UPDATE "
        "SET push_token = EXCLUDED.push_token",
        scopeParams(scope).text(deviceID).bytes(pushToken));
}

void PostgresTransaction::removeDevice(const Scope& scope, std::string_view deviceID)
{
    run(std::string("DELETE FROM quillmere.devices WHERE ") + kScope + " AND device = $3",
        scopeParams(scope).text(deviceID));
}

void PostgresTransaction::queuePush(const Scope& scope, std::string_view deviceID,
                                    std::string_view subscriptionID)
{
    // A conflicting row leaves the queued push as it is, yet the notification below is still sent.
    run("INSERT INTO quillmere.pushes (owner, container, device, subscription) "
        "VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING",
        scopeParams(scope).text(deviceID).text(subscriptionID));
    // Notifications of one transaction with the same channel and payload
    // arrive once.
    PgParams user;
    // kNotifyPush gets only the user as $1, without the container, so the notification goes to the
    // user's channel whatever the container.
    run(pg::kNotifyPush, user.text(scope.user));
}

std::vector<std::string> PostgresTransaction::pushes(const Scope& scope, std::string_view deviceID)
{
    std::vector<std::string> pushes;
    run(std::string("SELECT subscription FROM quillmere.pushes WHERE ") + kScope +
            " AND device = $3 ORDER BY subscription",
        scopeParams(scope).text(deviceID),
        [&](const PgResult& result, int row) { pushes.push_back(result.text(row, 0)); });
    return pushes;
}

void PostgresTransaction::removePushes(const Scope& scope, std::string_view deviceID)
{
    run(std::string("DELETE FROM quillmere.pushes WHERE ") + kScope + " AND device = $3",
        scopeParams(scope).text(deviceID));
}

std::vector<Fault> PostgresTransaction::faults()
{
    // Reading the query below: a fault with remaining 3 that this role has used twice shows
    // remaining 1, and after three uses it is filtered out. A negative remaining is never used up
    // and passes unchanged. Uses are counted per current_user, so each role sees its own
    // remainder.
    std::vector<Fault> faults;
    // What the role has used of a counted fault is gone for it.
    run("SELECT f.id, f.device, f.operation, f.code, f.scope, f.target, f.retry_after, "
        "CASE WHEN f.remaining < 0 THEN f.remaining ELSE f.remaining - COALESCE(u.uses, 0) END, "
        "f.after_pages FROM quillmere.faults AS f LEFT JOIN quillmere.fault_uses AS u "
        "ON u.fault = f.id AND u.owner = current_user "
        "WHERE f.remaining < 0 OR f.remaining > COALESCE(u.uses, 0) ORDER BY f.id",
        {}, [&](const PgResult& result, int row) {
            // A NULL operation means a fault of every operation. A non-NULL name that
            // operationKind does not recognise yields nullopt, and the check below tells that case
            // apart from NULL.
            const auto operation =
                result.isNull(row, 2) ? std::nullopt : operationKind(result.text(row, 2));
            const auto scope = faultScope(result.text(row, 4));
            // A row is skipped, not failed, when its operation or scope name is not recognised.
            if ((!result.isNull(row, 2) && !operation) || !scope) {
                return; // written by a newer version
            }
            faults.push_back(Fault{
                result.integer(row, 0),
                result.text(row, 1),
                operation,
                static_cast<ErrorCode>(result.integer(row, 3)),
                *scope,
                result.text(row, 5),
                result.isNull(row, 6) ? std::nullopt : std::optional(result.real(row, 6)),
                result.integer(row, 7),
                result.integer(row, 8),
            });
        });
    return faults;
}

std::int64_t PostgresTransaction::addFault(const Fault& fault)
{
    // Stays 0 if the insert does not run, because run then never calls the reader.
    std::int64_t faultID = 0;
    PgParams params;
    run("INSERT INTO quillmere.faults "
        "(device, operation, code, scope, target, retry_after, remaining, after_pages) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
        faultValues(params, fault),
        [&](const PgResult& result, int row) { faultID = result.integer(row, 0); });
    return faultID;
}

void PostgresTransaction::countFaultUse(std::int64_t faultID)
{
    PgParams params;
    // The first use inserts 1 for (current_user, fault), and each later use adds 1 to that role's
    // row. faults() subtracts this count from remaining.
    run("INSERT INTO quillmere.fault_uses (owner, fault, uses) VALUES (current_user, $1, 1) "
        "ON CONFLICT (owner, fault) DO UPDATE SET uses = quillmere.fault_uses.uses + 1",
        params.integer(faultID));
}

void PostgresTransaction::putFault(const Fault& fault)
{
    // A client never rewrites the shared fault row. It only counts a use under its own role,
    // leaving other roles' counts untouched.
    if (m_access == ServerAccess::client) {
        return countFaultUse(fault.faultID);
    }
    PgParams params;
    run("UPDATE quillmere.faults SET device = $1, operation = $2, code = $3, scope = $4, "
        "target = $5, retry_after = $6, remaining = $7, after_pages = $8 WHERE id = $9",
        faultValues(params, fault).integer(fault.faultID));
}

void PostgresTransaction::removeFaults(std::optional<std::int64_t> faultID)
{
    // A client removing one fault counts a use instead. With no ID, the delete of every fault
    // below runs for either access.
    if (m_access == ServerAccess::client && faultID) {
        return countFaultUse(*faultID);
    }
    PgParams params;
    if (faultID) {
        run("DELETE FROM quillmere.faults WHERE id = $1", params.integer(*faultID));
    } else {
        // Deletes every fault, with empty parameters.
        run("DELETE FROM quillmere.faults", params);
    }
}

Limits PostgresTransaction::limits()
{
    Limits limits;
    // Reads the single settings row with id 1; when there is no such row, limits stays
    // default-constructed.
    run("SELECT items, request_bytes, record_bytes, default_quota_bytes FROM quillmere.limits "
        "WHERE id = 1",
        {}, [&](const PgResult& result, int row) {
            limits = Limits{result.integer(row, 0), result.integer(row, 1), result.integer(row, 2),
                            result.integer(row, 3)};
        });
    return limits;
}

void PostgresTransaction::putLimits(const Limits& limits)
{
    PgParams params;
    // Upserts that same single row, always with id 1.
    run("INSERT INTO quillmere.limits (id, items, request_bytes, record_bytes, "
        "default_quota_bytes) VALUES (1, $1, $2, $3, $4) ON CONFLICT (id) DO UPDATE SET "
        "items = EXCLUDED.items, request_bytes = EXCLUDED.request_bytes, "
        "record_bytes = EXCLUDED.record_bytes, default_quota_bytes = EXCLUDED.default_quota_bytes",
        params.integer(limits.maxItemsPerRequest)
            .integer(limits.maxRequestBytes)
            .integer(limits.maxRecordBytes)
            .integer(limits.defaultQuotaBytes));
}

} // namespace platform::ck
