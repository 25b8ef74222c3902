/*
 * Stamps a pending shared custom rule with its creation time and renders every field as one line
 * of text, writing enumerations as their raw numbers and absent texts as "nil".
 */
#include "model/SWSharedCustomRule.h"

#include "model/FormatSpecifiers.h"
#include "platform/Clock.h"

namespace qm {
namespace {

std::string textOrNil(const OptString& text)
{
    return text.value_or("nil");
}

// Any enumeration prints as its underlying integer; for example, action 1 prints "1".
template <typename Enum> std::string number(Enum value)
{
    return std::to_string(rawValue(value));
}

} // namespace

SWSharedCustomRule::SWSharedCustomRule()
    : m_addDate(platform::currentTimestamp())
{
}

std::string SWSharedCustomRule::description() const
{
    // Identifiers and name are plain strings, so an empty one prints as nothing rather than "nil".
    // Dates go through formatDouble.
    return "ruleName: " + m_ruleName + ", ruleID: " + m_ruleID + ", blocker: " + number(m_blocker) +
           ", action: " + number(m_action) + ", selector: " + textOrNil(m_selector) +
           ", filter: " + textOrNil(m_filter) + ", resources: " + textOrNil(m_resources) +
           ", loads: " + textOrNil(m_loads) + ", domainType: " + number(m_domainType) +
           ", blockerProfileID: " + m_blockerProfileID + ", ruleName: " + m_ruleName +
           ", filterSensitive: " + std::to_string(m_filterSensitive) +
           ", modDate: " + formatDouble(m_modDate) +
           ", regularExpression: " + std::to_string(m_regularExpression) +
           ", ruleType: " + number(m_ruleType) + ", active: " + std::to_string(m_active) +
           ", filterDomain: " + textOrNil(m_filterDomain) + ", domains: " + textOrNil(m_domains) +
           ", filterInfo: " + number(m_filterInfo) + ", addDate: " + formatDouble(m_addDate) +
           ", modDate: " + formatDouble(m_modDate);
}

} // namespace qm
