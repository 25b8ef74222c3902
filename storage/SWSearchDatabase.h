#pragma once

#include "model/CustomRuleSearch.h"
#include "storage/SWDatabase.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The full-text index of the custom rules: the file "search" in
// Documents/.Data, one row (content, blockerProfileID, ruleID) per rule in
// the FTS4 table CustomRulesSearch. The callers keep one row per rule.
//
// Queries run synchronously on queue() and must not be called from inside
// it. Writes run on the caller's thread: call them inside a block on
// queue(), between beginTransaction() and commitTransaction(). Failures are
// logged and swallowed; a batch goes on after an element that fails.
//
// Identifiers are matched with the full-text index, as a quoted phrase so
// that no identifier acts as query syntax, and then compared exactly, so
// an identifier reaches only its own rows.
class SWSearchDatabase : public SWDatabase {
public:
    static SWSearchDatabase& sharedInstance();

    // Opens (or makes from the template) Documents/.Data/search.
    SWSearchDatabase();

    bool checkTables() override;

    // The rows matching a full-text query, in the index's order: every
    // space-separated term must occur in some column. A query that is not
    // valid full-text syntax (an unbalanced quote) finds nothing.
    std::vector<CustomRuleSearch> searchCustomRulesSearch(std::string_view query);
    // The rows of a profile.
    std::vector<CustomRuleSearch> getCustomRulesSearch(std::string_view blockerProfileID);

    // One new row per record; absent texts are written as the empty string.
    void addCustomRulesSearch(const std::vector<CustomRuleSearch>& rows);
    // Each record's content into the rows of its ruleID.
    void updateCustomRulesSearch(const std::vector<CustomRuleSearch>& rows);
    void removeSpecificCustomRulesSearch(const std::vector<std::string>& ruleIDs);
    // The rows of one rule, in one statement.
    void removeCustomRuleSearch(std::string_view ruleID);
    void
    removeCustomRulesSearchByBlockerProfileIDs(const std::vector<std::string>& blockerProfileIDs);
    // Empties the table.
    void removeAllCustomRulesSearch();

    // A new record from the row the statement is on; NULL reads as "".
    static CustomRuleSearch customRuleSearchFromRow(sqlite3_stmt* statement);
};

} // namespace qm
