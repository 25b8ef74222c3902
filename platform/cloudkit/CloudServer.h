#pragma once

#include "platform/cloudkit/Backend.h"
#include "platform/cloudkit/Expected.h"
#include "platform/cloudkit/OperationKind.h"
#include "platform/cloudkit/ServerChangeToken.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace platform::ck {

// Who asks: a user's database in a container, from a device (empty when the
// installation has none).
struct Caller {
    Scope scope;
    std::string device;
};

// The outcome of one item of a modification: nothing or its error.
template <class ItemID> struct ItemOutcome {
    ItemID itemID;
    std::optional<Error> error;
};

// The items of the outcomes that succeeded, in order.
template <class ItemID>
std::vector<ItemID> succeededItems(const std::vector<ItemOutcome<ItemID>>& outcomes)
{
    std::vector<ItemID> items;
    for (const auto& outcome : outcomes) {
        if (!outcome.error) {
            items.push_back(outcome.itemID);
        }
    }
    return items;
}

// One record to save: the record as stored (with its new change tag) or its error.
struct RecordSaveOutcome {
    RecordID recordID;
    Expected<Record> record;
};

struct ModifyRecordsResult {
    std::vector<RecordSaveOutcome> saves;
    std::vector<ItemOutcome<RecordID>> deletes;
    // The operation's error; the items have no outcomes when it failed as a whole.
    std::optional<Error> error;
};

struct ModifyZonesResult {
    std::vector<ItemOutcome<RecordZoneID>> saves;
    std::vector<ItemOutcome<RecordZoneID>> deletes;
    std::optional<Error> error;
};

struct ModifySubscriptionsResult {
    std::vector<ItemOutcome<std::string>> saves;
    std::vector<ItemOutcome<std::string>> deletes;
    std::optional<Error> error;
};

struct ZoneChange {
    RecordZoneID zoneID;
    bool deleted = false;
};

struct DatabaseChangesPage {
    // In change order.
    std::vector<ZoneChange> zones;
    ServerChangeToken token;
    bool moreComing = false;
};

struct DatabaseChangesResult {
    std::vector<DatabaseChangesPage> pages;
    // Nothing when the fetch failed.
    std::optional<ServerChangeToken> finalToken;
    std::optional<Error> error;
};

struct RecordDeletion {
    RecordID recordID;
    // Empty for a record the zone never held.
    std::string recordType;
};

// A changed record, or a deleted one with its type.
using RecordChange = std::variant<Record, RecordDeletion>;

struct ZoneChangesPage {
    // In change order.
    std::vector<RecordChange> changes;
    ServerChangeToken token;
    bool moreComing = false;
};

struct ZoneChangesRequest {
    RecordZoneID zoneID;
    // Nothing: every change of the zone.
    std::optional<ServerChangeToken> previousToken;
};

struct ZoneChangesOutcome {
    RecordZoneID zoneID;
    std::vector<ZoneChangesPage> pages;
    // Nothing when the zone failed.
    std::optional<ServerChangeToken> finalToken;
    std::optional<Error> error;
};

// Takes a zone-changes fetch as it is made, zone by zone in the order asked:
// each page of a zone, then the zone's end. The fetch keeps one page at a
// time; the calls come inside the cloud's transaction, so they must not
// wait for the cloud.
class ZoneChangesReceiver {
public:
    virtual ~ZoneChangesReceiver() = default;

    virtual void receivePage(const RecordZoneID& zoneID, ZoneChangesPage page) = 0;
    // The final token, nothing when the zone failed with the error.
    virtual void endZone(const RecordZoneID& zoneID,
                         const std::optional<ServerChangeToken>& finalToken,
                         const std::optional<Error>& error) = 0;
};

struct ZoneChangesResult {
    // One per zone asked for, in order, up to where the operation stopped.
    std::vector<ZoneChangesOutcome> zones;
    // A partial failure holding the zones' errors, or the operation's own.
    std::optional<Error> error;
};

// The cloud's side of every operation: the rules of change tags, atomic
// batches, limits, quota, zones, change tokens with epochs, paging, faults
// and pushes, over a Backend that keeps the data. Each call is one
// transaction of the backend; calls may come from any thread.
class CloudServer {
public:
    // Changes per page of a fetch.
    static constexpr std::size_t kPageSize = 200;

