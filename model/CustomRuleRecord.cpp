/*
 * Builds the journal record of a custom rule and turns it into a cloud record: the rule's own
 * fields first, then its identifier and a profile reference in the given zone.
 */
#include "model/CustomRuleRecord.h"

namespace qm {

CustomRuleRecord::CustomRuleRecord(const CustomRule& rule, SyncRecordOperation recordOperation)
    : SyncRecordHead{rule.ruleID(), recordOperation}
    , customRule(std::make_shared<CustomRule>(rule.copy()))
{
}

std::optional<platform::CKRecord> CustomRuleRecord::convertToRecord(std::string_view zoneName) const
{
    auto record = startCloudRecord(recordID, recordField, kRecordType, zoneName);
    if (!record) {
        return std::nullopt;
    }
    if (customRule) {
        customRule->encodeRecordFields(*record);
    }
    // Written after the rule's fields, so "ruleID" holds the record identifier even over a value
    // the rule wrote under that key.
    record->setObject("ruleID", *recordID);
    const auto& profileID = customRule ? customRule->blockerProfileID() : std::nullopt;
    if (profileID && !profileID->empty()) {
        record->setObject("blockerProfile",
                          platform::CKReference{{*profileID, std::string(zoneName)}});
    }
    return record;
}

} // namespace qm
