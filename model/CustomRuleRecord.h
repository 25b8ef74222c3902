#pragma once

#include "model/CustomRule.h"
#include "model/SyncRecordHead.h"

#include <memory>
#include <optional>
#include <string_view>

namespace qm {

// One journaled custom rule: what the cloud still has to be told about it,
// with a copy of the rule as it was last changed. Shared by reference
// (CustomRuleRecordPtr): the journal stamps the caller's records.
struct CustomRuleRecord : SyncRecordHead {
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

    CustomRulePtr customRule;
};

using CustomRuleRecordPtr = std::shared_ptr<CustomRuleRecord>;

} // namespace qm
