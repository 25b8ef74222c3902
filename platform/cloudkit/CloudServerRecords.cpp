/*
 * Carries out one modify-records request atomically inside a transaction. RecordModification::run
 * locks the caller's database, takes any injected fault, then checks the request as a whole, each
 * saved and deleted item, and the storage quota, applying nothing unless every check passes. The
 * checks fill m_saves and m_deletes index for index with m_save and m_remove and cache zones in
 * m_zones, which apply then uses to write records, zones and the database together. A write that
 * changes anything queues pushes to the scope's other devices.
 */
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/CloudServerSupport.h"
#include "platform/cloudkit/RecordFieldCodec.h"

#include <map>
#include <set>

namespace platform::ck {
namespace {

using namespace detail;

// Bytes counted for a record's name and zone, the part every saved or deleted item adds to the
// request size.
std::int64_t textBytes(const RecordID& recordID)
{
    return static_cast<std::int64_t>(recordID.recordName.size() + recordID.zoneName.size());
}

// One modify-records operation inside its transaction.
class RecordModification {
public:
    RecordModification(BackendTransaction& tx, const Caller& caller,
                       const std::vector<Record>& save, const std::vector<RecordID>& remove)
        : m_tx(tx)
        , m_caller(caller)
        , m_save(save)
        , m_remove(remove)
    {
    }

    ModifyRecordsResult run()
    {
        m_tx.lockDatabase(m_caller.scope);
        // The fault is taken, and so counted down, even when the request later fails its own
        // checks.
        m_fault = takeFault(m_tx, m_caller, OperationKind::modifyRecords);
        if (m_fault && m_fault->scope == FaultScope::operation) {
            return failed(faultError(*m_fault));
        }
        m_limits = m_tx.limits();
        if (auto error = checkRequest()) {
            return failed(std::move(*error));
        }
        checkItems();
        if (m_itemFailed) {
            return failedAtomically();
        }
        // Read only once the items pass; apply advances its change number in memory and writes it
        // back.
        m_database = m_tx.database(m_caller.scope);
        if (auto error = checkQuota()) {
            return failed(std::move(*error));
        }
        return apply();
    }

private:
    // One per saved record, in m_save's order; fields is empty when they cannot be encoded.
    struct PendingSave {
        std::optional<std::string> fields;
        std::int64_t size = 0;
        std::optional<StoredRecord> current;
        std::optional<Error> error;
    };
    struct PendingDelete {
        std::optional<StoredRecord> current;
        std::optional<Error> error;
    };

    static ModifyRecordsResult failed(Error error)
    {
        ModifyRecordsResult result;
        result.error = std::move(error);
        return result;
    }

    static bool isLive(const std::optional<StoredRecord>& record)
    {
        return record && !record->deleted;
    }

    // The request as a whole: its size and its items named once.
    std::optional<Error> checkRequest()
    {
        // Also builds m_saves, which checkItems indexes alongside m_save, so this must run first.
        const auto items = static_cast<std::int64_t>(m_save.size() + m_remove.size());
        if (items > m_limits.maxItemsPerRequest) {
            return Error::make(ErrorCode::limitExceeded,
                               std::to_string(items) + " items in one request, at most " +
                                   std::to_string(m_limits.maxItemsPerRequest));
        }
        std::int64_t requestBytes = 0;
        std::set<RecordID> named;
        for (const auto& record : m_save) {
            PendingSave pending;
            pending.fields = encodeRecordFields(record.fields());
            // Example: a 4-byte name, 5-byte zone, 4-byte type and 20 bytes of encoded fields give
            // 33; fields that cannot be encoded count 0 here and fail the item later.
            pending.size = textBytes(record.recordID()) +
                           static_cast<std::int64_t>(record.recordType().size()) +
                           (pending.fields ? static_cast<std::int64_t>(pending.fields->size()) : 0);
            requestBytes += pending.size;
            m_saves.push_back(std::move(pending));
            named.insert(record.recordID());
        }
        for (const auto& recordID : m_remove) {
            requestBytes += textBytes(recordID);
            named.insert(recordID);
        }
        if (requestBytes > m_limits.maxRequestBytes) {
            return Error::make(ErrorCode::limitExceeded,
                               std::to_string(requestBytes) + " bytes in one request, at most " +
                                   std::to_string(m_limits.maxRequestBytes));
        }
        // Fewer distinct IDs than items means a repeat, e.g. saving and deleting the same record
        // in one request.
        if (named.size() != m_save.size() + m_remove.size()) {
            return Error::make(ErrorCode::invalidArguments, "a record is named twice");
        }
        return std::nullopt;
    }

