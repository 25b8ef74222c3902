#pragma once

#include "model/RuleBody.h"

#include <cstdint>
#include <string>
#include <utility>

namespace qm {

// One built-in rule: a row of the built-in rules store, read by the rule
// compiler. Shared by reference (std::shared_ptr); a rule is only ever the same
// rule as itself, so it is neither copied nor compared.
class SWRule : public RuleBody {
public:
    SWRule() = default;
    SWRule(const SWRule&) = delete;
    SWRule& operator=(const SWRule&) = delete;

    const std::string& ruleID() const { return m_ruleID; }
    void setRuleID(std::string ruleID) { m_ruleID = std::move(ruleID); }

    std::int64_t addDate() const { return m_addDate; }
    void setAddDate(std::int64_t addDate) { m_addDate = addDate; }

    std::int64_t language() const { return m_language; }
    void setLanguage(std::int64_t language) { m_language = language; }

    std::int64_t filterSensitive() const { return m_filterSensitive; }
    void setFilterSensitive(std::int64_t filterSensitive) { m_filterSensitive = filterSensitive; }

    std::int64_t version() const { return m_version; }
    void setVersion(std::int64_t version) { m_version = version; }

private:
    std::string m_ruleID;
    std::int64_t m_addDate = 0;
    std::int64_t m_language = 0;
    std::int64_t m_filterSensitive = 0;
    std::int64_t m_version = 0;
};

} // namespace qm
