#pragma once

#include "model/CustomRule.h"
#include "model/SyncRecordHead.h"

#include <memory>

namespace qm {

// One journaled custom rule: what the cloud still has to be told about it,
// with a copy of the rule as it was last changed. Shared by reference
// (CustomRuleRecordPtr): the journal stamps the caller's records.
struct CustomRuleRecord : SyncRecordHead {
    // Nothing set: no identifier, no rule, operation, dates and flag 0.
    CustomRuleRecord() = default;
    // The record of a change: the rule's identifier, the operation and a
    // copy of the rule (copy(): `ruleType` created); the dates stay 0 until
    // the journal stamps them.
    CustomRuleRecord(const CustomRule& rule, SyncRecordOperation operation);

    CustomRulePtr customRule;
};

using CustomRuleRecordPtr = std::shared_ptr<CustomRuleRecord>;

} // namespace qm
