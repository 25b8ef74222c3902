#include "compiler/RuleChecker.h"

#include "model/ContentRuleSyntax.h"
#include "model/RuleKinds.h"
#include "model/SafariRuleText.h"
#include "platform/safari/BrowserHostClient.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace qm {
namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 5> kVouchedActionTypes = {
    "block", "block-cookies", "css-display-none", "ignore-previous-rules", "make-https"};

// A non-empty array whose every element is a string that `takes` accepts.
template <class Accepts> bool vouchedStrings(const Json& value, Accepts takes)
{
    return value.is_array() && !value.empty() && std::ranges::all_of(value, [&](const Json& each) {
               return each.is_string() && takes(each.get_ref<const std::string&>());
           });
}

template <std::size_t Count>
bool vouchedKinds(const Json& value, const std::array<RuleKind, Count>& kinds)
{
    return vouchedStrings(value, [&](const std::string& name) {
        return std::ranges::any_of(kinds,
                                   [&](const RuleKind& kind) { return kind.stored == name; });
    });
}

bool vouchedAction(const Json& action)
{
    if (!action.is_object()) {
        return false;
    }
    const auto type = action.find(safari_key::kType);
    if (type == action.end() || !type->is_string() ||
        std::ranges::find(kVouchedActionTypes, type->get_ref<const std::string&>()) ==
            kVouchedActionTypes.end()) {
        return false;
    }
    const bool hides = *type == "css-display-none";
    const auto selector = action.find(safari_key::kSelector);
    if (hides != (selector != action.end())) {
        return false;
    }
    return action.size() == (hides ? 2u : 1u) &&
           (!hides ||
            (selector->is_string() && !selectorError(selector->get_ref<const std::string&>())));
}

bool vouchedTriggerMember(const std::string& key, const Json& value)
{
    if (key == safari_key::kUrlFilter) {
        return value.is_string() && !urlFilterError(value.get_ref<const std::string&>());
    }
    if (key == safari_key::kUrlFilterIsCaseSensitive) {
        return value.is_boolean();
    }
    if (key == safari_key::kResourceType) {
        return vouchedKinds(value, kResourceKinds);
    }
    if (key == safari_key::kLoadType) {
        return vouchedKinds(value, kLoadKinds);
    }
    if (key == safari_key::kIfDomain || key == safari_key::kUnlessDomain) {
        return vouchedStrings(value, [](const std::string& entry) { return !websiteError(entry); });
    }
    if (key == safari_key::kIfTopUrl || key == safari_key::kUnlessTopUrl) {
        return vouchedStrings(value,
                              [](const std::string& entry) { return !urlFilterError(entry); });
    }
    return false;
}

// The website conditions: the browser takes one at most.
constexpr std::array<const char*, 4> kWebsiteConditionKeys = {
    safari_key::kIfDomain, safari_key::kUnlessDomain, safari_key::kIfTopUrl,
    safari_key::kUnlessTopUrl};

bool vouchedTrigger(const Json& trigger)
{
    return trigger.is_object() && trigger.contains(safari_key::kUrlFilter) &&
           std::ranges::count_if(kWebsiteConditionKeys,
                                 [&](const char* key) { return trigger.contains(key); }) <= 1 &&
           std::ranges::all_of(trigger.items(), [](const auto& member) {
               return vouchedTriggerMember(member.key(), member.value());
           });
}

} // namespace

RuleChecker browserRuleChecker()
{
    return [](const std::vector<std::string>& rules) {
        return platform::browser_host::checkRulesAlone(rules);
    };
}

RuleChecker browserBatchRuleChecker()
{
    return syntaxCheckedFirst([](const std::vector<std::string>& rules) {
        if (platform::browser_host::compilesAsOneList(rules)) {
            return std::optional(std::vector<std::optional<std::string>>(rules.size()));
        }
        return platform::browser_host::checkRulesAlone(rules);
    });
}

bool syntaxVouchesForRule(std::string_view ruleText)
{
    const auto rule = Json::parse(ruleText, nullptr, false);
    return rule.is_object() && rule.size() == 2 && rule.contains(safari_key::kAction) &&
           rule.contains(safari_key::kTrigger) && vouchedAction(rule[safari_key::kAction]) &&
           vouchedTrigger(rule[safari_key::kTrigger]);
}

RuleChecker syntaxCheckedFirst(RuleChecker browser)
{
    return [browser = std::move(browser)](const std::vector<std::string>& rules)
               -> std::optional<std::vector<std::optional<std::string>>> {
        std::vector<std::optional<std::string>> checks(rules.size());
        std::vector<std::size_t> doubtful;
        std::vector<std::string> doubtfulRules;
        for (std::size_t index = 0; index < rules.size(); ++index) {
            if (!syntaxVouchesForRule(rules[index])) {
                doubtful.push_back(index);
                doubtfulRules.push_back(rules[index]);
            }
        }
        if (doubtful.empty()) {
            return checks;
        }
        auto judged = browser(doubtfulRules);
        if (!judged || judged->size() != doubtful.size()) {
            return std::nullopt;
        }
        for (std::size_t index = 0; index < doubtful.size(); ++index) {
            checks[doubtful[index]] = std::move((*judged)[index]);
        }
        return checks;
    };
}

} // namespace qm
