#pragma once

#include "tools/rules-db/RuleRow.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qm {

struct RulesDatabaseBuild {
    std::vector<RuleRow> rules;      // the rules written, in table order
    std::vector<std::string> errors; // every fault found; nothing was written when any
};

// Reads every rule source (in file-name order), checks each rule and the
// whole set, and writes the rules database to `output` when nothing is wrong.
// With a fault `output` is left as it was.
RulesDatabaseBuild buildRulesDatabase(std::vector<std::filesystem::path> sources,
                                      const std::filesystem::path& output);

} // namespace qm
