#pragma once

#include "model/BlockerTypes.h"

#include <memory>
#include <optional>

namespace qm {

// The archived cloud system fields of one record known to the cloud. The
// journal keeps and returns both fields and never looks inside `data`.
struct RecordField {
    // The record name: a profile's or a custom rule's identifier.
    OptString recordID;
    // The archive of the record's system fields.
    std::optional<Bytes> data;
};

using RecordFieldPtr = std::shared_ptr<RecordField>;

} // namespace qm
