#pragma once

#include "model/CustomRule.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qmtest {

// The fields of a custom rule that its content-blocker rule object is made of.
struct SafariRuleFields {
    std::int64_t action = 1;
    qm::OptString selector{};
    qm::OptString filter{};
    qm::OptString resources{};
    qm::OptString loads{};
    qm::OptString domains{};
    std::int64_t domainType = 1;
    std::int64_t filterSensitive = 0;
};

struct GoldenRule {
    std::string name;
    SafariRuleFields fields;
};

qm::CustomRule makeRule(const SafariRuleFields& fields);

// The golden rules of each form. Their rule objects, in this order, are the
// lists in the fixture files, and the browser accepts each list.
const std::vector<GoldenRule>& topUrlGoldenRules();
const std::vector<GoldenRule>& domainListGoldenRules();
inline constexpr char kTopUrlFixture[] = "custom-rules-top-url.json";
inline constexpr char kDomainListFixture[] = "custom-rules-domain-list.json";

// Golden rules whose rule objects the browser does not take, each with the
// browser's message.
struct RejectedGoldenRule {
    std::string name;
    SafariRuleFields fields;
    std::string object; // the top-URL rule object, as JSON text
    std::string browserError;
};
const std::vector<RejectedGoldenRule>& browserRejectedGoldenRules();

nlohmann::json readFixture(const std::string& name);

} // namespace qmtest
