#pragma once

#include "platform/Error.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

class SWProfileDatabase;

// Why a profile's rule list was not written; the file of an earlier run stays.
enum class RuleListError : long {
    notMade = 1,    // the rules could not be read or serialised
    notWritten = 2, // the file could not be replaced (a full disk, a read-only folder)
};
inline constexpr std::string_view kRuleListErrorDomain = "QuillmereRuleListErrorDomain";
platform::Error ruleListError(RuleListError error);

// Writes a profile's content-blocker rule list from its compiled store into
// the application group. Stateless: the main application and the toolbar
// extension each run it in their own process.
class RuleListWriter {
public:
    RuleListWriter() = delete;

    // The store's rule list, at most `limit` rules, as
    // "profile_<ID>_unarchive.json" in the group folder ".Profiles"; the
    // error (a RuleListError) when the list is not on disk. A store that
    // cannot be read leaves the file as it was.
    [[nodiscard]] static std::optional<platform::Error>
    writeBlockerRules(const std::string& blockerProfileID, SWProfileDatabase& profileDatabase,
                      std::size_t limit = blockerRulesLimit());

    // The list writeBlockerRules writes, as text, and how many rules it
    // holds (0 for the placeholder list); nothing when the store cannot be
    // read.
    struct RuleList {
        std::string text;
        std::size_t count = 0;
    };
    [[nodiscard]] static std::optional<RuleList>
    makeRuleList(SWProfileDatabase& profileDatabase, std::size_t limit = blockerRulesLimit());
    // The list of a store without rules: the placeholder.
    static RuleList emptyRuleList();

    // The most rules a list holds: 150,000 from macOS 11.5, else 50,000.
    static std::size_t blockerRulesLimit();
};

} // namespace qm
