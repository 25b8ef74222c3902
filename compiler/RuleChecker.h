#pragma once

#include <functional>
#include <optional>
#include <string>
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

// The same for a batch of rules that go into a list: when the browser
// compiles the batch as one list (one run), none of its rules can fail a list
// and each counts as taken; otherwise each is judged alone (a second run).
// Judging thousands of rules alone takes WebKit minutes; a list, seconds.
RuleChecker browserBatchRuleChecker();

} // namespace qm
