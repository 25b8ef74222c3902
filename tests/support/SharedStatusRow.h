#pragma once

#include "model/SWSharedData.h"
#include "storage/SWSharedDatabase.h"
#include "storage/StoreError.h"

namespace qmtest {

// Makes the stored status row the record (its addDate aside), written column
// by column as the two programs write it; a store without a row takes the
// record as its row.
inline qm::StoreResult storeSharedRow(qm::SWSharedDatabase& store, const qm::SWSharedData& row)
{
    return store
        .changeSharedData([&row](qm::SWSharedData& stored) { stored = row.fullCopy(); },
                          row.fullCopy())
        .result;
}

} // namespace qmtest
