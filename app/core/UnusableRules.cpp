/*
 * Vets a batch of custom rules before they are stored, and words the alert about those it turns
 * off. Each active rule is first checked locally for overlong fields and unknown types. Those that
 * pass are rendered into browser rule text and sent to the checker in one call, whose answers line
 * up with the rendered rules by index. Every rule found unusable is switched off in place and
 * returned.
 */
#include "app/core/UnusableRules.h"

#include "model/ContentRuleSyntax.h"
#include "model/FormatSpecifiers.h"
#include "model/Localization.h"
#include "model/SWProfileRule.h"
#include "platform/Log.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace qm {
namespace {

// The rule object the list writer makes of the rule.
std::string browserRuleText(const CustomRule& rule)
{
    std::string text;
    SWProfileRule::initWithCustomRule(rule).appendSafariData2(text);
    return text;
}

std::string nameOf(const CustomRule& rule)
{
    return rule.ruleName().value_or("");
}

// The first of the rule's filter, selector and websites that is longer than
// any rule the browser takes, by its name; none when all are within the bound.
std::optional<std::string_view> overlongField(const CustomRule& rule)
{
    // A field exactly kMaxRuleFieldLength long passes; an absent field never counts.
    const auto tooLong = [](const OptString& text) {
        return text && text->size() > kMaxRuleFieldLength;
    };
    // Fields are tried in the order filter, selector, websites, so a rule with two overlong fields
    // names only the first.
    if (tooLong(rule.filter())) {
        return "filter";
    }
    if (tooLong(rule.selector())) {
        return "selector";
    }
    // The longest run between commas is the longest website.
    std::size_t run = 0;
    // With a bound of 10, "a.com,example-long.org" resets the run at the comma and fails at the
    // 11th character of the second website; absent domains give an empty loop.
    for (const char c : rule.domains() ? std::string_view(*rule.domains()) : "") {
        run = c == ',' ? 0 : run + 1;
        if (run > kMaxRuleFieldLength) {
            return "website";
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<CustomRulePtr> turnOffUnusableRules(const std::vector<CustomRulePtr>& rules,
                                                const RuleChecker& check)
{
    std::unordered_set<const CustomRule*> unusable;
    // judged and texts stay parallel, so the checker's answer at index i belongs to judged[i].
    std::vector<const CustomRule*> judged;
    std::vector<std::string> texts;
    for (const auto& rule : rules) {
        // Inactive rules are never checked and never returned.
        if (!isActive(*rule)) {
            continue;
        }
        if (const auto field = overlongField(*rule)) {
            platform::generalLog().error("The custom rule \"" + nameOf(*rule) + "\" has a " +
                                         std::string(*field) + " longer than " +
                                         std::to_string(kMaxRuleFieldLength) + " characters");
            unusable.insert(rule.get());
            continue;
        }
        if (!rule->hasKnownTypes()) {
            platform::generalLog().error("The custom rule \"" + nameOf(*rule) +
                                         "\" names a resource or load type the browser does not "
                                         "know");
            unusable.insert(rule.get());
            continue;
        }
        judged.push_back(rule.get());
        texts.push_back(browserRuleText(*rule));
    }
    if (!texts.empty()) {
        const auto checks = check(texts);
        // A missing or wrong-sized answer cannot be matched to rules, so only the locally rejected
        // rules are turned off.
        if (!checks || checks->size() != judged.size()) {
            platform::generalLog().error("The browser could not check " +
                                         std::to_string(judged.size()) +
                                         " custom rules; they are added as they are");
        } else {
            for (std::size_t index = 0; index < judged.size(); ++index) {
                if (const auto& refusal = (*checks)[index]) {
                    platform::generalLog().error("The browser refused the custom rule \"" +
                                                 nameOf(*judged[index]) + "\": " + *refusal);
                    unusable.insert(judged[index]);
                }
            }
        }
    }
    std::vector<CustomRulePtr> turnedOff;
    // Walking the original batch keeps its order; a rule pointer listed twice appears twice in the
    // result.
    for (const auto& rule : rules) {
        if (unusable.contains(rule.get())) {
            rule->setActive(0);
            turnedOff.push_back(rule);
        }
    }
    return turnedOff;
}

std::vector<CustomRulePtr> addedAlone(const std::vector<CustomRulePtr>& rules,
                                      const std::vector<CustomRulePtr>& added)
{
    // Membership is by pointer identity, not by rule contents; the result follows the order of
    // rules.
    const std::unordered_set<CustomRulePtr> stored(added.begin(), added.end());
    std::vector<CustomRulePtr> alone;
    std::ranges::copy_if(rules, std::back_inserter(alone),
                         [&](const CustomRulePtr& rule) { return stored.contains(rule); });
    return alone;
}

std::optional<std::string> rulesTurnedOffMessage(const std::vector<CustomRulePtr>& rules)
{
    if (rules.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    std::ranges::transform(rules, std::back_inserter(names),
                           [](const CustomRulePtr& rule) { return nameOf(*rule); });
    // One rule picks the singular format; the count and the names list then fill the first "%ld"
    // and "%@" in turn.
    std::string message =
        localizedString(rules.size() == 1 ? kRuleTurnedOffFormat : kRulesTurnedOffFormat);
    replaceFirst(message, "%ld", std::to_string(rules.size()));
    replaceFirst(message, "%@", namesList(names));
    return message;
}

} // namespace qm
