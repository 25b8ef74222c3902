/*
 * Helpers shared by the server's operations: taking and reporting injected faults, counting change
 * numbers, queuing pushes, turning stored records back into records and checking a zone's status.
 */
#include "platform/cloudkit/CloudServerSupport.h"

#include "platform/cloudkit/RecordFieldCodec.h"

namespace platform::ck::detail {

std::optional<Fault> takeFault(BackendTransaction& tx, const Caller& caller, OperationKind kind)
{
    for (auto fault : tx.faults()) {
        if (fault.scope == FaultScope::hang || !fault.appliesTo(caller.device, kind)) {
            continue;
        }
        // A remaining count of 1 is used up now, one above 1 is lowered by one, and 0 or below
        // leaves the fault in place so it applies each time; the fault is returned as read, before
        // the count drops.
        if (fault.remaining == 1) {
            tx.removeFaults(fault.faultID);
        } else if (fault.remaining > 1) {
            Fault counted = fault;
            --counted.remaining;
            tx.putFault(counted);
        }
        return fault;
    }
    return std::nullopt;
}

Error faultError(const Fault& fault)
{
    auto error = Error::make(fault.code, "injected fault " + std::to_string(fault.faultID));
    error.retryAfterSeconds = fault.retryAfterSeconds;
    return error;
}

bool faultHits(const std::optional<Fault>& fault, FaultScope scope, std::string_view name)
{
    return fault && fault->scope == scope && fault->target == name;
}

std::int64_t nextChange(DatabaseState& database)
{
    // Advances the counter before returning it, so a database at 10 hands out 11.
    return ++database.changeNumber;
}

void queuePushes(BackendTransaction& tx, const Caller& caller)
{
    const auto subscriptions = tx.subscriptions(caller.scope);
    if (subscriptions.empty()) {
        return;
    }
    for (const auto& device : tx.devices(caller.scope)) {
        // The calling device gets no push for its own change.
        if (device == caller.device) {
            continue;
        }
        for (const auto& subscription : subscriptions) {
            tx.queuePush(caller.scope, device, subscription.subscriptionID);
        }
    }
}

std::optional<Record> storedRecord(const StoredRecord& stored)
{
    auto fields = decodeRecordFields(stored.fields);
    if (!fields) {
        return std::nullopt;
    }
    Record record(stored.recordType, stored.recordID, std::move(*fields));
    // The tag is the stored change number as text, which saveError compares with the tag a device
    // sends.
    record.setRecordChangeTag(changeTag(stored.changeNumber));
    return record;
}

std::string changeTag(std::int64_t changeNumber)
{
    return std::to_string(changeNumber);
}

std::optional<Error> zoneUnavailable(const std::optional<ZoneState>& zone,
                                     std::string_view zoneName)
{
    if (!zone || zone->status == ZoneStatus::removed) {
        return Error::make(ErrorCode::zoneNotFound, zoneName);
    }
    if (zone->status == ZoneStatus::deletedByUser) {
        return Error::make(ErrorCode::userDeletedZone, zoneName);
    }
    return std::nullopt;
}

} // namespace platform::ck::detail
