#pragma once

#include "platform/cloudkit/Operation.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::ck {

// Where one zone's fetch starts.
struct ZoneConfiguration {
    // Nothing: every record of the zone.
    std::optional<ServerChangeToken> previousServerChangeToken;
};

// The records of zones changed or deleted since each zone's token, in change
// order and in pages (200 changes), each page ending with a token update.
// A zone that fails (gone: 26, deleted by the user: 28, a token of another
// epoch, user, zone or kind: 21) gets its error in its completion, and the
// operation fails with a partial failure holding it by zone. Pages come as
// the cloud reads them, one at a time, while it holds its transaction: the
// per-record and per-zone callbacks must not wait for the cloud.
class FetchRecordZoneChangesOperation final : public Operation {
public:
    FetchRecordZoneChangesOperation(
        std::vector<RecordZoneID> recordZoneIDs,
        std::map<RecordZoneID, ZoneConfiguration> configurationsByRecordZoneID);

    OperationKind kind() const override { return OperationKind::fetchRecordZoneChanges; }

    std::vector<RecordZoneID> recordZoneIDs;
    // Zones without a configuration are fetched from their beginning.
    std::map<RecordZoneID, ZoneConfiguration> configurationsByRecordZoneID;

    // Each record is handed over: the operation keeps no copy.
    std::function<void(Record)> recordChangedBlock;
    // The deleted record and its type (empty for one the zone never held).
    std::function<void(const RecordID&, const std::string&)> recordWithIDWasDeletedBlock;
    // After each page of a zone: the token up to its last change.
    std::function<void(const RecordZoneID&, const ServerChangeToken&)>
        recordZoneChangeTokensUpdatedBlock;
    // Each zone at its end: its final token (nothing when it failed), whether
    // more changes wait (never) and its error.
    std::function<void(const RecordZoneID&, const std::optional<ServerChangeToken>&, bool,
                       const std::optional<Error>&)>
        recordZoneFetchCompletionBlock;
    std::function<void(const std::optional<Error>&)> fetchRecordZoneChangesCompletionBlock;

private:
    void perform(CloudServer& server, const Caller& caller) override;
    void fail(const Error& error) override;
};

} // namespace platform::ck
