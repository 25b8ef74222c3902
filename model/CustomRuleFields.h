#pragma once

#include "model/BlockerTypes.h"

#include <cstdint>
#include <utility>

namespace qm {

// The fields after the name that a custom rule and a custom rule pending in
// the shared store both carry, with the same types and defaults. The records
// derive from it.
class CustomRuleFields {
public:
    std::int64_t filterSensitive() const { return m_filterSensitive; }
    void setFilterSensitive(std::int64_t value) { m_filterSensitive = value; }
    double modDate() const { return m_modDate; }
    void setModDate(double value) { m_modDate = value; }
    std::int64_t regularExpression() const { return m_regularExpression; }
    void setRegularExpression(std::int64_t value) { m_regularExpression = value; }
    CustomRuleType ruleType() const { return m_ruleType; }
    void setRuleType(CustomRuleType value) { m_ruleType = value; }
    std::int64_t active() const { return m_active; }
    void setActive(std::int64_t value) { m_active = value; }
    const OptString& filterDomain() const { return m_filterDomain; }
    void setFilterDomain(OptString value) { m_filterDomain = std::move(value); }
    FilterInfo filterInfo() const { return m_filterInfo; }
    void setFilterInfo(FilterInfo value) { m_filterInfo = value; }

    // The seven fields alone, to give another record the same ones.
    const CustomRuleFields& customRuleFields() const { return *this; }
    void setCustomRuleFields(const CustomRuleFields& fields)
    {
        static_cast<CustomRuleFields&>(*this) = fields;
    }

protected:
    // Not sensitive, no regular expression, `ruleType` created, `active` 1,
    // `filterInfo` 1, `modDate` 0, no filter domain.
    CustomRuleFields() = default;
    CustomRuleFields(const CustomRuleFields&) = default;
    CustomRuleFields(CustomRuleFields&&) noexcept = default;
    CustomRuleFields& operator=(const CustomRuleFields&) = default;
    CustomRuleFields& operator=(CustomRuleFields&&) noexcept = default;
    ~CustomRuleFields() = default;

    std::int64_t m_filterSensitive = 0;
    double m_modDate = 0;
    std::int64_t m_regularExpression = 0;
    CustomRuleType m_ruleType = CustomRuleType::created;
    std::int64_t m_active = 1;
    OptString m_filterDomain;
    FilterInfo m_filterInfo = FilterInfo::contains;
};

} // namespace qm
