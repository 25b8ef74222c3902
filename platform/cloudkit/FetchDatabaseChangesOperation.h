#pragma once

#include "platform/cloudkit/Operation.h"

#include <functional>
#include <optional>

namespace platform::ck {

// Which zones of the database changed or were deleted since a token. The
// changes come in pages (200 zones); each page ends with a token update.
class FetchDatabaseChangesOperation final : public Operation {
public:
    // Nothing: every zone there is.
    explicit FetchDatabaseChangesOperation(
        std::optional<ServerChangeToken> previousServerChangeToken);

    OperationKind kind() const override { return OperationKind::fetchDatabaseChanges; }

    std::optional<ServerChangeToken> previousServerChangeToken;

    std::function<void(const RecordZoneID&)> recordZoneWithIDChangedBlock;
    std::function<void(const RecordZoneID&)> recordZoneWithIDWasDeletedBlock;
    // After each page: the token up to its last change.
    std::function<void(const ServerChangeToken&)> changeTokenUpdatedBlock;
    // The final token (nothing when the fetch failed), whether more changes
    // are waiting (never: every page is fetched) and the error; a change
    // token of another epoch, user or kind gives 21.
    std::function<void(const std::optional<ServerChangeToken>&, bool, const std::optional<Error>&)>
        fetchDatabaseChangesCompletionBlock;

private:
    void perform(CloudServer& server, const Caller& caller) override;
    void fail(const Error& error) override;
};

} // namespace platform::ck
