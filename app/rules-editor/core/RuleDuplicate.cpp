/*
 * Decides whether a rule may be duplicated and builds the duplicate: a copy of the rule with a
 * name made from a format and a new identifier from Generator::customRuleID.
 */
#include "app/rules-editor/core/RuleDuplicate.h"

#include "model/Generator.h"

#include <string>

namespace qm {

bool duplicable(const CustomRule& rule)
{
    return !isWebsiteListAction(rule.action());
}

CustomRulePtr duplicateOf(const CustomRule& rule, std::string_view nameFormat,
                          std::string_view blockerProfileID)
{
    constexpr std::string_view kName = "%@";
    const std::string name = rule.ruleName().value_or("");
    std::string duplicateName;
    // Replaces each "%@" with the name and keeps the other text; e.g. "%@ copy" with "Ads" gives
    // "Ads copy", since at npos substr takes the rest of the format.
    for (std::size_t at = 0;;) {
        const auto found = nameFormat.find(kName, at);
        duplicateName.append(nameFormat.substr(at, found - at));
        if (found == std::string_view::npos) {
            break;
        }
        duplicateName += name;
        at = found + kName.size();
    }
    auto duplicate = std::make_shared<CustomRule>(rule.copy());
    duplicate->setRuleName(std::move(duplicateName));
    duplicate->setRuleID(Generator::customRuleID(duplicate->action(), blockerProfileID));
    return duplicate;
}

} // namespace qm
