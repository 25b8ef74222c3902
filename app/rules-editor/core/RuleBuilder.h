#pragma once

#include "app/rules-editor/core/RuleFault.h"
#include "model/CustomRule.h"

#include <string>
#include <variant>
#include <vector>

namespace qm {

// What the rule form holds when its button is pressed.
struct RuleFormInput {
    // The rule being edited (edit mode); null for a new rule of `action`.
    CustomRulePtr editedRule;
    BlockerAction action = BlockerAction::blockContent;
    std::string blockerProfileID;

    std::string name;
    std::string filterText;
    std::string selectorText;
    // The chosen format of a plain filter (contains, starts with, ends with).
    FilterInfo filterFormat = FilterInfo::contains;
    bool regularExpression = false;
    bool caseSensitive = false;
    // The titles of the checked type cells, as the interface shows them.
    std::vector<std::string> checkedResources;
    std::vector<std::string> checkedLoads;
    BlockerDomainType domainType = BlockerDomainType::allWebsites;
    // The website entries as stored.
    std::vector<std::string> domains;
    // The interface runs right to left (its default name is the Arabic one).
    bool rightToLeft = false;
};

// The rule the input makes, or the first fault found in it.
using RuleBuildResult = std::variant<CustomRulePtr, RuleFault>;

// Turns the form's input into a new rule (or a changed copy of the edited
// one), checking its filter and selector in a fixed order; the first fault
// wins. Neither stores nor compiles anything.
RuleBuildResult buildRule(const RuleFormInput& input);

// Whether a new rule applies to every address and every resource type, so
// that the form confirms it before storing it: a block, hide, strip-cookies
// or allow-content rule that is no regular expression, whose filter is ".*"
// and that names no resource type.
bool asksRuleAlert(const CustomRule& rule);

// A typed URL ("https://example.com/path") as a filter: the host, IDNA-encoded,
// and the path, escaped after the pattern that matches any scheme and
// subdomain; user, port, query and fragment are dropped. Nothing when the
// text has no scheme and host.
std::optional<std::string> urlFilter(std::string_view text);

// The rules' English messages, in the order they are tested.
namespace rule_messages {
inline constexpr const char* kEmptyFilter = "The filter can't be empty.";
inline constexpr const char* kSpaces = "The filter can't have spaces.";
inline constexpr const char* kUseRegularExpression = "Set the filter format to regular expression.";
inline constexpr const char* kNonAsciiFilter = "The filter can't have non-ASCII characters.";
inline constexpr const char* kPipe = "The pipe symbol is not allowed.";
inline constexpr const char* kInvalidRegularExpression = "The regular expression is incorrect.";
inline constexpr const char* kNonAsciiSelector = "The selector can't have non-ASCII characters.";
} // namespace rule_messages

// The default name as the Arabic interface shows it.
inline constexpr std::string_view kArabicNewRuleName = "قاعدة مخصصة جديدة";

} // namespace qm
