// The upload of a sync pass.

#include "app/sync/CloudController.h"
#include "app/sync/UploadBatch.h"
#include "storage/SWCloudDatabase.h"

#include <algorithm>

namespace qm {
namespace {

template <typename Record>
void attachRecordFields(SWCloudDatabase& journal, const std::vector<std::shared_ptr<Record>>& rows)
{
    for (const auto& row : rows) {
        // A row with no recordID is looked up under an empty key. A row with no stored field keeps
        // the one it already has.
        if (auto recordField = journal.getRecordField(row->recordID.value_or(""))) {
            row->recordField = std::move(recordField);
        }
    }
}

template <typename Record>
std::vector<std::string> identifiersOf(const std::vector<std::shared_ptr<Record>>& rows)
{
    std::vector<std::string> identifiers;
    for (const auto& row : rows) {
        identifiers.push_back(row->recordID.value_or(""));
    }
    return identifiers;
}

} // namespace

void CloudController::syncLocalData(const SyncPassPtr& pass, UploadCompletion completion)
{
    // A batch size of zero or less still fetches one row of each kind. For example, m_batchSize 0
    // gives a limit of 1.
    const auto limit = std::max<std::int64_t>(m_batchSize, 1);
    const auto profileRecords = m_cloudDatabase.getBlockerProfileRecords(limit);
    const auto ruleRecords = m_cloudDatabase.getCustomRuleRecords(limit);
    attachRecordFields(m_cloudDatabase, profileRecords);
    attachRecordFields(m_cloudDatabase, ruleRecords);
    auto batch = buildUploadBatch(profileRecords, ruleRecords, kDataZoneName);
    // With nothing to upload, the completion gets empty lists and no error, and the pass's
    // uploaded ID lists are left untouched.
    if (batch.empty()) {
        completion({}, {}, std::nullopt);
        return;
    }
    // The rows are marked as processing before the request is sent.
    m_swDataWrapper.updateRecordProcessingDetails(profileRecords, ruleRecords);
    pass->uploadedBlockerProfileIDs = identifiersOf(profileRecords);
    pass->uploadedCustomRuleIDs = identifiersOf(ruleRecords);
    modifyRecords(batch.recordsToSave, batch.recordIDsToDelete,
                  [batch, completion = std::move(completion)](
                      const std::optional<platform::ck::Error>& error) {
                      completion(batch.recordsToSave, batch.recordIDsToDelete, error);
                  });
}

} // namespace qm
