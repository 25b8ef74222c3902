#include "compiler/RuleChecker.h"

#include "platform/safari/BrowserHostClient.h"

namespace qm {

RuleChecker browserRuleChecker()
{
    return [](const std::vector<std::string>& rules) {
        return platform::browser_host::checkRulesAlone(rules);
    };
}

RuleChecker browserBatchRuleChecker()
{
    return [](const std::vector<std::string>& rules) {
        if (platform::browser_host::compilesAsOneList(rules)) {
            return std::optional(std::vector<std::optional<std::string>>(rules.size()));
        }
        return platform::browser_host::checkRulesAlone(rules);
    };
}

} // namespace qm
