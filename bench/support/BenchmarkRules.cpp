/*
 * Builds count shared rules for one profile, with consecutive identifiers from firstRuleID, a
 * fixed action and resources, and filters and domains derived from the index.
 */
#include "BenchmarkRules.h"

namespace qmbench {

std::vector<qm::CustomRulePtr>
makeCustomRules(std::int64_t count, const std::string& blockerProfileID, std::int64_t firstRuleID)
{
    std::vector<qm::CustomRulePtr> rules;
    rules.reserve(static_cast<std::size_t>(count));
    for (std::int64_t index = 0; index < count; ++index) {
        auto rule = std::make_shared<qm::CustomRule>();
        rule->setRuleID(std::to_string(firstRuleID + index));
        rule->setBlockerProfileID(blockerProfileID);
        rule->setRuleName("Custom Rule " + std::to_string(index));
        rule->setAction(qm::BlockerAction::blockContent);
        // Indexes divisible by 100 get a tracker filter: index 200 gives "tracker/200.js", while
        // index 5 gives "ads/5.js".
        rule->setFilter((index % 100 == 0 ? "tracker/" : "ads/") + std::to_string(index) + ".js");
        rule->setResources("script,image");
        // Domains cycle every 1000 rules: index 1234 gives "*example234.com".
        rule->setDomains("*example" + std::to_string(index % 1000) + ".com");
        rules.push_back(std::move(rule));
    }
    return rules;
}

} // namespace qmbench
