// The upload of a sync pass.

#include "app/sync/SyncLog.h"
#include "app/sync/SyncPassRunner.h"
#include "app/sync/UploadBatch.h"
#include "platform/Log.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataWrapper.h"
#include "storage/StoreStatements.h"

#include <algorithm>
#include <type_traits>

namespace qm {
namespace {

// Whether every row's stored system fields were read (a row without any
// keeps none).
template <typename Record>
[[nodiscard]] bool attachRecordFields(SWCloudDatabase& journal,
                                      const std::vector<std::shared_ptr<Record>>& rows)
{
    for (const auto& row : rows) {
        auto recordField = journal.getRecordField(*row->recordID);
        if (!recordField) {
            return false;
        }
        if (*recordField) {
            row->setRecordField(std::move(*recordField));
        }
    }
    return true;
}

// Takes the rows without identifier out of `rows`: they can never be sent.
template <typename Record>
std::vector<std::shared_ptr<Record>> takeUnnamed(std::vector<std::shared_ptr<Record>>& rows)
{
    const auto unnamed = std::stable_partition(rows.begin(), rows.end(), [](const auto& row) {
        return row->recordID && !row->recordID->empty();
    });
    std::vector<std::shared_ptr<Record>> taken(unnamed, rows.end());
    rows.erase(unnamed, rows.end());
    return taken;
}

template <typename Record>
std::vector<std::string> recordIDsOf(const std::vector<std::shared_ptr<Record>>& rows)
{
    std::vector<std::string> identifiers;
    for (const auto& row : rows) {
        identifiers.push_back(*row->recordID);
    }
    return identifiers;
}

// Refusals that the same record would meet again.
bool isUnmendable(platform::ck::ErrorCode code, bool smallestBatch)
{
    using platform::ck::ErrorCode;
    switch (code) {
    case ErrorCode::unknownItem:
    case ErrorCode::invalidArguments:
        return true;
    case ErrorCode::limitExceeded:
        return smallestBatch;
    default:
        return false;
    }
}

// Whether one of the rows of the record carried the system fields of a
// record the cloud knew.
template <typename Record>
bool sentWithRecordField(const std::vector<std::shared_ptr<Record>>& rows,
                         const std::string& recordName)
{
    return std::ranges::any_of(
        rows, [&](const auto& row) { return *row->recordID == recordName && row->recordField; });
}

// The rows of the refused records, their counts raised, split into those
// still counted and those at the limit.
template <typename Record> struct Refused {
    std::vector<std::shared_ptr<Record>> counted;
    std::vector<std::shared_ptr<Record>> dropped;

    void add(const std::vector<std::shared_ptr<Record>>& rows, const std::string& recordName)
    {
        for (const auto& row : rows) {
            if (*row->recordID == recordName) {
                ++row->failures;
                (row->failures >= SyncPassRunner::kFailureLimit ? dropped : counted).push_back(row);
            }
        }
    }
};

// Logs each dropped row and adds the name of its item (its identifier when
// it has none) to `names`.
template <typename Record>
void noteDropped(const std::vector<std::shared_ptr<Record>>& rows, std::vector<std::string>& names)
{
    for (const auto& row : rows) {
        syncLog().error("Sync dropped the journal row of \"" + *row->recordID + "\" after " +
                        std::to_string(row->failures) + " refused uploads; the local item is kept");
        OptString name;
        if constexpr (std::is_same_v<Record, BlockerProfileRecord>) {
            name = row->blockerProfile ? row->blockerProfile->name() : std::nullopt;
        } else {
            name = row->customRule ? row->customRule->ruleName() : std::nullopt;
        }
        names.push_back(name && !name->empty() ? *name : *row->recordID);
    }
}

} // namespace

void SyncPassRunner::syncLocalData(const SyncPassPtr& pass, UploadCompletion completion)
{
    const auto limit = std::max<std::int64_t>(batchSize(), 1);
    pass->batchSize = limit;
    // Unread rows are never taken for none, nor records sent without the
    // system fields they have: nothing is sent, the rows go up with a later
    // pass.
    const auto unread = [&pass, &completion] {
        completion({}, {}, storeFailure(*pass, "the journal could not be read for the upload"));
    };
    auto readProfileRecords = m_cloudDatabase.getBlockerProfileRecords(limit);
    // At the smallest batch one row goes at a time, profiles first: a request
    // refused as a whole then names the one row it held.
    const bool rulesWait = limit == 1 && readProfileRecords && !readProfileRecords->empty();
    auto readRuleRecords = rulesWait ? std::optional(std::vector<CustomRuleRecordPtr>())
                                     : m_cloudDatabase.getCustomRuleRecords(limit);
    if (!readProfileRecords || !readRuleRecords) {
        unread();
        return;
    }
    auto& profileRecords = *readProfileRecords;
    auto& ruleRecords = *readRuleRecords;
    removeJournalRows(takeUnnamed(profileRecords), takeUnnamed(ruleRecords));
    if (!attachRecordFields(m_cloudDatabase, profileRecords) ||
        !attachRecordFields(m_cloudDatabase, ruleRecords)) {
        unread();
        return;
    }
    auto batch =
        buildUploadBatch(profileRecords, ruleRecords, m_operations.dataRecordZoneID().zoneName);
    if (batch.empty()) {
        completion({}, {}, std::nullopt);
        return;
    }
    // Only logged: unmarked records stay in the journal after the upload and
    // go up again with a later pass.
    static_cast<void>(m_swDataWrapper.updateRecordProcessingDetails(profileRecords, ruleRecords));
    pass->uploadedBlockerProfileIDs = recordIDsOf(profileRecords);
    pass->uploadedCustomRuleIDs = recordIDsOf(ruleRecords);
    m_operations.modifyRecords(
        batch.recordsToSave, batch.recordIDsToDelete,
        m_guard([this, pass, batch, profileRecords, ruleRecords,
                 completion =
                     std::move(completion)](const std::optional<platform::ck::Error>& error) {
            m_scheduler.duringPass(*pass, [&] {
                if (error) {
                    countUploadFailures(*error, pass->batchSize <= 1, profileRecords, ruleRecords);
                }
                completion(batch.recordsToSave, batch.recordIDsToDelete, error);
            });
        }));
}

void SyncPassRunner::countUploadFailures(const platform::ck::Error& error, bool smallestBatch,
                                         const std::vector<BlockerProfileRecordPtr>& profileRecords,
                                         const std::vector<CustomRuleRecordPtr>& ruleRecords)
{
    Refused<BlockerProfileRecord> profiles;
    Refused<CustomRuleRecord> rules;
    const auto refuse = [&](const std::string& recordName) {
        profiles.add(profileRecords, recordName);
        rules.add(ruleRecords, recordName);
    };
    // Records the cloud no longer knows although it gave them their system
    // fields (the zone was made again, or they were deleted there): sent again
    // as new, never counted. A record deleted there has its deletion fetched
    // by the pass, which takes its row.
    std::vector<std::string> staleFields;
    for (const auto& item : error.partialErrorsByItemID) {
        const auto& recordName = item.itemID.recordName;
        if (item.error.code == platform::ck::ErrorCode::unknownItem &&
            (sentWithRecordField(profileRecords, recordName) ||
             sentWithRecordField(ruleRecords, recordName))) {
            staleFields.push_back(recordName);
        } else if (isUnmendable(item.error.code, smallestBatch)) {
            refuse(recordName);
        }
    }
    // A request over the limits with a single row of each kind: those rows
    // are too big to send at all.
    if (error.code == platform::ck::ErrorCode::limitExceeded && smallestBatch) {
        for (const auto& recordName : recordIDsOf(profileRecords)) {
            refuse(recordName);
        }
        for (const auto& recordName : recordIDsOf(ruleRecords)) {
            refuse(recordName);
        }
    }
    if (profiles.counted.empty() && rules.counted.empty() && profiles.dropped.empty() &&
        rules.dropped.empty() && staleFields.empty()) {
        return;
    }
    const auto counted = m_cloudDatabase.queue().sync([&] {
        return runTransaction(m_cloudDatabase, [&] {
            return allOf(
                [&] { return m_cloudDatabase.removeRecordFields(staleFields); },
                [&] {
                    return m_cloudDatabase.updateBlockerProfileRecords(profiles.counted, false);
                },
                [&] { return m_cloudDatabase.updateCustomRuleRecords(rules.counted, false); },
                [&] {
                    return m_cloudDatabase.removeUnchangedBlockerProfileRecords(profiles.dropped);
                },
                [&] { return m_cloudDatabase.removeUnchangedCustomRuleRecords(rules.dropped); });
        });
    });
    if (!counted) {
        // The records are refused again by a later pass and counted then.
        platform::generalLog().error("Sync: the refused records could not be counted: " +
                                     counted.message());
        return;
    }
    if (profiles.dropped.empty() && rules.dropped.empty()) {
        return;
    }
    std::vector<std::string> names;
    noteDropped(profiles.dropped, names);
    noteDropped(rules.dropped, names);
    {
        std::lock_guard lock(m_mutex);
        for (auto& name : names) {
            if (std::ranges::find(m_refusedNames, name) == m_refusedNames.end()) {
                m_refusedNames.push_back(std::move(name));
            }
        }
    }
    // The row the smaller batches were sent to find is gone: the rest goes
    // up at the full size (a further refused row is found again by halving).
    restoreBatchSize();
}

void SyncPassRunner::removeJournalRows(const std::vector<BlockerProfileRecordPtr>& profileRecords,
                                       const std::vector<CustomRuleRecordPtr>& ruleRecords)
{
    if (profileRecords.empty() && ruleRecords.empty()) {
        return;
    }
    const auto removed = m_cloudDatabase.queue().sync([&] {
        return runTransaction(m_cloudDatabase, [&] {
            return allOf(
                [&] {
                    return m_cloudDatabase.removeUnchangedBlockerProfileRecords(profileRecords);
                },
                [&] { return m_cloudDatabase.removeUnchangedCustomRuleRecords(ruleRecords); });
        });
    });
    if (!removed) {
        // Stale rows are found stale again by a later pass.
        platform::generalLog().error("Sync: stale journal rows could not be removed: " +
                                     removed.message());
    }
}

} // namespace qm