    // Caches each zone the first time it is named, missing ones too, so all items in a zone see
    // one state and store can find every zone by name; map entries never move, so the returned
    // reference stays valid.
    const std::optional<ZoneState>& zone(const std::string& zoneName)
    {
        auto found = m_zones.find(zoneName);
        if (found == m_zones.end()) {
            found = m_zones.emplace(zoneName, m_tx.zone(m_caller.scope, zoneName)).first;
        }
        return found->second;
    }

    // An error the item's name, zone or an injected fault gives it.
    std::optional<Error> itemUnavailable(const RecordID& recordID)
    {
        // Checked before the zone lookup, so an empty zone name is never cached.
        if (recordID.recordName.empty() || recordID.zoneName.empty()) {
            return Error::make(ErrorCode::invalidArguments, "a record without a name or zone");
        }
        if (auto error = zoneUnavailable(zone(recordID.zoneName), recordID.zoneName)) {
            return error;
        }
        // An item fault is matched by record name, a zone fault by zone name.
        if (faultHits(m_fault, FaultScope::item, recordID.recordName) ||
            faultHits(m_fault, FaultScope::zone, recordID.zoneName)) {
            return faultError(*m_fault);
        }
        return std::nullopt;
    }

    std::optional<Error> saveError(const Record& record, PendingSave& pending)
    {
        if (record.recordType().empty() || !pending.fields) {
            return Error::make(ErrorCode::invalidArguments,
                               "record " + record.recordID().recordName + " cannot be stored");
        }
        if (pending.size > m_limits.maxRecordBytes) {
            return Error::make(ErrorCode::limitExceeded,
                               "record " + record.recordID().recordName + " has " +
                                   std::to_string(pending.size) + " bytes, at most " +
                                   std::to_string(m_limits.maxRecordBytes));
        }
        if (auto error = itemUnavailable(record.recordID())) {
            // An injected serverRecordChanged fault carries the live server record, as a real
            // conflict does.
            if (error->code == ErrorCode::serverRecordChanged && isLive(pending.current)) {
                error->serverRecord = storedRecord(*pending.current);
            }
            return error;
        }
        const auto& tag = record.recordChangeTag();
        if (isLive(pending.current)) {
            // A tag is the change number as text: a live record stored at change 7 accepts only
            // tag "7", while a missing or deleted record accepts only no tag.
            if (!tag || *tag != changeTag(pending.current->changeNumber)) {
                auto error =
                    Error::make(ErrorCode::serverRecordChanged, record.recordID().recordName);
                error.serverRecord = storedRecord(*pending.current);
                return error;
            }
        } else if (tag) {
            return Error::make(ErrorCode::unknownItem, record.recordID().recordName);
        }
        return std::nullopt;
    }

    void checkItems()
    {
        std::vector<RecordID> savedIDs;
        for (const auto& record : m_save) {
            savedIDs.push_back(record.recordID());
        }
        // One answer per ID is expected, in order, so currents[index] belongs to m_save[index].
        auto currents = m_tx.records(m_caller.scope, savedIDs);
        for (std::size_t index = 0; index < m_save.size(); ++index) {
            auto& pending = m_saves[index];
            pending.current = std::move(currents[index]);
            // Every item is checked even after one fails, so each gets its own error.
            pending.error = saveError(m_save[index], pending);
            m_itemFailed = m_itemFailed || pending.error;
        }
        // The current records of the deletions that can go ahead.
        std::vector<RecordID> removedIDs;
        for (const auto& recordID : m_remove) {
            PendingDelete pending;
            pending.error = itemUnavailable(recordID);
            if (!pending.error) {
                removedIDs.push_back(recordID);
            }
            m_itemFailed = m_itemFailed || pending.error;
            m_deletes.push_back(std::move(pending));
        }
        // Only deletions without an error are looked up, and next walks the answers in the same
        // order, skipping the failed ones.
        auto removed = m_tx.records(m_caller.scope, removedIDs);
        auto next = removed.begin();
        for (auto& pending : m_deletes) {
            if (!pending.error) {
                pending.current = std::move(*next++);
            }
        }
    }

    // Nothing is applied: the failing items keep their errors, the others get 22.
    ModifyRecordsResult failedAtomically()
    {
        ModifyRecordsResult result;
        auto operationError = Error::make(ErrorCode::partialFailure, "the batch was not applied");
        const auto itemError = [](std::optional<Error>& error) {
            return error ? std::move(*error) : Error::make(ErrorCode::batchRequestFailed);
        };
        for (std::size_t index = 0; index < m_save.size(); ++index) {
            auto error = itemError(m_saves[index].error);
            const auto& recordID = m_save[index].recordID();
            operationError.partialErrorsByItemID.push_back({recordID, error});
            result.saves.push_back({recordID, std::move(error)});
        }
        for (std::size_t index = 0; index < m_remove.size(); ++index) {
            auto error = itemError(m_deletes[index].error);
            operationError.partialErrorsByItemID.push_back({m_remove[index], error});
            result.deletes.push_back({m_remove[index], std::move(error)});
        }
        result.error = std::move(operationError);
        return result;
    }

