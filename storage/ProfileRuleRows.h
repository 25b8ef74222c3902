#pragma once

#include "model/SafariRuleWriter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The rows of some actions read from ProfileRules in one pass, their texts
// kept in one buffer, and handed out action by action, each action's rows
// in the order "WHERE action=? ORDER BY filter" gives them: NULL first, then
// by the filter's bytes, rows of the same filter in the order they were read.
// One pass and one sort of each action's rows instead of a query (a full
// scan and a sort) per action.
class ProfileRuleRows {
public:
    // Room is made for `expectedRows` rows.
    ProfileRuleRows(std::span<const BlockerAction> actions, std::size_t expectedRows);

    // Keeps the row the statement is on when its action is one of the
    // actions. Columns: action, selector, filter, resources, loads,
    // domainType, domains, filterSensitive.
    void keep(sqlite3_stmt* statement);
    // Calls `visit` with each kept row, as views that last as long as this
    // object: the actions in the order given, each action's rows by filter.
    void visitInOrder(const std::function<void(const ProfileRuleView&)>& visit);

private:
    enum Text : std::size_t { selector, filter, resources, loads, domains, textCount };
    static constexpr std::uint32_t kNull = UINT32_MAX;

    struct Row {
        std::size_t start = 0; // of its texts in m_texts, one after another
        std::uint32_t sizes[textCount] = {};
        std::int32_t domainType = 0;
        std::int32_t filterSensitive = 0;
    };

    std::string_view text(const Row& row, Text which) const;
    // The filter's stored bytes (zero bytes included), as the query sorts them.
    bool filterBefore(std::uint32_t left, std::uint32_t right) const;

    std::vector<BlockerAction> m_actions;
    // The kept rows of each action, by its place in m_actions.
    std::vector<std::vector<std::uint32_t>> m_rowsOfAction;
    std::vector<Row> m_rows;
    std::string m_texts;
};

} // namespace qm
