#pragma once

#include "model/CustomRule.h"
#include "model/RecordField.h"
#include "model/SyncRecordOperation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace qm {

// One journaled custom rule: what the cloud still has to be told about it,
// with a copy of the rule as it was last changed. Shared by reference
// (CustomRuleRecordPtr): the journal stamps the caller's records.
struct CustomRuleRecord {
    static constexpr std::string_view kRecordType = "CustomRules";

    // Nothing set: no identifier, no rule, operation, dates and flag 0.
    CustomRuleRecord() = default;
    // The record of a change: the rule's identifier, the operation and a
    // copy of the rule (copy(): `ruleType` created); the dates stay 0 until
    // the journal stamps them.
    CustomRuleRecord(const CustomRule& rule, SyncRecordOperation operation);

    // The cloud record of type "CustomRules" for this entry: started from the
    // attached system fields (keeping their zone) or new in the zone, with
    // every key from the carried rule, "ruleID" = `recordID` and, for a rule
    // with a non-empty `blockerProfileID`, "blockerProfile" referring to that
    // profile's record in the zone given. Nothing for a missing or empty
    // `recordID` or undecodable system fields.
    std::optional<platform::CKRecord> convertToRecord(std::string_view zoneName) const;

    // The rule's identifier, also the cloud record name. Records read from
    // the journal carry a rule without its own identifier.
    OptString recordID;
    SyncRecordOperation operation{};
    // The journal's dates: first written, last stamped by a local change.
    double addDate = 0;
    double modDate = 0;
    CustomRulePtr customRule;
    // Attached by the sync engine before an upload; not stored by the journal.
    RecordFieldPtr recordField;
    // 1 while the record belongs to the upload in flight, else 0.
    std::int64_t processing = 0;
};

using CustomRuleRecordPtr = std::shared_ptr<CustomRuleRecord>;

} // namespace qm
