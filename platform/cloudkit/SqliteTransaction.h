/*
 * Declares the SQLite implementation of BackendTransaction together with the run and execute
 * helpers that its primitives use. Each call prepares its SQL afresh, binds the arguments by
 * position and steps through the rows. The first failure stops further work, and its message is
 * kept in m_failure; failed reports whether that text is non-empty.
 */
#pragma once

#include "platform/cloudkit/Backend.h"
#include "platform/cloudkit/SqliteStatement.h"

#include <functional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace platform::ck {

// The work of one SqliteBackend transaction: every primitive as SQL on the
// open transaction. The first failing statement is remembered; from then on
// reads give nothing and writes do nothing.
class SqliteTransaction final : public BackendTransaction {
public:
    explicit SqliteTransaction(sqlite3* database)
        : m_database(database)
    {
    }

    bool failed() const override { return !m_failure.empty(); }
    // Empty until a statement fails; after that it holds the SQLite message and the SQL text.
    const std::string& failure() const { return m_failure; }

    // Nothing to do: every transaction of the file is exclusive.
    void lockDatabase(const Scope&) override {}

    std::vector<Scope> scopes() override;
    DatabaseState database(const Scope& scope) override;
    void putDatabase(const Scope& scope, const DatabaseState& state) override;

    std::optional<ZoneState> zone(const Scope& scope, std::string_view zoneName) override;
    std::vector<ZoneState> zones(const Scope& scope) override;
    std::vector<ZoneState> zonesChangedAfter(const Scope& scope, std::int64_t changeNumber,
                                             std::size_t limit) override;
    void putZone(const Scope& scope, const ZoneState& zone) override;
    std::int64_t purgeZoneRecords(const Scope& scope, std::string_view zoneName) override;

    std::optional<StoredRecord> record(const Scope& scope, const RecordID& recordID) override;
    std::vector<StoredRecord> recordsChangedAfter(const Scope& scope, std::string_view zoneName,
                                                  std::int64_t changeNumber,
                                                  std::size_t limit) override;
    void putRecord(const Scope& scope, const StoredRecord& record) override;

    std::vector<Subscription> subscriptions(const Scope& scope) override;
    void putSubscription(const Scope& scope, const Subscription& subscription) override;
    void removeSubscription(const Scope& scope, std::string_view subscriptionID) override;

    std::vector<std::string> devices(const Scope& scope) override;
    void putDevice(const Scope& scope, std::string_view deviceID,
                   std::span<const std::uint8_t> pushToken) override;
    void removeDevice(const Scope& scope, std::string_view deviceID) override;
    void queuePush(const Scope& scope, std::string_view deviceID,
                   std::string_view subscriptionID) override;
    std::vector<std::string> pushes(const Scope& scope, std::string_view deviceID) override;
    void removePushes(const Scope& scope, std::string_view deviceID) override;

    std::vector<Fault> faults() override;
    std::int64_t addFault(const Fault& fault) override;
    void putFault(const Fault& fault) override;
    void removeFaults(std::optional<std::int64_t> faultID) override;

    Limits limits() override;
    void putLimits(const Limits& limits) override;

private:
    using RowReader = std::function<void(const SqliteStatement&)>;

    // Runs the statement with the values bound in order, handing each row to
    // the reader; false (and the transaction failed) when it did not run.
    template <class... Values>
    bool run(std::string_view sql, const RowReader& reader, const Values&... values)
    {
        // After a failure nothing more runs, so later writes in the transaction cannot land after
        // an earlier error.
        if (failed()) {
            return false;
        }
        // Each call prepares its statement again, and the statement is finalized when it goes out
        // of scope at return.
        SqliteStatement statement(m_database, sql);
        if (!statement) {
            return fail(sql);
        }
        // The comma fold binds the values left to right with a pre-incremented index, so the first
        // value gets position 1. For example, run(sql, reader, a, b) binds a at 1 and b at 2,
        // matching the order of the ? marks in the SQL.
        int index = 0;
        (statement.bind(++index, values), ...);
        return steps(statement, sql, reader);
    }

    template <class... Values> bool execute(std::string_view sql, const Values&... values)
    {
        // nullptr converts to an empty RowReader, so steps reads no rows.
        return run(sql, nullptr, values...);
    }

    bool steps(SqliteStatement& statement, std::string_view sql, const RowReader& reader);
    bool fail(std::string_view sql);

    // The connection the statements run on; the constructor only stores it.
    sqlite3* m_database;
    // Non-empty exactly when the transaction has failed.
    std::string m_failure;
};

} // namespace platform::ck
