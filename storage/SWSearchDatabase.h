#pragma once

#include "model/CustomRuleSearch.h"
#include "storage/SWDatabase.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qm {

// The full-text index of the custom rules: the file "search" in
// Documents/.Data, one row (content, blockerProfileID, ruleID) per rule in
// the FTS4 table CustomRulesSearch. The callers keep one row per rule.
//
// Queries run synchronously on queue() and must not be called from inside
// it. Writes run on the caller's thread: call them inside a block on
// queue(), between beginTransaction() and commitTransaction(). Failures are
// logged and returned (the first of a batch, which goes on after an element
// that fails); the caller's transaction rolls back on them. The writes by
// rule run as one statement over all the rules.
//
// One identifier is matched with the full-text index, as a quoted phrase so
// that no identifier acts as query syntax, and then compared exactly; the
// writes by rule compare the staged identifiers exactly. An identifier
// reaches only its own rows.
class SWSearchDatabase : public SWDatabase {
public:
    // What the callers log when a write by rule fails.
    static constexpr std::string_view kUpdateFailed = "Updating search failed";
    static constexpr std::string_view kRemovalFailed = "Removing from search failed";
    // Logs `failure` to the general log unless the write went through.
    static void reportWrite(const StoreResult& written, std::string_view failure);

    static SWSearchDatabase& sharedInstance();

    // Opens (or makes from the template) Documents/.Data/search. Writes
    // behind that an earlier process left unfinished (it was killed) make
    // the store count as restored, so that the start fills the rows again.
    SWSearchDatabase();
    // Waits for the writes behind.
    ~SWSearchDatabase() override;
    SWSearchDatabase(const SWSearchDatabase&) = delete;
    SWSearchDatabase& operator=(const SWSearchDatabase&) = delete;

    bool checkTables() override;

    // The rows matching a full-text query, in the index's order: every
    // space-separated term must occur in some column. A query that is not
    // valid full-text syntax (an unbalanced quote) finds nothing.
    std::vector<CustomRuleSearch> searchCustomRulesSearch(std::string_view query);
    // The rows of a profile.
    std::vector<CustomRuleSearch> getCustomRulesSearch(std::string_view blockerProfileID);

    // One new row per record; absent texts are written as the empty string.
    StoreResult addCustomRulesSearch(const std::vector<CustomRuleSearch>& rows);
    // Each record's content into the rows of its ruleID (the last record of
    // a rule wins). A record without a ruleID changes nothing.
    StoreResult updateCustomRulesSearch(const std::vector<CustomRuleSearch>& rows);
    // Leaves the profile's rows as removing them and adding `rows` would, but
    // writes only the rows that differ (a row already as given keeps its
    // place). When the rows cannot be read it removes and adds them all.
    StoreResult replaceCustomRulesSearch(std::string_view blockerProfileID,
                                         const std::vector<CustomRuleSearch>& rows);
    // The rows of the rules; an empty identifier names none.
    StoreResult removeSpecificCustomRulesSearch(const std::vector<std::string>& ruleIDs);
    // The rows of one rule, in one statement.
    StoreResult removeCustomRuleSearch(std::string_view ruleID);
    StoreResult
    removeCustomRulesSearchByBlockerProfileIDs(const std::vector<std::string>& blockerProfileIDs);
    // Empties the table.
    StoreResult removeAllCustomRulesSearch();

    // Runs `writes` in one transaction on a thread of its own and returns
    // once that thread holds queue(): whatever uses the store afterwards, a
    // query included, comes after the writes. Large writes leave their
    // caller's turn on another store this way. Not to be called on queue().
    // Writes that fail are rolled back and logged, and the mark of unfinished
    // writes stays, so that the next start fills the rows again.
    void writeBehind(std::function<StoreResult()> writes);
    // Returns once the writes behind have ended (before the process quits).
    void waitForWritesBehind();
    // Every profile's rows were filled again: no longer restored, and
    // unfinished writes behind of earlier processes are forgotten.
    void markRefilled();

    // A new record from the row the statement is on; NULL reads as "".
    static CustomRuleSearch customRuleSearchFromRow(sqlite3_stmt* statement);

private:
    // Present from the start of writes behind to their commit.
    std::filesystem::path unfinishedMarker() const;
    void removeUnfinishedMarker() const;

    std::mutex m_writerMutex;
    std::thread m_writer;
};

} // namespace qm
