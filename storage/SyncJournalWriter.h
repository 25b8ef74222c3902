#pragma once

#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/SyncRecordOperation.h"
#include "storage/SWCloudDatabase.h"

#include <string>
#include <vector>

namespace qm {

// Writes the sync journal's records of changed and deleted profiles and
// custom rules. Each call first looks every item's record up (each lookup
// takes the journal's turn by itself), then takes one journal turn with one
// transaction: items without a record get a new one (addDate and modDate
// stamped now), items with one have it rewritten with the new operation and
// copy (modDate now, processing 0), so one row per item is kept. An empty
// list gives an empty transaction. Call it from outside the journal's turn.
class SyncJournalWriter {
public:
    // The journal must outlive the writer.
    explicit SyncJournalWriter(SWCloudDatabase& journal);

    void journalBlockerProfiles(const std::vector<BlockerProfilePtr>& profiles,
                                SyncRecordOperation operation);
    void journalCustomRules(const std::vector<CustomRulePtr>& rules, SyncRecordOperation operation);
    // Delete records carrying an item that holds only the identifier.
    void journalBlockerProfileDeletions(const std::vector<std::string>& blockerProfileIDs);
    void journalCustomRuleDeletions(const std::vector<std::string>& ruleIDs);

private:
    template <typename Journal>
    void journalItems(const std::vector<typename Journal::ItemPtr>& items,
                      SyncRecordOperation operation);
    template <typename Journal> void journalDeletions(const std::vector<std::string>& identifiers);

    SWCloudDatabase& m_journal;
};

} // namespace qm
