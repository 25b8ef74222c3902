#pragma once

#include "platform/cloudkit/Operation.h"

#include <functional>
#include <vector>

namespace platform::ck {

// Saves and deletes records in one atomic batch: a save of a record the
// cloud has must carry its current change tag.
class ModifyRecordsOperation final : public Operation {
public:
    ModifyRecordsOperation(std::vector<Record> recordsToSave,
                           std::vector<RecordID> recordIDsToDelete);

    OperationKind kind() const override { return OperationKind::modifyRecords; }

    std::vector<Record> recordsToSave;
    std::vector<RecordID> recordIDsToDelete;

    // Each record to save, in order: the record as saved (with its new change
    // tag) or the record's error.
    std::function<void(const RecordID&, const Expected<Record>&)> perRecordSaveBlock;
    // Each record to delete, in order, with its error if it has one.
    std::function<void(const RecordID&, const std::optional<Error>&)> perRecordDeleteBlock;
    // The records saved, the records deleted and the operation's error (a
    // partial failure holds the items' errors).
    std::function<void(const std::vector<Record>&, const std::vector<RecordID>&,
                       const std::optional<Error>&)>
        modifyRecordsCompletionBlock;

private:
    void perform(CloudServer& server, const Caller& caller) override;
    void fail(const Error& error) override;
};

} // namespace platform::ck
