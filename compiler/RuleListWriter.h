#pragma once

#include <cstddef>
#include <string>

namespace qm {

class SWProfileDatabase;

// Writes a profile's content-blocker rule list from its compiled store into
// the application group. Stateless: the main application and the toolbar
// extension each run it in their own process.
class RuleListWriter {
public:
    RuleListWriter() = delete;

    // The store's rule list, at most `limit` rules, as
    // "profile_<ID>_unarchive.json" in the group folder ".Profiles".
    static void writeBlockerRules(const std::string& blockerProfileID,
                                  SWProfileDatabase& profileDatabase,
                                  std::size_t limit = blockerRulesLimit());

    // The most rules a list holds: 150,000 from macOS 11.5, else 50,000.
    static std::size_t blockerRulesLimit();
};

} // namespace qm
