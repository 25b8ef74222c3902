#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Judges rules (each one JSON object as text) one by one, in order: per rule
// none when WebKit takes it alone, else its message. Nothing when they could
// not be judged.
using RuleChecker = std::function<std::optional<std::vector<std::optional<std::string>>>(
    const std::vector<std::string>& rules)>;

// The browser's own judgement (quillmere-browser-host check): one run for all
// the rules. Blocks.
RuleChecker browserRuleChecker();

// The same for a batch of rules that go into a list, first through
// syntaxCheckedFirst: of the rules our syntax check cannot vouch for, when the
// browser compiles them as one list (one run), none can fail a list and each
// counts as taken; otherwise each is judged alone (a second run). Judging
// thousands of rules alone takes WebKit minutes; a list, seconds.
RuleChecker browserBatchRuleChecker();

// Whether our own syntax check vouches that the browser takes the rule (one
// JSON object as text) alone: an action of a known type, a selector only for
// "css-display-none" and in the subset of selectors the browser accepts, a
// trigger of a URL filter in the browser's subset of patterns, known resource
// and load types, and one website condition at most: lower-case host names
// ("if-domain", "unless-domain") or patterns of the URL filters' subset
// ("if-top-url", "unless-top-url"); nothing else. Any other rule is doubtful: the
// browser judges it.
bool syntaxVouchesForRule(std::string_view ruleText);

// Judges with `browser` only the rules syntaxVouchesForRule does not vouch
// for, in one call, and none when it vouches for all; those it vouches for
// count as taken. Nothing when the browser could not judge.
RuleChecker syntaxCheckedFirst(RuleChecker browser);

} // namespace qm
