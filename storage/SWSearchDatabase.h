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

    // Opens (or makes from the template) Documents/.Data/search; its
    // integrity check waits for checkIntegrity() or the first write. Writes
    // behind that an earlier process left unfinished (it was killed) make
    // the store count as restored, so that the start fills the rows again.
    SWSearchDatabase();
    // Waits for the writes behind.
    ~SWSearchDatabase() override;
    SWSearchDatabase(const SWSearchDatabase&) = delete;
    SWSearchDatabase& operator=(const SWSearchDatabase&) = delete;

    // Whether the full-text table is there; a file without the identifier
    // table that searches read gets it first, filled from the rows. A file
    // that cannot get it fails the check.
    bool checkTables() override;

    // The rows matching a full-text query, in the index's order: every
    // space-separated term must occur in some column. A query that is not
    // valid full-text syntax (an unbalanced quote) finds nothing.
    std::vector<CustomRuleSearch> searchCustomRulesSearch(std::string_view query);
    // The ruleIDs of the matching rows of one profile, in the index's order,
    // read without the rows' text.
    std::vector<std::string> searchCustomRuleIDs(std::string_view query,
                                                 std::string_view blockerProfileID);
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
    // The rows of every profile but these (left by profiles removed while
    // their rows were being removed).
    StoreResult removeCustomRulesSearchOfOtherBlockerProfiles(
        const std::vector<std::string>& blockerProfileIDs);
    // Empties the table.
    StoreResult removeAllCustomRulesSearch();

    // The mark that the rows may lag the profile store: the file
    // "search-unfinished" beside the store. A store opened while it is there
    // counts as restored, so that the start fills the rows again. Whoever
    // writes rows in step with a profile-store commit of another transaction
    // takes it before that commit and holds it until the rows are committed
    // (runFollowingTransaction()): a process killed in between leaves it.
    // Marks are counted; the file goes with the last one, unless a marked
    // write did not commit.
    class UnfinishedMark {
    public:
        UnfinishedMark(UnfinishedMark&& other) noexcept;
        UnfinishedMark& operator=(UnfinishedMark&&) = delete;
        ~UnfinishedMark();

    private:
        friend class SWSearchDatabase;
        explicit UnfinishedMark(SWSearchDatabase& store);

        SWSearchDatabase* m_store;
    };
    [[nodiscard]] UnfinishedMark markUnfinished();
    // Runs `writes` of rows that follow a profile-store commit in one
    // transaction, as runTransaction() does, on the caller's thread inside a
    // block on queue(). When they fail (rolled back) or do not commit, the
    // rows stay marked unfinished until markRefilled().
    StoreResult runFollowingTransaction(const std::function<StoreResult()>& writes);

    // Posted on the default centre (object: the store, on the writer's
    // thread) when writes behind failed.
    static constexpr std::string_view kWriteBehindFailed = "searchWriteBehindFailed";
    // Runs `writes` in one transaction on a thread of its own, under a mark,
    // and returns once that thread holds queue(): whatever uses the store
    // afterwards, a query included, comes after the writes. Large writes
    // leave their caller's turn on another store this way. Not to be called
    // on queue(). Writes that fail are rolled back, logged and posted
    // (kWriteBehindFailed), and the mark stays, so that the next start fills
    // the rows again.
    void writeBehind(std::function<StoreResult()> writes);
    // Returns once the writes behind have ended (before the process quits).
    void waitForWritesBehind();
    // Every profile's rows were filled again: no longer restored, and marks
    // of earlier processes and of writes that did not commit are forgotten.
    // Whether the mark's file is gone (or stays only for a mark held now); a
    // failure is logged.
    [[nodiscard]] bool markRefilled();

    // A new record from the row the statement is on; NULL reads as "".
    static CustomRuleSearch customRuleSearchFromRow(sqlite3_stmt* statement);

private:
    // Makes the identifier table from the rows, in one transaction, on
    // queue(); whether it is there.
    bool addIdentifierTable();
    std::filesystem::path unfinishedMarker() const;
    // Whether the file is gone; a failure is logged.
    bool removeUnfinishedMarker() const;
    void releaseMark();

    std::mutex m_markMutex;
    // The marks held, and whether the file stays when none is.
    int m_marks = 0;
    bool m_markKept = false;
    std::mutex m_writerMutex;
    std::thread m_writer;
};

} // namespace qm
