#include "tools/rules-db/RuleRow.h"

namespace qm {

std::string describe(const SourceLocation& location)
{
    return location.file + ":" + std::to_string(location.line);
}

std::string ruleContentKey(const RuleRow& rule)
{
    // Source values are never empty, so an absent field can read as "";
    // no field holds a newline.
    const auto text = [](const OptString& value) { return value.value_or(""); };
    return std::to_string(rawValue(rule.action)) + '\n' + text(rule.selector) + '\n' +
           text(rule.filter) + '\n' + text(rule.resources) + '\n' + text(rule.loads) + '\n' +
           std::to_string(rawValue(rule.domainType)) + '\n' + text(rule.domains) + '\n' +
           std::to_string(rule.filterSensitive);
}

} // namespace qm
