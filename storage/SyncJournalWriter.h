#pragma once

#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/SyncRecordOperation.h"
#include "storage/SWCloudDatabase.h"

#include <string>
#include <vector>

namespace qm {

// Writes the sync journal's records of changed and deleted profiles and
// custom rules. Each call takes one journal turn with one transaction, in
// which it looks every item's record up with one statement: items without a
// record get a new one (addDate and modDate stamped now), items with one have
// it rewritten with the new operation and copy (modDate now, processing 0), so
// one row per item is kept. An empty
// list gives an empty transaction. A failed write, or a look-up that cannot
// read the journal, rolls the transaction back and is returned (nothing is
// written). Call it from outside the journal's turn.
class SyncJournalWriter {
public:
    // The journal must outlive the writer.
    explicit SyncJournalWriter(SWCloudDatabase& journal);

    StoreResult journalBlockerProfiles(const std::vector<BlockerProfilePtr>& profiles,
                                       SyncRecordOperation operation);
    StoreResult journalCustomRules(const std::vector<CustomRulePtr>& rules,
                                   SyncRecordOperation operation);
    // Delete records carrying an item that holds only the identifier.
    StoreResult journalBlockerProfileDeletions(const std::vector<std::string>& blockerProfileIDs);
    StoreResult journalCustomRuleDeletions(const std::vector<std::string>& ruleIDs);

private:
    template <typename Journal>
    StoreResult journalItems(const std::vector<typename Journal::ItemPtr>& items,
                             SyncRecordOperation operation);
    template <typename Journal>
    StoreResult journalDeletions(const std::vector<std::string>& identifiers);

    SWCloudDatabase& m_journal;
};

} // namespace qm
