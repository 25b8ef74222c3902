#pragma once

// Steps shared by the operations of CloudServer; internal to it.

#include "platform/cloudkit/CloudServer.h"

#include <optional>
#include <string_view>

namespace platform::ck::detail {

// Runs the work in one transaction; its result, or a Result holding only the
// transaction's error when the transaction failed.
template <class Result, class Work> Result transactResult(Backend& backend, Work&& work)
{
    Result result;
    if (auto failure = backend.transact([&](BackendTransaction& tx) { result = work(tx); })) {
        Result failed;
        failed.error = std::move(*failure);
        return failed;
    }
    return result;
}

// The same for work that gives a value or an error.
template <class Value, class Work> Expected<Value> transactExpected(Backend& backend, Work&& work)
{
    std::optional<Expected<Value>> result;
    if (auto failure =
            backend.transact([&](BackendTransaction& tx) { result.emplace(work(tx)); })) {
        return std::move(*failure);
    }
    return std::move(*result);
}

// The first fault that applies to the caller's operation (hangs aside),
// counted down and dropped when used up.
std::optional<Fault> takeFault(BackendTransaction& tx, const Caller& caller, OperationKind kind);

// The error an injected fault gives.
Error faultError(const Fault& fault);

// Whether the fault fails the named item or zone.
bool faultHits(const std::optional<Fault>& fault, FaultScope scope, std::string_view name);

// Counts the database's next change.
std::int64_t nextChange(DatabaseState& database);

// One push per subscription of the scope to each device but the caller's.
void queuePushes(BackendTransaction& tx, const Caller& caller);

// The record a stored one stands for, with its change tag; nothing when its
// fields cannot be read back (the store was changed behind the cloud).
std::optional<Record> storedRecord(const StoredRecord& stored);

// The change tag of a stored record.
std::string changeTag(std::int64_t changeNumber);

// The error of an item in a zone that cannot hold it (26 or 28); nothing for
// a live zone.
std::optional<Error> zoneUnavailable(const std::optional<ZoneState>& zone,
                                     std::string_view zoneName);

} // namespace platform::ck::detail
