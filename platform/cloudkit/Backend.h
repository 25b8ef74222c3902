#pragma once

#include "platform/cloudkit/Error.h"
#include "platform/cloudkit/Expected.h"
#include "platform/cloudkit/Fault.h"
#include "platform/cloudkit/Limits.h"
#include "platform/cloudkit/RecordZone.h"
#include "platform/cloudkit/Subscription.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ck {

// Whose data: one user's private database in one container.
struct Scope {
    std::string container;
    std::string user;

    friend auto operator<=>(const Scope&, const Scope&) = default;
};

// A private database: the epoch of its change tokens, its last change
// number, the bytes its records take and the user's quota (nothing: the
// default quota).
struct DatabaseState {
    std::int64_t epoch = 1;
    std::int64_t changeNumber = 0;
    std::int64_t usedBytes = 0;
    std::optional<std::int64_t> quotaBytes;

    friend bool operator==(const DatabaseState&, const DatabaseState&) = default;
};

enum class ZoneStatus : std::int64_t {
    live = 1,
    // Deleted by the user outside the program: its records are gone.
    deletedByUser = 2,
    // Deleted by a program or removed: as if it had never been made.
    removed = 3,
};

// A zone as the database keeps it; a deleted zone keeps its row, so that its
// next life starts with a new epoch and fetches of the database learn of it.
struct ZoneState {
    std::string zoneName;
    ZoneStatus status = ZoneStatus::live;
    // The epoch of the zone's change tokens.
    std::int64_t epoch = 1;
    // The database change number of the zone's last change.
    std::int64_t changeNumber = 0;

    friend bool operator==(const ZoneState&, const ZoneState&) = default;
};

// A record as the database keeps it: its fields as the field codec's text,
// its size, the number of its last change (also its change tag) and, after
// a deletion, a tombstone that fetches report.
struct StoredRecord {
    RecordID recordID;
    std::string recordType;
    std::string fields;
    std::int64_t size = 0;
    std::int64_t changeNumber = 0;
    bool deleted = false;

    friend bool operator==(const StoredRecord&, const StoredRecord&) = default;
};

// One step of a transaction's work. A statement that fails makes the
// transaction fail: reads then give nothing, writes do nothing, and the
// transaction commits nothing.
class BackendTransaction {
public:
    virtual ~BackendTransaction() = default;

    virtual bool failed() const = 0;

    // Holds the scope's change counter until the transaction ends: writers of
    // one scope take turns, so their change numbers follow commit order.
    // Work that may count a change calls it before it reads anything.
    virtual void lockDatabase(const Scope& scope) = 0;

    // Every scope that has a database, by container and user.
    virtual std::vector<Scope> scopes() = 0;
    // A database that was never written is new: epoch 1, no changes.
    virtual DatabaseState database(const Scope& scope) = 0;
    virtual void putDatabase(const Scope& scope, const DatabaseState& state) = 0;

    virtual std::optional<ZoneState> zone(const Scope& scope, std::string_view zoneName) = 0;
    // Every zone of the database, by name.
    virtual std::vector<ZoneState> zones(const Scope& scope) = 0;
    // Zones whose last change is after the number, in change order.
    virtual std::vector<ZoneState> zonesChangedAfter(const Scope& scope, std::int64_t changeNumber,
                                                     std::size_t limit) = 0;
    virtual void putZone(const Scope& scope, const ZoneState& zone) = 0;
    // Removes every record of the zone, tombstones included; the bytes the
    // live ones took.
    virtual std::int64_t purgeZoneRecords(const Scope& scope, std::string_view zoneName) = 0;

    virtual std::optional<StoredRecord> record(const Scope& scope, const RecordID& recordID) = 0;
    // Records and tombstones of the zone changed after the number, in change order.
    virtual std::vector<StoredRecord> recordsChangedAfter(const Scope& scope,
                                                          std::string_view zoneName,
                                                          std::int64_t changeNumber,
                                                          std::size_t limit) = 0;
    virtual void putRecord(const Scope& scope, const StoredRecord& record) = 0;
    // The same for many at once, as a backend may do them in one statement;
    // by default one after another. Records come in the identifiers' order.
    virtual std::vector<std::optional<StoredRecord>> records(const Scope& scope,
                                                             const std::vector<RecordID>& recordIDs)
    {
        std::vector<std::optional<StoredRecord>> found;
        found.reserve(recordIDs.size());
        for (const auto& recordID : recordIDs) {
            found.push_back(record(scope, recordID));
        }
        return found;
    }
    virtual void putRecords(const Scope& scope, const std::vector<StoredRecord>& records)
    {
        for (const auto& stored : records) {
            putRecord(scope, stored);
        }
    }

    // By identifier.
    virtual std::vector<Subscription> subscriptions(const Scope& scope) = 0;
    virtual void putSubscription(const Scope& scope, const Subscription& subscription) = 0;
    virtual void removeSubscription(const Scope& scope, std::string_view subscriptionID) = 0;

    // The devices registered for the scope's pushes, by identifier.
    virtual std::vector<std::string> devices(const Scope& scope) = 0;
    virtual void putDevice(const Scope& scope, std::string_view deviceID,
                           std::span<const std::uint8_t> pushToken) = 0;
    virtual void removeDevice(const Scope& scope, std::string_view deviceID) = 0;
    // At most one push waits per device and subscription: queuing another is a no-op.
    virtual void queuePush(const Scope& scope, std::string_view deviceID,
                           std::string_view subscriptionID) = 0;
    // The subscriptions whose pushes wait for the device, by identifier.
    virtual std::vector<std::string> pushes(const Scope& scope, std::string_view deviceID) = 0;
    virtual void removePushes(const Scope& scope, std::string_view deviceID) = 0;

    // Faults of every scope, by identifier.
    virtual std::vector<Fault> faults() = 0;
    // The new fault's identifier.
    virtual std::int64_t addFault(const Fault& fault) = 0;
    virtual void putFault(const Fault& fault) = 0;
    // Every fault when the identifier is nothing.
    virtual void removeFaults(std::optional<std::int64_t> faultID) = 0;

    // The limits as last set; the defaults until then.
    virtual Limits limits() = 0;
    virtual void putLimits(const Limits& limits) = 0;
};

// A backend's doorbell for the pushes of one user: it rings while it lives;
// once destroyed it rings no more, and its work has ended.
class PushDoorbell {
public:
    virtual ~PushDoorbell() = default;
};

// Where the cloud keeps its data. Every operation of the cloud is one
// exclusive transaction: the work sees no other writer, and all of it is
// kept or none.
class Backend {
public:
    using Work = std::function<void(BackendTransaction&)>;

    virtual ~Backend() = default;

    // Runs the work in one exclusive transaction and commits it. An error
    // (internal error, nothing kept) when the store cannot be used, a
    // statement failed or the commit failed.
    [[nodiscard]] virtual std::optional<Error> transact(const Work& work) = 0;

    // Where the data lives, for logs and dumps.
    virtual std::string location() const = 0;

    // The user whose data the backend serves whatever the account names (a
    // server's login); nothing when the account's user decides. An error
    // when the backend cannot say (the server refused the login: 9).
    virtual Expected<std::optional<std::string>> serverUser()
    {
        return std::optional<std::string>();
    }

    // A doorbell that rings (on a thread of the backend) whenever pushes may
    // wait for the user's devices; nothing when the backend has none, and
    // pushes are looked for on a timer instead.
    virtual std::unique_ptr<PushDoorbell> listenForPushes(std::function<void()> ring)
    {
        (void)ring;
        return nullptr;
    }
};

} // namespace platform::ck
