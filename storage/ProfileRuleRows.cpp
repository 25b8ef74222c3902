/*
 * Collects the rows of a ProfileRules statement in one pass and hands them back grouped by action
 * and ordered by filter. keep is called once per stepped row. It drops rows whose action is not
 * among the given ones. For the rest it copies the five text columns back to back into m_texts and
 * records the row's index under its action. visitInOrder then stable-sorts each action's indices
 * with filterBefore and passes views into m_texts to the callback, so those views depend on this
 * object staying alive and unchanged.
 */
#include "storage/ProfileRuleRows.h"

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

// Room made for each expected row's texts, a little above the usual.
constexpr std::size_t kTextBytesPerRow = 160;
// Positions in the column order keep expects: action 0, selector 1, filter 2, resources 3, loads
// 4, domainType 5, domains 6, filterSensitive 7.
constexpr int kActionColumn = 0;
constexpr int kDomainTypeColumn = 5;
constexpr int kFilterSensitiveColumn = 7;
// The text columns, in the order of ProfileRuleRows::Text.
constexpr int kTextColumns[] = {1, 2, 3, 4, 6};

// Up to the first zero byte, as the store's text reader gives it.
std::string_view untilZero(std::string_view text)
{
    // find gives npos when there is no zero byte, and min then keeps the whole text. For "ab\0c"
    // it finds 2 and returns "ab".
    return text.substr(0, std::min(text.size(), text.find('\0')));
}

} // namespace

ProfileRuleRows::ProfileRuleRows(std::span<const BlockerAction> actions, std::size_t expectedRows)
    : m_actions(actions.begin(), actions.end())
    , m_rowsOfAction(actions.size())
{
    m_rows.reserve(expectedRows);
    // Rows store offsets into m_texts, not pointers, so a reallocation beyond this estimate moves
    // the bytes without breaking any row.
    m_texts.reserve(expectedRows * kTextBytesPerRow);
}

void ProfileRuleRows::keep(sqlite3_stmt* statement)
{
    // As "action=?" compares: a stored integer equal to the action's number.
    if (sqlite3_column_type(statement, kActionColumn) != SQLITE_INTEGER) {
        return;
    }
    const auto stored = sqlite3_column_int64(statement, kActionColumn);
    const auto place = std::find_if(m_actions.begin(), m_actions.end(), [&](BlockerAction action) {
        return rawValue(action) == stored;
    });
    if (place == m_actions.end()) {
        return;
    }
    Row row;
    const char* bytes[textCount] = {};
    for (std::size_t which = 0; which < textCount; ++which) {
        const int column = kTextColumns[which];
        // A NULL column gives a null pointer and is marked kNull, which keeps it apart from empty
        // text of size 0. sqlite3_column_bytes is called after sqlite3_column_text, so it counts
        // that text's bytes.
        bytes[which] = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        row.sizes[which] = bytes[which]
                               ? static_cast<std::uint32_t>(sqlite3_column_bytes(statement, column))
                               : kNull;
    }
    // NULL texts add no bytes, so each text starts where the previous non-NULL one ended.
    row.start = m_texts.size();
    for (std::size_t which = 0; which < textCount; ++which) {
        if (bytes[which]) {
            m_texts.append(bytes[which], row.sizes[which]);
        }
    }
    row.domainType = sqlite3_column_int(statement, kDomainTypeColumn);
    row.filterSensitive = sqlite3_column_int(statement, kFilterSensitiveColumn);
    // The index is taken before push_back, so it is the position the row is about to get in
    // m_rows.
    m_rowsOfAction[static_cast<std::size_t>(place - m_actions.begin())].push_back(
        static_cast<std::uint32_t>(m_rows.size()));
    m_rows.push_back(row);
}

std::string_view ProfileRuleRows::text(const Row& row, Text which) const
{
    std::size_t start = row.start;
    // The sizes before `which` are summed. With selector 3 bytes, filter NULL and resources 5,
    // loads starts at start+3+0+5 = start+8.
    for (std::size_t before = 0; before < which; ++before) {
        start += row.sizes[before] == kNull ? 0 : row.sizes[before];
    }
    return std::string_view(m_texts).substr(start,
                                            row.sizes[which] == kNull ? 0 : row.sizes[which]);
}

bool ProfileRuleRows::filterBefore(std::uint32_t left, std::uint32_t right) const
{
    const Row& first = m_rows[left];
    const Row& second = m_rows[right];
    const bool firstNull = first.sizes[filter] == kNull;
    const bool secondNull = second.sizes[filter] == kNull;
    if (firstNull || secondNull) {
        // Two NULL filters compare false both ways, so they count as equal and keep their read
        // order under stable_sort.
        return firstNull && !secondNull;
    }
    // Byte by byte, unsigned, the shorter first when one begins the other.
    return text(first, filter) < text(second, filter);
}

void ProfileRuleRows::visitInOrder(const std::function<void(const ProfileRuleView&)>& visit)
{
    for (std::size_t place = 0; place < m_actions.size(); ++place) {
        auto& rows = m_rowsOfAction[place];
        // The sort works on the stored indices in place, so a later call sorts lists that are
        // already in order.
        std::stable_sort(rows.begin(), rows.end(), [this](std::uint32_t left, std::uint32_t right) {
            return filterBefore(left, right);
        });
        for (const auto index : rows) {
            const Row& row = m_rows[index];
            visit({
                .action = m_actions[place],
                .selector = untilZero(text(row, selector)),
                .filter = untilZero(text(row, filter)),
                .resources = untilZero(text(row, resources)),
                .loads = untilZero(text(row, loads)),
                .domainType = static_cast<BlockerDomainType>(row.domainType),
                .domains = untilZero(text(row, domains)),
                .filterSensitive = row.filterSensitive,
            });
        }
    }
}

} // namespace qm
