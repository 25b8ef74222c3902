#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// What rule compilation reads of the user's settings, asked anew for each job.
class RuleSettings {
public:
    virtual ~RuleSettings() = default;

    // "(1,2,17)": the numbers of the built-in rule languages switched on.
    virtual std::string activeLanguageRuleSet() const = 0;
    // The compiled rows that the profile switch of this name stands for
    // (the rule statistics); nothing when there is no statistic for it.
    virtual std::optional<std::int64_t> ruleStatistic(std::string_view switchName) const = 0;
};

} // namespace qm
