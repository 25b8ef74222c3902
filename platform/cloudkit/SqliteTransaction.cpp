/*
 * Implements the SQLite backend primitives as one or two SQL statements each, run through the
 * templated run and execute helpers. These bind the arguments in order and hand each result row to
 * a lambda that fills the return value. Queries on scoped tables bind container and user first, so
 * their rows are partitioned by scope. Once any statement fails, later calls skip their SQL:
 * readers return empty or default values, writers change nothing, and the first error message
 * stays in the failure text. Enum and boolean fields are stored as integers and converted back
 * when rows are read.
 */
#include "platform/cloudkit/SqliteTransaction.h"

#include <limits>

namespace platform::ck {
namespace {

// LIMIT is bound as a signed 64-bit value, so a larger size_t is clamped to the largest int64. For
// example, SIZE_MAX on a 64-bit platform becomes 9223372036854775807.
std::int64_t rowLimit(std::size_t limit)
{
    return limit > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(limit);
}

// A std::string converts to both std::string_view and std::optional<std::string> through
// user-defined conversions, so binding one directly would be ambiguous; this selects the
// string_view overload.
std::string_view text(const std::string& value)
{
    return value;
}

// Column positions follow kZoneColumns: zone, status, epoch, change_number. The stored status
// integer is cast back to ZoneStatus.
ZoneState zoneRow(const SqliteStatement& row)
{
    return ZoneState{row.textColumn(0), static_cast<ZoneStatus>(row.int64Column(1)),
                     row.int64Column(2), row.int64Column(3)};
}

// Reads columns 0 to 4 of kRecordColumns and ignores the name in column 5, because the caller
// supplies the whole RecordID. Any nonzero deleted value counts as deleted.
StoredRecord recordRow(const SqliteStatement& row, const RecordID& recordID)
{
    return StoredRecord{recordID,           row.textColumn(0),  row.textColumn(1),
                        row.int64Column(2), row.int64Column(3), row.int64Column(4) != 0};
}

// NULL for a fault of every operation.
std::optional<std::string> operationColumn(const Fault& fault)
{
    // operationName gives the text that faults() turns back into a kind with operationKind.
    return fault.operation ? std::optional<std::string>(operationName(*fault.operation))
                           : std::nullopt;
}

constexpr const char* kZoneColumns = "SELECT zone, status, epoch, change_number FROM zones ";
// Both prefixes end with a space so that a WHERE clause can be appended directly.
constexpr const char* kRecordColumns =
    "SELECT type, fields, size, change_number, deleted, name FROM records ";

} // namespace

// Steps until SQLITE_DONE and hands every SQLITE_ROW to the reader. Any other result records the
// failure and stops, and rows already handed over stay in the caller's result.
bool SqliteTransaction::steps(SqliteStatement& statement, std::string_view sql,
                              const RowReader& reader)
{
    while (true) {
        const int result = statement.step();
        if (result == SQLITE_DONE) {
            return true;
        }
        if (result != SQLITE_ROW) {
            return fail(sql);
        }
        // execute passes no reader, so the rows of a write are stepped over.
        if (reader) {
            reader(statement);
        }
    }
}

bool SqliteTransaction::fail(std::string_view sql)
{
    // Only the first message is kept. Returning false lets callers end with return fail(sql).
    if (m_failure.empty()) {
        m_failure = std::string(sqlite3_errmsg(m_database)) + " in \"" + std::string(sql) + "\"";
    }
    return false;
}

std::vector<Scope> SqliteTransaction::scopes()
{
    std::vector<Scope> scopes;
    // UNION drops duplicate pairs, so a scope found in several tables appears once, sorted by
    // container and then by user.
    run("SELECT container, user FROM databases UNION SELECT container, user FROM zones "
        "UNION SELECT container, user FROM subscriptions UNION SELECT container, user FROM devices "
        "ORDER BY 1, 2",
        [&](const SqliteStatement& row) {
            scopes.push_back({row.textColumn(0), row.textColumn(1)});
        });
    return scopes;
}

DatabaseState SqliteTransaction::database(const Scope& scope)
{
    DatabaseState state;
    // With no row for the scope, the default DatabaseState is returned; a NULL quota_bytes reads
    // as no quota.
    run(
        "SELECT epoch, change_number, used_bytes, quota_bytes FROM databases "
        "WHERE container = ? AND user = ?",
        [&](const SqliteStatement& row) {
            state = DatabaseState{row.int64Column(0), row.int64Column(1), row.int64Column(2),
                                  row.isNullColumn(3) ? std::nullopt
                                                      : std::optional(row.int64Column(3))};
        },
        text(scope.container), text(scope.user));
    return state;
}

void SqliteTransaction::putDatabase(const Scope& scope, const DatabaseState& state)
{
    // INSERT OR REPLACE replaces a row that conflicts on a unique key, so this both creates and
    // updates. An empty quotaBytes is stored as NULL.
    execute("INSERT OR REPLACE INTO databases "
            "(container, user, epoch, change_number, used_bytes, quota_bytes) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            text(scope.container), text(scope.user), state.epoch, state.changeNumber,
            state.usedBytes, state.quotaBytes);
}

std::optional<ZoneState> SqliteTransaction::zone(const Scope& scope, std::string_view zoneName)
{
    std::optional<ZoneState> zone;
    // If more than one row matched, the last one read would be kept; no row gives nullopt.
    run(
        std::string(kZoneColumns) + "WHERE container = ? AND user = ? AND zone = ?",
        [&](const SqliteStatement& row) { zone = zoneRow(row); }, text(scope.container),
        text(scope.user), zoneName);
    return zone;
}

std::vector<ZoneState> SqliteTransaction::zones(const Scope& scope)
{
    std::vector<ZoneState> zones;
    run(
        std::string(kZoneColumns) + "WHERE container = ? AND user = ? ORDER BY zone",
        [&](const SqliteStatement& row) { zones.push_back(zoneRow(row)); }, text(scope.container),
        text(scope.user));
    return zones;
}

std::vector<ZoneState> SqliteTransaction::zonesChangedAfter(const Scope& scope,
                                                            std::int64_t changeNumber,
                                                            std::size_t limit)
{
    std::vector<ZoneState> zones;
    // Returns zones whose change_number is strictly greater, oldest change first. For example,
    // with changes 4, 6, 7 and 9, changeNumber 5 and limit 2 give 6 and 7, and the next page
    // starts from 7.
    run(
        std::string(kZoneColumns) +
            "WHERE container = ? AND user = ? AND change_number > ? ORDER BY change_number LIMIT ?",
        [&](const SqliteStatement& row) { zones.push_back(zoneRow(row)); }, text(scope.container),
        text(scope.user), changeNumber, rowLimit(limit));
    return zones;
}

void SqliteTransaction::putZone(const Scope& scope, const ZoneState& zone)
{
    // The status enum is stored as its integer value, which zoneRow reads back.
    execute("INSERT OR REPLACE INTO zones (container, user, zone, status, epoch, change_number) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            text(scope.container), text(scope.user), text(zone.zoneName),
            static_cast<std::int64_t>(zone.status), zone.epoch, zone.changeNumber);
}

std::int64_t SqliteTransaction::purgeZoneRecords(const Scope& scope, std::string_view zoneName)
{
    std::int64_t bytes = 0;
    // Sums the sizes of live records before deleting, so the returned byte count covers only rows
    // not marked deleted. For sizes 100 and 250 plus a deleted row of 40, it returns 350. COALESCE
    // turns the NULL sum of no rows into 0.
    run(
        "SELECT COALESCE(SUM(size), 0) FROM records "
        "WHERE container = ? AND user = ? AND zone = ? AND deleted = 0",
        [&](const SqliteStatement& row) { bytes = row.int64Column(0); }, text(scope.container),
        text(scope.user), zoneName);
    // Deletes every record of the zone, deleted markers included. If the sum above failed, this is
    // skipped and 0 is returned.
    execute("DELETE FROM records WHERE container = ? AND user = ? AND zone = ?",
            text(scope.container), text(scope.user), zoneName);
    return bytes;
}

std::optional<StoredRecord> SqliteTransaction::record(const Scope& scope, const RecordID& recordID)
{
    std::optional<StoredRecord> record;
    run(
        std::string(kRecordColumns) + "WHERE container = ? AND user = ? AND zone = ? AND name = ?",
        [&](const SqliteStatement& row) { record = recordRow(row, recordID); },
        text(scope.container), text(scope.user), text(recordID.zoneName),
        text(recordID.recordName));
    return record;
}

std::vector<StoredRecord> SqliteTransaction::recordsChangedAfter(const Scope& scope,
                                                                 std::string_view zoneName,
                                                                 std::int64_t changeNumber,
                                                                 std::size_t limit)
{
    std::vector<StoredRecord> records;
    // Column 5 gives the record name; the zone comes from the argument, since every row matched
    // it.
    run(
        std::string(kRecordColumns) +
            "WHERE container = ? AND user = ? AND zone = ? AND change_number > ? "
            "ORDER BY change_number LIMIT ?",
        [&](const SqliteStatement& row) {
            records.push_back(recordRow(row, RecordID{row.textColumn(5), std::string(zoneName)}));
        },
        text(scope.container), text(scope.user), zoneName, changeNumber, rowLimit(limit));
    return records;
}

void SqliteTransaction::putRecord(const Scope& scope, const StoredRecord& record)
{
    // The bool is bound as an int64_t, because a bool converts equally well to int64_t and double,
    // which would make the call ambiguous.
    execute("INSERT OR REPLACE INTO records "
            "(container, user, zone, name, type, fields, size, change_number, deleted) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            text(scope.container), text(scope.user), text(record.recordID.zoneName),
            text(record.recordID.recordName), text(record.recordType), text(record.fields),
            record.size, record.changeNumber, std::int64_t{record.deleted ? 1 : 0});
}

std::vector<Subscription> SqliteTransaction::subscriptions(const Scope& scope)
{
    std::vector<Subscription> subscriptions;
    run(
        "SELECT id, content_available, sound_name FROM subscriptions "
        "WHERE container = ? AND user = ? ORDER BY id",
        [&](const SqliteStatement& row) {
            // content_available holds 0 or 1 as written by putSubscription; any nonzero value
            // reads as true.
            subscriptions.push_back(
                {row.textColumn(0), {row.int64Column(1) != 0, row.textColumn(2)}});
        },
        text(scope.container), text(scope.user));
    return subscriptions;
}

void SqliteTransaction::putSubscription(const Scope& scope, const Subscription& subscription)
{
    execute("INSERT OR REPLACE INTO subscriptions "
            "(container, user, id, content_available, sound_name) VALUES (?, ?, ?, ?, ?)",
            text(scope.container), text(scope.user), text(subscription.subscriptionID),
            std::int64_t{subscription.notificationInfo.shouldSendContentAvailable ? 1 : 0},
            text(subscription.notificationInfo.soundName));
}

void SqliteTransaction::removeSubscription(const Scope& scope, std::string_view subscriptionID)
{
    execute("DELETE FROM subscriptions WHERE container = ? AND user = ? AND id = ?",
            text(scope.container), text(scope.user), subscriptionID);
}

std::vector<std::string> SqliteTransaction::devices(const Scope& scope)
{
    std::vector<std::string> devices;
    run(
        "SELECT device FROM devices WHERE container = ? AND user = ? ORDER BY device",
        [&](const SqliteStatement& row) { devices.push_back(row.textColumn(0)); },
        text(scope.container), text(scope.user));
    return devices;
}

void SqliteTransaction::putDevice(const Scope& scope, std::string_view deviceID,
                                  std::span<const std::uint8_t> pushToken)
{
    execute("INSERT OR REPLACE INTO devices (container, user, device, push_token) "
            "VALUES (?, ?, ?, ?)",
            text(scope.container), text(scope.user), deviceID, pushToken);
}

void SqliteTransaction::removeDevice(const Scope& scope, std::string_view deviceID)
{
    execute("DELETE FROM devices WHERE container = ? AND user = ? AND device = ?",
            text(scope.container), text(scope.user), deviceID);
}

void SqliteTransaction::queuePush(const Scope& scope, std::string_view deviceID,
                                  std::string_view subscriptionID)
{
    // OR IGNORE skips an insert that would break a table constraint instead of failing the
    // transaction. If the table has a unique key over these columns, queuing the same push twice
    // keeps one row.
    execute("INSERT OR IGNORE INTO pushes (container, user, device, subscription) "
            "VALUES (?, ?, ?, ?)",
            text(scope.container), text(scope.user), deviceID, subscriptionID);
}

std::vector<std::string> SqliteTransaction::pushes(const Scope& scope, std::string_view deviceID)
{
    std::vector<std::string> pushes;
    run(
        "SELECT subscription FROM pushes WHERE container = ? AND user = ? AND device = ? "
        "ORDER BY subscription",
        [&](const SqliteStatement& row) { pushes.push_back(row.textColumn(0)); },
        text(scope.container), text(scope.user), deviceID);
    return pushes;
}

void SqliteTransaction::removePushes(const Scope& scope, std::string_view deviceID)
{
    execute("DELETE FROM pushes WHERE container = ? AND user = ? AND device = ?",
            text(scope.container), text(scope.user), deviceID);
}

std::vector<Fault> SqliteTransaction::faults()
{
    std::vector<Fault> faults;
    run("SELECT id, device, operation, code, scope, target, retry_after, remaining, after_pages "
        "FROM faults ORDER BY id",
        [&](const SqliteStatement& row) {
            // A NULL operation means the fault applies to every operation. Text that operationKind
            // does not recognise yields nullopt, which the check below tells apart from NULL.
            const auto operation =
                row.isNullColumn(2) ? std::nullopt : operationKind(row.textColumn(2));
            const auto scope = faultScope(row.textColumn(4));
            if ((!row.isNullColumn(2) && !operation) || !scope) {
                return; // written by a newer version
            }
            faults.push_back(Fault{
                row.int64Column(0),
                row.textColumn(1),
                operation,
                static_cast<ErrorCode>(row.int64Column(3)),
                *scope,
                row.textColumn(5),
                row.isNullColumn(6) ? std::nullopt : std::optional(row.doubleColumn(6)),
                row.int64Column(7),
                row.int64Column(8),
            });
        });
    return faults;
}

std::int64_t SqliteTransaction::addFault(const Fault& fault)
{
    // The id column is left out so SQLite assigns it, and sqlite3_last_insert_rowid on the same
    // connection returns it. The method returns 0 when the insert failed.
    execute("INSERT INTO faults "
            "(device, operation, code, scope, target, retry_after, remaining, after_pages) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            text(fault.device), operationColumn(fault), static_cast<std::int64_t>(fault.code),
            faultScopeName(fault.scope), text(fault.target), fault.retryAfterSeconds,
            fault.remaining, fault.afterPages);
    return failed() ? 0 : sqlite3_last_insert_rowid(m_database);
}

void SqliteTransaction::putFault(const Fault& fault)
{
    // Updates the row whose id is fault.faultID; if no row has that id, nothing changes and no
    // failure is recorded.
    execute("UPDATE faults SET device = ?, operation = ?, code = ?, scope = ?, target = ?, "
            "retry_after = ?, remaining = ?, after_pages = ? WHERE id = ?",
            text(fault.device), operationColumn(fault), static_cast<std::int64_t>(fault.code),
            faultScopeName(fault.scope), text(fault.target), fault.retryAfterSeconds,
            fault.remaining, fault.afterPages, fault.faultID);
}

void SqliteTransaction::removeFaults(std::optional<std::int64_t> faultID)
{
    // No id clears every fault.
    if (faultID) {
        execute("DELETE FROM faults WHERE id = ?", *faultID);
    } else {
        execute("DELETE FROM faults");
    }
}

Limits SqliteTransaction::limits()
{
    Limits limits;
    // The limits live in a single row with id 1; with no such row, the default Limits is returned.
    run("SELECT items, request_bytes, record_bytes, default_quota_bytes FROM limits WHERE id = 1",
        [&](const SqliteStatement& row) {
            limits = Limits{row.int64Column(0), row.int64Column(1), row.int64Column(2),
                            row.int64Column(3)};
        });
    return limits;
}

void SqliteTransaction::putLimits(const Limits& limits)
{
    // Always writes row 1, replacing any earlier limits.
    execute("INSERT OR REPLACE INTO limits "
            "(id, items, request_bytes, record_bytes, default_quota_bytes) VALUES (1, ?, ?, ?, ?)",
            limits.maxItemsPerRequest, limits.maxRequestBytes, limits.maxRecordBytes,
            limits.defaultQuotaBytes);
}

} // namespace platform::ck
