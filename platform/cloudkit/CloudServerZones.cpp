/*
 * Modifies zones and subscriptions item by item in one transaction, where each item succeeds or
 * fails on its own and the ones that succeed stay applied. startItemOperation takes any injected
 * fault and refuses the whole request on an operation fault or too many items; namedItemError then
 * checks each item, and finishItems gathers the item errors into one partial failure. Zone changes
 * go through replaceZone, which purges the zone's records and takes the database's next change
 * number; the database is written and pushes queued only when one was taken. fetchSubscriptions
 * reads the scope's subscriptions unless an operation fault refuses it.
 */
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/CloudServerSupport.h"

namespace platform::ck {
namespace {

using namespace detail;

template <class ItemID>
void collectPartialErrors(const std::vector<ItemOutcome<ItemID>>& outcomes,
                          std::vector<PartialError<ItemID>>& partialErrors)
{
    for (const auto& outcome : outcomes) {
        if (outcome.error) {
            partialErrors.push_back({outcome.itemID, *outcome.error});
        }
    }
}

// A partial failure holding the items' errors when any item failed; the
// items that succeeded stay applied.
template <class ItemID, class Result>
void finishItems(Result& result, std::vector<PartialError<ItemID>> Error::*partialErrors)
{
    // The member pointer chooses which list on Error receives the item errors, saves first, then
    // deletes.
    auto error = Error::make(ErrorCode::partialFailure);
    collectPartialErrors(result.saves, error.*partialErrors);
    collectPartialErrors(result.deletes, error.*partialErrors);
    if (!(error.*partialErrors).empty()) {
        result.error = std::move(error);
    }
}

// How an operation on named items starts: the fault it meets, or the error
// that refuses it as a whole (an operation fault, too many items).
struct ItemOperationStart {
    std::optional<Fault> fault;
    std::optional<Error> refusal;
};

ItemOperationStart startItemOperation(BackendTransaction& tx, const Caller& caller,
                                      OperationKind kind, std::size_t items)
{
    // The fault is taken before the size check, so it is counted down even when the request is
    // refused for its size; an operation fault outranks that refusal.
    ItemOperationStart start{takeFault(tx, caller, kind), std::nullopt};
    if (start.fault && start.fault->scope == FaultScope::operation) {
        start.refusal = faultError(*start.fault);
    } else if (static_cast<std::int64_t>(items) > tx.limits().maxItemsPerRequest) {
        start.refusal =
            Error::make(ErrorCode::limitExceeded, std::to_string(items) + " items in one request");
    }
    return start;
}

// An error the item's name or an injected fault gives it.
std::optional<Error> namedItemError(std::string_view name, const std::optional<Fault>& fault,
                                    FaultScope scope)
{
    if (name.empty()) {
        return Error::make(ErrorCode::invalidArguments, "an item without a name");
    }
    // An item fault matches by name; for zones scope is zone, so a zone fault matches the zone
    // name too, while for subscriptions both checks are the same.
    if (faultHits(fault, FaultScope::item, name) || faultHits(fault, scope, name)) {
        return faultError(*fault);
    }
    return std::nullopt;
}

// A zone's next life or its end: its records go, and the database counts the change.
void replaceZone(BackendTransaction& tx, const Scope& scope, DatabaseState& database,
                 ZoneState zone)
{
    // Example: purging 120 bytes of records from a database using 500 leaves 380.
    database.usedBytes -= tx.purgeZoneRecords(scope, zone.zoneName);
    zone.changeNumber = nextChange(database);
    tx.putZone(scope, zone);
}

ModifyZonesResult modifyZonesIn(BackendTransaction& tx, const Caller& caller,
                                const std::vector<RecordZone>& save,
                                const std::vector<RecordZoneID>& remove)
{
    ModifyZonesResult result;
    tx.lockDatabase(caller.scope);
    const auto [fault, refusal] = startItemOperation(tx, caller, OperationKind::modifyRecordZones,
                                                     save.size() + remove.size());
    if (refusal) {
        result.error = refusal;
        return result;
    }
    auto database = tx.database(caller.scope);
    const auto startChange = database.changeNumber;
    for (const auto& zone : save) {
        const auto& name = zone.zoneID.zoneName;
        auto error = namedItemError(name, fault, FaultScope::zone);
        if (!error) {
            const auto current = tx.zone(caller.scope, name);
            // Saving a live zone changes nothing; a missing, removed or user-deleted zone is made
            // live with the next epoch, e.g. 3 becomes 4, so tokens from epoch 3 expire.
            if (!current || current->status != ZoneStatus::live) {
                const auto epoch = current ? current->epoch + 1 : 1;
                replaceZone(tx, caller.scope, database, {name, ZoneStatus::live, epoch, 0});
            }
        }
        result.saves.push_back({zone.zoneID, std::move(error)});
    }
    for (const auto& zoneID : remove) {
        auto error = namedItemError(zoneID.zoneName, fault, FaultScope::zone);
        if (!error) {
            const auto current = tx.zone(caller.scope, zoneID.zoneName);
            // A user-deleted zone can still be removed; it keeps its epoch and becomes removed.
            if (!current || current->status == ZoneStatus::removed) {
                error = Error::make(ErrorCode::zoneNotFound, zoneID.zoneName);
            } else {
                replaceZone(tx, caller.scope, database,
                            {zoneID.zoneName, ZoneStatus::removed, current->epoch, 0});
            }
        }
        result.deletes.push_back({zoneID, std::move(error)});
    }
    // An unchanged number means no zone changed, e.g. only live zones were saved, so nothing is
    // written and no push is queued.
    if (database.changeNumber != startChange) {
        tx.putDatabase(caller.scope, database);
        queuePushes(tx, caller);
    }
    finishItems(result, &Error::partialErrorsByZoneID);
    return result;
}

ModifySubscriptionsResult modifySubscriptionsIn(BackendTransaction& tx, const Caller& caller,
                                                const std::vector<Subscription>& save,
                                                const std::vector<std::string>& remove)
{
    ModifySubscriptionsResult result;
    // Subscriptions take no database lock, advance no change number and queue no pushes.
    const auto [fault, refusal] = startItemOperation(tx, caller, OperationKind::modifySubscriptions,
                                                     save.size() + remove.size());
    if (refusal) {
        result.error = refusal;
        return result;
    }
    for (const auto& subscription : save) {
        auto error = namedItemError(subscription.subscriptionID, fault, FaultScope::item);
        if (!error) {
            tx.putSubscription(caller.scope, subscription);
        }
        result.saves.push_back({subscription.subscriptionID, std::move(error)});
    }
    for (const auto& subscriptionID : remove) {
        auto error = namedItemError(subscriptionID, fault, FaultScope::item);
        if (!error) {
            tx.removeSubscription(caller.scope, subscriptionID);
        }
        result.deletes.push_back({subscriptionID, std::move(error)});
    }
    finishItems(result, &Error::partialErrorsBySubscriptionID);
    return result;
}

} // namespace

ModifyZonesResult CloudServer::modifyZones(const Caller& caller,
                                           const std::vector<RecordZone>& save,
                                           const std::vector<RecordZoneID>& remove)
{
    return transactResult<ModifyZonesResult>(
        m_backend, [&](BackendTransaction& tx) { return modifyZonesIn(tx, caller, save, remove); });
}

ModifySubscriptionsResult CloudServer::modifySubscriptions(const Caller& caller,
                                                           const std::vector<Subscription>& save,
                                                           const std::vector<std::string>& remove)
{
    return transactResult<ModifySubscriptionsResult>(m_backend, [&](BackendTransaction& tx) {
        return modifySubscriptionsIn(tx, caller, save, remove);
    });
}

Expected<std::vector<Subscription>> CloudServer::fetchSubscriptions(const Caller& caller)
{
    return transactExpected<std::vector<Subscription>>(
        m_backend, [&](BackendTransaction& tx) -> Expected<std::vector<Subscription>> {
            const auto fault = takeFault(tx, caller, OperationKind::fetchSubscriptions);
            // Only an operation fault refuses the fetch; a fault of another scope is counted down
            // and has no effect.
            if (fault && fault->scope == FaultScope::operation) {
                return faultError(*fault);
            }
            return tx.subscriptions(caller.scope);
        });
}

} // namespace platform::ck
