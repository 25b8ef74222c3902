#pragma once

#include "model/SWSharedCustomRule.h"
#include "model/SWSharedData.h"
#include "storage/SWDatabase.h"

#include <functional>
#include <optional>
#include <vector>

namespace qm {

class ParameterBinder;

// How a change of the status row ended: the store's result and, when it
// succeeded, the row as the change left it.
struct SharedDataChange {
    StoreResult result;
    std::optional<SWSharedData> sharedData;
};
// Changes a status row in place.
using SharedDataEdit = std::function<void(SWSharedData&)>;

// The store that the main application and the toolbar extension share:
// "shared_data" in the application group's folder ".Shared", made from the
// bundle template of that name. The table SharedData holds the one status
// row; SharedCustomRules the custom rules that the toolbar extension made and
// the main application has not taken over yet. Reads and writes run on the
// store's queue, each write in a transaction of its own that a failure rolls
// back.
class SWSharedDatabase : public SWDatabase {
public:
    // The process's store, made on first use.
    static SWSharedDatabase& sharedInstance();

    // Connects, putting the template in place when the file is missing or damaged.
    SWSharedDatabase();

    // Closes and connects again on the calling thread; not while another
    // operation of the store runs.
    void reconnectDatabase();
    // Whether both tables are there; a file without them is rebuilt.
    bool checkTables() override;

    // Inserts a status row, its addDate the current whole second.
    StoreResult addSharedDataDetails(const SWSharedData& data);
    // The status row (the last one read); nothing when there is none or the
    // query fails. A table of the older nine-column layout leaves
    // domainStatus and reload at their defaults.
    std::optional<SWSharedData> getSharedData();
    // Changes the status row where it is stored: in one transaction that
    // holds the store's write lock, `edit` gets the row as stored and changes
    // it, and only the columns whose values it changed are written, so that
    // what the other program wrote since the caller's last read stays.
    // Without a row, `missingRow` is stored first and changed; without one
    // the change fails as a read that found nothing. When the store is busy
    // past its time-out or a step fails, nothing is written (logged). `edit`
    // must not use this store, and changes the row from the row alone: the
    // other program waits for the lock while it runs, so what it needs from
    // elsewhere (another store, which an import may hold) is read before.
    [[nodiscard]] SharedDataChange
    changeSharedData(const SharedDataEdit& edit,
                     const std::optional<SWSharedData>& missingRow = std::nullopt);

    // Appends the rules, in order, in one transaction; addDate and modDate of
    // each row are the time of the call. Either all are stored or none (a
    // store busy past its time-out stores none).
    StoreResult addSharedCustomRulesDetails(const std::vector<SWSharedCustomRule>& rules);
    // The pending rules, newest first. Absent texts read as empty ones.
    // Nothing when the store cannot be read (logged), never taken for "no
    // rules".
    std::optional<std::vector<SWSharedCustomRule>> getSharedCustomRules();
    // Deletes every pending rule.
    StoreResult removeSharedCustomRulesDetails();
    // Saves the pending rules elsewhere and only then lets them go.
    using SavePendingRules = std::function<StoreResult(std::vector<SWSharedCustomRule>)>;
    // Takes the pending rules over: in one transaction that holds the
    // store's write lock, reads them, hands them to `save` (newest first; not
    // called when there are none) and deletes exactly those rows once `save`
    // succeeded. When the store is busy past its time-out, a step fails or
    // `save` fails, nothing is deleted and the rules stay pending for the
    // next turn; two takers never get one rule. `save` must not use this
    // store. Save's failure, the store's, or success.
    StoreResult takeOverSharedCustomRules(const SavePendingRules& save);

    static SWSharedData sharedDataFromRow(sqlite3_stmt* statement);
    static SWSharedCustomRule sharedCustomRuleFromRow(sqlite3_stmt* statement);

private:
    struct PendingRules {
        std::vector<SWSharedCustomRule> rules;
        std::vector<std::int64_t> rowIDs;
        // Whether every row was read.
        bool complete = false;
    };
    PendingRules readPendingRules();
    // The status row, read on the caller's turn.
    std::optional<SWSharedData> sharedDataInTurn();
    // changeSharedData() on the caller's turn, inside its transaction.
    SharedDataChange changeSharedDataInTurn(const SharedDataEdit& edit,
                                            const std::optional<SWSharedData>& missingRow);
    // Deletes the rows; the first failure stops it.
    StoreResult deleteRows(const std::vector<std::int64_t>& rowIDs);
    // The statement run once inside a transaction of its own, on the queue.
    StoreResult write(std::string_view sql, const std::function<void(ParameterBinder&)>& bind);
};

} // namespace qm