    explicit CloudServer(Backend& backend);

    // Saves live, empty zones (a deleted one comes back with a new epoch;
    // a live one stays as it is) and deletes zones with their records.
    [[nodiscard]] ModifyZonesResult modifyZones(const Caller& caller,
                                                const std::vector<RecordZone>& save,
                                                const std::vector<RecordZoneID>& remove);
    [[nodiscard]] ModifySubscriptionsResult
    modifySubscriptions(const Caller& caller, const std::vector<Subscription>& save,
                        const std::vector<std::string>& remove);
    [[nodiscard]] Expected<std::vector<Subscription>> fetchSubscriptions(const Caller& caller);
    // Atomic and tag-checked: a save of an existing record needs its current
    // change tag (else 14 with the server record), a tag for a missing record
    // gives 11; one failing item applies nothing (the others get 22, the
    // operation 2). Deleting a missing record succeeds; one the zone never
    // held leaves a tombstone without a record type. Limits: over the
    // items or bytes of a request, operation-level 27; a record over its
    // bytes, item 27; over the quota, 25.
    [[nodiscard]] ModifyRecordsResult modifyRecords(const Caller& caller,
                                                    const std::vector<Record>& save,
                                                    const std::vector<RecordID>& remove);
    // The zones changed or deleted since the token, in pages.
    [[nodiscard]] DatabaseChangesResult
    fetchDatabaseChanges(const Caller& caller,
                         const std::optional<ServerChangeToken>& previousToken);
    // Each zone's records changed or deleted since its token, in change order
    // and pages; a zone that fails (26, 28, 21, a zone fault) gets its error
    // and the operation fails with 2 holding it.
    [[nodiscard]] ZoneChangesResult fetchZoneChanges(const Caller& caller,
                                                     const std::vector<ZoneChangesRequest>& zones);
    // The same, each page handed to the receiver as it is made; the
    // operation's error. When the cloud's store fails, the zone being read
    // ends with an internal error and the fetch stops, the pages before it
    // already handed over.
    [[nodiscard]] std::optional<Error>
    fetchZoneChanges(const Caller& caller, const std::vector<ZoneChangesRequest>& zones,
                     ZoneChangesReceiver& receiver);

    // Whether a hang fault holds the caller's operation of this kind.
    Expected<bool> isHung(const Caller& caller, OperationKind kind);

    // Pushes of the caller's scope go to the device from now on.
    [[nodiscard]] std::optional<Error> registerDevice(const Caller& caller,
                                                      std::span<const std::uint8_t> pushToken);
    [[nodiscard]] std::optional<Error> unregisterDevice(const Caller& caller);
    // The subscriptions whose pushes waited for the caller's device; taken,
    // so they do not come again.
    Expected<std::vector<std::string>> takePushes(const Caller& caller);

    // Administration.
    Expected<std::int64_t> addFault(const Fault& fault);
    // Every fault when the identifier is nothing.
    [[nodiscard]] std::optional<Error> clearFaults(std::optional<std::int64_t> faultID);
    Expected<std::vector<Fault>> faults();
    // The user deletes the zone: its records go, and it fails with 28 until
    // it is saved again. 26 when there is no live zone of the name.
    [[nodiscard]] std::optional<Error> deleteZoneByUser(const Scope& scope,
                                                        std::string_view zoneName);
    // The zone goes as if it had never been made: it fails with 26. 26 when
    // there is no such zone.
    [[nodiscard]] std::optional<Error> removeZone(const Scope& scope, std::string_view zoneName);
    // Every change token of the scope (of every scope when nothing) expires.
    [[nodiscard]] std::optional<Error> expireTokens(const std::optional<Scope>& scope);
    // Nothing: the default quota.
    [[nodiscard]] std::optional<Error> setQuota(const Scope& scope,
                                                std::optional<std::int64_t> quotaBytes);
    Expected<Limits> limits();
    [[nodiscard]] std::optional<Error> setLimits(const Limits& limits);
    // Everything the cloud keeps, as indented JSON.
    Expected<std::string> dump();

private:
    Backend& m_backend;
};

} // namespace platform::ck
