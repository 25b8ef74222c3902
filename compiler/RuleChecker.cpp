#include "compiler/RuleChecker.h"

#include "platform/safari/BrowserHostClient.h"

namespace qm {

RuleChecker browserRuleChecker()
{
    return [](const std::vector<std::string>& rules) {
        return platform::browser_host::checkRulesAlone(rules);
    };
}

} // namespace qm
