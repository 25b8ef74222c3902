#pragma once

#include "platform/cloudkit/Operation.h"

#include <functional>
#include <vector>

namespace platform::ck {

// Saves (creates) and deletes record zones. Items fail one by one: the others
// are applied, and the operation fails with a partial failure holding the
// zones' errors.
class ModifyRecordZonesOperation final : public Operation {
public:
    ModifyRecordZonesOperation(std::vector<RecordZone> recordZonesToSave,
                               std::vector<RecordZoneID> recordZoneIDsToDelete);

    OperationKind kind() const override { return OperationKind::modifyRecordZones; }

    std::vector<RecordZone> recordZonesToSave;
    std::vector<RecordZoneID> recordZoneIDsToDelete;

    // The zones saved, the zones deleted and the operation's error.
    std::function<void(const std::vector<RecordZone>&, const std::vector<RecordZoneID>&,
                       const std::optional<Error>&)>
        modifyRecordZonesCompletionBlock;

private:
    void perform(CloudServer& server, const Caller& caller) override;
    void fail(const Error& error) override;
};

} // namespace platform::ck
