#pragma once

#include "tools/rules-db/RuleRow.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// Writes `rules`, in order, as the only table `Rules` of a new SQLite file at
// `output`: built in a temporary file beside it and renamed over it, so
// `output` is either the old file or the complete new one. The same rules
// give the same bytes. Returns the fault, if any.
std::optional<std::string> writeRulesDatabase(const std::filesystem::path& output,
                                              const std::vector<RuleRow>& rules);

} // namespace qm
