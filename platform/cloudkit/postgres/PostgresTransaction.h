#pragma once

#include "platform/cloudkit/Backend.h"
#include "platform/cloudkit/postgres/PgConnection.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ck {

// Who a server connection works for.
enum class ServerAccess {
    // An installation: the role it logs in as is the cloud user, and
    // row-level security shows it only its own rows. It counts its uses of
    // a fault instead of changing the fault.
    client,
    // The administration (qm-cloud, tests): the admin role, which sees and
    // changes every user's rows.
    administration,
};

// The work of one PostgresBackend transaction: every primitive as SQL with
// parameters on the open transaction, the scope's user in the owner column.
// The first failing statement is remembered; from then on reads give nothing
// and writes do nothing.
class PostgresTransaction final : public BackendTransaction {
public:
    PostgresTransaction(pg::PgConnection& connection, ServerAccess access)
        : m_connection(connection)
        , m_access(access)
    {
    }

    bool failed() const override { return !m_failure.empty(); }
    const std::string& failure() const { return m_failure; }

    void lockDatabase(const Scope& scope) override;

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
    // One statement each, the rows' values in array parameters.
    std::vector<std::optional<StoredRecord>>
    records(const Scope& scope, const std::vector<RecordID>& recordIDs) override;
    void putRecords(const Scope& scope, const std::vector<StoredRecord>& records) override;

    std::vector<Subscription> subscriptions(const Scope& scope) override;
    void putSubscription(const Scope& scope, const Subscription& subscription) override;
    void removeSubscription(const Scope& scope, std::string_view subscriptionID) override;

    std::vector<std::string> devices(const Scope& scope) override;
    void putDevice(const Scope& scope, std::string_view deviceID,
                   std::span<const std::uint8_t> pushToken) override;
    void removeDevice(const Scope& scope, std::string_view deviceID) override;
    // Also rings the user's doorbell: a notification with an empty payload
    // on the user's channel, sent when the transaction commits.
    void queuePush(const Scope& scope, std::string_view deviceID,
                   std::string_view subscriptionID) override;
    std::vector<std::string> pushes(const Scope& scope, std::string_view deviceID) override;
    void removePushes(const Scope& scope, std::string_view deviceID) override;

    // A client sees what is left of each fault for its role.
    std::vector<Fault> faults() override;
    std::int64_t addFault(const Fault& fault) override;
    // A client counts one use of the fault (the only change it makes to one).
    void putFault(const Fault& fault) override;
    void removeFaults(std::optional<std::int64_t> faultID) override;

    Limits limits() override;
    void putLimits(const Limits& limits) override;

private:
    using RowReader = std::function<void(const pg::PgResult&, int row)>;

    // Runs the statement, handing each row to the reader; false (and the
    // transaction failed) when it did not run.
    bool run(std::string_view sql, const pg::PgParams& params, const RowReader& reader = nullptr);
    void countFaultUse(std::int64_t faultID);

    pg::PgConnection& m_connection;
    ServerAccess m_access;
    std::string m_failure;
};

} // namespace platform::ck