    std::optional<Error> checkQuota()
    {
        std::int64_t growth = 0;
        for (const auto& pending : m_saves) {
            // Example: a 300-byte save over a live 200-byte record adds 100 and deleting a live
            // 50-byte record removes 50, so 1000 used bytes become 1050.
            growth += pending.size - (isLive(pending.current) ? pending.current->size : 0);
        }
        for (const auto& pending : m_deletes) {
            growth -= isLive(pending.current) ? pending.current->size : 0;
        }
        m_usedBytes = m_database.usedBytes + growth;
        const auto quota = m_database.quotaBytes.value_or(m_limits.defaultQuotaBytes);
        // Only a request that grows the store is refused, so a shrinking request passes even over
        // quota; a database without its own quota uses the default.
        if (growth > 0 && m_usedBytes > quota) {
            return Error::make(ErrorCode::quotaExceeded, std::to_string(m_usedBytes) +
                                                             " bytes, quota " +
                                                             std::to_string(quota));
        }
        return std::nullopt;
    }

    // Writes the records in one go; each zone's change number becomes its
    // last record's.
    void store(const std::vector<StoredRecord>& records)
    {
        m_tx.putRecords(m_caller.scope, records);
        for (const auto& record : records) {
            // Every record's zone was cached while its item was checked and is live, since an
            // unavailable zone fails the batch before apply; changes come in rising number order,
            // so the last one for a zone wins.
            m_zones.at(record.recordID.zoneName)->changeNumber = record.changeNumber;
        }
    }

    ModifyRecordsResult apply()
    {
        ModifyRecordsResult result;
        std::vector<StoredRecord> changes;
        for (std::size_t index = 0; index < m_save.size(); ++index) {
            const auto& record = m_save[index];
            // Each change takes the database's next number, saves before deletes: with the
            // database at 10, two saves and one delete get 11, 12 and 13.
            changes.push_back({record.recordID(), record.recordType(), *m_saves[index].fields,
                               m_saves[index].size, nextChange(m_database), false});
            auto saved = storedRecord(changes.back());
            // A save whose record cannot be decoded back is stored but reported as an internal
            // error for that item.
            result.saves.push_back({record.recordID(), saved ? Expected<Record>(std::move(*saved))
                                                             : Expected<Record>(Error::make(
                                                                   ErrorCode::internalError))});
        }
        for (std::size_t index = 0; index < m_remove.size(); ++index) {
            const auto& current = m_deletes[index].current;
            // A live record becomes a deletion with empty fields and size 0; one already deleted
            // adds no change, yet is still reported as deleted.
            if (isLive(current)) {
                changes.push_back({current->recordID, current->recordType, "{}", 0,
                                   nextChange(m_database), true});
            } else if (!current) {
                // Heard of too, without a type: the zone may have been made
                // again without the record the deleting device knew.
                changes.push_back({m_remove[index], "", "{}", 0, nextChange(m_database), true});
            }
            result.deletes.push_back({m_remove[index], std::nullopt});
        }
        // With no changes, e.g. only deletions of records already deleted, nothing is written and
        // no push is queued.
        if (!changes.empty()) {
            store(changes);
            // Every cached zone is written, including ones whose change number did not move.
            for (const auto& [name, zoneState] : m_zones) {
                m_tx.putZone(m_caller.scope, *zoneState);
            }
            m_database.usedBytes = m_usedBytes;
            m_tx.putDatabase(m_caller.scope, m_database);
            queuePushes(m_tx, m_caller);
        }
        return result;
    }

    BackendTransaction& m_tx;
    const Caller& m_caller;
    const std::vector<Record>& m_save;
    const std::vector<RecordID>& m_remove;
    std::optional<Fault> m_fault;
    Limits m_limits;
    DatabaseState m_database;
    std::int64_t m_usedBytes = 0;
    std::vector<PendingSave> m_saves;
    std::vector<PendingDelete> m_deletes;
    std::map<std::string, std::optional<ZoneState>> m_zones;
    bool m_itemFailed = false;
};

} // namespace

ModifyRecordsResult CloudServer::modifyRecords(const Caller& caller,
                                               const std::vector<Record>& save,
                                               const std::vector<RecordID>& remove)
{
    return detail::transactResult<ModifyRecordsResult>(m_backend, [&](BackendTransaction& tx) {
        // A fresh RecordModification per call, since its members hold the request's state.
        return RecordModification(tx, caller, save, remove).run();
    });
}

} // namespace platform::ck
