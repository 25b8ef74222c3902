#pragma once

#include "compiler/SWDataElement.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// A selector longer than this is refused before WebKit sees it.
inline constexpr std::size_t kMaxPickSelectorLength = 1024;

// Judges rules (each one JSON object as text) one by one, in order: per rule
// none when WebKit takes it alone, else its message. Nothing when they could
// not be judged.
using RuleChecker = std::function<std::optional<std::vector<std::optional<std::string>>>(
    const std::vector<std::string>& rules)>;

// The browser's own judgement (quillmere-browser-host check). Blocks.
RuleChecker browserRuleChecker();

// The picked elements whose rules WebKit takes, in order. An element whose
// selector is too long, that makes no rule, or whose rule WebKit refuses is
// dropped and logged with the page's host and the reason; when the rules
// cannot be judged at all, every element is.
std::vector<SWDataElement> checkedPicks(const std::vector<SWDataElement>& elements,
                                        const RuleChecker& check);

} // namespace qm
