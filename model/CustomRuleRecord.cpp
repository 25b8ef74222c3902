#include "model/CustomRuleRecord.h"

namespace qm {

CustomRuleRecord::CustomRuleRecord(const CustomRule& rule, SyncRecordOperation operation)
    : recordID(rule.ruleID())
    , operation(operation)
    , customRule(std::make_shared<CustomRule>(rule.copy()))
{
}

} // namespace qm
