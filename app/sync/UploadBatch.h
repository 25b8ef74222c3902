#pragma once

#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"
#include "platform/cloudkit/RecordZone.h"

#include <string_view>
#include <vector>

namespace qm {

// The cloud's side of one upload: the records to save and the records to
// delete, profiles first, each list in journal order.
struct UploadBatch {
    std::vector<platform::ck::Record> recordsToSave;
    std::vector<platform::ck::RecordID> recordIDsToDelete;

    bool empty() const { return recordsToSave.empty() && recordIDsToDelete.empty(); }
};

// The batch of the journal rows (their system fields attached): a save row
// gives its record, a delete row its record's identifier; a row whose record
// cannot be built and a row of any other operation give nothing.
UploadBatch buildUploadBatch(const std::vector<BlockerProfileRecordPtr>& profileRecords,
                             const std::vector<CustomRuleRecordPtr>& ruleRecords,
                             std::string_view zoneName);

} // namespace qm
