#include "compiler/RuleChecker.h"

#include "model/ContentRuleSyntax.h"
#include "model/RuleKinds.h"
#include "model/SafariRuleText.h"
#include "platform/safari/BrowserHostClient.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <span>
#include <variant>

namespace qm {
namespace {

using Json = nlohmann::json;

// A member's value as far as the check reads it: a string, a bool, an array of
// strings, or anything else (a number, null, an object, any other array).
struct OtherValue {};
using Strings = std::vector<std::string>;
using Value = std::variant<OtherValue, std::string, bool, Strings>;
// The members of an action or a trigger, each key once with its last value,
// as a parsed JSON object keeps a repeated key.
using Members = std::vector<std::pair<std::string_view, Value>>;
// The key of the members whose keys neither has, all in one.
constexpr std::string_view kUnknownKey;

// The action and the trigger of a rule object; none when absent or no object.
struct RuleObject {
    std::optional<Members> action;
    std::optional<Members> trigger;
};

constexpr std::array<std::string_view, 2> kActionKeys = {safari_key::kType, safari_key::kSelector};
constexpr std::array<std::string_view, 8> kTriggerKeys = {
    safari_key::kUrlFilter,    safari_key::kUrlFilterIsCaseSensitive,
    safari_key::kResourceType, safari_key::kLoadType,
    safari_key::kIfDomain,     safari_key::kUnlessDomain,
    safari_key::kIfTopUrl,     safari_key::kUnlessTopUrl};

// Reads the text of a rule object from nlohmann::json::sax_parse's events into
// a RuleObject, without building the JSON. Ends the parse (false) at a text
// that is no object and at a key of the rule other than "action" and
// "trigger"; the content of a value the check does not read is passed over.
class RuleObjectReader {
public:
    const RuleObject& rule() const { return m_rule; }

    bool null() { return value(OtherValue{}); }
    bool boolean(bool flag) { return value(flag); }
    bool number_integer(Json::number_integer_t) { return value(OtherValue{}); }
    bool number_unsigned(Json::number_unsigned_t) { return value(OtherValue{}); }
    bool number_float(Json::number_float_t, const std::string&) { return value(OtherValue{}); }
    // Copied: moved out, the parser's buffer would grow anew for each string.
    bool string(std::string& text) { return value(text); }
    bool binary(Json::binary_t&) { return value(OtherValue{}); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& name)
    {
        return m_skipped > 0 || (m_depth == kInRule ? partKey(name) : memberKey(name));
    }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

private:
    // How deep the reader stands in what it reads; one deeper, in a member's
    // array.
    static constexpr int kOutside = 0;
    static constexpr int kInRule = 1;
    static constexpr int kInPart = 2; // the action or the trigger

    // The rule's "action" or "trigger", which the value that follows replaces.
    bool partKey(std::string_view name)
    {
        if (name == safari_key::kAction) {
            m_part = &m_rule.action;
            m_partKeys = kActionKeys;
        } else if (name == safari_key::kTrigger) {
            m_part = &m_rule.trigger;
            m_partKeys = kTriggerKeys;
        } else {
            return false;
        }
        m_part->reset();
        return true;
    }

    // A member of the action or the trigger, whose value replaces an earlier
    // one; a key neither has counts as kUnknownKey.
    bool memberKey(std::string_view name)
    {
        const auto known = std::ranges::find(m_partKeys, name);
        const auto key = known == m_partKeys.end() ? kUnknownKey : *known;
        auto& members = **m_part;
        const auto found = std::ranges::find(members, key, &Members::value_type::first);
        m_value = found != members.end() ? &found->second
                                         : &members.emplace_back(key, OtherValue{}).second;
        return true;
    }

    bool value(Value read)
    {
        if (m_skipped > 0 || m_depth == kInRule) { // an action or a trigger that is no object
            return true;
        }
        if (m_depth == kOutside) {
            return false;
        }
        if (m_depth == kInPart) {
            *m_value = std::move(read);
        } else {
            element(std::move(read));
        }
        return true;
    }

    // The member stays a list of strings while each element is a string.
    void element(Value read)
    {
        auto* list = std::get_if<Strings>(m_value);
        auto* text = std::get_if<std::string>(&read);
        if (list && text) {
            list->push_back(std::move(*text));
        } else {
            *m_value = OtherValue{};
        }
    }

