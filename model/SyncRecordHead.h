#pragma once

#include "model/BlockerTypes.h"
#include "model/RecordField.h"
#include "model/SyncRecordOperation.h"

#include <cstdint>
#include <utility>

namespace qm {

// What every record of the sync journal holds besides its item: what the
// cloud still has to be told, when, and whether an upload carries it.
struct SyncRecordHead {
    // The item's identifier, also the cloud record name. Records read from
    // the journal carry an item without its own identifier.
    OptString recordID;
    SyncRecordOperation operation{};
    // The journal's dates: first written, last stamped by a local change.
    double addDate = 0;
    double modDate = 0;
    // Attached by the sync engine before an upload; not stored by the journal.
    RecordFieldPtr recordField{};
    // 1 while the record belongs to the upload in flight, else 0.
    std::int64_t processing = 0;
    // Uploads in a row in which the cloud refused this record for a reason
    // that another try does not mend; 0 again after a local change.
    std::int64_t failures = 0;

    void setRecordField(RecordFieldPtr field) { recordField = std::move(field); }
    void setProcessing(std::int64_t value) { processing = value; }
};

} // namespace qm
