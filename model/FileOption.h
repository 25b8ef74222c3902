#pragma once

#include <cstdint>

namespace qm {

// What an export file holds. Carried as the bare integer: other values pass
// unchanged, and the list operations answer them with empty lists.
enum class FileOption : std::int64_t {
    profileWithCustomRules = 1, // export file of a profile and its rules
    customRules = 2,            // export file of rules: their rule records
    contentBlockerList = 3,     // the rules as a content-blocker rule list (JSON)
};

} // namespace qm
