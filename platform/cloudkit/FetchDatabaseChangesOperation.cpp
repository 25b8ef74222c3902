/*
 * Runs one fetch of database changes. The cloud call returns all pages at once, and perform
 * replays them: each zone goes to the deleted or changed callback, then the page's token is
 * reported. The completion then gets the final token and the error, while fail hands it only an
 * empty token.
 */
#include "platform/cloudkit/FetchDatabaseChangesOperation.h"

namespace platform::ck {

FetchDatabaseChangesOperation::FetchDatabaseChangesOperation(
    std::optional<ServerChangeToken> previousToken)
    : previousServerChangeToken(std::move(previousToken))
{
}

void FetchDatabaseChangesOperation::perform(CloudServer& server, const Caller& caller)
{
    const auto result = server.fetchDatabaseChanges(caller, previousServerChangeToken);
    for (const auto& page : result.pages) {
        for (const auto& zone : page.zones) {
            // The zone's deleted flag picks the callback; if that callback is unset, the zone is
            // skipped.
            const auto& block =
                zone.deleted ? recordZoneWithIDWasDeletedBlock : recordZoneWithIDChangedBlock;
            if (block) {
                block(zone.zoneID);
            }
        }
        if (changeTokenUpdatedBlock) {
            changeTokenUpdatedBlock(page.token);
        }
    }
    if (fetchDatabaseChangesCompletionBlock) {
        // More changes waiting is always false here, since the call already returned every page.
        fetchDatabaseChangesCompletionBlock(result.finalToken, false, result.error);
    }
}

void FetchDatabaseChangesOperation::fail(const Error& error)
{
    if (fetchDatabaseChangesCompletionBlock) {
        fetchDatabaseChangesCompletionBlock(std::nullopt, false, error);
    }
}

} // namespace platform::ck
