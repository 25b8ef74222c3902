#pragma once

#include "compiler/RuleChecker.h"
#include "compiler/SWDataElement.h"

#include <cstddef>
#include <vector>

namespace qm {

// A selector longer than this is refused before WebKit sees it.
inline constexpr std::size_t kMaxPickSelectorLength = 1024;

// The picked elements whose rules WebKit takes, in order. An element whose
// selector is too long, that makes no rule, or whose rule WebKit refuses is
// dropped and logged with the page's host and the reason; when the rules
// cannot be judged at all, every element is.
std::vector<SWDataElement> checkedPicks(const std::vector<SWDataElement>& elements,
                                        const RuleChecker& check);

} // namespace qm
