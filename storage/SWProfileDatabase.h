#pragma once

#include "model/SWProfileRule.h"
#include "storage/SWDatabase.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qm {

// The compiled rules of one profile: the store "profile_<identifier>_data" in
// the application group's folder ".Profiles", made from the bundle template
// "profiles" when missing. One object per job; its statements run on the
// calling thread, so one object is used from one thread at a time. Several
// objects (in one or both programs) may have the same file open.
//
// Text columns read back as text: an absent text is stored as NULL and read
// as the empty string.
class SWProfileDatabase : public SWDatabase {
public:
    // Connects to the profile's store. An identifier that is not made of
    // [A-Za-z0-9_-] is refused with a log line: nothing is opened and every
    // statement fails.
    explicit SWProfileDatabase(std::string_view blockerProfileID);

    // Writes run in one transaction (removeProfileRules and
    // removeAllProfileRules are one statement): a failure rolls it back, so
    // the store keeps its old rows, and is returned.

    // Inserts one row per rule, in order, in one transaction.
    StoreResult addProfileRules(const std::vector<SWProfileRule>& rules);
    // Deletes every row and inserts one per rule, in one transaction, so a
    // reader sees the old rows or the new ones. When the delete fails nothing
    // is inserted.
    StoreResult replaceAllProfileRules(const std::vector<SWProfileRule>& rules);
    // The rows of the action, ordered by filter (NULL first); nothing when
    // the store cannot be read (busy, damaged), so that a writer never takes
    // a failed read for an empty one.
    std::optional<std::vector<SWProfileRule>> getProfileRulesByAction(BlockerAction action);
    // Calls `visit` with each row of the actions, the actions in the order
    // given and each one's rows in getProfileRulesByAction's order, as views
    // that last until it returns. The table is read once. Whether every row
    // was read: false when the store cannot be read (nothing is visited).
    // `expectedRows` (the caller's count, when it has one) makes room for the
    // rows at once.
    [[nodiscard]] bool
    visitProfileRulesByActions(std::span<const BlockerAction> actions,
                               const std::function<void(const ProfileRuleView&)>& visit,
                               std::size_t expectedRows = 0);
    // Every row, in no set order; nothing when the store cannot be read.
    std::optional<std::vector<SWProfileRule>> readAllProfileRules();
    std::vector<SWProfileRule> getProfileRulesByActionBlocker(BlockerAction action,
                                                              BlockerType blocker);
    // The rows of a built-in rule group (1 to 7), ordered by action and
    // filter; empty for another group.
    std::vector<SWProfileRule> getProfileRulesByGroup(int group);
    // The number of rows; nothing when the store cannot be read.
    std::optional<std::int64_t> getProfileRulesCount();
    // For each rule, overwrites every row with its ruleID; in one transaction.
    StoreResult updateProfileRules(const std::vector<SWProfileRule>& rules);
    // Deletes the rows of the triple; no transaction.
    StoreResult removeProfileRules(BlockerType blocker, BlockerAction blockerAction,
                                   std::string_view ruleID);
    // Deletes the rows of each rule's triple, in one transaction.
    StoreResult removeProfileRulesCustom(const std::vector<SWProfileRule>& rules);
    StoreResult removeAllProfileRules();

    // Whether the table ProfileRules is there.
    bool checkTables() override;
    // The template "profiles" copied in under the store's file name.
    void addDatabase() override;

    static SWProfileRule profileRuleFromRow(sqlite3_stmt* statement);

private:
    // The statement prepared once and run for each rule, in one transaction
    // that a failed step rolls back.
    template <typename Bind>
    StoreResult runInTransaction(std::string_view sql, const std::vector<SWProfileRule>& rules,
                                 const Bind& bind);

    // A refused identifier has no store: reading it finds nothing, not a failure.
    bool m_identifierRefused = false;
};

} // namespace qm
