#pragma once

#include "app/core/SyncService.h"
#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"
#include "model/RecordField.h"
#include "platform/cloudkit/RecordZone.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// What the merge reads of the stores: the local items and journal rows of
// the identifiers, each list in one read, those there are in any order;
// nothing when the store cannot be read (never taken for "none there").
template <typename Ptr>
using LookupAll = std::function<std::optional<std::vector<Ptr>>(const std::vector<std::string>&)>;
struct MergeLookups {
    LookupAll<BlockerProfilePtr> localProfiles;
    LookupAll<CustomRulePtr> localRules;
    LookupAll<BlockerProfileRecordPtr> profileRows;
    LookupAll<CustomRuleRecordPtr> ruleRows;
};

// Fetched records decoded as they arrive, so that the records themselves are
// not kept: per record its record field and its profile or rule. A profile or
// rule record whose identifier is not a cloud identifier or not its record
// name, or a rule whose profile identifier is not one, is skipped (logged).
class IncomingRecords {
public:
    struct Entry {
        RecordFieldPtr recordField;
        // At most one; neither for another record type.
        BlockerProfilePtr profile;
        CustomRulePtr rule;
    };

    void add(const platform::ck::Record& record);
    bool empty() const { return m_entries.empty(); }
    std::vector<Entry>& entries() { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// What a fetch brought, sorted against the local stores.
struct IncomingChanges {
    // One per changed record that was taken, whatever its type.
    std::vector<RecordFieldPtr> recordFields;
    // The added, updated, merged and deleted lists.
    SWCloudSync details;
    // Journal rows of updated items whose copies are not newer than the
    // server's: uploading them would undo the server's change.
    std::vector<BlockerProfileRecordPtr> staleProfileRows;
    std::vector<CustomRuleRecordPtr> staleRuleRows;
};

// A profile or rule identifier the stores accept from the cloud: one or more
// ASCII letters and digits.
bool isCloudIdentifier(std::string_view identifier);

// Sorts the decoded records, in order, and the deletions, reading the stores
// a slice of records at a time:
// - a deleted name that is not a cloud identifier is skipped and logged;
// - no local item: added, unless a journal row waits (a local deletion);
// - a strictly newer modDate than the local item's: updated, and a journal
//   row whose copy is not newer than the record goes stale;
// - otherwise only in a conflict pass with a journal row: merged, the local
//   profile or rule, but a website rule (actions 3, 5, 7) as the server's
//   with the local websites it lacks first;
// - other record types give only their record field.
// "defaultProfile" is never deleted. The active profile and rules and the
// activity are not set here. Nothing when a look-up cannot read its store:
// without the local items the records cannot be sorted.
// How a pass fetches: an ordinary pass, or a conflict pass after an upload
// that some items failed (the merge then merges the records whose local
// items wait in the journal, and the clean-up keeps to the changed items).
enum class MergeMode { ordinary, conflict };

std::optional<IncomingChanges>
mergeIncomingChanges(IncomingRecords records,
                     const std::vector<std::string>& deletedBlockerProfileIDs,
                     const std::vector<std::string>& deletedCustomRuleIDs, MergeMode mode,
                     const MergeLookups& lookups);

// Deletions whose record type the cloud does not know (a record deleted from
// a zone that never held it, as a zone made again), sorted by the local
// items: the name of a local profile deletes it, of a local rule deletes it;
// a name held by neither deletes nothing. Nothing when a look-up cannot read
// its store.
struct SortedDeletions {
    std::vector<std::string> blockerProfileIDs;
    std::vector<std::string> ruleIDs;
};
std::optional<SortedDeletions> sortUntypedDeletions(const std::vector<std::string>& names,
                                                    const MergeLookups& lookups);

// The versions a resolution writes for the server records of rejected
// uploads whose identifiers still have journal rows.
struct ConflictResolution {
    // One per server record taken, whatever its type.
    std::vector<RecordFieldPtr> recordFields;
    // Written as the server holds them, keeping their dates: every profile,
    // and a rule whose kept version has the server's content.
    std::vector<BlockerProfilePtr> serverProfiles;
    std::vector<CustomRulePtr> serverRules;
    // Written stamped now, so that the other installations take them: a
    // website rule with local websites the server lacked, another rule's
    // local version that differs from the server's.
    std::vector<CustomRulePtr> changedRules;
};

// Resolves the server's versions of rejected records, skipping unusable
// identifiers as the merge does: a profile takes the server's version; a
// rule with a local copy takes the server's fields with the local websites
// first for actions 3, 5, 7, else keeps the local version. Nothing when a
// look-up cannot read its store.
std::optional<ConflictResolution>
resolveConflicts(const std::vector<platform::ck::Record>& serverRecords,
                 const MergeLookups& lookups);

} // namespace qm