    bool open(bool object)
    {
        if (m_skipped > 0) {
            ++m_skipped;
            return true;
        }
        switch (m_depth) {
        case kOutside:
            if (!object) {
                return false;
            }
            break;
        case kInRule:
            if (!object) {
                return skip();
            }
            m_part->emplace().reserve(m_partKeys.size() + 1); // each key, and kUnknownKey
            break;
        case kInPart:
            if (object) {
                return skipValue();
            }
            *m_value = Strings{};
            break;
        default: // in a member's array
            return skipValue();
        }
        ++m_depth;
        return true;
    }

    // Passes over a container whose content the check does not read.
    bool skip()
    {
        m_skipped = 1;
        return true;
    }

    // The same for the member's value, which is then no value the check takes.
    bool skipValue()
    {
        *m_value = OtherValue{};
        return skip();
    }

    bool close()
    {
        --(m_skipped > 0 ? m_skipped : m_depth);
        return true;
    }

    RuleObject m_rule;
    int m_depth = kOutside;
    // The containers open within a value the reader passes over.
    int m_skipped = 0;
    std::optional<Members>* m_part = nullptr;
    std::span<const std::string_view> m_partKeys;
    Value* m_value = nullptr;
};

const Value* valueOf(const Members& members, std::string_view key)
{
    const auto found = std::ranges::find(members, key, &Members::value_type::first);
    return found == members.end() ? nullptr : &found->second;
}

const std::string* stringOf(const Value* value)
{
    return value ? std::get_if<std::string>(value) : nullptr;
}

constexpr std::array<std::string_view, 5> kVouchedActionTypes = {
    "block", "block-cookies", "css-display-none", "ignore-previous-rules", "make-https"};

// A non-empty array whose every element is a string that `takes` accepts.
template <class Accepts> bool vouchedStrings(const Value& value, Accepts takes)
{
    const auto* list = std::get_if<Strings>(&value);
    return list && !list->empty() && std::ranges::all_of(*list, takes);
}

template <std::size_t Count>
bool vouchedKinds(const Value& value, const std::array<RuleKind, Count>& kinds)
{
    return vouchedStrings(value, [&](const std::string& name) {
        return std::ranges::any_of(kinds,
                                   [&](const RuleKind& kind) { return kind.stored == name; });
    });
}

bool vouchedAction(const Members& action)
{
    const auto* type = stringOf(valueOf(action, safari_key::kType));
    if (!type || std::ranges::find(kVouchedActionTypes, *type) == kVouchedActionTypes.end()) {
        return false;
    }
    // The type, and the selector for hiding; nothing else.
    const bool hides = *type == "css-display-none";
    if (action.size() != (hides ? 2u : 1u)) {
        return false;
    }
    const auto* selector = stringOf(valueOf(action, safari_key::kSelector));
    return !hides || (selector && !selectorError(*selector));
}

bool vouchedTriggerMember(std::string_view key, const Value& value)
{
    if (key == safari_key::kUrlFilter) {
        const auto* text = stringOf(&value);
        return text && !urlFilterError(*text);
    }
    if (key == safari_key::kUrlFilterIsCaseSensitive) {
        return std::holds_alternative<bool>(value);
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
constexpr std::array<std::string_view, 4> kWebsiteConditionKeys = {
    safari_key::kIfDomain, safari_key::kUnlessDomain, safari_key::kIfTopUrl,
    safari_key::kUnlessTopUrl};

bool vouchedTrigger(const Members& trigger)
{
    const auto websiteConditions =
        std::ranges::count_if(kWebsiteConditionKeys, [&](std::string_view key) {
            return valueOf(trigger, key) != nullptr;
        });
    return valueOf(trigger, safari_key::kUrlFilter) && websiteConditions <= 1 &&
           std::ranges::all_of(trigger, [](const auto& each) {
               return vouchedTriggerMember(each.first, each.second);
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
    RuleObjectReader reader;
    if (!Json::sax_parse(ruleText, &reader)) {
        return false;
    }
    const auto& rule = reader.rule();
    return rule.action && rule.trigger && vouchedAction(*rule.action) &&
           vouchedTrigger(*rule.trigger);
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
