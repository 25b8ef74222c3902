#pragma once

#include "tools/rules-db/RuleRow.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The rules of one source file, or the messages of its faults
// ("file:line: message", or "file: message" for the file name).
struct ParsedRuleSource {
    std::vector<RuleRow> rules;
    std::vector<std::string> errors;
};

// Reads the text of the rule source `file` (the path as messages show it).
// The file name, <family>.<language>.rules, gives every rule its family
// (ads, tracking, social, banners) and rule language; the format is described
// in resources/rules/README.md.
ParsedRuleSource parseRuleSource(const std::string& file, std::string_view text);

} // namespace qm
