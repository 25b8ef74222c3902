#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {

// Content-blocker rule lists as JSON text from outside. Nesting deeper than
// `maxDepth` arrays and objects is refused.

// Whether the text is a JSON array whose first element is an object with the
// keys "action" and "trigger", the whole text well-formed. Reads the text as a
// stream of events: no tree of it is built.
bool isContentBlockerRuleList(std::string_view text, std::size_t maxDepth);

// The elements of the JSON array of the text, in order; nothing when the text
// is not well-formed JSON, not an array, or has more than `maxElements`.
std::optional<std::vector<nlohmann::json>>
ruleListElements(std::string_view text, std::size_t maxElements, std::size_t maxDepth);

} // namespace qm
