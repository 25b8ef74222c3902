#include "model/CustomRuleRecord.h"

namespace qm {

CustomRuleRecord::CustomRuleRecord(const CustomRule& rule, SyncRecordOperation operation)
    : SyncRecordHead{rule.ruleID(), operation}
    , customRule(std::make_shared<CustomRule>(rule.copy()))
{
}

} // namespace qm
